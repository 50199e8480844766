// The tool previews drawn under a real GL window: the figure lands on the cell under the
// point, a point off the grid draws nothing, and the frame's cursor feeds the next click.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/play/shot_control.h"
#include "editor_window.h"
#include "scene/editor_previews.h"
#include "scene/editor_state.h"
#include "scene/textures.h"
#include "scene/view_state.h"

namespace {

using editor_test::H;
using editor_test::W;
using editor_test::window;

bool is_white(std::array<std::uint8_t, 3> p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }

// Whether any pixel within two of (x, y) is white: a line may fall on either side of an edge.
bool white_near(int x, int y) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (is_white(window().pixel(x + dx, y + dy))) return true;
  return false;
}

int white_pixel_count() {
  const auto buffer = window().read_back_buffer();
  int count = 0;
  for (std::size_t n = 0; n + 2 < buffer.size(); n += 3)
    if (buffer[n] > 240 && buffer[n + 1] > 240 && buffer[n + 2] > 240) ++count;
  return count;
}

class PreviewRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window();
    textures.line_texture = editor_test::solid_texture(255, 255, 255);
    clear_hole();
    hole_grid.tee_state = 0;
    warp_table = WarpTable{};
  }
  void TearDown() override {
    glDeleteTextures(1, &textures.line_texture);
    textures.line_texture = 0;
  }

  // Looking straight down, one world unit a pixel: world (0, 0) at window pixel (200, 200).
  static void top_down_view() {
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-200, W - 200, -200, H - 200, -3000, 3000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
};

TEST_F(PreviewRenderTest, FiguresAreDrawnOnTheCellUnderThePoint) {
  top_down_view();
  float cell_x = 0, cell_y = 0, corner_x = 0, corner_y = 0;
  int choice = 0;
  // Blocks in the middle of the cell at the origin: the whole cell's outline.
  EXPECT_EQ(preview_block_tool(&cell_x, &cell_y, 32, 32, 45, 1, &choice, &corner_x, &corner_y), 0);
  EXPECT_EQ(cell_x, 24);
  EXPECT_EQ(cell_y, 24);
  EXPECT_EQ(corner_x, 0);
  EXPECT_EQ(corner_y, 0);
  EXPECT_EQ(choice, -1);
  for (auto [x, y] : {std::pair{232, 200}, {264, 232}, {232, 264}, {200, 232}})
    EXPECT_TRUE(white_near(x, y)) << x << ", " << y;
  EXPECT_FALSE(is_white(window().pixel(232, 232)));
  EXPECT_FALSE(white_near(232, 150)) << "nothing beside the cell";

  // Conveyor Belts near the -y edge of a raised cell one cell over: an arrow down its middle.
  top_down_view();
  hole_grid.height[25][24] = 1;
  EXPECT_EQ(preview_conveyor_tool(&cell_x, &cell_y, 64 + 20, 10, 45, 1, &choice, &corner_x, &corner_y), 0);
  EXPECT_EQ(cell_x, 25);
  EXPECT_EQ(choice, KIND_CONVEYOR_NEG_Y);
  EXPECT_TRUE(white_near(200 + 96, 200 + 40)) << "the shaft";
  EXPECT_FALSE(white_near(200 + 64, 200 + 32)) << "no cell outline";
}

TEST_F(PreviewRenderTest, APointOffTheGridOrACellThatDoesNotQualifyDrawsNothing) {
  top_down_view();
  float cell_x = 0, cell_y = 0, corner_x = 0, corner_y = 0;
  int choice = 0;
  EXPECT_EQ(preview_sand_tool(&cell_x, &cell_y, -1600, 32, 45, 1, &choice, &corner_x, &corner_y), 1);
  EXPECT_EQ(cell_x, -1);
  EXPECT_EQ(choice, -1);
  EXPECT_EQ(preview_bumper_tool(&cell_x, &cell_y, 1600, 32, 45, 1, &choice, &corner_x, &corner_y), 1);
  EXPECT_EQ(cell_x, 49);
  hole_grid.cell_kind[24][24] = 2;
  EXPECT_EQ(preview_water_tool(&cell_x, &cell_y, 32, 32, 45, 1, &choice, &corner_x, &corner_y), 0);
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(white_pixel_count(), 0);
  // The sand figure is points, spread over the cell.
  hole_grid.cell_kind[24][24] = KIND_GRASS;
  hole_grid.height[24][24] = 1;
  EXPECT_EQ(preview_sand_tool(&cell_x, &cell_y, 32, 32, 45, 1, &choice, &corner_x, &corner_y), 0);
  EXPECT_EQ(choice, KIND_SAND);
  EXPECT_EQ(white_pixel_count(), 256);
}

