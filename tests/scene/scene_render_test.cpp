// The hole drawn under a real GL window: texture loaders, cells at two azimuths, railings,
// the cup and the tee, picking, the power meter, balls and bumpers, by their pixels.
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <ode/ode.h>
#include <plib/pu.h>

#include <cmath>
#include <cstring>
#include <unistd.h>

#include "bmp_fixture.h"
#include "core/frame_loop.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/play/shot_control.h"
#include "failing_test.h"
#include "gl_context.h"
#include "scene/editor_state.h"
#include "scene/objects.h"
#include "scene/textures.h"
#include "scene/view_state.h"

namespace {

constexpr int W = 600, H = 450;

struct Rgb {
  int r, g, b;
};

// One window for the whole program: GLUT keeps a single display connection.
GlWindow& window() {
  static GlWindow* w = [] {
    auto* made = new GlWindow(W, H);
    puInit();
    handle_reshape(W, H);
    fill_trig_tables();
    return made;
  }();
  return *w;
}

Rgb pixel(int x, int y) {
  auto p = window().pixel(x, y);
  return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance = 4) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string show(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Window position of a world point under the free camera the frame sets up.
bool project(float x, float y, float z, double* wx, double* wy) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRotatef(-60, 1, 0, 0);
  glRotatef(view.view_azimuth, 0, 0, 1);
  if (view.drag_rotation == 1 && view.drag_started == 1) {
    glRotatef(view.drag_angle_x, 1, 0, 0);
    glRotatef(view.drag_angle_y, 0, 1, 0);
  }
  glScalef(view.view_zoom, view.view_zoom, view.view_zoom);
  glTranslatef(view.camera_target[0], view.camera_target[1], view.camera_target[2]);
  GLint viewport[4];
  GLdouble mv[16], pr[16], wz;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glPopMatrix();
  return gluProject(x, y, z, mv, pr, viewport, wx, wy, &wz) == GL_TRUE;
}

Rgb world_pixel(float x, float y, float z) {
  double wx = 0, wy = 0;
  EXPECT_TRUE(project(x, y, z, &wx, &wy));
  return pixel(static_cast<int>(wx), static_cast<int>(wy));
}

const Rgb GRASS{0, 255, 0}, MUD{255, 0, 0}, WATER{0, 0, 255}, FLOOR{200, 150, 100}, TEE{255, 0, 255};
const Rgb BACKGROUND{0, 128, 128};

GLuint solid_texture(const TempDir& dir, const char* name, Rgb c) {
  return load_texture(dir.write(name, make_solid_bmp(8, 8, c.r, c.g, c.b)).c_str(), false, GL_LINEAR, GL_LINEAR,
                      GL_REPEAT);
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window();
    TempDir dir;
    textures.grass = solid_texture(dir, "grass.bmp", GRASS);
    textures.mud = solid_texture(dir, "mud.bmp", MUD);
    textures.water = solid_texture(dir, "water.bmp", WATER);
    textures.bottom_grass = solid_texture(dir, "bottom_grass.bmp", FLOOR);
    textures.edge = solid_texture(dir, "edge.bmp", {60, 60, 60});
    textures.tee = solid_texture(dir, "tee.bmp", TEE);
    textures.line_texture = solid_texture(dir, "line.bmp", {255, 255, 255});
    textures.background_default = solid_texture(dir, "default.bmp", BACKGROUND);
    textures.block_moving = solid_texture(dir, "block.bmp", {128, 0, 255});
    textures.sand = solid_texture(dir, "sand.bmp", {255, 255, 255});
    clear_hole();
    hole_grid.tee_state = 0;
    view = ViewState{};
    shot = ShotControl{};
    score_board = ScoreBoard{};
    editor.tool = -1;
    mouse.mouse_x = 10;
    mouse.mouse_y = 10;
  }
  void TearDown() override {
    for (GLuint* t : {&textures.grass, &textures.mud, &textures.water, &textures.bottom_grass, &textures.edge,
                      &textures.tee, &textures.line_texture, &textures.background_default, &textures.block_moving,
                      &textures.sand}) {
      glDeleteTextures(1, t);
      *t = 0;
    }
  }

