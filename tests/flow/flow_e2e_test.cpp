// The real game from its title to the course chooser: clicks skip the two pictures, the main
// menu asks what to do, the players dialog takes a name, "Play Locally" opens the chooser, and
// cancelling it returns to the menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "failing_test.h"
#include "game_driver.h"

// After the test headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int W = 600, H = 450;

// Every wait here ends on what the game shows; its limit only tells a hung game from a slow
// one. A sanitized game on the software renderer beside other test runs draws as few as five
// frames a second, and takes half a minute to open its window or a file chooser.
constexpr double PATIENCE_SECONDS = 90;

bool near_grey(std::array<std::uint8_t, 3> c, int level, int tolerance = 12) {
  return std::abs(c[0] - level) <= tolerance && std::abs(c[1] - level) <= tolerance &&
         std::abs(c[2] - level) <= tolerance;
}

// Reads single pixels of a window straight from its X server (y from the top): a screenshot
// for every check would make a nine-hole course far too slow.
class PixelReader {
 public:
  PixelReader(const std::string& display, const std::string& window)
      : x_(XOpenDisplay(display.c_str())), window_(std::strtoul(window.c_str(), nullptr, 10)) {
    // A window that goes away between two reads must not end the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~PixelReader() {
    if (x_) XCloseDisplay(x_);
  }
  bool ok() const { return x_ != nullptr; }
  bool grey(int px, int py) {
    if (!x_) return false;
    XImage* image = XGetImage(x_, window_, px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long p = XGetPixel(image, 0, 0);
    const std::array<std::uint8_t, 3> rgb = {channel(p, image->red_mask), channel(p, image->green_mask),
                                             channel(p, image->blue_mask)};
    XDestroyImage(image);
    return near_grey(rgb, 178);
  }

 private:
  static std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    return static_cast<std::uint8_t>((pixel & mask) >> __builtin_ctzl(mask));
  }
  Display* x_;
  Window window_;
};

// A window of another program over the whole screen, from construction to destruction.
class CoveringWindow {
 public:
  explicit CoveringWindow(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    const int screen = DefaultScreen(x_);
    window_ = XCreateSimpleWindow(x_, RootWindow(x_, screen), 0, 0, DisplayWidth(x_, screen),
                                  DisplayHeight(x_, screen), 0, 0, BlackPixel(x_, screen));
    XMapRaised(x_, window_);
    XSync(x_, False);
  }
  ~CoveringWindow() {
    if (!x_) return;
    XDestroyWindow(x_, window_);
    XCloseDisplay(x_);
  }
  bool ok() const { return x_ != nullptr; }

 private:
  Display* x_;
  Window window_ = 0;
};

// Tells when the X server reports a window fully covered, which is when GLUT stops running
// the game's frames itself.
class CoverWatch {
 public:
  CoverWatch(const std::string& display, const std::string& window) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(x_, std::strtoul(window.c_str(), nullptr, 10), VisibilityChangeMask);
    XSync(x_, False);
  }
  ~CoverWatch() {
    if (x_) XCloseDisplay(x_);
  }
  bool ok() const { return x_ != nullptr; }
  bool wait_until_fully_covered(double seconds) {
    for (auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds); usleep(50000)) {
      while (XPending(x_) > 0) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type == VisibilityNotify) fully_covered_ = event.xvisibility.state == VisibilityFullyObscured;
      }
      if (fully_covered_) return true;
    }
    return false;
  }

 private:
  Display* x_;
  bool fully_covered_ = false;
};

