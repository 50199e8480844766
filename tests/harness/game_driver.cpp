// Starts a real program under its own Xvfb, finds its window and drives it with xdotool.
#include "game_driver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

// The command runs through the shell, and all of its standard output is collected. An empty string
// comes back if popen fails.
std::string run_capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::string regex_escape(const std::string& text) {
  // The text is anchored at both ends, and each regex metacharacter is escaped, so the title
  // matches literally and whole. For example, "Stats (1)" becomes "^Stats \(1\)$".
  std::string out = "^";
  for (char c : text) {
    if (std::strchr(".^$*+?()[]{}|\\", c)) out += '\\';
    out += c;
  }
  return out + "$";
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::array<std::uint8_t, 3> Screenshot::at(int x, int y) const {
  // The pixels are stored row by row, three bytes each. For example, with width 10, pixel (2, 1)
  // starts at (10 + 2) x 3 = 36. x and y must lie inside the shot.
  std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// The run directory is fixed when the harness is built.
std::string run_directory() { return ZEMBROOK_RUN_DIR; }

namespace {

pid_t start_xvfb_once(std::string& display) {
  // Xvfb picks a free display number and writes it to the pipe.
  int fds[2];
  // Xvfb writes its display number into the write end of this pipe.
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(fds[0]);
    // Xvfb's output is discarded so it does not mix with the test output.
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    // -noreset: a server that resets when its last client leaves refuses connections meanwhile.
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c;
  while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (pid <= 0) return -1;
  if (number.empty()) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  display = ":" + number;
  return pid;
}

}  // namespace

pid_t start_private_xvfb(std::string& display) {
  // A server can end without a display number when another one starts at the same moment on
  // the number it chose (xvfb-run picks its own number first); a new start picks another.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Each failed attempt has already cleaned up its own server, so a new start can follow at
    // once.
    const pid_t pid = start_xvfb_once(display);
    if (pid > 0) return pid;
  }
  return -1;
}

std::string make_temp_directory(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  // mkdtemp rewrites the trailing X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return ::mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

ProgramUnderTest::ProgramUnderTest(const std::string& program, const std::string& working_directory,
                                   const std::vector<std::string>& extra_env) {
  xvfb_pid_ = start_private_xvfb(display_);
  // Without a server, the program is not started at all.
  if (xvfb_pid_ <= 0) return;

  pid_ = ::fork();
  if (pid_ == 0) {
    // Exit status 126 means the working directory could not be entered, and 127 means the program
    // could not be run.
    if (::chdir(working_directory.c_str()) != 0) ::_exit(126);
    ::setenv("DISPLAY", display_.c_str(), 1);
    // putenv keeps the pointer it is given, so each assignment is a strdup copy that is never
    // freed.
    for (const std::string& assignment : extra_env) ::putenv(::strdup(assignment.c_str()));
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

ProgramUnderTest::~ProgramUnderTest() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (xvfb_pid_ > 0) {
    ::kill(xvfb_pid_, SIGTERM);
    ::waitpid(xvfb_pid_, nullptr, 0);
  }
}

std::string ProgramUnderTest::xdotool(const std::string& arguments) const {
  // DISPLAY is set for this command only, so xdotool talks to the private server. Standard error
  // is discarded.
  return run_capture("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
}

std::string ProgramUnderTest::wait_for_window(const std::string& title, double timeout_seconds) {
  auto start = std::chrono::steady_clock::now();
  while (seconds_since(start) < timeout_seconds) {
    std::string found = xdotool("search --onlyvisible --name '" + regex_escape(title) + "'");
    // Of several matches, the first line's id is returned.
    if (!found.empty()) return found.substr(0, found.find('\n'));
    // If the program has already exited, this gives up early. pid_ becomes -1 because the process
    // has been reaped and the destructor must not signal that pid.
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

namespace {

// ImageMagick's import clips a window that reaches beyond the screen; slower, so only used
// when reading the window directly fails.
Screenshot screenshot_by_import(const std::string& display, const std::string& window_id) {
  Screenshot shot;
  std::string data = run_capture("DISPLAY=" + display + " import -window " + window_id + " -depth 8 ppm:- 2>/dev/null");
  int width = 0, height = 0, max = 0, consumed = 0;
  // The header is parsed as a binary PPM with one byte per channel. %n records where the maximum
  // value ends.
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &max, &consumed) != 3 || max != 255) return shot;
  // One whitespace byte separates the header from the pixel data.
  std::size_t start = static_cast<std::size_t>(consumed) + 1;
  std::size_t size = static_cast<std::size_t>(width) * height * 3;
  // Short output yields an invalid, empty shot.
  if (data.size() < start + size) return shot;
  shot.width = width;
  shot.height = height;
  shot.rgb.assign(data.begin() + start, data.begin() + start + size);
  return shot;
}

}  // namespace

Screenshot ProgramUnderTest::screenshot_window(const std::string& window_id) const {
  // Read straight from the X server: quick enough to poll while waiting for a change.
  Screenshot shot;
  Display* x = XOpenDisplay(display_.c_str());
  if (!x) return shot;
  // Window ids are passed around as the decimal text that xdotool prints.
  Window window = static_cast<Window>(std::strtoul(window_id.c_str(), nullptr, 10));
  // The handler ignores X errors, such as one from a window that closed meanwhile.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window that closed
  XWindowAttributes attributes{};
  // Only a mapped, viewable window with a width is read.
  if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable && attributes.width > 0) {
    if (XImage* image = XGetImage(x, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap)) {
      shot.width = attributes.width;
      shot.height = attributes.height;
      shot.rgb.reserve(static_cast<std::size_t>(shot.width) * shot.height * 3);
      for (int row = 0; row < shot.height; ++row)
        for (int col = 0; col < shot.width; ++col) {
          unsigned long pixel = XGetPixel(image, col, row);
          // The shifts assume 8 bits per channel laid out as 0xRRGGBB, as on the server's 24-bit
          // screen.
          shot.rgb.push_back(static_cast<std::uint8_t>((pixel & image->red_mask) >> 16));
          shot.rgb.push_back(static_cast<std::uint8_t>((pixel & image->green_mask) >> 8));
          shot.rgb.push_back(static_cast<std::uint8_t>(pixel & image->blue_mask));
        }
      XDestroyImage(image);
    }
  }
  // XSync delivers any pending error to the ignoring handler before the previous handler is
  // restored.
  XSync(x, False);
  XSetErrorHandler(previous);
  XCloseDisplay(x);
  // A window partly off the screen cannot be read whole.
  return shot.valid() ? shot : screenshot_by_import(display_, window_id);
}

namespace {

struct TopWindow {
  Window id;
  XWindowAttributes attributes;
  std::string title;
};

// The children of the root, bottom to top (the display has no window manager, so they are the
// programs' own top-level windows).
std::vector<TopWindow> top_windows(Display* x) {
  std::vector<TopWindow> windows;
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  // If the tree cannot be queried, the list is empty.
  if (!XQueryTree(x, DefaultRootWindow(x), &root_return, &parent, &children, &count)) return windows;
  for (unsigned i = 0; i < count; ++i) {
    TopWindow w{children[i], {}, {}};
    if (!XGetWindowAttributes(x, w.id, &w.attributes)) continue;  // closed meanwhile
    char* name = nullptr;
    if (XFetchName(x, w.id, &name) && name) {
      w.title = name;
      XFree(name);
    }
    windows.push_back(w);
  }
  if (children) XFree(children);
  return windows;
}

std::string describe(const TopWindow& w) {
  char line[160];
  // A line reads like "4194305 shown 600x450+0+0". The title is appended after the buffer, so a
  // long title is not cut.
  std::snprintf(line, sizeof line, "%lu %s %dx%d+%d+%d%s \"", w.id,
                w.attributes.map_state == IsViewable ? "shown" : "not shown", w.attributes.width, w.attributes.height,
                w.attributes.x, w.attributes.y, w.attributes.override_redirect ? " override-redirect" : "");
  return line + w.title + "\"";
}

template <typename Use>
auto with_display(const std::string& display, Use use) -> decltype(use(nullptr)) {
  Display* x = XOpenDisplay(display.c_str());
  // If the display cannot be opened, the result is value-initialised, which means an empty vector
  // or string for the callers here.
  if (!x) return {};
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  auto result = use(x);
  // Errors caused by use are flushed while they are still ignored.
  XSync(x, False);
  XSetErrorHandler(previous);
  XCloseDisplay(x);
  return result;
}

}  // namespace

std::vector<std::string> ProgramUnderTest::windows_over(const std::string& window_id) const {
  const Window target = static_cast<Window>(std::strtoul(window_id.c_str(), nullptr, 10));
  return with_display(display_, [&](Display* x) {
    std::vector<std::string> over;
    const std::vector<TopWindow> windows = top_windows(x);
    auto it = std::find_if(windows.begin(), windows.end(), [&](const TopWindow& w) { return w.id == target; });
    // An unknown target yields an empty list.
    if (it == windows.end()) return over;
    const XWindowAttributes& t = it->attributes;
    // Windows later in the bottom-to-top list are stacked above the target.
    for (++it; it != windows.end(); ++it) {
      const XWindowAttributes& a = it->attributes;
      // Strict comparisons mean rectangles that only touch at an edge do not count as overlapping.
      const bool overlaps = a.x < t.x + t.width && t.x < a.x + a.width && a.y < t.y + t.height && t.y < a.y + a.height;
      // Only viewable InputOutput windows count, because an InputOnly window draws nothing.
      if (a.map_state == IsViewable && a.c_class == InputOutput && overlaps) over.push_back(describe(*it));
    }
    return over;
  });
}

std::string ProgramUnderTest::describe_windows() const {
  return with_display(display_, [](Display* x) {
    std::string text;
    for (const TopWindow& w : top_windows(x)) text += describe(w) + "\n";
    return text;
  });
}

bool ProgramUnderTest::save_screenshot(const std::string& window_id, const std::string& png_path) const {
  std::string command = "DISPLAY=" + display_ + " import -window " + window_id + " '" + png_path + "' 2>/dev/null";
  // Success is import's exit status of 0.
  return std::system(command.c_str()) == 0;
}

void ProgramUnderTest::close_window(const std::string& window_id) const {
  Display* x = XOpenDisplay(display_.c_str());
  if (!x) return;
  Window window = static_cast<Window>(std::strtoul(window_id.c_str(), nullptr, 10));
  // A WM_DELETE_WINDOW client message is sent, as a window manager would send it. The display has
  // none.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, window, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
}

int ProgramUnderTest::wait_for_exit(double timeout_seconds) {
  // -1 means the program never started, was killed by a signal, or did not exit in time.
  if (pid_ <= 0) return -1;
  auto start = std::chrono::steady_clock::now();
  while (seconds_since(start) < timeout_seconds) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // After reaping, pid_ is cleared so the destructor does nothing to the program.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

std::string make_game_directory() {
  std::string dir = make_temp_directory("zembrook-game");
  if (dir.empty()) return dir;
  // Copies, not links: whatever the game writes (extracted courses, leader boards) stays in
  // the test's own directory and never reaches the build.
  std::error_code error;
  // Any copy error makes the whole result an empty string.
  for (const char* folder : {"textures", "fonts", "sounds", "cursors", "holes", "courses", "docs"}) {
    std::filesystem::copy(run_directory() + "/" + folder, dir + "/" + folder, std::filesystem::copy_options::recursive,
                          error);
    if (error) return {};
  }
  return dir;
}

std::vector<std::string> ProgramUnderTest::visible_windows(const std::string& title) const {
  std::vector<std::string> ids;
  std::string found = xdotool("search --onlyvisible --name '" + regex_escape(title) + "'");
  std::size_t start = 0;
  while (start < found.size()) {
    std::size_t end = found.find('\n', start);
    if (end == std::string::npos) end = found.size();
    // Empty lines between ids are skipped.
    if (end > start) ids.push_back(found.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

bool ProgramUnderTest::window_shown(const std::string& window_id, const std::string& title) const {
  std::vector<std::string> ids = visible_windows(title);
  return std::find(ids.begin(), ids.end(), window_id) != ids.end();
}

bool ProgramUnderTest::window_size(const std::string& window_id, int& width, int& height) const {
  std::string geometry = xdotool("getwindowgeometry " + window_id);
  // The sizes are zeroed first, so they stay 0 when the geometry cannot be read.
  width = height = 0;
  std::size_t at = geometry.find("Geometry: ");
  return at != std::string::npos && std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height) == 2;
}

std::string ProgramUnderTest::wait_for_new_window(const std::string& title, const std::string& except, int min_width,
                                                  double timeout_seconds) {
  auto start = std::chrono::steady_clock::now();
  while (seconds_since(start) < timeout_seconds) {
    for (const std::string& id : visible_windows(title)) {
      int w, h;
      // The window passed as except is skipped, as is any window narrower than min_width.
      if (id != except && window_size(id, w, h) && w >= min_width) return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

bool ProgramUnderTest::wait_until_gone(const std::string& window_id, const std::string& title,
                                       double timeout_seconds) {
  auto start = std::chrono::steady_clock::now();
  while (seconds_since(start) < timeout_seconds) {
    // A window counts as gone once it no longer shows among the visible windows with that title.
    if (!window_shown(window_id, title)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool ProgramUnderTest::answer_until(const std::string& window_id, const std::string& title, const std::string& keys,
                                    const std::function<bool()>& done, double timeout_seconds, double retry_seconds) {
  auto start = std::chrono::steady_clock::now();
  while (seconds_since(start) < timeout_seconds) {
    if (window_shown(window_id, title))
      xdotool("windowfocus --sync " + window_id + " key " + keys);
    auto sent = std::chrono::steady_clock::now();
    // Between sends, done is checked every 100 ms. The keys are sent again after retry_seconds if
    // the window still shows.
    while (seconds_since(sent) < retry_seconds && seconds_since(start) < timeout_seconds) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // One last check follows, so success at the deadline still counts.
  return done();
}

bool ProgramUnderTest::answer_until_gone(const std::string& window_id, const std::string& title,
                                         const std::string& keys, double timeout_seconds) {
  // retry_seconds takes its default value here.
  return answer_until(window_id, title, keys, [&] { return !window_shown(window_id, title); }, timeout_seconds);
}

Screenshot Screenshot::crop(int x, int y, int w, int h) const {
  Screenshot part;
  // A rectangle that reaches outside the shot yields an invalid, empty shot.
  if (!valid() || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return part;
  part.width = w;
  part.height = h;
  for (int row = y; row < y + h; ++row) {
    auto begin = rgb.begin() + (static_cast<std::ptrdiff_t>(row) * width + x) * 3;
    // w x 3 bytes are copied from each row.
    part.rgb.insert(part.rgb.end(), begin, begin + static_cast<std::ptrdiff_t>(w) * 3);
  }
  return part;
}

bool ProgramUnderTest::wait_for_change(const std::string& window_id, int x, int y, int w, int h,
                                       const std::function<void()>& action, double timeout_seconds) {
  // The region is captured before the action, so a change the action causes at once is still seen.
  Screenshot before = screenshot_window(window_id).crop(x, y, w, h);
  action();
  auto start = std::chrono::steady_clock::now();
  while (seconds_since(start) < timeout_seconds) {
    Screenshot now = screenshot_window(window_id).crop(x, y, w, h);
    // If the first capture failed, any later valid capture counts as a change.
    if (now.valid() && (!before.valid() || now.rgb != before.rgb)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