  static void cell(int i, int j, int height, int kind, int rails = 0) {
    hole_grid.height[i][j] = height;
    hole_grid.cell_kind[i][j] = kind;
    hole_grid.rail_flags[i][j] = rails;
  }

  // Grass at height 2, the four ramps, water, a cup, a tee on grass and a railing, each
  // with empty cells around it so no cell hides another.
  static void build_fixture_hole() {
    cell(22, 22, 2, KIND_GRASS);   // corner (-128, -128)
    cell(24, 22, 1, 0);            // (0, -128): ramp rising to +y
    cell(26, 22, 1, 1);            // (128, -128): rising to -x
    cell(22, 24, 1, 2);            // (-128, 0): rising to -y
    cell(22, 26, 1, 3);            // (-128, 128): rising to +x
    cell(24, 24, 1, KIND_WATER);   // (0, 0)
    cell(26, 24, 1, KIND_GRASS, CUP);  // (128, 0)
    cell(24, 26, 1, KIND_GRASS);   // (0, 128): the tee
    hole_grid.tee_level = 1;
    hole_grid.tee_x = 0;
    hole_grid.tee_y = 128;
    cell(26, 26, 1, KIND_GRASS, RAIL_POS_Y);  // (128, 128)
    // Drawn as a hole read from its file.
    TempDir dir;
    const std::string file = dir.path() + "/fixture.top";
    ASSERT_TRUE(write_hole_file(file.c_str()));
    clear_hole();
    ASSERT_TRUE(read_hole_file(file.c_str()));
    ASSERT_EQ(hole_grid.rail_flags[26][24], CUP);
    ASSERT_EQ(hole_grid.tee_level, 1);
    hole_grid.tee_state = 0;
  }

  static void draw_frame() { update_and_draw_frame(); }
};