// How many writes the process has made so far (its X requests, for the game); -1 when unknown.
long long writes_made(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

// Silent audio, no accessibility bus, GTK's settings in memory. PLIB's puInput frees its text
// with the wrong form of delete on every key it takes; a sanitized game would stop at the first
// letter typed into the players dialog.
const std::vector<std::string> GAME_ENVIRONMENT = {"ALSOFT_DRIVERS=null", "NO_AT_BRIDGE=1",
                                                   "GSETTINGS_BACKEND=memory",
                                                   "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0"};

class GameFlowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_game_directory();
    ASSERT_FALSE(dir.empty());
    // Widgets in the default grey; no sound, so the intro does not hold the first picture.
    std::ofstream(dir + "/Config.glf") << "w*n*600*450*0.7*0.7*0.7*Pink*Default*1.0*";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // The game's window, once it shows.
  std::string game_window(ProgramUnderTest& game) { return game.wait_for_window("No File Loaded.", PATIENCE_SECONDS); }
  // Clicks at a point given in window pixels from the top left.
  void click(ProgramUnderTest& game, const std::string& window, int x, int y) {
    game.xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                 " click 1");
  }
  // Waits until the pixel (window pixels from the top left) shows the dialogs' grey.
  bool wait_for_dialog_grey(ProgramUnderTest& game, const std::string& window, int x, int y) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(PATIENCE_SECONDS)) {
      Screenshot shot = game.screenshot_window(window);
      if (shot.valid() && near_grey(shot.at(x, y), 178)) return true;
      game.xdotool("sleep 0.25");
    }
    return false;
  }
  // From the first picture to the course chooser: skip the pictures, "Play Course", one
  // player, "Play Locally". Returns the chooser's window, or "" on a failed step.
  std::string open_course_chooser(ProgramUnderTest& game, const std::string& window,
                                  const std::string& second_player = "") {
    // Two clicks skip the title and the splash picture, each once the window has changed
    // (the pictures also move on by themselves, so a click that comes early costs only time).
    // Each click waits for the picture the one before it led to: two clicks before the first
    // frame skip only the title, and a slow game then takes long over the splash.
    for (int picture = 0; picture < 2; ++picture)
      game.wait_for_change(window, W / 2 - 50, H / 2 - 50, 100, 100, [&] { click(game, window, W / 2, H / 2); },
                           PATIENCE_SECONDS);

    // "What would you like to do?": 350 x 150 in the middle of the window.
    if (!wait_for_dialog_grey(game, window, W / 2 - 160, H / 2 + 60)) {
      ADD_FAILURE() << "no main menu";
      return {};
    }
    // "Play Course" at (15, 40)-(165, 70) of the dialog, whose corner is at (125, 150).
    click(game, window, 125 + 90, H - (150 + 55));

    // The players dialog is wider: 500 x 350 from (50, 50).
    if (!wait_for_dialog_grey(game, window, 60, H / 2 + 140)) {
      ADD_FAILURE() << "no players dialog";
      return {};
    }
    game.xdotool("type --delay 50 Pia");
    if (!second_player.empty()) {
      // The second name line, (10, 230)-(200, 260) of the dialog.
      click(game, window, 50 + 100, H - (50 + 245));
      game.xdotool("type --delay 50 " + second_player);
    }
    // "Ready To Play" at (90, 30)-(240, 60) of the dialog, whose corner is at (50, 50).
    click(game, window, 50 + 165, H - (50 + 45));
    // The players dialog closes (its corner is no longer grey) and "Where would you like to
    // play?" shows in its place.
    bool where_shown = false;
    auto start = std::chrono::steady_clock::now();
    while (!where_shown &&
           std::chrono::steady_clock::now() - start < std::chrono::duration<double>(PATIENCE_SECONDS)) {
      Screenshot shot = game.screenshot_window(window);
      where_shown = shot.valid() && !near_grey(shot.at(60, H / 2 + 140), 178) &&
                    near_grey(shot.at(W / 2 - 160, H / 2 + 60), 178);
      if (!where_shown) game.xdotool("sleep 0.25");
    }
    if (!where_shown) {
      ADD_FAILURE() << "no choice of where to play";
      return {};
    }
    // "Where would you like to play?" and "Play Locally" at (200, 10)-(320, 50) from (125, 150).
    click(game, window, 125 + 260, H - (150 + 30));

    return game.wait_for_window("Load Course File", PATIENCE_SECONDS);
  }
  // Return in the chooser, until the window is titled with the chosen course.
  bool load_chosen_course(ProgramUnderTest& game, const std::string& chooser, const std::string& window) {
    return game.answer_until(chooser, "Load Course File", "Return",
                             [&] { return game.window_shown(window, "Starter_Nine.cor"); }, PATIENCE_SECONDS);
  }
  // Waits until `done` holds for the window's picture while the game shows progress: a slow
  // game changes its picture slowly, a stuck one not at all. Gives up once the picture has
  // stayed the same for `still_seconds`, or after `limit_seconds`.
  bool wait_while_picture_moves(ProgramUnderTest& game, const std::string& window,
                                const std::function<bool(const Screenshot&)>& done, double still_seconds,
                                double limit_seconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point moved = start;
    Screenshot last;
    while (Clock::now() - moved < std::chrono::duration<double>(still_seconds) &&
           Clock::now() - start < std::chrono::duration<double>(limit_seconds)) {
      Screenshot shot = game.screenshot_window(window);
      if (shot.valid()) {
        if (done(shot)) return true;
        if (last.valid() && shot.rgb != last.rgb) moved = Clock::now();
        last = std::move(shot);
      }
      usleep(250000);
    }
    return false;
  }
  // Waits until the pixel no longer shows the dialogs' grey.
  bool wait_for_no_dialog_grey(ProgramUnderTest& game, const std::string& window, int x, int y) {
    for (int attempt = 0; attempt < 60; ++attempt) {
      Screenshot shot = game.screenshot_window(window);
      if (shot.valid() && !near_grey(shot.at(x, y), 178)) return true;
      game.xdotool("sleep 0.25");
    }
    return false;
  }
  std::string dir;
};

