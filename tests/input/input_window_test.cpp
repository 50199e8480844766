// The input callbacks in a real window: reshape, Esc, the play dialogs, clicks that PUI
// takes, the drag, and one whole stroke from the Putt key to the ball at rest.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <plib/pu.h>
#include <plib/puAux.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/physics/ball_contacts.h"
#include "core/hole/course_table.h"
#include "core/frame_loop.h"
#include "core/flow/game_flow.h"
#include "core/physics/hole_geometry.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "failing_test.h"
#include "game_driver.h"
#include "gl_context.h"
#include "online/net_state.h"
#include "scene/editor_state.h"
#include "scene/view_state.h"

namespace {

// Lists the top-level children of PUI's outermost live interface whose type has the dialog-box
// bit; counting them shows which dialogs the game has opened or closed.
std::vector<puDialogBox*> open_dialogs() {
  std::vector<puDialogBox*> found;
  for (puObject* o = puGetUltimateLiveInterface()->getFirstChild(); o; o = o->getNextObject())
    if (o->getType() & PUCLASS_DIALOGBOX) found.push_back(static_cast<puDialogBox*>(o));
  return found;
}

// The first select box directly inside the dialog, or nullptr; the go-to-hole dialog has none when
// there is no course to offer.
puaSelectBox* select_box_in(puDialogBox* dialog) {
  for (puObject* o = dialog->getFirstChild(); o; o = o->getNextObject())
    if (o->getType() & PUCLASS_SELECTBOX) return static_cast<puaSelectBox*>(o);
  return nullptr;
}

// Lets GLUT deliver events (the display callback runs whole frames meanwhile).
bool pump_until(const std::function<bool()>& done, int attempts = 300) {
  // Up to 300 rounds of one event pass and a 5 ms sleep. done is checked once more at the end, so
  // a condition met on the last pass still counts.
  for (int i = 0; i < attempts && !done(); ++i) {
    GlWindow::pump_events();
    usleep(5000);
  }
  return done();
}

// State 0 is GLUT's button-down and 1 its button-up; button 0 is left and 2 is right.
void click(int button, int x, int y) {
  handle_mouse_button(button, 0, x, y);
  handle_mouse_button(button, 1, x, y);
}

// For glOrtho, m[0] is 2 / (right - left), so half_width 399 means a span of 798; a zero m[12] and
// m[13] mean the view is centred on 0.
void expect_projection(int half_width, int half_height) {
  double m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[0], 2.0 / (2 * half_width), 1e-9);
  EXPECT_NEAR(m[5], 2.0 / (2 * half_height), 1e-9);
  EXPECT_NEAR(m[12], 0.0, 1e-9);
  EXPECT_NEAR(m[13], 0.0, 1e-9);
}

void expect_position(puObject* widget, int x, int y, const char* name) {
  int px = 0, py = 0;
  widget->getPosition(&px, &py);
  EXPECT_EQ(px, x) << name;
  EXPECT_EQ(py, y) << name;
}

class InputWindowTest : public ::testing::Test {
 protected:
  // One game window for all the tests, started as the game starts it, in a copy of the run
  // folders so that what it writes never reaches the build.
  static void SetUpTestSuite() {
    // The game runs from the copied folder, so relative paths read the copied assets and its
    // writes land there.
    dir = make_game_directory();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Sound is turned off before the game starts.
    settings.sound_on = 0;
    window = new GlWindow(600, 450, "input test");
    start_game_in_window();
    // Clearing the title and the main menu leaves the game in play, the state most tests need.
    game_flow.title_frame = 0;
    game_flow.intro_sound_pending = 0;
    game_flow.sounds_pending = 0;
    game_flow.main_menu_state = 0;
  }
  // The window goes before the process ends, without the game's close callback.
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Only the shot, the view, the pending question and the menu guard are reset here; every other
  // game global carries over, so each test sets what it depends on.
  void SetUp() override {
    ASSERT_NE(window, nullptr) << "the game window did not start";
    // PUI deletes a closed dialog only on its next display: until then the dead dialog still
    // holds the keyboard, so a test after one that closed a dialog would find Return taken.
    puDisplay();
    shot = ShotControl{};
    view = ViewState{};
    game_flow.pending_confirmation = 0;
    editor.menu_click_guard = 0;
  }

  // Shared by every test of the suite through inline statics.
  static inline std::string dir;
  static inline GlWindow* window = nullptr;
};