// Under the game's own camera: the frame's preview finds the cell under the pointer, outlines
// it, and the next frame applies a click there.
TEST_F(PreviewRenderTest, TheFramesCursorFollowsThePointerAndFeedsTheNextClick) {
  textures.grass = editor_test::solid_texture(0, 160, 0);
  textures.mud = editor_test::solid_texture(120, 60, 0);
  textures.bottom_grass = editor_test::solid_texture(0, 90, 0);
  textures.edge = editor_test::solid_texture(60, 60, 60);
  textures.background_default = editor_test::solid_texture(0, 0, 90);
  view = ViewState{};
  shot = ShotControl{};
  editor = EditorState{};
  hole_grid.height[22][22] = 2;  // corner (-128, -128)
  editor.tool = 0;

  // The pointer over the middle of the cell's top.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  handle_reshape(W, H);
  update_and_draw_frame();  // sets up the camera's matrices for projecting
  auto to_window = [](float x, float y, float z, double* wx, double* wy) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(-60, 1, 0, 0);
    glRotatef(view.view_azimuth, 0, 0, 1);
    glScalef(view.view_zoom, view.view_zoom, view.view_zoom);
    glTranslatef(view.camera_target[0], view.camera_target[1], view.camera_target[2]);
    GLint viewport[4];
    GLdouble mv[16], pr[16], wz;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glPopMatrix();
    return gluProject(x, y, z, mv, pr, viewport, wx, wy, &wz) == GL_TRUE;
  };
  double wx = 0, wy = 0;
  ASSERT_TRUE(to_window(-96, -96, 64, &wx, &wy));
  mouse.mouse_x = static_cast<int>(std::lround(wx));
  mouse.mouse_y = H - 1 - static_cast<int>(std::lround(wy));
  update_and_draw_frame();
  EXPECT_EQ(editor.cursor_off_grid, 0);
  EXPECT_EQ(editor.cursor_cell[0], 22);
  EXPECT_EQ(editor.cursor_cell[1], 22);
  EXPECT_EQ(editor.cursor_choice, -1);
  EXPECT_EQ(editor.cursor_corner[0], -128);
  EXPECT_EQ(editor.cursor_corner[1], -128);
  // The outline sits on the top's edges, the middle stays the grass.
  for (auto [x, y] : {std::pair{-96.0f, -128.0f}, {-64.0f, -96.0f}, {-96.0f, -64.0f}, {-128.0f, -96.0f}}) {
    ASSERT_TRUE(to_window(x, y, 65, &wx, &wy));
    EXPECT_TRUE(white_near(static_cast<int>(std::lround(wx)), static_cast<int>(std::lround(wy)))) << x << ", " << y;
  }
  ASSERT_TRUE(to_window(-96, -96, 64, &wx, &wy));
  EXPECT_FALSE(is_white(window().pixel(static_cast<int>(std::lround(wx)), static_cast<int>(std::lround(wy)))));

  // A left click stored now raises that cell on the next frame.
  editor.editor_click = 1.0f;
  update_and_draw_frame();
  EXPECT_EQ(hole_grid.height[22][22], 3);
  EXPECT_EQ(editor.editor_click, -1.0f);

  editor.tool = -1;
  for (GLuint* t : {&textures.grass, &textures.mud, &textures.bottom_grass, &textures.edge,
                    &textures.background_default}) {
    glDeleteTextures(1, t);
    *t = 0;
  }
}

}  // namespace
