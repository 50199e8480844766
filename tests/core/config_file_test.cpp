// Config.glf: defaults, the ten fields, damaged fields and files, safe writing, and where it lives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/settings.h"
#include "../platform/file_size_limit.h"
#include "test_files.h"

namespace {

// Settings live in globals, so SetUp puts every field back to its default before each test; each
// test gets its own TempFolder, and path() names Config.glf inside it.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { set_default_settings(); }
  std::string path() const { return dir.file("Config.glf"); }
  TempFolder dir;
};

// The ten fields are, in order: full screen (w or f), sound (s or n), window width, window height,
// red, green, blue, cursor name, tile scheme and alpha, each followed by a star.
TEST_F(ConfigFileTest, DefaultsAreWrittenAsTenFields) {
  ASSERT_TRUE(write_config_file(path().c_str()));
  EXPECT_EQ(dir.read("Config.glf"), "w*s*600*450*0.7*0.7*0.7*Pink*Default*1.0*");
}

// Every field is set away from its default, so a field read into the wrong setting would show up
// both in the checks and in the rewritten text.
TEST_F(ConfigFileTest, ReadsEveryField) {
  dir.write("Config.glf", "f*n*1024*768*0.1*0.2*0.3*Moon*Marble*0.6*");
  read_config_file(path().c_str());
  EXPECT_EQ(settings.full_screen, 1);
  EXPECT_EQ(settings.sound_on, 0);
  // Turning the sound off also clears sounds_pending, which follows sound_on.
  EXPECT_EQ(game_flow.sounds_pending, 0);
  EXPECT_EQ(settings.window_width, 1024);
  EXPECT_EQ(settings.window_height, 768);
  EXPECT_STREQ(settings.colour_red, "0.1");
  EXPECT_STREQ(settings.colour_green, "0.2");
  EXPECT_STREQ(settings.colour_blue, "0.3");
  EXPECT_STREQ(settings.cursor_name, "Moon");
  EXPECT_STREQ(hole_grid.tile_scheme, "Marble");
  EXPECT_STREQ(settings.colour_alpha, "0.6");
  // Writing straight back must give the same text, so reading and writing agree on order and
  // format.
  ASSERT_TRUE(write_config_file(path().c_str()));
  EXPECT_EQ(dir.read("Config.glf"), "f*n*1024*768*0.1*0.2*0.3*Moon*Marble*0.6*");
}

// A file that holds every field away from its default, with one field replaced.
std::string with_field(int index, const std::string& text) {
  // Index 0 to 9 picks the field to replace; the other nine keep these non-default values, which
  // shows that a bad field does not disturb its neighbours.
  std::vector<std::string> fields = {"f", "n", "1024", "768", "0.1", "0.2", "0.3", "Moon", "Marble", "0.6"};
  fields[index] = text;
  std::string file;
  for (const std::string& f : fields) file += f + "*";
  return file;
}

// The settings as write_config_file writes them, into `dir`.
std::string settings_as_written(const TempFolder& dir) {
  // Writes to a separate file, so the Config.glf under test is never overwritten by the check
  // itself.
  write_config_file(dir.file("written.glf").c_str());
  return dir.read("written.glf");
}

TEST_F(ConfigFileTest, EachBadFieldTakesItsDefaultAndTheOthersStay) {
  const std::string long_text(30, '0');  // a number, but longer than the field holds
  struct Case {
    int field;
    std::string text;
    const char* kept;  // the field as it is written back: the read text or the default
  } cases[] = {
      {0, "w", "w"}, {0, "window", "w"}, {0, "", "w"}, {0, "W", "w"}, {0, "x", "w"},
      {1, "s", "s"}, {1, "", "s"}, {1, "S", "s"}, {1, "1", "s"},
      {2, "1600", "1600"}, {2, "640", "640"}, {2, "599", "600"}, {2, "1601", "600"}, {2, "0", "600"},
      {2, "-800", "600"}, {2, "800x", "600"}, {2, "", "600"}, {2, "99999999999", "600"},
      {3, "450", "450"}, {3, "1200", "1200"}, {3, "449", "450"}, {3, "1201", "450"}, {3, "abc", "450"},
      {4, "0.0", "0.0"}, {4, "1", "1"}, {4, "1.1", "0.7"}, {4, "-0.1", "0.7"}, {4, "nan", "0.7"},
      {4, "x", "0.7"}, {4, "", "0.7"}, {4, "0.5x", "0.7"}, {4, long_text, "0.7"},
      {5, "inf", "0.7"}, {6, "2", "0.7"},
      {7, "Bouncin", "Bouncin"}, {7, "cwazy", "cwazy"}, {7, "Arrow", "Pink"}, {7, "", "Pink"},
      {7, "../../etc/x", "Pink"},
      {8, "Space", "Space"}, {8, "space", "Default"}, {8, "Grass", "Default"}, {8, "", "Default"},
      {9, "1.0", "1.0"}, {9, "0.2", "0.2"}, {9, "x", "1.0"}, {9, "0", "1.0"}, {9, "0.1", "1.0"},
      {9, "1.5", "1.0"}, {9, "", "1.0"},
  };
  for (const Case& c : cases) {
    // Reset before every case, so a rejected field shows its default rather than the value left by
    // the previous case.
    set_default_settings();
    dir.write("Config.glf", with_field(c.field, c.text));
    read_config_file(path().c_str());
    const std::string want = with_field(c.field, c.kept);
    // Reported 1-based, so field 1 is the full-screen flag.
    EXPECT_EQ(settings_as_written(dir), want) << "field " << c.field + 1 << " '" << c.text << "'";
    // Whatever sound value was read or defaulted, sounds_pending must match it.
    EXPECT_EQ(game_flow.sounds_pending, settings.sound_on);
  }
}