TEST_F(InputWindowTest, ReshapeClampsMovesWidgetsAndRecentresDialogs) {
  game_flow.pending_confirmation = 3;
  show_confirm_dialog("Do you really wish to exit the game?", 0);
  ASSERT_EQ(open_dialogs().size(), 1u);
  // A 500 x 150 dialog centred in 600 x 450: (600 - 500) / 2 = 50 and (450 - 150) / 2 = 150.
  expect_position(open_dialogs()[0], 50, 150, "confirmation at 600 x 450");

  // The reshape arrives only through the event loop, so the test pumps until the handler has
  // stored the new size.
  glutReshapeWindow(800, 600);
  ASSERT_TRUE(pump_until([] { return settings.window_width == 800 && settings.window_height == 600; }));
  expect_projection(399, 299);
  // The Putt button keeps its offset (W-100, H-50): (700, 550) at 800 x 600.
  expect_position(widgets.putt_button, 700, 550, "putt_button");
  expect_position(widgets.status_frame, 277, 10, "status_frame");
  expect_position(widgets.tool_indicator, 320, 10, "tool_indicator");
  expect_position(widgets.zoom_in_button, 740, 40, "zoom_in_button");
  expect_position(widgets.rotate_left_button, 710, 25, "rotate_left_button");
  // Re-centred for 800 x 600: (800 - 500) / 2 = 150 and (600 - 150) / 2 = 225.
  expect_position(open_dialogs()[0], 150, 225, "confirmation at 800 x 600");

  // Too small: the window springs back to the least size.
  glutReshapeWindow(500, 300);
  // The handler clamps the size and asks GLUT for a resize, which also lands only after more event
  // passes, so the real window size is awaited too.
  ASSERT_TRUE(pump_until([] {
    return glutGet(GLUT_WINDOW_WIDTH) == 600 && glutGet(GLUT_WINDOW_HEIGHT) == 450 && settings.window_width == 600;
  }));
  EXPECT_EQ(settings.window_height, 450);
  expect_projection(299, 224);
  expect_position(widgets.putt_button, 500, 400, "putt_button");
  // Closes the question so no later test starts with a dialog open.
  confirm_no(nullptr);
}

TEST_F(InputWindowTest, FullScreenKeepsTheConfiguredSizeAndLaysOutByTheRealOne) {
  // The screen mode asked for was 1024 x 768; the screen turned out 1280 x 1024.
  settings.full_screen = 1;
  settings.window_width = settings.configured_width = 1024;
  settings.window_height = settings.configured_height = 768;
  handle_reshape(1280, 1024);
  EXPECT_EQ(settings.configured_width, 1024) << "the configured size goes back to Config.glf";
  EXPECT_EQ(settings.configured_height, 768);
  EXPECT_EQ(settings.window_width, 1280) << "dialogs and screens are laid out by the real size";
  EXPECT_EQ(settings.window_height, 1024);
  expect_position(widgets.putt_button, 1180, 974, "putt_button");
  expect_position(widgets.status_frame, 517, 10, "status_frame");
  expect_position(widgets.zoom_in_button, 1220, 40, "zoom_in_button");
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 1280);
  EXPECT_EQ(viewport[3], 1024);
  // The projection follows the real 1280 x 1024 screen: half sizes 639 and 511.
  expect_projection(639, 511);

  // Puts the windowed 600 x 450 layout back for the tests that follow.
  settings.full_screen = 0;
  settings.window_width = settings.configured_width = 600;
  settings.window_height = settings.configured_height = 450;
  handle_reshape(600, 450);
  expect_position(widgets.putt_button, 500, 400, "putt_button");
}

TEST_F(InputWindowTest, EscapeAsksOnceAndNoCloses) {
  // While the title runs, Esc neither asks nor opens a dialog.
  game_flow.title_frame = 20;
  handle_keyboard(27, 0, 0);
  EXPECT_EQ(game_flow.pending_confirmation, 0);
  EXPECT_TRUE(open_dialogs().empty());
  game_flow.title_frame = 0;

  shot.camera_mode = 1;  // also while aiming
  shot.aim_toggle_count = 1;
  handle_keyboard(27, 0, 0);
  EXPECT_EQ(game_flow.pending_confirmation, 3);
  ASSERT_EQ(open_dialogs().size(), 1u);
  // A second Esc while asking opens no second dialog.
  handle_keyboard(27, 0, 0);
  EXPECT_EQ(open_dialogs().size(), 1u);

  // While the question is open a click anywhere reaches only PUI.
  shot.aim_power = 20;
  // A left click low in the window while the question is open; with aim power set, it would
  // otherwise shoot.
  click(0, 300, 400);
  EXPECT_EQ(shot.shot_state, 0);
  EXPECT_FALSE(shot_clicked);

  confirm_no(nullptr);
  EXPECT_EQ(game_flow.pending_confirmation, 0);
  EXPECT_TRUE(open_dialogs().empty());
}