TEST_F(SceneTest, CellsRampsWaterCupTeeAndRailingAtTwoAzimuths) {
  build_fixture_hole();
  const Rgb dim_mud{127, 0, 0}, dim_grass{0, 127, 0};
  struct Expect {
    float azimuth;
    Rgb low_x_wall, low_y_wall, high_y_wall;
    Rgb ramp[4];
  } expectations[] = {
      {45, MUD, dim_mud, {-1, -1, -1}, {dim_grass, dim_grass, GRASS, GRASS}},
      {135, dim_mud, {-1, -1, -1}, MUD, {dim_grass, GRASS, GRASS, dim_grass}},
  };
  const float ramp_corner[4][2] = {{0, -128}, {128, -128}, {-128, 0}, {-128, 128}};
  for (const Expect& e : expectations) {
    SCOPED_TRACE("azimuth " + std::to_string(e.azimuth));
    view.view_azimuth = e.azimuth;
    draw_frame();

    // The raised top, 0.75 of the grass, at z 64.
    Rgb top = world_pixel(-96, -96, 64);
    EXPECT_TRUE(near(top, {0, 191, 0})) << show(top);
    // The walls that face the viewer, bright or dim by azimuth.
    Rgb low_x = world_pixel(-128, -96, 48);
    EXPECT_TRUE(near(low_x, e.low_x_wall)) << show(low_x);
    if (e.low_y_wall.r >= 0) {
      Rgb low_y = world_pixel(-96, -128, 48);
      EXPECT_TRUE(near(low_y, e.low_y_wall)) << show(low_y);
    }
    if (e.high_y_wall.r >= 0) {
      Rgb high_y = world_pixel(-96, -64, 48);
      EXPECT_TRUE(near(high_y, e.high_y_wall)) << show(high_y);
    }
    for (int kind = 0; kind < 4; ++kind) {
      Rgb slope = world_pixel(ramp_corner[kind][0] + 32, ramp_corner[kind][1] + 32, 16);
      EXPECT_TRUE(near(slope, e.ramp[kind])) << "ramp " << kind << " " << show(slope);
    }
    // The ramps' mud faces toward the viewer: back walls and side triangles.
    struct RampWall {
      float x, y, z;
      Rgb at45, at135;  // r -1: the face looks away at that azimuth
    } walls[] = {
        {0, -85.3f, 10.7f, MUD, dim_mud},            // kind 0, low-x triangle
        {32, -64, 16, {-1, -1, -1}, MUD},            // kind 0, back wall at high y
        {128, -96, 16, MUD, dim_mud},                // kind 1, back wall at low x
        {-96, 0, 16, dim_mud, {-1, -1, -1}},         // kind 2, back wall at low y
        {-85.3f, 128, 10.7f, dim_mud, {-1, -1, -1}}, // kind 3, low-y triangle
    };
    for (const RampWall& w : walls) {
      Rgb expected = e.azimuth == 45 ? w.at45 : w.at135;
      if (expected.r < 0) continue;
      Rgb seen = world_pixel(w.x, w.y, w.z);
      EXPECT_TRUE(near(seen, expected)) << "ramp wall at " << w.x << ", " << w.y << " " << show(seen);
    }
    // Water: half the water over the floor behind it.
    Rgb water = world_pixel(32, 32, 32);
    EXPECT_TRUE(near(water, {100, 75, 177}, 6)) << show(water);
    // The cup: grass on its rim, no grass in its opening.
    Rgb rim = world_pixel(133, 5, 32);
    EXPECT_TRUE(near(rim, {0, 191, 0})) << show(rim);
    Rgb opening = world_pixel(160, 32, 32);
    EXPECT_LT(opening.g, 100) << show(opening);
    EXPECT_FALSE(near(opening, {0, 191, 0}, 30)) << show(opening);
    // The tee lies on its cell's surface.
    Rgb tee = world_pixel(32, 160, 32);
    EXPECT_TRUE(near(tee, {191, 0, 191})) << show(tee);
    // The railing's long side toward the viewer is the full railing colour.
    Rgb rail = e.azimuth == 45 ? world_pixel(160, 182, 37) : world_pixel(160, 192, 37);
    EXPECT_TRUE(near(rail, {255, 255, 255})) << show(rail);
  }
}

TEST_F(SceneTest, EmptyFloorShowsGrassInTheMiddleAndTheEdgeOutside) {
  draw_frame();
  Rgb middle = world_pixel(32, 32, 0);
  EXPECT_TRUE(near(middle, FLOOR)) << show(middle);
  view.camera_target[0] = -1200;  // look at x 1200, past the grass at 1088
  view.camera_target[1] = -1200;
  draw_frame();
  Rgb outer = world_pixel(1300, 1300, 0);
  EXPECT_TRUE(near(outer, {60, 60, 60})) << show(outer);
}

TEST_F(SceneTest, DragTurnsTheViewUnderTheFloorOntoItsCheckerboard) {
  mouse.raw_mouse_x = 100;
  mouse.raw_mouse_y = 100;
  view.drag_rotation = 1;  // both buttons went down
  view.drag_angle_x = 180;
  draw_frame();  // the first frame is not turned; it resets the angles for the next
  EXPECT_TRUE(near(world_pixel(32, 32, 0), FLOOR)) << show(world_pixel(32, 32, 0));
  EXPECT_EQ(view.drag_started, 1);
  EXPECT_EQ(view.drag_angle_x, 0);

  draw_frame();             // latches the pointer
  mouse.raw_mouse_y = 280;  // 180 pixels down: half a turn about x
  draw_frame();
  ASSERT_EQ(view.drag_angle_x, 180);
  // Seen from below: blue first at (-1536, -1536), alternating on across 49-quad rows,
  // so quad (24, 24) is blue and its neighbours yellow.
  const Rgb blue{25, 25, 178}, yellow{255, 255, 0};
  EXPECT_TRUE(near(world_pixel(32, 32, 0), blue, 3)) << show(world_pixel(32, 32, 0));
  EXPECT_TRUE(near(world_pixel(96, 32, 0), yellow, 3)) << show(world_pixel(96, 32, 0));
  EXPECT_TRUE(near(world_pixel(32, 96, 0), yellow, 3)) << show(world_pixel(32, 96, 0));

  view.drag_rotation = 0;  // a button released: the view snaps back
  view.drag_started = 0;
  draw_frame();
  EXPECT_TRUE(near(world_pixel(32, 32, 0), FLOOR));
}