TEST_F(GameFlowEndToEnd, TitleMenuPlayersAndTheCourseChooserThenBackToTheMenu) {
  ProgramUnderTest game(run_directory() + "/Zembrook", dir, GAME_ENVIRONMENT);
  ASSERT_TRUE(game.started());
  std::string window = game_window(game);
  ASSERT_FALSE(window.empty());

  std::string chooser = open_course_chooser(game, window);
  ASSERT_FALSE(chooser.empty()) << "the course file dialog did not open";
  // Escape is the chooser's Cancel; it leads back to the menu.
  ASSERT_TRUE(game.answer_until_gone(chooser, "Load Course File", "Escape")) << "the chooser stayed open";
  // Back at "What would you like to do?", whose frame does not reach x = 60.
  EXPECT_TRUE(wait_for_dialog_grey(game, window, W / 2 - 160, H / 2 + 60)) << "no main menu after cancelling";
  Screenshot shot = game.screenshot_window(window);
  ASSERT_TRUE(shot.valid());
  EXPECT_FALSE(near_grey(shot.at(60, H / 2 + 140), 178)) << "the players dialog is gone";
}

// The frame is the game's clock, so the game must not stop while another window hides it
// (online, its opponent would wait for it). Covered from its first picture, the game goes on
// drawing the title and splash pictures, which it draws on every frame and sends to the X
// server even while nothing of them shows, and shows the main menu when uncovered. Those
// writes are its progress: a loaded machine slows them down, a game that stands still makes none.
TEST_F(GameFlowEndToEnd, TheGameGoesOnWhileAnotherWindowCoversIt) {
  ProgramUnderTest game(run_directory() + "/Zembrook", dir, GAME_ENVIRONMENT);
  std::string window = game_window(game);
  ASSERT_FALSE(window.empty());
  ASSERT_GE(writes_made(game.pid()), 0);
  CoverWatch watch(game.display(), window);
  ASSERT_TRUE(watch.ok());
  // The first picture: the frame loop runs (the window is black before it).
  auto drawn = [&] {
    Screenshot middle = game.screenshot_window(window).crop(W / 2 - 50, H / 2 - 50, 100, 100);
    return middle.valid() && std::any_of(middle.rgb.begin(), middle.rgb.end(), [](std::uint8_t c) { return c > 0; });
  };
  bool first_picture = false;
  for (auto start = std::chrono::steady_clock::now();
       !(first_picture = drawn()) &&
       std::chrono::steady_clock::now() - start < std::chrono::duration<double>(PATIENCE_SECONDS);)
    usleep(100000);
  ASSERT_TRUE(first_picture) << "no first picture";
  {
    CoveringWindow cover(game.display());
    ASSERT_TRUE(cover.ok());
    ASSERT_TRUE(watch.wait_until_fully_covered(PATIENCE_SECONDS)) << "the other window does not cover the game";
    // Covered until the game has drawn about as many frames as its title sequence has (a
    // dozen writes each; a guess that only sets how long the cover stays) or for the longest
    // wait. Half a minute without a write is standing still: a loaded game writes every second.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point covered = Clock::now();
    Clock::time_point wrote = covered;
    const long long at_cover = writes_made(game.pid());
    long long last = at_cover;
    while (last - at_cover < 12 * 360 && Clock::now() - covered < std::chrono::duration<double>(PATIENCE_SECONDS)) {
      usleep(250000);
      const long long now = writes_made(game.pid());
      if (now != last) wrote = Clock::now();
      last = now;
      ASSERT_FALSE(Clock::now() - wrote > std::chrono::seconds(30))
          << "the game stood still while covered, after " << last - at_cover << " writes";
    }
  }
  EXPECT_TRUE(wait_for_dialog_grey(game, window, W / 2 - 160, H / 2 + 60)) << "no main menu after the cover";
}

