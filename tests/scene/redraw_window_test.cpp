// The frame loop in a real window draws a still picture only once, and whatever changes on
// screen (the camera, the hole, a ball, a widget's text or look) shows exactly as a full
// redraw would: the window's front buffer is compared with a frame drawn on request.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <ode/ode.h>
#include <plib/pu.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/flow/game_flow.h"
#include "core/flow/score_board.h"
#include "core/frame_loop.h"
#include "core/hole/course_table.h"
#include "core/hole/hole_model.h"
#include "core/physics/physics_world.h"
#include "core/play/input.h"
#include "core/play/shot_control.h"
#include "core/redraw_rule.h"
#include "core/settings.h"
#include "failing_test.h"
#include "game_driver.h"
#include "gl_context.h"
#include "scene/objects.h"
#include "scene/view_state.h"

// Last: X11 defines names that gtest uses.
#include <GL/glx.h>
#include <X11/Xutil.h>

namespace {

constexpr int W = 600, H = 450;

class RedrawWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = make_game_directory();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The picture is read back from the X server, where no other test's window may cover it.
    std::string display;
    ASSERT_GT(start_private_xvfb(display), 0);
    setenv("DISPLAY", display.c_str(), 1);
    settings.sound_on = 0;
    window = new GlWindow(W, H, "redraw test");
    fill_trig_tables();  // the balls' spheres
    start_game_in_window();
    // The picture is read from the window, so it must be on screen first.
    for (int n = 0; n < 400 && !viewable(); ++n) {
      GlWindow::pump_events();
      usleep(5000);
    }
    handle_reshape(W, H);
    game_flow.title_frame = 0;
    game_flow.intro_sound_pending = 0;
    game_flow.sounds_pending = 0;
    game_flow.main_menu_state = 0;
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
    std::filesystem::remove_all(dir);
  }

  void SetUp() override {
    ASSERT_TRUE(read_hole_file((std::string(ZEMBROOK_RUN_DIR) + "/holes/first_putt.top").c_str()));
    ASSERT_NE(hole_grid.tee_level, -1);
    score_board = ScoreBoard{};
    score_board.player_count = 1;
    std::strcpy(score_board.player_names[0], "Pia");
    course_table.course_hole_count = 1;
    course_table.par[1] = 2;
    shot.aim_toggle_count = 0;
    shot.camera_mode = 0;
    handle_mouse_motion(W / 2, H / 2);
    look_at_tee();
  }

  // The view from above the tee, which the tests' changes happen next to.
  static void look_at_tee() {
    view = ViewState{};
    view.camera_target[0] = -static_cast<float>(hole_grid.tee_x + 32);
    view.camera_target[1] = -static_cast<float>(hole_grid.tee_y + 32);
    ASSERT_TRUE(settle()) << "the picture never came to rest";
  }
  static int tee_cell(int corner) { return (corner - GRID_ORIGIN) / 64; }

  // Runs frames until two in a row were not drawn: the picture on screen is final.
  static bool settle(int limit = 600) {
    int undrawn = 0;
    for (int n = 0; n < limit; ++n) {
      display_frame();
      undrawn = redraw_state.last_drawing == FrameDrawing::none ? undrawn + 1 : 0;
      if (undrawn >= 2) return true;
    }
    return false;
  }
  static bool drew_whole() { return redraw_state.last_drawing == FrameDrawing::whole; }

  static bool viewable() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &attributes) &&
           attributes.map_state == IsViewable;
  }

  // What the window shows, read from the X server (the renderer keeps no readable front).
  static std::vector<std::uint8_t> front_picture() {
    glFinish();
    Display* display = glXGetCurrentDisplay();
    XSync(display, False);
    XImage* image = XGetImage(display, glXGetCurrentDrawable(), 0, 0, W, H, AllPlanes, ZPixmap);
    std::vector<std::uint8_t> rgb;
    if (!image) return rgb;
    rgb.reserve(static_cast<std::size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
      }
    XDestroyImage(image);
    return rgb;
  }

  // What one frame drawn whole on request shows now.
  static std::vector<std::uint8_t> full_redraw() {
    request_whole_redraw();
    display_frame();
    EXPECT_TRUE(drew_whole());
    return front_picture();
  }

  static std::string dir;
  static GlWindow* window;
};

std::string RedrawWindowTest::dir;
GlWindow* RedrawWindowTest::window = nullptr;

TEST_F(RedrawWindowTest, AStillPictureIsNotDrawnAgainUntilItsRefresh) {
  const std::vector<std::uint8_t> shown = front_picture();
  EXPECT_EQ(shown, full_redraw()) << "the picture at rest is not the hole as drawn";
  ASSERT_TRUE(settle());
  int drawn = 0;
  for (int n = 0; n < REFRESH_FRAMES - 4; ++n) {
    display_frame();
    if (redraw_state.last_drawing != FrameDrawing::none) ++drawn;
  }
  EXPECT_EQ(drawn, 0);
  for (int n = 0; n < 4; ++n) display_frame();
  EXPECT_LT(redraw_state.frames_since_whole, 4) << "the still picture was never refreshed";

  // Input draws the next frame, even when it changes nothing.
  handle_mouse_motion(W / 2, H / 2);
  display_frame();
  EXPECT_TRUE(drew_whole());
}