TEST_F(SceneTest, BackgroundStaysStillBeyondTheHole) {
  view.camera_target[0] = -2600;
  for (float azimuth : {45.0f, 135.0f}) {
    view.view_azimuth = azimuth;
    draw_frame();
    for (auto [x, y] : {std::pair{300, 225}, {100, 100}, {500, 400}}) {
      Rgb p = pixel(x, y);
      EXPECT_TRUE(near(p, BACKGROUND)) << azimuth << " " << show(p);
    }
  }
}

TEST_F(SceneTest, PickingFindsThePointUnderThePointer) {
  build_fixture_hole();
  editor.tool = 0;  // the point is read only while a tool wants it
  for (float azimuth : {45.0f, 135.0f}) {
    SCOPED_TRACE(azimuth);
    view.view_azimuth = azimuth;
    for (auto [x, y, z, i, j] : {std::tuple{-96.0f, -96.0f, 64.0f, 22, 22}, {32.0f, 160.0f, 32.0f, 24, 26},
                                 {-300.0f, 40.0f, 0.0f, 19, 24}}) {
      double wx, wy;
      ASSERT_TRUE(project(x, y, z, &wx, &wy));
      mouse.mouse_x = static_cast<int>(std::lround(wx));
      mouse.mouse_y = H - 1 - static_cast<int>(std::lround(wy));
      draw_frame();
      EXPECT_NEAR(editor.picked_point[0], x, 2.0f);
      EXPECT_NEAR(editor.picked_point[1], y, 2.0f);
      EXPECT_EQ(static_cast<int>(std::floor((editor.picked_point[0] + 1536) / 64)), i);
      EXPECT_EQ(static_cast<int>(std::floor((editor.picked_point[1] + 1536) / 64)), j);
    }
  }
  // Without a tool the depth buffer is not read and the point stays as it was.
  editor.tool = -1;
  editor.picked_point[0] = 123;
  draw_frame();
  EXPECT_EQ(editor.picked_point[0], 123);
}

TEST_F(SceneTest, PickingThatCannotUnprojectPicksNothing) {
  build_fixture_hole();
  view.view_zoom = 0;  // a singular camera: no point can be un-projected
  editor.picked_point[0] = 123;
  editor.picked_point[1] = 456;
  editor.tool = 0;
  mouse.mouse_x = 300;
  mouse.mouse_y = 225;
  draw_frame();
  EXPECT_EQ(editor.picked_point[0], 123);
  EXPECT_EQ(editor.picked_point[1], 456);
  EXPECT_EQ(editor.cursor_off_grid, 1);
  editor.tool = -1;
}

TEST_F(SceneTest, BumperCapFlashesWhiteForSevenFrames) {
  cell(24, 24, 1, KIND_BUMPER);
  const Rgb magenta{255, 0, 255}, white{255, 255, 255};
  draw_frame();
  EXPECT_TRUE(near(world_pixel(32, 32, 54), magenta)) << show(world_pixel(32, 32, 54));
  bumper_flash = {BUMPER_FLASH_FRAMES, 0, 0};
  for (int frame = 1; frame <= 8; ++frame) {
    draw_frame();
    Rgb cap = world_pixel(32, 32, 54);
    EXPECT_TRUE(near(cap, frame <= 7 ? white : magenta)) << "frame " << frame << " " << show(cap);
  }
  // A flash at another bumper leaves this one magenta.
  bumper_flash = {BUMPER_FLASH_FRAMES, 64, 0};
  draw_frame();
  EXPECT_TRUE(near(world_pixel(32, 32, 54), magenta));
  EXPECT_EQ(bumper_flash.count, BUMPER_FLASH_FRAMES);
  bumper_flash = {};
}