TEST_F(InputWindowTest, YesOnRestartAndOnNewHole) {
  score_board.player_count = 2;
  score_board.current_hole = 5;
  score_board.strokes[1][3] = 4;
  std::strcpy(score_board.player_names[0], "Ann");
  course_table.course_hole_count = 9;
  game_flow.goto_state = 2;
  shot.camera_mode = 1;
  shot.aim_toggle_count = 1;
  result_banner.result_banner_shown = 1;  // a ball has just dropped
  result_banner.game_over_pending = 0;
  // Confirmation 2 is the restart question and 1, below, the new-hole one; confirm_yes acts on
  // whichever is pending.
  game_flow.pending_confirmation = 2;
  show_confirm_dialog("Do you really want to restart the game?", 0);
  confirm_yes(nullptr);
  EXPECT_EQ(result_banner.result_banner_shown, 0) << "the stroke-result banner outlived the restart";
  EXPECT_EQ(result_banner.game_over_pending, 1) << "the next course would end without its banner";
  EXPECT_EQ(game_flow.pending_confirmation, 0);
  EXPECT_TRUE(open_dialogs().empty());
  EXPECT_EQ(game_flow.main_menu_state, 1);
  EXPECT_EQ(score_board.player_count, 0);
  EXPECT_STREQ(score_board.player_names[0], "");
  EXPECT_EQ(score_board.current_hole, 1);
  EXPECT_EQ(score_board.strokes[1][3], 0);
  EXPECT_EQ(course_table.course_hole_count, 0);
  EXPECT_EQ(game_flow.goto_state, 0);
  EXPECT_EQ(shot.camera_mode, 0);
  EXPECT_EQ(shot.aim_toggle_count, 0);
  EXPECT_TRUE(widgets.putt_button->isVisible());
  // Leaves the main menu so the new-hole step below runs in play.
  game_flow.main_menu_state = 0;

  hole_grid.height[10][10] = 3;
  shot.ball_ready = 1;
  game_flow.pending_confirmation = 1;
  show_confirm_dialog("Start a new hole?", 0);
  confirm_yes(nullptr);
  EXPECT_EQ(game_flow.pending_confirmation, 0);
  EXPECT_EQ(hole_grid.height[10][10], 0);
  EXPECT_EQ(shot.ball_ready, 0);
  EXPECT_EQ(editor.menu_click_guard, 1);
  EXPECT_STREQ(current_file_path, "");
}

TEST_F(InputWindowTest, ReturnPressesTheShownPuttButton) {
  widgets.putt_button->reveal();
  // Return counts as pressing the Putt button while it is shown: aiming starts and the button
  // hides.
  handle_keyboard('\r', 0, 0);
  EXPECT_EQ(shot.aim_toggle_count, 1);
  EXPECT_EQ(shot.camera_mode, 1);
  EXPECT_EQ(shot.putt_pressed, 1);
  EXPECT_FALSE(widgets.putt_button->isVisible());
  // Hidden, it cannot be pressed again by Return.
  handle_keyboard('\r', 0, 0);
  EXPECT_EQ(shot.aim_toggle_count, 1);
}

