// The input rules without a window: Esc, pointer motion, button sequences and reshape sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/flow/game_flow.h"
#include "core/play/input_rules.h"

namespace {

// The window size every scene and expected coordinate in this file is built for.
constexpr int W = 600, H = 450;

// A scene with the start-up widgets where they sit in a 600 x 450 window.
ClickScene start_up_scene() {
  // Widget positions match the game's layout in a 600 x 450 window: the Putt button at (W-100,
  // H-50) = (500, 400), as the window test also expects.
  ClickScene s;
  s.width = W;
  s.height = H;
  s.putt_x = W - 100;
  s.putt_y = H - 50;
  // Index 0 is at (W-60, 40) and index 2 at (W-90, 25), where the window test finds the zoom-in
  // and rotate-left buttons.
  const int vx[4] = {W - 60, W - 60, W - 90, W - 30}, vy[4] = {40, 10, 25, 25};
  for (int i = 0; i < 4; ++i) {
    s.view_x[i] = vx[i];
    s.view_y[i] = vy[i];
  }
  return s;
}

// shot_state 0 and 1 still let a right press toggle putting and a left press shoot; 2, the value a
// taken shot leaves, blocks both.
ClickScene aiming_scene(int shot_state = 0) {
  ClickScene s = start_up_scene();
  s.camera_mode = 1;
  s.shot_state = shot_state;
  return s;
}

// Keeps the default camera_mode, the free camera, and puts the cursor on a grid cell, which is
// when the editor gets clicks.
ClickScene editing_scene() {
  ClickScene s = start_up_scene();
  s.cursor_off_grid = 0;
  return s;
}

// One mouse event, the scene its decision sees, and the route and action expected; a nonzero
// title_frame means the title is still running.
struct Step {
  int button, state, x, y;
  ClickScene scene;
  ButtonRoute route;
  ClickAction action;  // checked only when the route is Pui
  int title_frame = 0;
};

struct Sequence {
  std::string name;
  std::vector<Step> steps;
};

// Short names so the table rows fit on one line each.
constexpr int L = MOUSE_LEFT, R = MOUSE_RIGHT, DOWN = MOUSE_PRESSED, UP = MOUSE_RELEASED;
constexpr ButtonRoute PUI = ButtonRoute::Pui, DRAG = ButtonRoute::Drag;
constexpr ClickAction NONE = ClickAction::None, SHOT = ClickAction::TakeShot;

TEST(MouseButtonRules, SequenceTable) {
  // Each of these is the aiming scene with one flag set that must keep a left click from shooting;
  // pending_confirmation 3 is the value Esc sets when it asks to exit.
  ClickScene putt_shown = aiming_scene();
  putt_shown.putt_shown = true;
  ClickScene pui_took = aiming_scene();
  pui_took.pui_took_event = true;
  ClickScene pending = aiming_scene();
  pending.pending_confirmation = 3;
  ClickScene guard = aiming_scene();
  guard.menu_click_guard = true;
  ClickScene bar_hit = aiming_scene();
  bar_hit.play_bar_shown = true;
  bar_hit.play_bar_hit = true;
  ClickScene off_grid = editing_scene();
  off_grid.cursor_off_grid = 1;

  // The steps of one sequence share a MouseState, so a button still held from an earlier step
  // decides the route of the next: a second button pressed while the first is held routes to Drag.
  const std::vector<Sequence> sequences = {
      {"right press while left held starts a drag; releasing the right ends it and goes on to PUI",
       {{L, DOWN, 300, 200, editing_scene(), PUI, ClickAction::EditorLeft},
        {R, DOWN, 310, 205, editing_scene(), DRAG, NONE},
        {R, UP, 320, 210, editing_scene(), PUI, NONE},
        {L, UP, 320, 210, editing_scene(), PUI, NONE}}},
      {"releasing the left one ends the drag too",
       {{R, DOWN, 300, 200, aiming_scene(), PUI, ClickAction::TogglePuttMode},
        {L, DOWN, 300, 200, aiming_scene(), DRAG, NONE},
        {L, UP, 300, 200, aiming_scene(), PUI, NONE},
        {R, UP, 300, 200, aiming_scene(), PUI, NONE}}},
      {"view button zones never take the shot, shown or hidden",
       {{L, DOWN, W - 50, H - 50, aiming_scene(), PUI, NONE},   // zoom in
        {L, DOWN, W - 50, H - 20, aiming_scene(), PUI, NONE},   // zoom out
        {L, DOWN, W - 80, H - 35, aiming_scene(), PUI, NONE},   // rotate left
        {L, DOWN, W - 20, H - 35, aiming_scene(), PUI, NONE},   // rotate right
        {L, DOWN, W - 150, H - 35, aiming_scene(), PUI, SHOT}}},
      {"the hidden Putt button's zone takes the shot, the shown one's does not",
       {{L, DOWN, W - 60, 20, aiming_scene(), PUI, SHOT}, {L, DOWN, W - 60, 20, putt_shown, PUI, NONE}}},
      {"right click toggles the putting mode until the shot is under way",
       {{R, DOWN, 200, 200, aiming_scene(1), PUI, ClickAction::TogglePuttMode},
        {R, UP, 200, 200, aiming_scene(1), PUI, NONE},
        {R, DOWN, 200, 200, aiming_scene(2), PUI, NONE}}},
      {"a second left click during the swing does nothing",
       {{L, DOWN, 200, 200, aiming_scene(0), PUI, SHOT},
        {L, UP, 200, 200, aiming_scene(0), PUI, NONE},
        {L, DOWN, 200, 200, aiming_scene(2), PUI, NONE}}},
      {"the wheel is neither a left nor a right press",
       {{3, DOWN, 200, 200, aiming_scene(), PUI, NONE},
        {4, DOWN, 200, 200, editing_scene(), PUI, NONE},
        {1, DOWN, 200, 200, aiming_scene(), PUI, NONE}}},
      {"a click that PUI took, a pending confirmation or a menu bar hit does not shoot",
       {{L, DOWN, 200, 200, pui_took, PUI, NONE},
        {L, DOWN, 200, 200, pending, PUI, NONE},
        {L, DOWN, 200, 200, bar_hit, PUI, NONE},
        {L, DOWN, 200, 200, guard, PUI, ClickAction::ClearMenuGuard}}},
      {"the hole editor gets clicks on a cell with the free camera",
       {{L, DOWN, 200, 200, editing_scene(), PUI, ClickAction::EditorLeft},
        {L, UP, 200, 200, editing_scene(), PUI, NONE},
        {R, DOWN, 200, 200, editing_scene(), PUI, ClickAction::EditorRight},
        {R, UP, 200, 200, editing_scene(), PUI, NONE},
        {L, DOWN, 200, 200, off_grid, PUI, NONE},
        {L, UP, 200, 200, off_grid, PUI, NONE},
        {L, DOWN, 50, H - 20, editing_scene(), PUI, NONE}}},  // the Hide Menu button
      {"during the title a left press skips, everything else is dropped",
       {{L, DOWN, 200, 200, aiming_scene(), ButtonRoute::TitleSkip, NONE, 5},
        {R, DOWN, 200, 200, aiming_scene(), ButtonRoute::TitleDrop, NONE, 5},
        {L, UP, 200, 200, aiming_scene(), ButtonRoute::TitleDrop, NONE, 5}}},
  };

  for (const Sequence& seq : sequences) {
    SCOPED_TRACE(seq.name);
    // A fresh MouseState for each sequence, so no held flag leaks between them.
    MouseState m;
    for (std::size_t i = 0; i < seq.steps.size(); ++i) {
      const Step& s = seq.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      ButtonRoute route = route_mouse_button(m, s.button, s.state, s.x, s.y, s.title_frame);
      // ASSERT ends this sequence at the first wrong route, since every later step depends on the
      // state it left.
      ASSERT_EQ(route, s.route);
      // The action column is checked only when the route is Pui, the one case where the decision
      // is asked for.
      if (route == ButtonRoute::Pui) {
        EXPECT_EQ(mouse_button_decision(m, s.scene, s.button, s.state, s.x, s.y), s.action);
      }
    }
    // Every sequence releases what it pressed, so neither flag may be left set with the other.
    EXPECT_FALSE(m.left_button_held && m.right_button_held);
  }
}

TEST(MouseButtonRules, HeldFlagsAndPositions) {
  MouseState m;
  // The wheel, button 3, changes no held flag and leaves mouse_x at MouseState's starting 319.
  route_mouse_button(m, 3, MOUSE_PRESSED, 77, 88, 0);
  EXPECT_FALSE(m.left_button_held);
  EXPECT_FALSE(m.right_button_held);
  EXPECT_EQ(m.mouse_x, 319);  // the wheel does not move the game's pointer either

  route_mouse_button(m, MOUSE_LEFT, MOUSE_PRESSED, 10, 20, 0);
  EXPECT_TRUE(m.left_button_held);
  EXPECT_EQ(m.raw_mouse_x, 10);
  EXPECT_EQ(m.mouse_y, 20);

  // A release reports the last motion position for the widget zones, then the event's.
  m.mouse_x = 400;
  m.mouse_y = 300;
  // A release outside the window: x -20 and y 900 both lie beyond the 600 x 450 scene.
  route_mouse_button(m, MOUSE_LEFT, MOUSE_RELEASED, -20, 900, 0);
  EXPECT_FALSE(m.left_button_held);
  // The decision replaces the off-window position with the window's centre, (600 / 2, 450 / 2) =
  // (300, 225).
  mouse_button_decision(m, start_up_scene(), MOUSE_LEFT, MOUSE_RELEASED, -20, 900);
  EXPECT_EQ(m.mouse_x, W / 2);
  EXPECT_EQ(m.mouse_y, H / 2);
}

// Over a shown bar's titles the game pointer stays at MouseState's starting (319, 239) and hover
// is set; the raw position is always the event's.
TEST(MouseMotionRules, MenuBarTitlesFreezeThePointer) {
  struct Row {
    const char* name;
    int x, y;
    bool editor_bar, play_bar;
    int want_x, want_y;
    bool hover;
  };
  // The editor bar's titles cover x 100 but not 200, while the play bar's reach 219. An off-window
  // coordinate becomes half of that side: -5 gives 300, and y = H, one past the last row, gives
  // 225.
  const Row rows[] = {
      {"editor bar titles", 100, 10, true, false, 319, 239, true},
      {"play bar titles reach x 219", 200, 10, false, true, 319, 239, true},
      {"beyond the editor bar's titles", 200, 10, true, false, 200, 10, false},
      {"no bar shown", 100, 10, false, false, 100, 10, false},
      {"left of the window", -5, 100, false, false, W / 2, 100, false},
      {"below the window", 100, H, false, false, 100, H / 2, false},
  };
  for (const Row& r : rows) {
    MouseState m;
    apply_mouse_motion(m, r.x, r.y, W, H, r.editor_bar, r.play_bar);
    EXPECT_EQ(m.mouse_x, r.want_x) << r.name;
    EXPECT_EQ(m.mouse_y, r.want_y) << r.name;
    EXPECT_EQ(m.menu_bar_hover, r.hover) << r.name;
    EXPECT_EQ(m.raw_mouse_x, r.x) << r.name;
    EXPECT_EQ(m.raw_mouse_y, r.y) << r.name;
  }
}

// Only key 27 with every other state at zero asks; each row sets exactly one state to show it
// alone blocks the question.
TEST(KeyboardRules, EscapeAsksToExitOnlyWhenNothingElseIsOpen) {
  struct Row {
    const char* name;
    unsigned char key;
    int title_frame, main_menu_state, pending_confirmation, open1, open2, open3, open4;
    bool asks;
  };
  const Row rows[] = {
      {"Esc with nothing open", 27, 0, 0, 0, 0, 0, 0, 0, true},
      {"another key", 'q', 0, 0, 0, 0, 0, 0, 0, false},
      {"the title running", 27, 12, 0, 0, 0, 0, 0, 0, false},
      {"a main-menu step", 27, 0, 5, 0, 0, 0, 0, 0, false},
      {"already asking", 27, 0, 0, 3, 0, 0, 0, 0, false},
      {"first dialog open", 27, 0, 0, 0, 1, 0, 0, 0, false},
      {"second dialog open", 27, 0, 0, 0, 0, 1, 0, 0, false},
      {"third dialog open", 27, 0, 0, 0, 0, 0, 1, 0, false},
      {"fourth dialog open", 27, 0, 0, 0, 0, 0, 0, 1, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(escape_asks_to_exit(r.key, r.title_frame, r.main_menu_state, r.pending_confirmation, r.open1, r.open2,
                                  r.open3, r.open4),
              r.asks)
        << r.name;
}

TEST(ReshapeRules, ClampedSizeAndResizeOnlyWhenItDiffers) {
  struct Row {
    int width, height, full_screen;
    ReshapeSize want;
  };
  // Sizes are clamped to 600..1600 by 450..1200: 500 x 300 becomes 600 x 450, 800 x 1300 becomes
  // 800 x 1200, and 2000 x 1000 becomes 1600 x 1000. The window is resized only when the clamped
  // size differs from the one given.
  const Row rows[] = {
      {500, 300, 0, {600, 450, true}},
      {600, 450, 0, {600, 450, false}},
      {800, 1300, 0, {800, 1200, true}},
      {2000, 1000, 0, {1600, 1000, true}},
      {1280, 1024, 1, {1280, 1024, false}},  // full screen uses the real size
  };
  for (const Row& r : rows) {
    ReshapeSize got = reshape_size(r.width, r.height, r.full_screen);
    EXPECT_EQ(got.width, r.want.width) << r.width << "x" << r.height;
    EXPECT_EQ(got.height, r.want.height) << r.width << "x" << r.height;
    EXPECT_EQ(got.resize_window, r.want.resize_window) << r.width << "x" << r.height;
  }
  struct Centred {
    int window_w, window_h, dialog_w, dialog_h, x, y;
  };
  // Centring uses integer halves: (601 - 500) / 2 = 50 and (451 - 350) / 2 = 50, while (600 - 350)
  // / 2 = 125 and (450 - 150) / 2 = 150.
  for (const Centred& c : {Centred{601, 451, 500, 350, 50, 50}, Centred{600, 450, 350, 150, 125, 150}}) {
    int x = 0, y = 0;
    centred_dialog_position(c.window_w, c.window_h, c.dialog_w, c.dialog_h, &x, &y);
    EXPECT_EQ(x, c.x) << c.dialog_w << "x" << c.dialog_h;
    EXPECT_EQ(y, c.y) << c.dialog_w << "x" << c.dialog_h;
  }
}

TEST(ExitConfirmation, YesEndsTheProgramWithCodeZero) {
  // The threadsafe style runs the statement in a freshly started copy of the test program instead
  // of a fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        game_flow.pending_confirmation = 3;
        confirm_yes(nullptr);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