// A waiting ball goes on the tee, two levels up, and the camera jumps onto it; on a hole
// without a tee it stays on its shelf.
TEST_F(SceneTest, WaitingBallGoesOnTheTeeOnlyWhenThereIsOne) {
  create_physics_world();
  for (bool with_tee : {true, false}) {
    SCOPED_TRACE(with_tee ? "with a tee" : "without a tee");
    clear_hole();
    hole_grid.tee_state = 0;
    view = ViewState{};
    shot = ShotControl{};
    if (with_tee) build_fixture_hole();
    reset_balls();
    score_board.player_count = 3;
    score_board.current_player = 3;
    draw_frame();
    const dReal* p = dGeomGetPosition(physics.ball_geom[2]);
    EXPECT_EQ(physics.current_ball_geom, physics.ball_geom[2]);
    if (with_tee) {
      EXPECT_NEAR(p[0], 32.02, 0.01);
      EXPECT_NEAR(p[1], 160, 0.01);
      EXPECT_LT(p[2], 3 * 32 + 9 + 0.01);
      EXPECT_GT(p[2], 32);
      EXPECT_NEAR(view.camera_target[0], -32.02, 0.01);
      EXPECT_NEAR(view.camera_target[1], -160, 0.01);
      EXPECT_EQ(hole_grid.tee_state, 0);
      EXPECT_EQ(shot.ball_ready, 1);
    } else {
      EXPECT_GT(p[2], 2999);
      EXPECT_EQ(view.camera_target[0], 0);
      EXPECT_EQ(shot.ball_ready, 0);
    }
  }
  // A current player outside 1..4 touches no ball.
  score_board.current_player = 7;
  physics.current_ball_geom = physics.ball_geom[0];
  draw_frame();
  EXPECT_EQ(physics.current_ball_geom, physics.ball_geom[0]);
  destroy_physics_world();
}

// The overlays and balls are drawn with the scene's matrices: identity camera here.
class SceneOverlayTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    dInitODE2(0);
    ball = dCreateSphere(nullptr, 9);
    dGeomSetPosition(ball, 0, 0, 0);
    physics.current_ball_geom = ball;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
  }
  void TearDown() override {
    physics.current_ball_geom = nullptr;
    dGeomDestroy(ball);
    SceneTest::TearDown();
  }
  dGeomID ball = nullptr;
};

TEST_F(SceneOverlayTest, PowerMeterBarsRunFromYellowToRed) {
  draw_power_meter(54);
  // The ball projects to (300, 225): frame from x 319, bars from x 322 every 2 pixels.
  EXPECT_TRUE(near(pixel(319, 255), {255, 255, 255}));
  EXPECT_TRUE(near(pixel(320, 255), {0, 0, 0}));
  EXPECT_TRUE(near(pixel(322, 255), {255, 255, 0}, 1)) << show(pixel(322, 255));
  EXPECT_TRUE(near(pixel(323, 255), {0, 0, 0}));
  EXPECT_TRUE(near(pixel(322 + 2 * 53, 255), {255, 4, 0}, 1)) << show(pixel(428, 255));
  EXPECT_TRUE(near(pixel(322 + 2 * 54, 255), {0, 0, 0}));

  glClear(GL_COLOR_BUFFER_BIT);
  draw_power_meter(1.9f);  // one bar
  EXPECT_TRUE(near(pixel(322, 255), {255, 255, 0}, 1));
  EXPECT_TRUE(near(pixel(324, 255), {0, 0, 0}));
}

TEST_F(SceneOverlayTest, PowerMeterMovesLeftAndDownForMousePutting) {
  shot.mouse_putt_mode = 1;
  draw_power_meter(10);
  EXPECT_TRUE(near(pixel(166, 195), {255, 255, 255}));
  EXPECT_TRUE(near(pixel(167, 195), {0, 0, 0}));
  EXPECT_TRUE(near(pixel(169, 195), {255, 255, 0}, 1));
  EXPECT_TRUE(near(pixel(279, 205), {255, 255, 255}));  // right edge of the frame at bx - 20
}

