// The game's batched hole against a straightforward immediate-mode drawing of the same hole,
// pixel by pixel: every sample hole and the worst case of 16-level railed columns everywhere,
// from the four azimuths, close up and from afar. Also the rule that leaves hidden walls out.
#include <gtest/gtest.h>
#include <plib/pu.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/frame_loop.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/play/shot_control.h"
#include "core/settings.h"
#include "failing_test.h"
#include "gl_context.h"
#include "reference_scene.h"
#include "scene/editor_state.h"
#include "scene/hole_mesh.h"
#include "scene/objects.h"
#include "scene/view_state.h"

namespace {

constexpr int W = 600, H = 450;

GlWindow& window() {
  static GlWindow* w = [] {
    auto* made = new GlWindow(W, H);
    puInit();
    handle_reshape(W, H);
    fill_trig_tables();
    // The generated pictures: their detail shows texture coordinates that are off.
    if (chdir(ZEMBROOK_RUN_DIR) == 0) load_all_textures(true);
    return made;
  }();
  return *w;
}

struct View {
  float azimuth, zoom, target_x, target_y;
};

struct Comparison {
  int differing = 0;  // pixels with a channel more than the tolerance apart
  int first_x = -1, first_y = -1;
};

Comparison compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  Comparison c;
  for (std::size_t p = 0; p + 2 < a.size(); p += 3) {
    bool differs = false;
    for (int k = 0; k < 3; ++k) differs |= std::abs(int(a[p + k]) - int(b[p + k])) > 2;
    if (!differs) continue;
    if (c.differing++ == 0) {
      c.first_x = static_cast<int>(p / 3) % W;
      c.first_y = static_cast<int>(p / 3) / W;
    }
  }
  return c;
}

class BatchedSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window();
    tile_scheme_changed_hook = nullptr;
    view = ViewState{};
    shot = ShotControl{};
    editor.tool = -1;
    bumper_flash = BumperFlash{};
    settings.sound_on = 0;
  }

  // Draws the hole both ways under each view and expects the same picture, but for a few
  // pixels along edges where two ways of splitting the same plane round differently.
  void expect_same_pictures(const std::string& name, const std::vector<View>& views) {
    for (const View& v : views) {
      SCOPED_TRACE(name + " azimuth " + std::to_string(v.azimuth) + " zoom " + std::to_string(v.zoom));
      view.view_azimuth = v.azimuth;
      view.view_zoom = v.zoom;
      view.camera_target[0] = v.target_x;
      view.camera_target[1] = v.target_y;
      view.camera_target[2] = 0;
      // Blocks down: their sides lie in the planes of their columns' walls and must win the
      // equal depths there as before. (Part way up they cross their railings' faces, which
      // fight over the depth as they always did.)
      conveyor_scroll = 0.3f;
      animation_tick = 400;
      update_and_draw_frame();
      const std::vector<std::uint8_t> batched = window().read_back_buffer();

      conveyor_scroll = 0.3f;
      animation_tick = 400;
      reference::draw_frame();
      const std::vector<std::uint8_t> straight = window().read_back_buffer();

      const Comparison c = compare(batched, straight);
      EXPECT_LE(c.differing, W * H / 2000) << c.differing << " pixels differ, the first at (" << c.first_x << ", "
                                           << c.first_y << ")";
      if (c.differing > W * H / 2000 && std::getenv("SCENE_TEST_PICTURES")) {
        window().save_png(std::string(std::getenv("SCENE_TEST_PICTURES")) + "/" + name + "-" + std::to_string(int(v.azimuth)) + "-straight.png");
        update_and_draw_frame();
        window().save_png(std::string(std::getenv("SCENE_TEST_PICTURES")) + "/" + name + "-" + std::to_string(int(v.azimuth)) + "-batched.png");
      }
    }
  }
};