TEST_F(RedrawWindowTest, WhatMovesByItselfIsDrawnEveryFrame) {
  const struct {
    const char* name;
    std::function<void()> start, stop;
  } cases[] = {
      {"a bumper's flash", [] { bumper_flash.count = 20; }, [] { bumper_flash.count = 0; }},
      {"a conveyor belt on the hole", [] { hole_grid.cell_kind[24][24] = KIND_CONVEYOR_POS_X; },
       [] { hole_grid.cell_kind[24][24] = KIND_GRASS; }},
      {"the score card", [] { game_flow.score_card_open = 1; }, [] { game_flow.score_card_open = 0; }},
  };
  for (const auto& c : cases) {
    c.start();
    int drawn = 0;
    for (int n = 0; n < 10; ++n) {
      display_frame();
      if (drew_whole()) ++drawn;
    }
    c.stop();
    EXPECT_EQ(drawn, 10) << c.name;
    settle();
  }
}

TEST_F(RedrawWindowTest, EveryChangeShowsAsAFullRedrawWouldShowIt) {
  static char legend[16] = "Hide Menu";
  const char* const old_legend = widgets.hide_menu_button->getLegend();
  widgets.hide_menu_button->setLegend(legend);
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"the camera pans", [] { view.camera_target[0] += 96; }},
      {"the view turns", [] { view.view_azimuth = 135; }},
      {"the view zooms", [] { view.view_zoom = 1.5f; }},
      {"the ball is put on the next cell",
       [] { place_ball(0, hole_grid.tee_level, hole_grid.tee_x, hole_grid.tee_y + 64); }},
      {"a column rises", [] { hole_grid.height[tee_cell(hole_grid.tee_x) + 1][tee_cell(hole_grid.tee_y)] += 3; }},
      {"a legend is rewritten in its own buffer", [] { std::strcpy(legend, "Show Menu"); }},
      {"a widget is hidden", [] { widgets.zoom_in_button->hide(); }},
      {"a widget changes colour", [] { widgets.hide_menu_button->setColour(PUCOL_FOREGROUND, 1, 0, 0); }},
      {"the status line counts a stroke", [] { score_board.strokes_this_hole[0] = 3; }},
      {"aiming begins", [] { control_shot(SHOT_TOGGLE_AIM); }},
  };
  for (const auto& c : cases) {
    look_at_tee();
    const std::vector<std::uint8_t> before = front_picture();
    c.change();
    ASSERT_TRUE(settle()) << c.name;
    const std::vector<std::uint8_t> shown = front_picture();
    EXPECT_NE(shown, before) << c.name << ": the change does not show at all";
    EXPECT_EQ(shown, full_redraw()) << c.name << ": the window kept an old picture";
  }
  if (shot.aim_toggle_count == 1) control_shot(SHOT_TOGGLE_AIM);
  widgets.hide_menu_button->setLegend(old_legend);
  widgets.zoom_in_button->reveal();
}

TEST_F(RedrawWindowTest, WhileAimingOnlyTheAimsAreaIsDrawnAndTheWindowShowsTheWholeAim) {
  // Near and far: zoomed out, the power meter reaches farther from the ball than the putter.
  for (const int zoom_steps : {0, 3}) {
    view.view_zoom = 1.0f;
    for (int n = 0; n < zoom_steps; ++n) view.view_zoom /= 1.2f;
    handle_mouse_motion(W / 2 + 40, H / 2 + 30);
    control_shot(SHOT_TOGGLE_AIM);
    ASSERT_TRUE(settle());
    ASSERT_EQ(shot.aim_toggle_count, 1);
    // The pointer goes round the ball, nearer and farther: the putter turns and the power
    // meter fills and empties. Each position is compared with a whole frame.
    const int path[][2] = {{W / 2 + 150, H / 2 + 60}, {W / 2 - 120, H / 2 - 90}, {W / 2 + 20, H / 2 - 160},
                           {W / 2 - 200, H / 2 + 120}, {W / 2 + 5, H / 2 + 5}};
    int areas = 0;
    for (const auto& at : path) {
      handle_mouse_motion(at[0], at[1]);
      display_frame();
      if (redraw_state.last_drawing == FrameDrawing::aim_area) ++areas;
      ASSERT_TRUE(settle());
      const std::vector<std::uint8_t> shown = front_picture();
      EXPECT_EQ(shown, full_redraw()) << "zoomed out " << zoom_steps << ", pointer at " << at[0] << ", " << at[1]
                                      << ": the window kept part of an older aim";
    }
    EXPECT_EQ(areas, 5) << "the aim's moves were drawn whole";
    control_shot(SHOT_TOGGLE_AIM);
  }
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(RedrawWindowTest)
