// The title sequence and the main menu's state machine, driven in a real window with PUI.
#include <gtest/gtest.h>
#include <plib/puAux.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "core/hole/course_table.h"
#include "core/flow/game_flow.h"
#include "core/flow/main_menu.h"
#include "core/flow/score_board.h"
#include "core/play/shot_control.h"
#include "failing_test.h"
#include "flow_window.h"
#include "online/net_state.h"
#include "scene/editor_state.h"
#include "scene/textures.h"
#include "temp_dir.h"

namespace {

// A null widget counts as hidden.
bool visible(puObject* widget) { return widget && widget->isVisible(); }

class MainMenu : public ::testing::Test {
 protected:
  // flow_window makes the shared window and widgets only on its first call. The menu, score,
  // course and online globals are reset, and the scripted chooser takes the place of the file
  // dialog, so no test sees another's state or a real dialog.
  void SetUp() override {
    flow_window();
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(in_dir.ok());
    game_flow = GameFlow{};
    game_flow.title_frame = 0;
    score_board = ScoreBoard{};
    course_table = CourseTable{};
    net_link.online_chosen = 0;
    net_link.waiting_for_opponent = 0;
    set_file_dialog_service(&chooser);
  }
  // Closing the players dialog here means a test that stops partway does not leave the dialog open
  // for the next one.
  void TearDown() override {
    set_file_dialog_service(nullptr);
    cancel_players(nullptr);
    delete_course_files(1);
  }
  // The menu from state 1 to the players dialog.
  void open_players_dialog() {
    // State 1 opens the what-to-do dialog and moves to 2; choosing Play Course and stepping again
    // opens the players dialog in state 5.
    game_flow.main_menu_state = 1;
    step_main_menu();
    ASSERT_EQ(game_flow.main_menu_state, 2);
    choose_play_course(nullptr);
    step_main_menu();
    ASSERT_EQ(game_flow.main_menu_state, 5);
    ASSERT_NE(players_dialog, nullptr);
  }
  // Names the players and picks colours (line index, name or colour item), confirms them and
  // chooses Play Locally, which asks for the course on the next step.
  void play_locally(const std::vector<std::pair<int, const char*>>& names,
                    const std::vector<std::pair<int, int>>& colours = {}) {
    open_players_dialog();
    for (const auto& [line, name] : names) name_inputs[line]->setValue(name);
    for (const auto& [line, item] : colours) colour_boxes[line]->setCurrentItem(item);
    // Each step copies the lines into score_board. Confirming moves to state 6, the next step
    // shows the where-to-play dialog, and Play Locally closes it and sets state 7, whose step asks
    // the chooser for the course.
    step_main_menu();
    confirm_players(nullptr);
    step_main_menu();
    choose_play_locally(nullptr);
    EXPECT_EQ(where_to_play_dialog, nullptr);
    EXPECT_EQ(game_flow.main_menu_state, 7);
    step_main_menu();
  }
  // dir is declared before in_dir, so the directory exists before in_dir enters it; course folders
  // and leader boards are then made inside it by relative name.
  TempDir dir;
  ScopedDirectory in_dir{dir.path()};
  ScriptedChooser chooser;
};

TEST_F(MainMenu, TitleSequenceRunsItsCourseAndOpensTheMenu) {
  clear_window();
  textures.title_screen = solid_texture(200, 30, 30);
  textures.splash = solid_texture(30, 30, 200);
  GLuint title = textures.title_screen, splash = textures.splash;
  // A title_frame of 1 starts the sequence, and the first advance draws the title picture, which
  // is checked by its red centre.
  game_flow.title_frame = 1;
  advance_title_sequence();
  auto centre = flow_window().pixel(WINDOW_W / 2, WINDOW_H / 2);
  EXPECT_EQ(centre[0], 200);
  EXPECT_EQ(centre[2], 30);
  int frames = 1;
  while (game_flow.title_frame > 0 && frames < 1000) {
    advance_title_sequence();
    ++frames;
  }
  // Counting the first call, 359 advances bring title_frame back to 0, and the end of the sequence
  // deletes both pictures and sets their names to 0; the cap of 1000 frames only stops a loop that
  // never ends.
  EXPECT_EQ(frames, 359) << "title for 2..180, splash for 181..360";
  EXPECT_EQ(game_flow.main_menu_state, 1);
  EXPECT_FALSE(glIsTexture(title));
  EXPECT_FALSE(glIsTexture(splash));
  EXPECT_EQ(textures.title_screen, 0u);
  EXPECT_EQ(textures.splash, 0u);
}

TEST_F(MainMenu, ClicksSkipToTheSplashAndThenToTheMenu) {
  textures.title_screen = solid_texture(200, 30, 30);
  textures.splash = solid_texture(30, 30, 200);
  game_flow.title_frame = 1;
  advance_title_sequence();
  // A skip request during the title jumps to frame 180 and deletes the title picture, so the next
  // advance shows the splash at 181; a second request ends the sequence in state 1.
  game_flow.title_skip_request = 1;
  advance_title_sequence();
  EXPECT_EQ(game_flow.title_frame, 180);
  EXPECT_EQ(textures.title_screen, 0u);
  clear_window();
  advance_title_sequence();
  EXPECT_EQ(game_flow.title_frame, 181);
  EXPECT_EQ(flow_window().pixel(WINDOW_W / 2, WINDOW_H / 2)[2], 200) << "the splash picture shows";
  game_flow.title_skip_request = 1;
  advance_title_sequence();
  EXPECT_EQ(game_flow.title_frame, 0);
  EXPECT_EQ(game_flow.main_menu_state, 1);
}

TEST_F(MainMenu, FirstStepHidesTheGameAndAsksWhatToDo) {
  widgets.putt_button->reveal();
  widgets.play_menu_bar->reveal();
  // putt_pressed starts at 0 so that its change to 1 can be seen.
  shot.putt_pressed = 0;
  game_flow.main_menu_state = 1;
  step_main_menu();
  EXPECT_EQ(game_flow.main_menu_state, 2);
  EXPECT_NE(what_to_do_dialog, nullptr);
  EXPECT_FALSE(visible(widgets.putt_button));
  EXPECT_EQ(shot.putt_pressed, 1) << "hiding the Putt button keeps it hidden";
  EXPECT_FALSE(visible(widgets.play_menu_bar));
  EXPECT_FALSE(visible(widgets.status_frame));
  EXPECT_FALSE(visible(widgets.zoom_in_button));
  step_main_menu();
  EXPECT_EQ(game_flow.main_menu_state, 2) << "state 2 waits for a button";
}

TEST_F(MainMenu, StartHoleEditorShowsTheEditorWidgets) {
  game_flow.main_menu_state = 1;
  step_main_menu();
  // A tool of -1 means no tool, so the tool indicator is expected to stay hidden.
  editor.tool = -1;
  choose_hole_editor(nullptr);
  EXPECT_EQ(what_to_do_dialog, nullptr);
  EXPECT_TRUE(game_flow.editor_chosen);
  EXPECT_STREQ(online_item_label(), "--------");
  step_main_menu();
  EXPECT_EQ(game_flow.main_menu_state, 0);
  EXPECT_TRUE(visible(widgets.editor_menu_bar));
  EXPECT_TRUE(visible(widgets.hide_menu_button));
  EXPECT_FALSE(visible(widgets.tool_indicator)) << "no tool chosen yet";
  EXPECT_TRUE(visible(widgets.rotate_left_button));
  // The widgets outlive each test, so the editor menu bar is hidden again for the tests that
  // follow.
  widgets.editor_menu_bar->hide();
}

TEST_F(MainMenu, PlayersDialogCutsNamesMovesFocusAndMapsColours) {
  open_players_dialog();
  EXPECT_FALSE(game_flow.editor_chosen);
  EXPECT_STREQ(online_item_label(), "Online Game...      ");
  EXPECT_TRUE(name_inputs[0]->isAcceptingInput());

  name_inputs[1]->setValue("  Bo  ");
  name_inputs[3]->setValue("ABCDEFGHIJKLMNOPQRST");
  colour_boxes[1]->setCurrentItem(3);
  colour_boxes[3]->setCurrentItem(10);
  name_inputs[2]->acceptInput();
  step_main_menu();
  EXPECT_FALSE(name_inputs[0]->isAcceptingInput()) << "typing goes to one line only";
  EXPECT_STREQ(name_inputs[3]->getStringValue(), "ABCDEFGHIJKLM") << "cut in the line itself";
  EXPECT_STREQ(score_board.player_names[3], "ABCDEFGHIJKLM");
  EXPECT_STREQ(colour_choices[0], "White Ball");

  // Confirming trims the names, so "  Bo  " is stored as Bo.
  confirm_players(nullptr);
  EXPECT_EQ(players_dialog, nullptr);
  EXPECT_EQ(game_flow.main_menu_state, 6);
  EXPECT_STREQ(score_board.player_names[1], "Bo");
  EXPECT_EQ(score_board.ball_colours[0], 1);
  EXPECT_EQ(score_board.ball_colours[1], 4);
  EXPECT_EQ(score_board.ball_colours[3], 11);
  step_main_menu();
  EXPECT_NE(where_to_play_dialog, nullptr);
  EXPECT_TRUE(where_dialog_shown);
  step_main_menu();
  EXPECT_EQ(game_flow.main_menu_state, 6);
}

TEST_F(MainMenu, ACourseFileWithoutHolesIsReportedAndLeadsBackToTheMenu) {
  ASSERT_EQ(::mkdir("courses", 0755), 0);
  // The chooser is told to start in "courses", relative to the temporary directory; the file
  // placed there is plain text and not a course archive.
  chooser.answer = dir.file("courses/not_a_course.cor");
  std::FILE* junk = std::fopen(chooser.answer.c_str(), "w");
  ASSERT_NE(junk, nullptr);
  std::fputs("not a zip", junk);
  std::fclose(junk);
  // Counts messages instead of showing them; exactly one report is expected for the unreadable
  // course.
  struct Recorder : MessageBoxService {
    int shown = 0;
    void show(const char*, const char*) override { ++shown; }
  } boxes;
  set_message_box_service(&boxes);
  play_locally({{0, "Al"}});
  set_message_box_service(nullptr);

  EXPECT_EQ(boxes.shown, 1);
  EXPECT_EQ(game_flow.main_menu_state, 1) << "no course without holes starts";
  EXPECT_EQ(score_board.player_count, 0);
  EXPECT_EQ(game_flow.next_hole_counter, 0);
}

TEST_F(MainMenu, PlayLocallyLoadsTheChosenCourseAndStartsHoleOne) {
  ASSERT_EQ(::mkdir("courses", 0755), 0);
  ASSERT_TRUE(write_two_hole_course(dir.file("courses/two.cor")));
  chooser.answer = dir.file("courses/two.cor");
  play_locally({{1, "Bo"}, {3, "Di"}}, {{1, 4}, {3, 6}});

  EXPECT_EQ(chooser.calls, 1);
  EXPECT_EQ(chooser.title, "Load Course File");
  EXPECT_EQ(chooser.folder, "courses");
  EXPECT_EQ(chooser.pattern, "Course files (*.cor)|*.cor");
  EXPECT_EQ(score_board.player_count, 2);
  EXPECT_STREQ(score_board.player_names[0], "Bo");
  EXPECT_STREQ(score_board.player_names[1], "Di");
  EXPECT_STREQ(score_board.player_names[3], "") << "no stale name behind the players";
  EXPECT_EQ(score_board.ball_colours[0], 5);
  EXPECT_EQ(score_board.ball_colours[1], 7);
  EXPECT_EQ(course_table.course_hole_count, 2);
  // Par is indexed from hole 1, and the archive gives hole 2 a par of 4.
  EXPECT_EQ(course_table.par[2], 4);
  EXPECT_STREQ(current_file_path, chooser.answer.c_str());
  EXPECT_STREQ(current_file_title(1), "two.cor");
  EXPECT_EQ(game_flow.main_menu_state, 0);
  EXPECT_EQ(game_flow.next_hole_counter, 1);
  EXPECT_EQ(score_board.current_hole, 1);
  EXPECT_TRUE(visible(widgets.play_menu_bar));
  EXPECT_TRUE(visible(widgets.status_frame));
  struct stat st;
  // Reading the 2-hole board creates leader_board2.lbh when it is missing, which is how this check
  // can see that the read happened.
  EXPECT_EQ(::stat("leader_board2.lbh", &st), 0) << "the course length's leader board was read";
  widgets.play_menu_bar->hide();
}

TEST_F(MainMenu, NoNamedPlayerOrACancelledChoiceReturnsToTheMenu) {
  struct Case {
    const char* label;
    const char* name;  // typed in line 1
  };
  // Three blanks trim to no name, so the course dialog never opens; in Pia's case it opens, but
  // the empty answer stands for cancel. Either way the menu returns to state 1 with nothing
  // loaded.
  for (const Case& c : {Case{"blanks only", "   "}, Case{"course dialog cancelled", "Pia"}}) {
    play_locally({{0, c.name}});
    EXPECT_EQ(game_flow.main_menu_state, 1) << c.label;
    EXPECT_EQ(score_board.player_count, 0) << c.label;
    for (auto& name : score_board.player_names) EXPECT_STREQ(name, "") << c.label;
    EXPECT_EQ(course_table.course_hole_count, 0) << c.label;
  }
  EXPECT_EQ(chooser.calls, 1) << "the dialog opens only when someone is named";
}

TEST_F(MainMenu, CancelEmptiesTheNamesAndPlayOnlineChoosesNoFile) {
  open_players_dialog();
  name_inputs[0]->setValue("Pia");
  step_main_menu();
  EXPECT_STREQ(score_board.player_names[0], "Pia");
  // Cancel closes the dialog, returns to state 1 and empties the names the step had already
  // copied.
  cancel_players(nullptr);
  EXPECT_EQ(players_dialog, nullptr);
  EXPECT_EQ(game_flow.main_menu_state, 1);
  EXPECT_STREQ(score_board.player_names[0], "");

  open_players_dialog();
  name_inputs[0]->setValue("Pia");
  step_main_menu();
  confirm_players(nullptr);
  step_main_menu();
  choose_play_online(nullptr);
  EXPECT_EQ(net_link.online_chosen, 1);
  EXPECT_EQ(net_link.waiting_for_opponent, 1);
  // Playing online skips the course chooser, and the step goes straight to state 0 with the one
  // named player.
  step_main_menu();
  EXPECT_EQ(chooser.calls, 0);
  EXPECT_EQ(game_flow.main_menu_state, 0);
  EXPECT_EQ(score_board.player_count, 1);
  EXPECT_STREQ(online_item_label(), "End Online Game...");
  // The label and the play menu bar are restored by hand because the widgets are shared with the
  // tests that follow.
  set_online_item_text("Online Game...      ");
  widgets.play_menu_bar->hide();
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(MainMenu)