// With no file, the read still leaves Config.glf reading as empty text and the width at its
// default of 600.
TEST_F(ConfigFileTest, MissingOrDamagedFilesAreMadeAnewAndKeepTheDefaults) {
  read_config_file(path().c_str());
  EXPECT_EQ(dir.read("Config.glf"), "");
  EXPECT_EQ(settings.window_width, 600);

  // A file one field short is rejected whole: the leading "f" does not turn full screen on, and
  // the scheme stays Default.
  dir.write("Config.glf", "f*n*800*600*0.1*0.2*0.3*Moon*Marble*");  // nine fields
  read_config_file(path().c_str());
  EXPECT_EQ(dir.read("Config.glf"), "");
  EXPECT_EQ(settings.full_screen, 0);
  EXPECT_STREQ(hole_grid.tile_scheme, "Default");
}

// The 500-character fields exceed their buffers; the test requires the reader to skip them whole,
// so 800, 600, 0.2, 0.3 and 0.6 still land in their own fields.
TEST_F(ConfigFileTest, OverLongFieldsKeepTheirDefaultsAndTheFieldsStayInStep) {
  std::string long_text(500, 'x');
  dir.write("Config.glf", long_text + "*" + long_text + "*800*600*" + long_text + "*0.2*0.3*" + long_text + "*" +
                              long_text + "*0.6*");
  read_config_file(path().c_str());
  EXPECT_EQ(settings_as_written(dir), "w*s*800*600*0.7*0.2*0.3*Pink*Default*0.6*");
}

TEST_F(ConfigFileTest, AFailedWriteKeepsTheOldFile) {
  const std::string old = "f*n*1024*768*0.1*0.2*0.3*Moon*Marble*0.6*";
  dir.write("Config.glf", old);
  {
    // The size limit of 4 bytes makes the write fail partway; the old text must still be intact
    // once the limit is lifted at the end of the scope.
    ScopedFileSizeLimit full_disk(4);
    EXPECT_FALSE(write_config_file(path().c_str()));
  }
  EXPECT_EQ(dir.read("Config.glf"), old);
}

// The start folder may be deeper than any fixed buffer: Config.glf and the cursors are still
// found in it, and never at the root of the file system.
TEST_F(ConfigFileTest, SettingsPathsStayInALongStartFolder) {
  // Keeps adding 61-character levels until the path passes 300 characters, making each folder as
  // it goes; pop_back then drops the final slash.
  std::string deep = dir.file("");
  while (deep.size() < 300) {
    deep += std::string(60, 'd') + "/";
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  deep.pop_back();
  char here[4096];
  // The current folder is saved so it can be restored after the launch folder is recorded.
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(deep.c_str()), 0);
  // The folder is recorded while inside the deep path; switching back straight after shows that
  // later paths come from the stored value, not from the current folder.
  remember_launch_directory();
  ASSERT_EQ(::chdir(here), 0);

  EXPECT_EQ(settings.launch_directory, deep);
  EXPECT_EQ(launch_path("Config.glf"), deep + "/Config.glf");
  EXPECT_EQ(launch_path("cursors/pink.ani"), deep + "/cursors/pink.ani");
  // A non-default width makes the file found in the deep folder provably the one just written.
  settings.window_width = 800;
  ASSERT_TRUE(write_config_file(launch_path("Config.glf").c_str()));
  std::ifstream written(deep + "/Config.glf");
  std::string text;
  std::getline(written, text);
  EXPECT_EQ(text, "w*s*800*450*0.7*0.7*0.7*Pink*Default*1.0*");

  // Not known at all: the current folder, not "/Config.glf".
  settings.launch_directory.clear();
  // With no launch folder stored, the bare name is returned, so the file resolves against the
  // current folder.
  EXPECT_EQ(launch_path("Config.glf"), "Config.glf");
}

}  // namespace