TEST_F(GameFlowEndToEnd, TheStarterCourseStartsAndTheFirstPuttIsPlayed) {
  ProgramUnderTest game(run_directory() + "/Zembrook", dir, GAME_ENVIRONMENT);
  std::string window = game_window(game);
  ASSERT_FALSE(window.empty());
  std::string chooser = open_course_chooser(game, window);
  ASSERT_FALSE(chooser.empty()) << "the course file dialog did not open";

  // The chooser opens in courses/, where the starter course is the only file and is selected.
  ASSERT_TRUE(load_chosen_course(game, chooser, window)) << "the course did not load";

  // The "Putt" button (PUI box W-100, H-50 to W-10, H-10) shows once the ball is on the tee;
  // it hides while the ball rolls and shows again when the ball rests.
  auto putt_in = [](const Screenshot& shot) {
    return near_grey(shot.at(W - 90, 20), 178) && near_grey(shot.at(W - 20, 40), 178);
  };
  auto putt_shown = [&] {
    Screenshot shot = game.screenshot_window(window);
    return shot.valid() && putt_in(shot);
  };
  // By the clock, not by a count of tries: a loaded machine makes the game slow, not wrong.
  auto wait_until = [&](const std::function<bool()>& done) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(PATIENCE_SECONDS)) {
      if (done()) return true;
      game.xdotool("sleep 0.25");
    }
    return false;
  };
  ASSERT_TRUE(wait_until(putt_shown)) << "no Putt button on the first hole";
  // The status line ("Pia  0  Hole 1  Par 2", W/2-123 to W/2+123 and 10 to 40 from the
  // bottom) counts the stroke: a shot the game dropped would bring the button back all the same.
  auto status_line = [&] { return game.screenshot_window(window).crop(W / 2 - 123, H - 40, 246, 30); };
  const Screenshot before_shot = status_line();
  ASSERT_TRUE(before_shot.valid());
  click(game, window, W - 55, 30);
  ASSERT_TRUE(wait_until([&] { return !putt_shown(); })) << "the putt did not start";
  // Aim away from the ball in the middle of the window; the shot takes the power of the last
  // frame, so it waits until a frame has drawn the putter where the pointer now is.
  game.wait_for_change(window, 0, 0, W, H, [&] { game.xdotool("mousemove --window " + window + " 360 250"); },
                       PATIENCE_SECONDS);
  click(game, window, 360, 250);
  // The roll lasts a number of frames, which a loaded machine stretches to minutes; the ball
  // is lost only when the picture stands still without the button.
  EXPECT_TRUE(wait_while_picture_moves(game, window, putt_in, PATIENCE_SECONDS, 2 * PATIENCE_SECONDS))
      << "the ball never came to rest";
  EXPECT_TRUE(status_line().rgb != before_shot.rgb) << "no stroke was counted";
}

