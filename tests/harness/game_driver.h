// Starts one of the real programs under its own Xvfb display, waits for its window and
// drives it with xdotool; screenshots are read back as RGB pixels.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // top row first, 3 bytes per pixel
  std::array<std::uint8_t, 3> at(int x, int y) const;  // y from the top
  bool valid() const { return width > 0; }
  // The rectangle (x, y) w x h of this picture; invalid when it does not lie inside.
  Screenshot crop(int x, int y, int w, int h) const;
};

class ProgramUnderTest {
 public:
  // `program` is a path; it starts in `working_directory` with DISPLAY set to a new Xvfb.
  ProgramUnderTest(const std::string& program, const std::string& working_directory,
                   const std::vector<std::string>& extra_env = {});
  ~ProgramUnderTest();  // kills the program (if still running) and the X server
  ProgramUnderTest(const ProgramUnderTest&) = delete;
  ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

  bool started() const { return pid_ > 0; }
  // The program's process id; -1 before it started or once it has been seen to end.
  pid_t pid() const { return pid_; }
  const std::string& display() const { return display_; }
  // The X window id of the first visible window whose title matches exactly; "" on time-out.
  std::string wait_for_window(const std::string& title, double timeout_seconds = 20);
  // The ids of the visible windows whose title matches exactly, in xdotool's order.
  std::vector<std::string> visible_windows(const std::string& title) const;
  // Whether `window_id` is visible and titled `title`.
  bool window_shown(const std::string& window_id, const std::string& title) const;
  // A visible window with this title, other than `except`, at least `min_width` pixels wide.
  std::string wait_for_new_window(const std::string& title, const std::string& except, int min_width = 1,
                                  double timeout_seconds = 20);
  // Waits until no visible window with this title is `window_id`.
  bool wait_until_gone(const std::string& window_id, const std::string& title, double timeout_seconds = 20);
  bool window_size(const std::string& window_id, int& width, int& height) const;
  // The shown windows stacked above `window_id` that overlap it, one line each (id, title,
  // geometry). A window's pixels are read from the screen, so where another window lies over
  // it they are that window's.
  std::vector<std::string> windows_over(const std::string& window_id) const;
  // Every top-level window of the display, bottom to top: id, shown or not, geometry, title.
  std::string describe_windows() const;
  // Runs `action`, then waits until the rectangle (x, y) w x h of the window looks different:
  // the program has handled what the action did. False on time-out.
  bool wait_for_change(const std::string& window_id, int x, int y, int w, int h, const std::function<void()>& action,
                       double timeout_seconds = 20);
  // Sends `keys` to the dialog `window_id` (titled `title`) until `done` holds: again every
  // `retry_seconds` while the dialog is still open. A GTK dialog can take a key before it is
  // ready to act on it (a file chooser still listing its folder), so one key may do nothing.
  // The keys are typed as real keys (GTK may ignore ones sent to the window as events) right
  // after the dialog took the focus; a dialog already gone fails the focus, and nothing is typed.
  bool answer_until(const std::string& window_id, const std::string& title, const std::string& keys,
                    const std::function<bool()>& done, double timeout_seconds = 30, double retry_seconds = 4);
  // Answers the dialog with `keys` until it has closed.
  bool answer_until_gone(const std::string& window_id, const std::string& title, const std::string& keys,
                         double timeout_seconds = 30);
  // Runs xdotool with these arguments on this display; returns its standard output.
  std::string xdotool(const std::string& arguments) const;
  Screenshot screenshot_window(const std::string& window_id) const;
  bool save_screenshot(const std::string& window_id, const std::string& png_path) const;
  // Asks the window manager-less display to close the window (WM_DELETE_WINDOW).
  void close_window(const std::string& window_id) const;
  // Waits for the program to end; returns its exit status, or -1 on time-out or a signal.
  int wait_for_exit(double timeout_seconds = 20);

 private:
  pid_t xvfb_pid_ = -1;
  pid_t pid_ = -1;
  std::string display_;
};

// Starts an X server of its own for this process on a free display (it ends with the
// process); returns its pid and sets `display` (":N"), or -1 when none could start.
pid_t start_private_xvfb(std::string& display);

// Where the build put the two programs and the run-time folders.
std::string run_directory();
// A fresh, empty temporary directory (removed by the caller if it wishes).
std::string make_temp_directory(const std::string& prefix);

// A fresh start directory for the game with copies of the build's run-time folders, so the
// game reads the built assets and everything it writes stays here.
std::string make_game_directory();