TEST_F(InputWindowTest, ClickInsideAnOpenDialogDoesNotShoot) {
  course_table.course_hole_count = 1;
  score_board.current_hole = 1;
  shot.camera_mode = 1;
  shot.aim_toggle_count = 1;
  shot.aim_power = 20;
  show_pick_up_dialog(nullptr);
  ASSERT_EQ(game_flow.pick_up_open, 1);
  ASSERT_EQ(open_dialogs().size(), 1u);
  // Inside the 500 x 150 frame at (50, 150), away from its buttons.
  click(0, 100, 160);
  EXPECT_EQ(shot.shot_state, 0);
  EXPECT_FALSE(shot_clicked);

  cancel_pick_up(nullptr);
  EXPECT_EQ(game_flow.pick_up_open, 0);
  EXPECT_TRUE(open_dialogs().empty());
  puDisplay();  // PUI lets go of a deleted dialog on its next drawing pass, as in a frame
  click(0, 100, 160);
  // With the dialog gone, the same click takes the shot: shot_state becomes 2.
  EXPECT_EQ(shot.shot_state, 2);
  EXPECT_TRUE(shot_clicked);
  // shot_clicked is not reset by SetUp, so the test clears it itself.
  shot_clicked = false;
}

TEST_F(InputWindowTest, PickUpBall) {
  score_board.player_count = 1;
  score_board.current_player = 1;
  course_table.course_hole_count = 3;
  // Hole 4 on a 3-hole course is past the end, so no pick-up dialog opens.
  score_board.current_hole = 4;  // the course is over
  show_pick_up_dialog(nullptr);
  EXPECT_EQ(game_flow.pick_up_open, 0);
  EXPECT_TRUE(open_dialogs().empty());

  score_board.current_hole = 2;
  show_pick_up_dialog(nullptr);
  EXPECT_EQ(game_flow.pick_up_open, 1);
  ASSERT_EQ(open_dialogs().size(), 1u);
  expect_position(open_dialogs()[0], 50, 150, "pick-up dialog");
  confirm_pick_up(nullptr);
  EXPECT_EQ(game_flow.pick_up_open, 0);
  EXPECT_TRUE(open_dialogs().empty());
  // Indices are zero-based while the counters start at 1: player 1 on hole 2 is strokes[0][1].
  EXPECT_EQ(score_board.strokes[0][1], PICK_UP_STROKES);
}

TEST_F(InputWindowTest, GoToHoleOffersTheCourseHoles) {
  course_table.course_hole_count = 9;
  score_board.current_hole = 3;
  score_board.current_player = 2;
  game_flow.goto_state = 0;
  show_goto_hole_dialog(nullptr);
  EXPECT_EQ(game_flow.goto_open, 1);
  EXPECT_EQ(game_flow.goto_state, 1);
  ASSERT_EQ(open_dialogs().size(), 1u);
  puaSelectBox* box = select_box_in(open_dialogs()[0]);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getNumItems(), 9);
  // Items are zero-based, so item 3 is hole 4.
  box->setCurrentItem(3);  // "4"
  confirm_goto_hole(nullptr);
  EXPECT_EQ(score_board.current_hole, 4);
  EXPECT_EQ(score_board.current_player, 1);
  EXPECT_EQ(game_flow.goto_state, 2);
  EXPECT_EQ(game_flow.next_hole_counter, 1);
  EXPECT_EQ(game_flow.goto_open, 0);
  EXPECT_EQ(hole_grid.tee_state, 1);
  EXPECT_TRUE(open_dialogs().empty());
  // Every ball that has a geom is expected above height 2999 after the jump, off the course.
  for (int b = 0; b < BALL_COUNT; ++b) {
    if (physics.ball_geom[b]) {
      EXPECT_GT(dGeomGetPosition(physics.ball_geom[b])[2], 2999.0) << "ball " << b;
    }
  }
}

TEST_F(InputWindowTest, GoToHoleWithoutCourseOrOnlineChangesNothing) {
  game_flow.next_hole_counter = 0;
  course_table.course_hole_count = 0;
  score_board.current_hole = 1;
  game_flow.goto_state = 0;
  show_goto_hole_dialog(nullptr);
  ASSERT_EQ(open_dialogs().size(), 1u);
  // With no course holes there is no select box, and confirming changes nothing but closes the
  // dialog.
  EXPECT_EQ(select_box_in(open_dialogs()[0]), nullptr);
  confirm_goto_hole(nullptr);
  EXPECT_EQ(score_board.current_hole, 1);
  EXPECT_EQ(game_flow.goto_state, 0);
  EXPECT_EQ(game_flow.goto_open, 0);
  EXPECT_EQ(game_flow.next_hole_counter, 0);
  EXPECT_TRUE(open_dialogs().empty());

  // Online, the dialog still opens and sets goto_open, but goto_state stays 0 and confirming only
  // closes it.
  net_link.online_chosen = 1;
  course_table.course_hole_count = 9;
  show_goto_hole_dialog(nullptr);
  EXPECT_EQ(game_flow.goto_open, 1);  // Esc and the resize handler must know about it too
  EXPECT_EQ(game_flow.goto_state, 0);
  // With the go-to dialog open, Esc must not ask to exit.
  handle_keyboard(27, 0, 0);
  EXPECT_EQ(game_flow.pending_confirmation, 0);
  confirm_goto_hole(nullptr);
  EXPECT_EQ(game_flow.goto_open, 0);
  EXPECT_EQ(score_board.current_hole, 1);
  EXPECT_TRUE(open_dialogs().empty());
  // Restores offline play for the other tests.
  net_link.online_chosen = 0;
}