// Close up on the tee (or the middle) and the whole hole from afar, from every azimuth.
std::vector<View> views_of_hole() {
  float tx = 0, ty = 0;
  if (hole_grid.tee_level != -1) {
    tx = -(hole_grid.tee_x + 32.0f);
    ty = -(hole_grid.tee_y + 32.0f);
  }
  std::vector<View> views;
  for (float az : {45.0f, 135.0f, 225.0f, 315.0f}) {
    views.push_back({az, 1.0f, tx, ty});
    views.push_back({az, 0.2f, 0, 0});
  }
  return views;
}

TEST_F(BatchedSceneTest, EverySampleHoleLooksAsDrawnFaceByFace) {
  const char* holes[] = {"bumper_alley", "conveyor_run", "dog_leg",     "first_putt",    "grand_tour",
                         "moving_blocks", "ramp_up",     "warp_jump",   "water_crossing"};
  for (const char* name : holes) {
    const std::string path = std::string(SAMPLE_HOLES_DIR) + "/" + name + ".top";
    ASSERT_TRUE(read_hole_file(path.c_str())) << path;
    hole_grid.tee_state = 0;  // no ball to put on the tee
    expect_same_pictures(name, views_of_hole());
  }
}

// Every cell a 16-level grass column railed on all four edges; then the same with water,
// ramps, cups and belts mixed in, whose neighbours' walls must not be left out.
TEST_F(BatchedSceneTest, WorstCaseGridLooksAsDrawnFaceByFace) {
  clear_hole();
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j) {
      hole_grid.height[i][j] = MAX_LEVEL;
      hole_grid.cell_kind[i][j] = KIND_GRASS;
      hole_grid.rail_flags[i][j] = RAIL_POS_Y | RAIL_POS_X | RAIL_NEG_Y | RAIL_NEG_X;
    }
  const std::vector<View> views = {{45, 1, 0, 0}, {135, 0.2f, 0, 0}};
  expect_same_pictures("worst-case", views);

  // Mixed cells near the middle of a plateau of 4 levels (low enough to look into), between
  // columns whose walls must not be left out where water or an opening shows them. (Where two
  // railings of a cell meet, their faces in one plane fight over the depth, in the straight
  // drawing too; the plateau has none, so that the pictures can match.)
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j) {
      hole_grid.height[i][j] = 4;
      hole_grid.rail_flags[i][j] = 0;
    }
  const struct {
    int i, j, h, kind, rails;
  } mixed[] = {
      {24, 24, 2, KIND_WATER, 0},         {25, 24, 6, KIND_WATER, RAIL_POS_X}, {23, 24, 5, 0, RAMP_RAIL_BOTH},
      {24, 23, 3, 1, 0},                  {24, 25, 4, KIND_GRASS, CUP},        {26, 26, 3, KIND_CONVEYOR_NEG_X, 0},
      {22, 26, 6, KIND_SAND, RAIL_POS_Y}, {26, 22, 5, 6, 0},                   {22, 22, 2, KIND_OSCILLATING_BLOCK, 0},
      {21, 24, 5, KIND_BUMPER, RAIL_NEG_X | RAIL_POS_X},       {27, 24, 3, KIND_WARP_ENTRY - 1, 0}, {24, 27, 0, KIND_GRASS, 0},
      {24, 21, 3, -50, 0},                {23, 23, 3, KIND_WATER, RAIL_NEG_Y | RAIL_POS_Y},         {25, 25, 3, KIND_WATER, 0},
  };
  for (const auto& m : mixed) {
    hole_grid.height[m.i][m.j] = m.h;
    hole_grid.cell_kind[m.i][m.j] = m.kind;
    hole_grid.rail_flags[m.i][m.j] = m.rails;
  }
  expect_same_pictures("mixed", {{225, 1, 0, 0}, {315, 1, 0, 0}});
}

