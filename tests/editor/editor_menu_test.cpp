// The editor's Edit and File menus under a window with PUI: the tool indicator, the notice of
// the oscillating blocks, and New, Open, Save and Save As with a stand-in file chooser.
#include <gtest/gtest.h>
#include <plib/pu.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/hole/course_table.h"
#include "core/frame_loop.h"
#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/play/shot_control.h"
#include "editor_window.h"
#include "failing_test.h"
#include "platform/file_dialog.h"
#include "scene/editor_state.h"

namespace {

// The labels of every text in every open dialog box.
std::vector<std::string> dialog_texts() {
  // Walks the children of PUI's live root interface and keeps only dialog boxes. Within each box
  // it collects the label of every text item in widget order. The list is empty when there is no
  // root or no dialog is open.
  std::vector<std::string> texts;
  puInterface* root = puGetUltimateLiveInterface();
  for (puObject* child = root ? root->getFirstChild() : nullptr; child; child = child->getNextObject()) {
    if (!(child->getType() & PUCLASS_DIALOGBOX)) continue;
    for (puObject* item = static_cast<puGroup*>(child)->getFirstChild(); item; item = item->getNextObject())
      if ((item->getType() & PUCLASS_TEXT) && item->getLabel()) texts.emplace_back(item->getLabel());
  }
  return texts;
}

// Answers every chooser at once with `answer` (empty: cancel) and records what was asked.
class FakeChooser : public FileDialogService {
 public:
  // Records every argument of each call. The incoming contents of out are copied to suggested
  // before anything is written, so they show the file name the code proposed. An empty answer
  // returns false as a cancel; otherwise the answer is written into out, truncated to size.
  bool choose(bool save, const char* title, const char* folder, const char* pattern, char* out,
              std::size_t size) override {
    ++calls;
    was_save = save;
    this->title = title;
    this->folder = folder ? folder : "";
    this->pattern = pattern ? pattern : "";
    suggested = out;
    if (answer.empty()) return false;
    std::snprintf(out, size, "%s", answer.c_str());
    return true;
  }
  int calls = 0;
  bool was_save = false;
  std::string title, folder, pattern, suggested, answer;
};

class EditorMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working directory is moved into a fresh temporary folder so relative paths used by the
    // menus land there. The fake chooser is installed and the globals are reset so no file path,
    // dialog or tool carries over between tests.
    editor_test::window();
    char pattern[] = "/tmp/editor-menu-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    old_dir = here;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    set_file_dialog_service(&chooser);
    current_file_path[0] = '\0';
    clear_hole();
    hole_grid.tee_state = 0;
    game_flow.pending_confirmation = 0;
    shot = ShotControl{};
    editor = EditorState{};
  }
  void TearDown() override {
    // Any confirmation still open is answered with No before the notice and the chooser are taken
    // down. The old directory is restored before the temporary folder is deleted.
    if (game_flow.pending_confirmation) confirm_no(nullptr);
    close_online_blocks_notice();
    set_file_dialog_service(nullptr);
    current_file_path[0] = '\0';
    ASSERT_EQ(chdir(old_dir.c_str()), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // A path counts as existing when it can be opened for reading.
  static bool exists(const std::string& path) { return std::ifstream(path).good(); }

  FakeChooser chooser;
  std::string dir, old_dir;
};

TEST_F(EditorMenuTest, ToolItemsSetTheToolAndTheIndicator) {
  // The indicator is created only if the window has none, so the tool items have a frame to label
  // and show.
  if (!widgets.tool_indicator) widgets.tool_indicator = new puFrame(220, 10, 380, 30);
  struct Case {
    void (*item)(puObject*);
    int tool;
    const char* legend;
  };
  const Case cases[] = {{on_tool_blocks, 0, "Blocks"},        {on_tool_railings, 1, "Railings / Holes"},
                        {on_tool_conveyor_belts, 2, "Conveyor Belts"}, {on_tool_place_ball, 4, "Place Ball"},
                        {on_tool_warp_zones, 5, "Warp Zones"}, {on_tool_water, 6, "Water"},
                        {on_tool_sand, 7, "Sand"},            {on_tool_bumpers, 8, "Bumpers"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The guard is cleared and the indicator hidden before each item, so a 1 and a visible frame
    // afterwards come from that item alone.
    editor.menu_click_guard = 0;
    widgets.tool_indicator->hide();
    c.item(nullptr);
    EXPECT_EQ(editor.tool, c.tool);
    EXPECT_EQ(editor.menu_click_guard, 1);
    EXPECT_STREQ(widgets.tool_indicator->getLegend(), c.legend);
    EXPECT_TRUE(widgets.tool_indicator->isVisible());
    EXPECT_FALSE(online_blocks_notice_open());
  }
  on_tool_nothing(nullptr);
  EXPECT_EQ(editor.tool, -1);
  EXPECT_STREQ(widgets.tool_indicator->getLegend(), "NOTHING");
  EXPECT_FALSE(widgets.tool_indicator->isVisible());

  // Oscillating Blocks warns first, every time, with one notice at most.
  on_tool_oscillating_blocks(nullptr);
  on_tool_oscillating_blocks(nullptr);
  EXPECT_EQ(editor.tool, 3);
  EXPECT_STREQ(widgets.tool_indicator->getLegend(), "Oscillating Blocks");
  ASSERT_TRUE(online_blocks_notice_open());
  const auto texts = dialog_texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0],
            "Blocks will not move or oscillate online.\n\nUse only for local courses.\n\n"
            "They will only remain at base level online.");
  close_online_blocks_notice();
  EXPECT_FALSE(online_blocks_notice_open());
  EXPECT_TRUE(dialog_texts().empty());
}