TEST_F(InputWindowTest, BothButtonsDragTheView) {
  // Left, then right while left is held, starts the drag.
  handle_mouse_button(0, 0, 200, 200);
  handle_mouse_button(2, 0, 200, 200);
  EXPECT_EQ(view.drag_rotation, 1);
  // What the frame does when a drag starts, then one frame's delta each.
  view.drag_started = 1;
  mouse.drag_latched = false;
  // The first position is the baseline. The move to (215, 190) adds x +15 to drag_angle_y and y
  // -10 to drag_angle_x.
  accumulate_mouse_delta(200, 200);
  accumulate_mouse_delta(215, 190);
  EXPECT_FLOAT_EQ(view.drag_angle_y, 15);
  EXPECT_FLOAT_EQ(view.drag_angle_x, -10);
  handle_mouse_button(2, 1, 215, 190);
  EXPECT_EQ(view.drag_rotation, 0);
  EXPECT_EQ(view.drag_started, 0);
  // Releases the left button too, so no held flag outlasts this test.
  handle_mouse_button(0, 1, 215, 190);
}

TEST_F(InputWindowTest, PointerAtTheEdgePansAndLeavesAiming) {
  view.view_azimuth = 45;
  view.camera_target[0] = view.camera_target[1] = 0;
  // Starts with the pointer at the window centre, away from every edge.
  handle_mouse_motion(300, 225);
  control_shot(SHOT_TOGGLE_AIM);
  for (int i = 0; i < 3; ++i) display_frame();
  ASSERT_EQ(shot.aim_toggle_count, 1);
  // At x 3 the pointer is at the left edge: the next frame ends aiming and starts panning.
  handle_mouse_motion(3, 225);  // the left edge
  display_frame();
  EXPECT_EQ(shot.aim_toggle_count, 0);
  EXPECT_EQ(shot.camera_mode, 0);
  const float x = view.camera_target[0], y = view.camera_target[1];
  display_frame();
  // At azimuth 45 each further frame moves the camera target by +10 in x and -10 in y.
  EXPECT_FLOAT_EQ(view.camera_target[0], x + 10);
  EXPECT_FLOAT_EQ(view.camera_target[1], y - 10);
}

// The plain sample hole of the run folder, else a small one with a tee and a cup written here.
std::string hole_to_play(const std::string& scratch) {
  // ZEMBROOK_RUN_DIR names the run folder; the sample hole there is used when it can be read.
  std::string sample = std::string(ZEMBROOK_RUN_DIR) + "/holes/first_putt.top";
  if (access(sample.c_str(), R_OK) == 0) return sample;
  clear_hole();
  // The fallback is a raised 9 x 9 block of cells 20..28, with rails on its outer edges, the cup
  // in cell (26, 26) and the tee at the corner of cell 22.
  for (int i = 20; i <= 28; ++i)
    for (int j = 20; j <= 28; ++j) {
      hole_grid.height[i][j] = 1;
      int rails = 0;
      if (i == 20) rails |= RAIL_NEG_X;
      if (i == 28) rails |= RAIL_POS_X;
      if (j == 20) rails |= RAIL_NEG_Y;
      if (j == 28) rails |= RAIL_POS_Y;
      hole_grid.rail_flags[i][j] = rails;
    }
  hole_grid.rail_flags[26][26] |= CUP;
  hole_grid.tee_level = 1;
  hole_grid.tee_x = cell_corner(22);
  hole_grid.tee_y = cell_corner(22);
  std::string path = scratch + "/fixture.top";
  EXPECT_TRUE(write_hole_file(path.c_str()));
  return path;
}