TEST_F(SceneOverlayTest, PutterHeadIsDrawnFlatOverTheSceneAndPutsTheStateBack) {
  GLdouble projection_before[16], projection_after[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection_before);
  const float position[3] = {0, 0, 0}, size[3] = {8, 32, 8};
  const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  draw_putter(position, identity, size);
  // Seen straight down its z axis the head shows its top and bottom, half blue.
  EXPECT_TRUE(near(pixel(300, 225), {0, 0, 127}, 1)) << show(pixel(300, 225));
  EXPECT_TRUE(near(pixel(300, 238), {0, 0, 127}, 1));
  EXPECT_TRUE(near(pixel(310, 225), {0, 0, 0}));
  EXPECT_TRUE(near(pixel(300, 245), {0, 0, 0}));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glGetDoublev(GL_PROJECTION_MATRIX, projection_after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(projection_before[i], projection_after[i]);
}

TEST_F(SceneOverlayTest, BallShowsItsPlayersPictureAndWhiteOutsideTheColours) {
  TempDir dir;
  textures.ball[1] = load_ball_texture(dir.write("white.bmp", make_solid_bmp(128, 64, 255, 0, 0)).c_str());
  textures.ball[5] = load_ball_texture(dir.write("green.bmp", make_solid_bmp(128, 64, 0, 0, 255)).c_str());
  ASSERT_NE(textures.ball[1], 0u);
  glEnable(GL_TEXTURE_2D);
  const float position[3] = {0, 0, 0};
  const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  score_board.player_count = 1;
  for (auto [colour, expected] : {std::pair{5, Rgb{0, 0, 255}}, {42, Rgb{255, 0, 0}}, {0, Rgb{255, 0, 0}}}) {
    score_board.ball_colours[0] = colour;
    glClear(GL_COLOR_BUFFER_BIT);
    draw_ball(3, position, identity, 9);
    EXPECT_TRUE(near(pixel(300, 225), expected)) << colour << " " << show(pixel(300, 225));
    EXPECT_TRUE(near(pixel(300, 250), {0, 0, 0}));
  }
  glDeleteTextures(1, &textures.ball[1]);
  glDeleteTextures(1, &textures.ball[5]);
  textures.ball[1] = textures.ball[5] = 0;
}

// The loaders, read back from the GL.
class TextureLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { window(); }
  TempDir dir;
};

TEST_F(TextureLoaderTest, AlphaIsTheMeanOfTheColour) {
  GLuint t = load_texture(dir.write("a.bmp", make_solid_bmp(4, 4, 255, 255, 0)).c_str(), true, GL_LINEAR, GL_LINEAR,
                          GL_REPEAT);
  ASSERT_NE(t, 0u);
  glBindTexture(GL_TEXTURE_2D, t);
  std::uint8_t rgba[4 * 4 * 4];
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[1], 255);
  EXPECT_EQ(rgba[2], 0);
  EXPECT_EQ(rgba[3], 170);
  glDeleteTextures(1, &t);

  t = load_texture(dir.write("b.bmp", make_solid_bmp(4, 4, 0, 0, 0)).c_str(), true, GL_LINEAR, GL_LINEAR, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, t);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(rgba[3], 0);
  glDeleteTextures(1, &t);
}

TEST_F(TextureLoaderTest, OnePixelHighIsOneDimensional) {
  GLuint t = load_texture(dir.write("line.bmp", make_solid_bmp(4, 1, 1, 2, 3)).c_str(), false, GL_LINEAR, GL_LINEAR,
                          GL_REPEAT);
  ASSERT_NE(t, 0u);
  glBindTexture(GL_TEXTURE_1D, t);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 4);
  std::uint8_t rgb[12];
  glGetTexImage(GL_TEXTURE_1D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  EXPECT_EQ(rgb[0], 1);  // red first: blue and red were swapped
  EXPECT_EQ(rgb[2], 3);
  glDeleteTextures(1, &t);
}