// The picture under a drag: the floor seen from below, and walls seen from under the floor.
TEST_F(BatchedSceneTest, DraggedViewFromBelowLooksAsDrawnFaceByFace) {
  ASSERT_TRUE(read_hole_file((std::string(SAMPLE_HOLES_DIR) + "/grand_tour.top").c_str()));
  hole_grid.tee_state = 0;
  view.drag_rotation = 1;
  view.drag_started = 1;
  mouse.drag_latched = true;
  mouse.drag_last_x = mouse.raw_mouse_x;
  mouse.drag_last_y = mouse.raw_mouse_y;
  for (float angle : {150.0f, 200.0f}) {
    view.drag_angle_x = angle;
    view.drag_angle_y = 20;
    SCOPED_TRACE(angle);
    // expect_same_pictures resets the view; set the drag after it for these two frames.
    view.view_azimuth = 45;
    conveyor_scroll = 0.3f;
    animation_tick = 400;
    update_and_draw_frame();
    const std::vector<std::uint8_t> batched = window().read_back_buffer();
    view.drag_rotation = view.drag_started = 1;
    conveyor_scroll = 0.3f;
    animation_tick = 400;
    reference::draw_frame();
    const Comparison c = compare(batched, window().read_back_buffer());
    EXPECT_LE(c.differing, W * H / 2000) << c.differing << " pixels differ";
  }
  view.drag_rotation = view.drag_started = 0;
}

TEST(HoleMeshTest, WallsAgainstSolidNeighboursAreLeftOut) {
  clear_hole();
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j) {
      hole_grid.height[i][j] = MAX_LEVEL;
      hole_grid.cell_kind[i][j] = KIND_GRASS;
    }
  HoleMesh full = build_hole_mesh(hole_grid);
  // Only the grid's outer walls remain: 4 sides x 49 cells x 16 levels.
  EXPECT_EQ(full.walls_built, 4 * GRID_SIZE * MAX_LEVEL);
  EXPECT_EQ(full.walls_built + full.walls_hidden, GRID_SIZE * GRID_SIZE * MAX_LEVEL * 4);

  // How many levels of a cell hide the walls against them, by what the cell is.
  const struct {
    const char* what;
    int height, kind, rails;
    int solid;
  } cases[] = {
      {"grass", 4, KIND_GRASS, 0, 4},
      {"sand", 3, KIND_SAND, 0, 3},
      {"bumper", 3, KIND_BUMPER, 0, 3},
      {"oscillating block", 3, KIND_OSCILLATING_BLOCK, 0, 3},
      {"belt", 3, KIND_CONVEYOR_POS_Y, 0, 3},
      {"half grass", 3, 6, 0, 3},
      {"water: seen through", 4, KIND_WATER, 0, 0},
      {"ramp", 4, 1, RAMP_RAIL_BOTH, 0},
      {"cup: open at the top", 4, KIND_GRASS, CUP, 0},
      {"railed grass", 6, KIND_GRASS, RAIL_POS_Y | RAIL_DIAGONAL_RISING, 6},
      {"no surface: open at the top", 4, -50, 0, 0},
      {"warp pad on top", 4, KIND_WARP_EXIT - 2, 0, 4},
      {"no column for an unknown rail bit", 4, KIND_GRASS, 0x80, 0},
      {"flat", 0, KIND_GRASS, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_hole();
    hole_grid.height[11][10] = c.height;
    hole_grid.cell_kind[11][10] = c.kind;
    hole_grid.rail_flags[11][10] = c.rails;
    EXPECT_EQ(solid_levels(hole_grid, 11, 10), c.solid);
  }

  // A lower neighbour hides only the levels it reaches.
  clear_hole();
  hole_grid.height[10][10] = 4;
  hole_grid.cell_kind[10][10] = KIND_GRASS;
  const int alone = build_hole_mesh(hole_grid).walls_built;
  hole_grid.height[11][10] = 2;
  hole_grid.cell_kind[11][10] = KIND_GRASS;
  const HoleMesh both = build_hole_mesh(hole_grid);
  // Ours: 16 less 2 against the neighbour; the neighbour's: 8 less 2 against ours.
  EXPECT_EQ(alone, 16);
  EXPECT_EQ(both.walls_built, 14 + 6);
  EXPECT_EQ(both.walls_hidden, 4);
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(BatchedSceneTest)