TEST_F(GameFlowEndToEnd, TwoPlayersPickUpEveryBallOfTheStarterCourseAndTheBoardTakesThem) {
  std::ofstream(dir + "/leader_board9.lbh") << "Avery*200*Blake*201*Casey*202*Devon*203*Ellis*204*";
  // A courses folder of this game's own: the course is unpacked into its temp folder.
  ASSERT_EQ(std::system(("rm -rf '" + dir + "/courses' && mkdir '" + dir + "/courses' && cp '" + run_directory() +
                         "/courses/Starter_Nine.cor' '" + dir + "/courses/'").c_str()), 0);
  ProgramUnderTest game(run_directory() + "/Zembrook", dir, GAME_ENVIRONMENT);
  std::string window = game_window(game);
  ASSERT_FALSE(window.empty());
  std::string chooser = open_course_chooser(game, window, "Ola");
  ASSERT_FALSE(chooser.empty()) << "the course file dialog did not open";
  ASSERT_TRUE(load_chosen_course(game, chooser, window)) << "the course did not load";
  ASSERT_TRUE(std::ifstream(dir + "/courses/temp/course_description_file.cdf").good()) << "no unpacked course";

  PixelReader pixels(game.display(), window);
  ASSERT_TRUE(pixels.ok());
  auto wait_for = [&](const std::function<bool()>& done, double seconds = 30) {
    for (int n = 0; n < seconds * 10; ++n) {
      if (done()) return true;
      usleep(100000);
    }
    return done();
  };
  // The "Putt" button (PUI box W-100, H-50 to W-10, H-10) shows once the player's ball
  // rests on the tee: that player's turn has come.
  auto putt_shown = [&] { return pixels.grey(W - 90, 20) && pixels.grey(W - 20, 40); };
  // Special > Pick Up Ball (the title at x 82-143 of the bar, the item just below it), then
  // "Yes" in the 500 x 150 dialog whose corner is at (50, 150).
  auto pick_up = [&](const char* who) {
    ASSERT_TRUE(wait_for(putt_shown)) << who << ": the turn never came";
    click(game, window, 112, 14);
    click(game, window, 132, 42);
    ASSERT_TRUE(wait_for([&] { return pixels.grey(55, 160); }, 10)) << who << ": no pick-up dialog";
    click(game, window, 240, H - 170);
    ASSERT_TRUE(wait_for([&] { return !pixels.grey(55, 160) && !putt_shown(); }, 10)) << who << ": no pick-up";
  };
  for (int hole = 1; hole <= 9; ++hole) {
    SCOPED_TRACE("hole " + std::to_string(hole));
    ASSERT_NO_FATAL_FAILURE(pick_up("player 1"));
    ASSERT_NO_FATAL_FAILURE(pick_up("player 2"));
    if (hole == 9) break;
    // The score card's dialog (500 x 350 from (50, 50)) opens with the next hole; its OK.
    ASSERT_TRUE(wait_for([&] { return pixels.grey(55, 100); }, 10)) << "no score card after the hole";
    click(game, window, 300, H - 70);
    ASSERT_TRUE(wait_for([&] { return !pixels.grey(55, 100); }, 10)) << "the score card stayed";
  }
  // The winner banner's dialog (350 x 150 from (125, 150)) and its OK, then the final card.
  ASSERT_TRUE(wait_for([&] { return pixels.grey(130, 290); }, 10)) << "no winner banner";
  click(game, window, 300, H - 192);
  ASSERT_TRUE(wait_for([&] { return pixels.grey(55, 100); }, 10)) << "no score card after the banner";
  click(game, window, 300, H - 70);

  // The board is written once the course end has passed (half a second after the last hole).
  const std::string expected_board = "Pia*108*Ola*108*Avery*200*Blake*201*Casey*202*";
  std::string board;
  for (int attempt = 0; attempt < 40 && board != expected_board; ++attempt) {
    usleep(250000);
    board.clear();
    std::getline(std::ifstream(dir + "/leader_board9.lbh"), board, '\0');
  }
  EXPECT_EQ(board, expected_board);

  // Closing the window ends the game, which takes its unpacked course away.
  game.close_window(window);
  EXPECT_EQ(game.wait_for_exit(30), 0);
  EXPECT_FALSE(std::ifstream(dir + "/courses/temp/course_description_file.cdf").good());
  EXPECT_NE(access((dir + "/courses/temp").c_str(), F_OK), 0) << "courses/temp is left behind";
  EXPECT_TRUE(std::ifstream(dir + "/courses/Starter_Nine.cor").good());
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(GameFlowEndToEnd)