// Distance in the horizontal plane only, so a ball settling or dropping in height does not count
// as moved.
float ball_distance_from(int ball, const double start[3]) {
  const dReal* p = dGeomGetPosition(physics.ball_geom[ball]);
  return static_cast<float>(std::hypot(p[0] - start[0], p[1] - start[1]));
}

TEST_F(InputWindowTest, PuttAimClickCountsOneStroke) {
  ASSERT_TRUE(physics.physics_world && physics.ball_geom[0]) << "the game start made no physics world";
  char scratch[] = "/tmp/input-hole-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  std::string path = hole_to_play(scratch);
  ASSERT_TRUE(read_hole_file(path.c_str())) << path;
  ASSERT_NE(hole_grid.tee_level, -1) << "the hole has no tee";

  // A fresh score board with one player on a one-hole course of par 3.
  score_board = ScoreBoard{};
  score_board.player_count = 1;
  score_board.current_player = 1;
  score_board.current_hole = 1;
  std::strcpy(score_board.player_names[0], "Tester");
  course_table.course_hole_count = 1;
  course_table.par[1] = 3;
  reset_balls();
  editor.tool = -1;  // no editor tool: the frame's tee rule puts the first ball on the tee
  handle_mouse_motion(300, 225);

  // Runs up to n frames, stopping as soon as until holds; returns whether it ever did.
  auto frames = [](int n, const std::function<bool()>& until = [] { return false; }) {
    for (int i = 0; i < n; ++i) {
      display_frame();
      if (until()) return true;
    }
    return false;
  };
  ASSERT_TRUE(frames(2, [] { return shot.ball_ready == 1; })) << "the ball never went onto the tee";
  const dReal* on_tee = dGeomGetPosition(physics.ball_geom[0]);
  // The ball sits 32 units from the tee corner in both x and y.
  EXPECT_NEAR(on_tee[0], hole_grid.tee_x + 32, 1e-3);
  EXPECT_NEAR(on_tee[1], hole_grid.tee_y + 32, 1e-3);
  ASSERT_TRUE(frames(600, [] { return widgets.putt_button->isVisible() != 0; }))
      << "the Putt button never appeared (ball_ready " << shot.ball_ready << ", putt_in_progress "
      << int(shot.putt_in_progress) << ")";

  const dReal* p = dGeomGetPosition(physics.ball_geom[0]);
  const double start[3] = {p[0], p[1], p[2]};
  // Return presses the shown Putt button, the same path as the key test above.
  handle_keyboard('\r', 0, 0);
  ASSERT_EQ(shot.aim_toggle_count, 1);
  EXPECT_FALSE(widgets.putt_button->isVisible());
  frames(3);
  // Moving the pointer 12 right and 8 down from the centre sets an aim power, checked to lie
  // within 1..54.
  handle_mouse_motion(312, 233);
  frames(3);
  EXPECT_GE(shot.aim_power, 1.0f);
  EXPECT_LE(shot.aim_power, 54.0f);

  // The click takes the shot: shot_state 2 and a stroke power above zero.
  click(0, 312, 233);
  ASSERT_EQ(shot.shot_state, 2);
  const float stroke = shot.stroke_power;
  EXPECT_GT(stroke, 0.0f);
  frames(1);
  click(0, 330, 260);  // a second click during the swing changes nothing
  EXPECT_FLOAT_EQ(shot.stroke_power, stroke);

  bool moved = false;
  // Waits until the ball has moved more than 1 unit and both the roll and the shot have ended.
  bool rested = frames(3000, [&] {
    moved = moved || ball_distance_from(0, start) > 1.0f;
    return moved && turn.shot_rolling == 0 && shot.shot_state == 0;
  });
  ASSERT_TRUE(moved) << "the stroke never moved the ball";
  ASSERT_TRUE(rested) << "the ball never came to rest";
  // Counted on the hole, or recorded for it when the ball dropped.
  EXPECT_TRUE(score_board.strokes_this_hole[0] == 1 || score_board.strokes[0][0] == 1)
      << score_board.strokes_this_hole[0] << " " << score_board.strokes[0][0];
  // A ball still out lets the next turn start, so the Putt button must show again.
  if (score_board.holed_out[0] == 0) {
    // The next turn can start.
    EXPECT_TRUE(frames(300, [] { return widgets.putt_button->isVisible() != 0; }));
  }
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(InputWindowTest)