TEST_F(TextureLoaderTest, BallPictureIsUpsideDownAndSharp) {
  BmpLayout layout;
  layout.width = 128;
  layout.height = 2;
  const std::string path = dir.write("ball.bmp", make_bmp(layout));
  GLuint general = load_texture(path.c_str(), false, GL_LINEAR, GL_LINEAR, GL_REPEAT);
  GLuint ball = load_ball_texture(path.c_str());
  ASSERT_NE(general, 0u);
  ASSERT_NE(ball, 0u);
  std::vector<std::uint8_t> a(128 * 2 * 4), b(128 * 2 * 4);
  glBindTexture(GL_TEXTURE_2D, general);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, a.data());
  glBindTexture(GL_TEXTURE_2D, ball);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, b.data());
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < 128; c += 17)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(a[(row * 128 + c) * 4 + ch], b[((1 - row) * 128 + c) * 4 + ch]) << row << "," << c;
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_NEAREST);
  glDeleteTextures(1, &general);
  glDeleteTextures(1, &ball);
}

TEST_F(TextureLoaderTest, BallPictureMustBe128WideAndAtMost128High) {
  struct Size {
    int w, h;
    bool ok;
  } sizes[] = {{128, 128, true}, {128, 1, true}, {128, 64, true}, {64, 64, false},
               {256, 128, false}, {128, 129, false}, {132, 128, false}};
  for (const Size& s : sizes) {
    GLuint t = load_ball_texture(dir.write("b.bmp", make_solid_bmp(s.w, s.h, 9, 9, 9)).c_str());
    EXPECT_EQ(t != 0, s.ok) << s.w << " x " << s.h;
    if (t) glDeleteTextures(1, &t);
  }
}

TEST_F(TextureLoaderTest, ABadFileGivesNoTexture) {
  BmpLayout layout;
  layout.bits = 8;
  EXPECT_EQ(load_texture(dir.write("x.bmp", make_bmp(layout)).c_str(), false, GL_LINEAR, GL_LINEAR, GL_REPEAT), 0u);
  EXPECT_EQ(load_texture((dir.path() + "/missing.bmp").c_str(), false, GL_LINEAR, GL_LINEAR, GL_REPEAT), 0u);
}

TEST_F(TextureLoaderTest, ReloadingTheTileSetKeepsTheNumberOfLiveTextures) {
  // A tile set with a few of its pictures, and one ball; the rest are missing (name 0).
  ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/textures/Default'").c_str()), 0);
  dir.write("textures/Default/grass.bmp", make_solid_bmp(8, 8, 0, 255, 0));
  dir.write("textures/Default/mud.bmp", make_solid_bmp(8, 8, 255, 0, 0));
  dir.write("textures/line_texture.bmp", make_solid_bmp(8, 1, 9, 9, 9));
  dir.write("textures/white_ball.bmp", make_solid_bmp(128, 128, 255, 255, 255));
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  auto live_names = [] {
    int live = 0;
    for (GLuint n = 1; n < 2000; ++n) live += glIsTexture(n) ? 1 : 0;
    return live;
  };
  const int before = live_names();
  load_all_textures(true);
  EXPECT_NE(textures.grass, 0u);
  EXPECT_NE(textures.ball[1], 0u);
  EXPECT_EQ(textures.sand, 0u);
  const int loaded = live_names();
  EXPECT_EQ(loaded, before + 4);
  for (int change = 0; change < 3; ++change) load_all_textures(false);
  EXPECT_EQ(live_names(), loaded);
  EXPECT_NE(textures.mud, 0u);
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
  for (GLuint* t : {&textures.grass, &textures.mud, &textures.line_texture, &textures.ball[1]}) {
    glDeleteTextures(1, t);
    *t = 0;
  }
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(SceneTest)