TEST_F(EditorMenuTest, SaveWithoutAFileAsksForOneAndNamesTheWindowAfterIt) {
  hole_grid.height[3][4] = 7;
  // The chooser is asked for a save and proposes hole1.top in the holes folder under the working
  // directory. Its answer becomes the current file, and the window title uses only its base name.
  chooser.answer = dir + "/holes/first.top";
  on_file_save(nullptr);
  EXPECT_EQ(chooser.calls, 1);
  EXPECT_TRUE(chooser.was_save);
  EXPECT_EQ(chooser.title, "Save Hole Topography File");
  EXPECT_EQ(chooser.pattern, "*.top");
  EXPECT_EQ(chooser.suggested, "hole1.top");
  EXPECT_EQ(chooser.folder, dir + "/holes");
  EXPECT_TRUE(exists(dir + "/holes/first.top"));
  EXPECT_EQ(std::string(current_file_path), dir + "/holes/first.top");
  EXPECT_STREQ(current_file_title(1), "first.top");
  EXPECT_EQ(editor.menu_click_guard, 1);
  EXPECT_EQ(game_flow.pending_confirmation, 0) << "Save As shows no dialog";

  // Save with a file: written at once, and an OK dialog says so.
  hole_grid.height[3][4] = 9;
  // With a file in hand there is no second chooser call; the hole is written and an OK dialog
  // opens. Reading the file back after clear_hole proves height 9 was saved.
  on_file_save(nullptr);
  EXPECT_EQ(chooser.calls, 1);
  EXPECT_EQ(game_flow.pending_confirmation, 1);
  EXPECT_EQ(dialog_texts(), std::vector<std::string>{"first.top has been saved."});
  clear_hole();
  ASSERT_TRUE(read_hole_file((dir + "/holes/first.top").c_str()));
  EXPECT_EQ(hole_grid.height[3][4], 9);
  confirm_no(nullptr);
  EXPECT_EQ(game_flow.pending_confirmation, 0);
  EXPECT_TRUE(dialog_texts().empty());

  // Save As suggests the current name.
  chooser.answer = "";
  // The empty answer cancels, so only the proposed name is checked.
  on_file_save_as(nullptr);
  EXPECT_EQ(chooser.suggested, "first.top");
}

