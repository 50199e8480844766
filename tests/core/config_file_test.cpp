// Config.glf: defaults, the ten fields, damaged files and over-long fields.
#include <gtest/gtest.h>

#include <cstring>

#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/settings.h"
#include "test_files.h"

namespace {

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { set_default_settings(); }
  std::string path() const { return dir.file("Config.glf"); }
  TempFolder dir;
};

TEST_F(ConfigFileTest, DefaultsAreWrittenAsTenFields) {
  ASSERT_TRUE(write_config_file(path().c_str()));
  EXPECT_EQ(dir.read("Config.glf"), "w*s*600*450*0.7*0.7*0.7*Pink*Default*1.0*");
}

TEST_F(ConfigFileTest, ReadsEveryField) {
  dir.write("Config.glf", "f*n*1024*768*0.1*0.2*0.3*Moon*Marble*0.6*");
  read_config_file(path().c_str());
  EXPECT_EQ(settings.full_screen, 1);
  EXPECT_EQ(settings.sound_on, 0);
  EXPECT_EQ(game_flow.sounds_pending, 0);
  EXPECT_EQ(settings.window_width, 1024);
  EXPECT_EQ(settings.window_height, 768);
  EXPECT_STREQ(settings.colour_red, "0.1");
  EXPECT_STREQ(settings.colour_green, "0.2");
  EXPECT_STREQ(settings.colour_blue, "0.3");
  EXPECT_STREQ(settings.cursor_name, "Moon");
  EXPECT_STREQ(hole_grid.tile_scheme, "Marble");
  EXPECT_STREQ(settings.colour_alpha, "0.6");
  ASSERT_TRUE(write_config_file(path().c_str()));
  EXPECT_EQ(dir.read("Config.glf"), "f*n*1024*768*0.1*0.2*0.3*Moon*Marble*0.6*");
}

TEST_F(ConfigFileTest, OnlyAModeStartingWithWIsWindowed) {
  struct Case {
    const char* mode;
    int full_screen;
  } cases[] = {{"w", 0}, {"window", 0}, {"f", 1}, {"", 1}, {"W", 1}};
  for (const Case& c : cases) {
    set_default_settings();
    dir.write("Config.glf", std::string(c.mode) + "*s*600*450*0.7*0.7*0.7*Pink*Default*1.0*");
    read_config_file(path().c_str());
    EXPECT_EQ(settings.full_screen, c.full_screen) << "mode '" << c.mode << "'";
  }
}

TEST_F(ConfigFileTest, MissingOrDamagedFilesAreMadeAnewAndKeepTheDefaults) {
  read_config_file(path().c_str());
  EXPECT_EQ(dir.read("Config.glf"), "");
  EXPECT_EQ(settings.window_width, 600);

  dir.write("Config.glf", "f*n*800*600*0.1*0.2*0.3*Moon*Marble*");  // nine fields
  read_config_file(path().c_str());
  EXPECT_EQ(dir.read("Config.glf"), "");
  EXPECT_EQ(settings.full_screen, 0);
  EXPECT_STREQ(hole_grid.tile_scheme, "Default");
}

TEST_F(ConfigFileTest, OverLongFieldsAreCutToTheirBuffers) {
  std::string long_text(500, 'x');
  dir.write("Config.glf", long_text + "*" + long_text + "*600*450*" + long_text + "*0.7*0.7*" + long_text + "*" +
                              long_text + "*1.0*");
  read_config_file(path().c_str());
  EXPECT_EQ(std::strlen(settings.colour_red), 24u);
  EXPECT_EQ(std::strlen(settings.cursor_name), 24u);
  EXPECT_EQ(std::strlen(hole_grid.tile_scheme), 24u);
  EXPECT_STREQ(settings.colour_green, "0.7");
  EXPECT_STREQ(settings.colour_alpha, "1.0");
  EXPECT_EQ(settings.window_width, 600);
}

}  // namespace
