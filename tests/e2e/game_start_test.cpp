// The game starts in its window with its widgets and settings, and ends cleanly when closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "failing_test.h"
#include "game_driver.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool near_colour(std::array<std::uint8_t, 3> got, int r, int g, int b, int tolerance = 40) {
  return std::abs(got[0] - r) <= tolerance && std::abs(got[1] - g) <= tolerance && std::abs(got[2] - b) <= tolerance;
}

int window_size(const ProgramUnderTest& game, const std::string& window, const char* which) {
  std::string geometry = game.xdotool("getwindowgeometry --shell " + window);
  std::size_t at = geometry.find(which);
  return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + std::strlen(which));
}

// Clicks through the title pictures until the main menu's dialog (350 x 150, in the middle
// of a W x H window, drawn in the scheme's colour) shows, then chooses "Start Hole Editor".
// Polls instead of trusting fixed delays, so a slow machine only makes it slower.
bool enter_hole_editor(const ProgramUnderTest& game, const std::string& window, int W, int H, int r, int g, int b) {
  const int left = W / 2 - 175, bottom = H / 2 - 75;  // PUI coordinates of the dialog
  auto at = [&](int x, int y) { return std::to_string(x) + " " + std::to_string(H - y); };
  for (int attempt = 0; attempt < 60; ++attempt) {
    Screenshot shot = game.screenshot_window(window);
    if (shot.valid() && shot.width == W && near_colour(shot.at(left + 8, H - (bottom + 8)), r, g, b, 80) &&
        near_colour(shot.at(left + 342, H - (bottom + 142)), r, g, b, 80)) {
      // "Start Hole Editor": PUI box (185, 40)-(335, 70) inside the dialog.
      game.xdotool("mousemove --window " + window + " " + at(left + 260, bottom + 55) + " sleep 0.2 click 1");
      return true;
    }
    game.xdotool("mousemove --window " + window + " " + at(W / 2, H - 20) + " click 1 sleep 0.5");
  }
  return false;
}

class GameStart : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_game_directory();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST_F(GameStart, OpensItsWindowWithTheSettingsColoursAndExitsCleanly) {
  // A red colour scheme shows that Config.glf was read before the widgets were made.
  const std::string config = "w*n*600*450*1.0*0.0*0.0*Pink*Default*1.0*";
  std::ofstream(dir + "/Config.glf") << config;

  ProgramUnderTest game(run_directory() + "/Zembrook", dir, {"ALSOFT_DRIVERS=null"});
  ASSERT_TRUE(game.started());
  std::string window = game.wait_for_window("No File Loaded.");
  ASSERT_FALSE(window.empty()) << "no window titled \"No File Loaded.\"";
  EXPECT_EQ(window_size(game, window, "WIDTH="), 600);
  EXPECT_EQ(window_size(game, window, "HEIGHT="), 450);

  ASSERT_TRUE(enter_hole_editor(game, window, 600, 450, 255, 0, 0)) << "no main menu";
  Screenshot shot;
  bool menu_drawn = false, hide_button_drawn = false;
  for (int attempt = 0; attempt < 80 && !(menu_drawn && hide_button_drawn); ++attempt) {
    game.xdotool("sleep 0.25");
    shot = game.screenshot_window(window);
    if (!shot.valid()) continue;
    // The menu bar runs along the top; the "Hide Menu" button sits at the bottom left
    // (PUI box 10,10 to 120,40, so window rows 410 to 440). Sample near their edges,
    // away from the legend text.
    menu_drawn = near_colour(shot.at(4, 4), 255, 0, 0, 80);
    hide_button_drawn = near_colour(shot.at(14, 437), 255, 0, 0, 80) && near_colour(shot.at(116, 414), 255, 0, 0, 80);
  }
  ASSERT_TRUE(shot.valid());
  EXPECT_TRUE(menu_drawn) << "menu bar pixel " << int(shot.at(4, 4)[0]) << "," << int(shot.at(4, 4)[1]);
  EXPECT_TRUE(hide_button_drawn);
  EXPECT_FALSE(near_colour(shot.at(300, 200), 255, 0, 0, 80)) << "the middle of the window is not a widget";