TEST_F(EditorMenuTest, AFailedWriteIsReportedAndKeepsTheFileInHand) {
  // Save As into a folder that does not exist.
  chooser.answer = dir + "/missing/lost.top";
  on_file_save_as(nullptr);
  EXPECT_EQ(current_file_path[0], '\0');
  EXPECT_EQ(game_flow.pending_confirmation, 1);
  EXPECT_EQ(dialog_texts(), std::vector<std::string>{"lost.top could not be saved."});
  confirm_no(nullptr);

  // Save to a file whose folder went away.
  std::snprintf(current_file_path, PATH_SIZE, "%s", (dir + "/gone/kept.top").c_str());
  // The current file stays the same even though writing to it failed.
  on_file_save(nullptr);
  EXPECT_EQ(dialog_texts(), std::vector<std::string>{"kept.top could not be saved."});
  EXPECT_EQ(std::string(current_file_path), dir + "/gone/kept.top");
}

TEST_F(EditorMenuTest, CancelledChoosersChangeNothing) {
  // Both choosers are cancelled, so the file path, the dialogs and the confirmation state all stay
  // as they were.
  std::snprintf(current_file_path, PATH_SIZE, "%s", "somewhere/else.top");
  on_file_save_as(nullptr);
  on_file_open(nullptr);
  EXPECT_EQ(chooser.calls, 2);
  EXPECT_STREQ(current_file_path, "somewhere/else.top");
  EXPECT_EQ(game_flow.pending_confirmation, 0);
  EXPECT_TRUE(dialog_texts().empty());
  EXPECT_EQ(show_load_hole_dialog(), 1);
  EXPECT_EQ(show_save_hole_dialog(), 0);
}

TEST_F(EditorMenuTest, OpenReadsTheHoleAndAsksForItsTee) {
  hole_grid.height[10][11] = 5;
  hole_grid.tee_level = 5;
  hole_grid.tee_x = cell_corner(10);
  hole_grid.tee_y = cell_corner(11);
  const std::string file = dir + "/course.top";
  // The hole is written with a tee and then cleared, so each value seen after Open must come from
  // the file.
  ASSERT_TRUE(write_hole_file(file.c_str()));
  clear_hole();
  hole_grid.tee_state = 0;

  chooser.answer = file;
  on_file_open(nullptr);
  EXPECT_FALSE(chooser.was_save);
  EXPECT_EQ(chooser.title, "Load Hole Topography File");
  EXPECT_EQ(chooser.suggested, "");
  EXPECT_EQ(hole_grid.height[10][11], 5);
  // Open leaves tee_state at 2, the request that puts the ball on the tee, as handled in the click
  // rules tests.
  EXPECT_EQ(hole_grid.tee_state, 2);
  EXPECT_EQ(std::string(current_file_path), file);
  EXPECT_EQ(editor.menu_click_guard, 1);

  // A file that cannot be read leaves the hole and its file as they were.
  chooser.answer = dir + "/nothing.top";
  on_file_open(nullptr);
  EXPECT_EQ(std::string(current_file_path), file);
  EXPECT_EQ(hole_grid.height[10][11], 5);
  EXPECT_EQ(dialog_texts(), std::vector<std::string>{"nothing.top could not be read."});
}

TEST_F(EditorMenuTest, NewAsksFirstAndTheMenuSleepsWhileAiming) {
  std::snprintf(current_file_path, PATH_SIZE, "%s", "a/b.top");
  hole_grid.height[1][1] = 4;
  // While aiming (camera_mode 1), all four File items do nothing: no chooser call, no confirmation
  // and no dialog.
  shot.camera_mode = 1;
  on_file_new(nullptr);
  on_file_open(nullptr);
  on_file_save(nullptr);
  on_file_save_as(nullptr);
  EXPECT_EQ(chooser.calls, 0);
  EXPECT_EQ(game_flow.pending_confirmation, 0);
  EXPECT_TRUE(dialog_texts().empty());

  shot.camera_mode = 0;
  // New only asks. Yes then empties the file path and the grid and closes the confirmation.
  on_file_new(nullptr);
  EXPECT_EQ(game_flow.pending_confirmation, 1);
  EXPECT_EQ(dialog_texts(), std::vector<std::string>{"Start new hole?"});
  confirm_yes(nullptr);
  EXPECT_EQ(current_file_path[0], '\0');
  EXPECT_EQ(hole_grid.height[1][1], 0);
  EXPECT_EQ(game_flow.pending_confirmation, 0);
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(EditorMenuTest)
