// The real game from its title to the course chooser: clicks skip the two pictures, the main
// menu asks what to do, the players dialog takes a name, "Play Locally" opens the chooser, and
// cancelling it returns to the menu.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "game_driver.h"

namespace {

constexpr int W = 600, H = 450;

bool near_grey(std::array<std::uint8_t, 3> c, int level, int tolerance = 12) {
  return std::abs(c[0] - level) <= tolerance && std::abs(c[1] - level) <= tolerance &&
         std::abs(c[2] - level) <= tolerance;
}

class GameFlowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_game_directory();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Clicks at a point given in window pixels from the top left.
  void click(ProgramUnderTest& game, const std::string& window, int x, int y) {
    game.xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                 " click 1");
  }
  // Waits until the pixel (window pixels from the top left) shows the dialogs' grey.
  bool wait_for_dialog_grey(ProgramUnderTest& game, const std::string& window, int x, int y) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
      Screenshot shot = game.screenshot_window(window);
      if (shot.valid() && near_grey(shot.at(x, y), 178)) return true;
      game.xdotool("sleep 0.25");
    }
    return false;
  }
  // From the first picture to the course chooser: skip the pictures, "Play Course", one
  // player, "Play Locally". Returns the chooser's window, or "" on a failed step.
  std::string open_course_chooser(ProgramUnderTest& game, const std::string& window) {
    // Two clicks skip the title and the splash picture, each once the window has changed
    // (the pictures also move on by themselves, so a click that comes early costs only time).
    for (int picture = 0; picture < 2; ++picture)
      game.wait_for_change(window, W / 2 - 50, H / 2 - 50, 100, 100, [&] { click(game, window, W / 2, H / 2); }, 10);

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
    // "Ready To Play" at (90, 30)-(240, 60) of the dialog, whose corner is at (50, 50).
    click(game, window, 50 + 165, H - (50 + 45));
    // The players dialog closes (its corner is no longer grey) and "Where would you like to
    // play?" shows in its place.
    bool where_shown = false;
    auto start = std::chrono::steady_clock::now();
    while (!where_shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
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

    return game.wait_for_window("Load Course File", 30);
  }
  std::string dir;
};

TEST_F(GameFlowEndToEnd, TitleMenuPlayersAndTheCourseChooserThenBackToTheMenu) {
  // Widgets in the default grey; no sound, so the intro does not hold the first picture.
  std::ofstream(dir + "/Config.glf") << "w*n*600*450*0.7*0.7*0.7*Pink*Default*1.0*";
  // PLIB's puInput frees its text with the wrong form of delete on every key it takes; a
  // sanitized game would stop at the first letter typed into the players dialog.
  ProgramUnderTest game(run_directory() + "/Zembrook", dir,
                        {"ALSOFT_DRIVERS=null", "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
                         "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0"});
  ASSERT_TRUE(game.started());
  std::string window = game.wait_for_window("No File Loaded.");
  ASSERT_FALSE(window.empty());

  std::string chooser = open_course_chooser(game, window);
  ASSERT_FALSE(chooser.empty()) << "the course file dialog did not open";
  // Escape is the chooser's Cancel; it leads back to the menu.
  game.xdotool("windowfocus --sync " + chooser + " key Escape");
  // Back at "What would you like to do?", whose frame does not reach x = 60.
  EXPECT_TRUE(wait_for_dialog_grey(game, window, W / 2 - 160, H / 2 + 60)) << "no main menu after cancelling";
  Screenshot shot = game.screenshot_window(window);
  ASSERT_TRUE(shot.valid());
  EXPECT_FALSE(near_grey(shot.at(60, H / 2 + 140), 178)) << "the players dialog is gone";
}

TEST_F(GameFlowEndToEnd, TheStarterCourseStartsAndTheFirstPuttIsPlayed) {
  std::ofstream(dir + "/Config.glf") << "w*n*600*450*0.7*0.7*0.7*Pink*Default*1.0*";
  ProgramUnderTest game(run_directory() + "/Zembrook", dir,
                        {"ALSOFT_DRIVERS=null", "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
                         "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0"});
  std::string window = game.wait_for_window("No File Loaded.");
  ASSERT_FALSE(window.empty());
  std::string chooser = open_course_chooser(game, window);
  ASSERT_FALSE(chooser.empty()) << "the course file dialog did not open";

  // The chooser opens in courses/, where the starter course is the only file and is selected.
  game.xdotool("windowfocus --sync " + chooser + " key --window " + chooser + " Return");
  ASSERT_EQ(game.wait_for_window("Starter_Nine.cor", 30), window) << "the course did not load";

  // The "Putt" button (PUI box W-100, H-50 to W-10, H-10) shows once the ball is on the tee;
  // it hides while the ball rolls and shows again when the ball rests.
  auto putt_shown = [&] {
    Screenshot shot = game.screenshot_window(window);
    return shot.valid() && near_grey(shot.at(W - 90, 20), 178) && near_grey(shot.at(W - 20, 40), 178);
  };
  // By the clock, not by a count of tries: a loaded machine makes the game slow, not wrong.
  auto wait_until = [&](const std::function<bool()>& done) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      if (done()) return true;
      game.xdotool("sleep 0.25");
    }
    return false;
  };
  ASSERT_TRUE(wait_until(putt_shown)) << "no Putt button on the first hole";
  click(game, window, W - 55, 30);
  // Aim away from the ball in the middle of the window, then shoot.
  game.xdotool("sleep 0.5 mousemove --window " + window + " 360 250 sleep 0.5");
  click(game, window, 360, 250);
  EXPECT_TRUE(wait_until([&] { return !putt_shown(); })) << "the putt did not start";
  EXPECT_TRUE(wait_until(putt_shown)) << "the ball never came to rest";
}

}  // namespace