  game.close_window(window);
  EXPECT_EQ(game.wait_for_exit(), 0);
  // The exit handler wrote the settings back.
  EXPECT_EQ(read_file(dir + "/Config.glf"), config);
}

TEST_F(GameStart, FullScreenWithoutGameModeFillsTheScreenAndPlacesWidgetsByItsSize) {
  std::ofstream(dir + "/Config.glf") << "f*n*800*600*0.0*0.0*1.0*Pink*Default*1.0*";
  ProgramUnderTest game(run_directory() + "/Zembrook", dir, {"ALSOFT_DRIVERS=null"});
  std::string window = game.wait_for_window("No File Loaded.");
  ASSERT_FALSE(window.empty());

  // The X server is 1280 x 1024; with no window manager the window grows to about that
  // size once the full-screen request lands, and the widgets follow the real size.
  bool right_button_drawn = false;
  Screenshot shot;
  for (int attempt = 0; attempt < 80 && !(shot.valid() && shot.width >= 1270); ++attempt) {
    game.xdotool("sleep 0.25");
    shot = game.screenshot_window(window);
  }
  ASSERT_TRUE(shot.valid());
  ASSERT_TRUE(enter_hole_editor(game, window, shot.width, shot.height, 0, 0, 255)) << "no main menu";
  for (int attempt = 0; attempt < 80 && !right_button_drawn; ++attempt) {
    game.xdotool("sleep 0.25");
    shot = game.screenshot_window(window);
    // The ">" button sits 30 to 10 pixels from the right edge, 25 to 45 up from the bottom.
    right_button_drawn = shot.valid() && shot.width >= 1270 &&
                         near_colour(shot.at(shot.width - 20, shot.height - 35), 0, 0, 255, 80);
  }
  EXPECT_GE(shot.width, 1270);
  EXPECT_GE(shot.height, 1014);
  EXPECT_TRUE(right_button_drawn);
  game.close_window(window);
  EXPECT_EQ(game.wait_for_exit(), 0);
  // The screen's size served the layout only: the next start asks for 800 x 600 again.
  std::string config;
  std::getline(std::ifstream(dir + "/Config.glf"), config, '\0');
  EXPECT_EQ(config.rfind("f*n*800*600*", 0), 0u) << config;
}

// A start folder deeper than any fixed path buffer: the settings are read from it and written
// back to it at exit (an unknown start folder once sent them to "/Config.glf").
TEST_F(GameStart, ReadsAndWritesItsSettingsInALongStartFolder) {
  std::string deep = dir;
  while (deep.size() < 300) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  for (const char* folder : {"textures", "fonts", "sounds", "cursors"})
    ASSERT_EQ(::symlink((run_directory() + "/" + folder).c_str(), (deep + "/" + folder).c_str()), 0);
  // The red field is damaged: the game keeps its default and writes that back at exit.
  std::ofstream(deep + "/Config.glf") << "w*n*800*600*x*0.0*0.0*Pink*Default*1.0*";

  ProgramUnderTest game(run_directory() + "/Zembrook", deep, {"ALSOFT_DRIVERS=null"});
  ASSERT_TRUE(game.started());
  std::string window = game.wait_for_window("No File Loaded.");
  ASSERT_FALSE(window.empty()) << "no window titled \"No File Loaded.\"";
  EXPECT_EQ(window_size(game, window, "WIDTH="), 800);
  game.close_window(window);
  EXPECT_EQ(game.wait_for_exit(), 0);
  EXPECT_EQ(read_file(deep + "/Config.glf"), "w*n*800*600*0.7*0.0*0.0*Pink*Default*1.0*");
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(GameStart)
