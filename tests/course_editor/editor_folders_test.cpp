// course_design_directory.cfg, the steps that open a tree at a remembered folder, and the
// file lists' folder listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor_folders.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder, holding the settings file path and existing holes and
// music folders to point at.
class EditorFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/editor_folders_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    file = (root / "course_design_directory.cfg").string();
    fs::create_directories(root / "holes");
    fs::create_directories(root / "music");
  }
  void TearDown() override { fs::remove_all(root); }
  // Truncates the file, so each case replaces what the previous one wrote.
  void write(const std::string& text) { std::ofstream(file, std::ios::trunc) << text; }
  std::string read() {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root;
  std::string file;
};

}  // namespace

// read_folder_settings parses holes*music* into the globals holes_folder and music_folder. It
// keeps a path only when that folder exists; NADA, a missing field and an over-long field all
// leave the path empty.
TEST_F(EditorFoldersTest, ReadingKeepsOnlyFoldersThatExist) {
  std::string holes = (root / "holes").string(), music = (root / "music").string();
  struct Case {
    const char* what;
    std::string content;
    std::string holes, music;
  } cases[] = {
      {"both", holes + "*" + music + "*", holes, music},
      {"NADA for music", holes + "*NADA*", holes, ""},
      {"ends after the first field", holes + "*", holes, ""},
      {"no asterisk at all", holes, holes, ""},
      {"a folder that is gone", (root / "gone").string() + "*" + music + "*", "", music},
      {"empty", "", "", ""},
      {"an over-long field is cut and so names nothing", holes + std::string(2000, 'x') + "*" + music + "*", "", music},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.content);
    read_folder_settings(file);
    EXPECT_EQ(holes_folder, c.holes);
    EXPECT_EQ(music_folder, c.music);
  }
  // Stale values show that a missing file resets both globals rather than leaving them as they
  // were.
  holes_folder = music_folder = "stale";
  fs::remove(file);
  read_folder_settings(file);  // first run: the file is made, empty
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(read(), "");
  EXPECT_EQ(holes_folder, "");
  EXPECT_EQ(music_folder, "");
}

// An empty path is written as NADA, and a settings file that cannot be created gives false.
TEST_F(EditorFoldersTest, WritingUsesNadaForEmptyPaths) {
  EXPECT_TRUE(write_folder_settings("/a/holes", "", file));
  EXPECT_EQ(read(), "/a/holes*NADA*");
  EXPECT_TRUE(write_folder_settings("", "/m", file));
  EXPECT_EQ(read(), "NADA*/m*");
  EXPECT_FALSE(write_folder_settings("/a", "/b", (root / "missing" / "x.cfg").string()));
}

// A '*' would split a field, so a folder holding one is refused and the file keeps its old
// contents.
TEST_F(EditorFoldersTest, AFolderHoldingAStarLeavesTheRememberedFoldersAsTheyWere) {
  write("/old/holes*/old/music*");
  for (auto [holes, music] : {std::pair{"/new/st*r", "/new/music"}, std::pair{"/new/holes", "*"}}) {
    EXPECT_FALSE(write_folder_settings(holes, music, file)) << holes << " " << music;
    EXPECT_EQ(read(), "/old/holes*/old/music*");
  }
  EXPECT_FALSE(folder_can_be_remembered("/new/st*r"));
  EXPECT_TRUE(folder_can_be_remembered("/new/plain"));
}

// A path that starts with a drive letter and colon opens at that drive's root, then clicks each
// backslash-separated part, and a trailing backslash adds an empty click. Any other path,
// including one with a later colon or a relative backslash path, opens as it is with no clicks.
TEST_F(EditorFoldersTest, OpenStepsFollowTheDriveRootAndBackslashes) {
  struct Case {
    const char* folder;
    const char* initial;
    std::vector<std::string> clicks;
  } cases[] = {
      {"C:\\games\\holes", "C:\\", {"games", "holes"}},
      {"C:\\games\\holes\\", "C:\\", {"games", "holes", ""}},
      {"D:\\", "D:\\", {""}},
      {"/home/player/holes", "/home/player/holes", {}},
      {"/home/player/a:b", "/home/player/a:b", {}},
      {"games\\holes", "games\\holes", {}},
  };
  for (const Case& c : cases) {
    FolderOpenSteps steps = folder_open_steps(c.folder);
    EXPECT_EQ(steps.initial_dir, c.initial) << c.folder;
    EXPECT_EQ(steps.clicks, c.clicks) << c.folder;
  }
}

// Only regular files whose names end in the extension, compared without case, are listed. Names
// holding '*' or a backslash, folders named like files, and a bare top are left out, and a missing
// folder gives an empty list.
TEST_F(EditorFoldersTest, ListsOfferMatchingFilesWithoutRegardToCase) {
  for (const char* name : {"b.top", "A.TOP", "c.Top", "d.mid", "e.top.bak", "star*.top", "back\\slash.top", "top"})
    std::ofstream(root / "holes" / name) << "x";
  fs::create_directories(root / "holes" / "folder.top");
  EXPECT_EQ(list_folder_files((root / "holes").string(), ".top"), (std::vector<std::string>{"A.TOP", "b.top", "c.Top"}));
  EXPECT_EQ(list_folder_files((root / "holes").string(), ".mid"), (std::vector<std::string>{"d.mid"}));
  EXPECT_TRUE(list_folder_files((root / "none").string(), ".top").empty());
}
