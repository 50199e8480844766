// What each tool's preview chooses for a picked point: the cell under it, the regions within
// the cell, and which cells qualify.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/hole/hole_model.h"
#include "scene/editor_rules.h"
#include "scene/editor_state.h"

namespace {

// Cell (24, 24) has its low corner at the world origin, so offsets are world coordinates.
constexpr int I = 24, J = 24;

// Each test edits only cell (I, J) and the shared hole_grid and warp_table, so SetUp clears both
// to keep one test's cells, tee or pending warp from leaking into the next.
class ChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_hole();
    // Resetting the warp table matters because the last test sets warp_entry_pending, which
    // changes what tool 5 offers.
    warp_table = WarpTable{};
  }
  // Writes kind, height and rail flags of cell (I, J) only; the tee and every other cell keep what
  // clear_hole left.
  static void set_cell(int k, int h, int r = 0) {
    hole_grid.cell_kind[I][J] = k;
    hole_grid.height[I][J] = h;
    hole_grid.rail_flags[I][J] = r;
  }
  // Passing corner (0, 0) works only because cell (24, 24) starts at the origin, so u and v here
  // are both offsets into the cell and world coordinates.
  static int choice(int tool, float u, float v) { return preview_choice(tool, I, J, u, v, 0, 0); }
};

TEST_F(ChoiceTest, LocatingTheCellUnderThePoint) {
  struct Case {
    float x, y;
    int column, row;
    float corner_x, corner_y;
    bool on_grid;
  };
  // Cells are 64 units wide and column 24 starts at 0, so the corner is (column - 24) * 64: x =
  // -10.5 gives column 23 at -64, and x = 1600 gives column 49, which is off the grid.
  const Case cases[] = {
      {0, 0, 24, 24, 0, 0, true},
      {-0.5f, 63.9f, 24, 24, 0, 0, true},  // truncation toward zero keeps -0.5 in the cell at 0
      {-10.5f, -64, 23, 23, -64, -64, true},
      {-1536, -1536, 0, 0, -1536, -1536, true},
      {1599.9f, 1599.9f, 48, 48, 1536, 1536, true},
      {1600, 0, 49, 24, 1600, 0, false},
      {-1537, 5, -1, 24, -1600, 0, false},
      {-1600, 0, -1, 24, -1600, 0, false},
      {0, 1.0e30f, 24, 0, 0, 0, false},  // far away: off the grid, whatever the row says
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    const PreviewCell cell = locate_preview_cell(c.x, c.y);
    EXPECT_EQ(cell.on_grid, c.on_grid);
    // The far-away case only checks on_grid; its column, row and corner values are never compared.
    if (c.y < 1.0e6f) {
      EXPECT_EQ(cell.column, c.column);
      EXPECT_EQ(cell.row, c.row);
      EXPECT_EQ(cell.corner_x, c.corner_x);
      EXPECT_EQ(cell.corner_y, c.corner_y);
    }
  }
  // A NaN coordinate must come out off the grid instead of landing in some cell.
  EXPECT_FALSE(locate_preview_cell(std::nanf(""), 0).on_grid);
}

TEST_F(ChoiceTest, BlocksChooseByEdgeBandAndCornerZone) {
  struct Case {
    int k, h;
    float u, v;
    int expected;
  };
  // Tool 0 answers 2, 3, 0 and 1 for the low-v, high-u, high-v and low-u edge bands, 4 to 7 for
  // the corners counter-clockwise from (low u, low v), and -1 in the middle; at height 0 the
  // corners give -1 but the edge band still answers, and ramp kinds 0 and 3 give -1.
  const Case cases[] = {
      {-1, 0, 32, 5, 2},  {-1, 0, 5, 5, -1},  {-1, 0, 32, 32, -1}, {-1, 2, 32, 5, 2},
      {-1, 2, 60, 32, 3}, {-1, 2, 32, 60, 0}, {-1, 2, 5, 32, 1},   {-1, 2, 5, 5, 4},
      {-1, 2, 60, 5, 5},  {-1, 2, 60, 60, 6}, {-1, 2, 5, 60, 7},   {-1, 2, 10, 5, 2},
      {-1, 2, 54, 54, 3}, {-1, 2, 54, 5, 2},  {-1, 2, 10, 10, 2},  {-1, 2, 64, 64, 6},
      {-1, 2, 32, 32, -1}, {-1, 2, -0.5f, 32, -1},
      {KIND_WATER, 3, 32, 5, 2}, {KIND_WATER, 3, 32, 32, -1}, {5, 1, 5, 60, 7},
      {0, 3, 32, 5, -1},  {3, 3, 5, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.k) + " at " + std::to_string(c.u) + ", " + std::to_string(c.v));
    set_cell(c.k, c.h);
    EXPECT_EQ(choice(0, c.u, c.v), c.expected);
  }
}

TEST_F(ChoiceTest, RailingsChooseDiagonalsCupEdgesAndRampSides) {
  struct Case {
    int k, h;
    float u, v;
    int expected;
  };
  // Tool 1 picks along the u = v diagonal (rising) or the u + v = 64 diagonal (falling), the four
  // edge strips, or the cup at the centre; the cup needs height above 0, and corners within a few
  // units give 0. For ramps, kinds 0 and 2 split near and far at u = 32, kinds 1 and 3 at v = 32,
  // whatever the height.
  const Case cases[] = {
      {-1, 2, 32, 32, CUP},
      {-1, 0, 32, 32, 0},
      {-1, 2, 20, 20, RAIL_DIAGONAL_RISING},
      {-1, 2, 10, 5, RAIL_DIAGONAL_RISING},
      {-1, 2, 5, 5, RAIL_DIAGONAL_RISING},
      {-1, 2, 2, 2, 0},
      {-1, 2, 62, 62, 0},
      {-1, 2, 44, 44, RAIL_DIAGONAL_RISING},
      {-1, 2, 44, 20, RAIL_DIAGONAL_FALLING},
      {-1, 2, 59, 5, RAIL_DIAGONAL_FALLING},
      {-1, 2, 5, 59, RAIL_DIAGONAL_FALLING},
      {-1, 2, 62, 2, 0},
      {-1, 2, 32, 60, RAIL_POS_Y},
      {-1, 2, 32, 54, RAIL_POS_Y},
      {-1, 2, 60, 32, RAIL_POS_X},
      {-1, 2, 32, 4, RAIL_NEG_Y},
      {-1, 2, 5, 32, RAIL_NEG_X},
      {-1, 2, 2, 60, 0},
      {-1, 2, 32, 20, 0},  // the ring between the centre square and the edge strips
      {-1, 2, 28, 32, CUP},  // the bands' shared middle piece belongs to the cup
      {-1, 2, 39, 39, RAIL_DIAGONAL_RISING},  // the centre square's corners lie in the bands
      {-1, 2, 26, 38, RAIL_DIAGONAL_FALLING},
      {-1, 2, -0.5f, 32, 0},
      {KIND_SAND, 1, 32, 32, CUP},
      {0, 3, 31.9f, 10, RAMP_RAIL_NEAR},
      {0, 3, 32, 10, RAMP_RAIL_FAR},
      {2, 3, 10, 60, RAMP_RAIL_NEAR},
      {1, 1, 5, 40, RAMP_RAIL_FAR},
      {1, 1, 60, 40, RAMP_RAIL_FAR},
      {3, 1, 32, 31, RAMP_RAIL_NEAR},
      {1, 0, 32, 32, RAMP_RAIL_FAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.k) + " at " + std::to_string(c.u) + ", " + std::to_string(c.v));
    set_cell(c.k, c.h);
    EXPECT_EQ(choice(1, c.u, c.v), c.expected);
  }
  // The bands are tested in world coordinates, far from the origin too.
  hole_grid.cell_kind[45][3] = -1;
  hole_grid.height[45][3] = 1;
  const float x0 = static_cast<float>(cell_corner(45)), y0 = static_cast<float>(cell_corner(3));
  EXPECT_EQ(preview_choice(1, 45, 3, x0 + 5, y0 + 5, x0, y0), RAIL_DIAGONAL_RISING);
  EXPECT_EQ(preview_choice(1, 45, 3, x0 + 59, y0 + 5, x0, y0), RAIL_DIAGONAL_FALLING);
  EXPECT_EQ(preview_choice(1, 45, 3, x0 + 32, y0 + 32, x0, y0), CUP);
}

TEST_F(ChoiceTest, PointInTriangleIncludesTheBoundaryAndRefusesFlatTriangles) {
  // Expected 1 on edges and vertices (the hypotenuse point (5, 5) counts), 0 for collinear or
  // single-point triangles; the second triangle makes the first edge vertical.
  const float right[6] = {0, 0, 10, 0, 0, 10};
  const float upright_first_edge[6] = {0, 0, 0, 10, 10, 0};  // x2 - x1 is 0
  const float flat[6] = {0, 0, 5, 5, 10, 10};
  const float point[6] = {3, 3, 3, 3, 3, 3};
  struct Case {
    const float* triangle;
    float x, y;
    int expected;
  };
  const Case cases[] = {
      {right, 2, 2, 1},  {right, 0, 0, 1},  {right, 5, 5, 1},   {right, 6, 5, 0}, {right, -0.1f, 2, 0},
      {right, 2, -0.1f, 0}, {upright_first_edge, 2, 2, 1}, {upright_first_edge, 10, 0, 1},
      {upright_first_edge, 8, 8, 0}, {upright_first_edge, -1, 2, 0}, {flat, 5, 5, 0}, {point, 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(point_in_triangle(c.triangle, c.x, c.y), c.expected);
  }
}

TEST_F(ChoiceTest, ConveyorBeltsCarryTowardTheEdgeUnderTheMouse) {
  struct Case {
    int k, h;
    float u, v;
    int expected;
  };
  // The belt runs toward the nearest edge; on a diagonal the tie goes to NEG_Y in the low half and
  // POS_X in the high half. The centre, the corners, ground-level grass and ramps give 0, while
  // water is accepted.
  const Case cases[] = {
      {-1, 1, 20, 10, KIND_CONVEYOR_NEG_Y}, {-1, 1, 56, 30, KIND_CONVEYOR_POS_X},
      {-1, 1, 40, 60, KIND_CONVEYOR_POS_Y}, {-1, 1, 8, 40, KIND_CONVEYOR_NEG_X},
      {-1, 1, 16, 16, KIND_CONVEYOR_NEG_Y}, {-1, 1, 48, 48, KIND_CONVEYOR_POS_X},
      {-1, 1, 32, 32, 0},  {-1, 1, 5, 5, 0},   {-1, 0, 20, 10, 0},  {2, 2, 20, 10, 0},
      {KIND_WATER, 2, 20, 10, KIND_CONVEYOR_NEG_Y}, {-1, 2, 20, 10, KIND_CONVEYOR_NEG_Y},
      {-1, 2, -0.5f, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.k) + " at " + std::to_string(c.u) + ", " + std::to_string(c.v));
    // Rail flags 3 are set on every case to show railings do not stop a conveyor choice.
    set_cell(c.k, c.h, 3);
    EXPECT_EQ(choice(2, c.u, c.v), c.expected);
  }
}

TEST_F(ChoiceTest, WhichCellsTheOtherToolsAccept) {
  // The tee sits on the cell next to the tested one unless a case puts it on it.
  struct Case {
    const char* name;
    int k, h, r;
    bool on_tee;
    int oscillating, place_ball, warp, water, sand, bumper;
  };
  // Values per tool 3 to 8; 0 means refused. Any railing leaves only tool 3, a ramp refuses all
  // six, and the tee cell refuses warp, water, sand and bumper but still takes a ball.
  const Case cases[] = {
      {"grass", -1, 2, 0, false, -6, -300, -100, -7, -8, -9},
      {"half grass", 6, 2, 0, false, -6, -300, -100, -7, -8, -9},
      {"grass on the ground", -1, 0, 0, false, -6, -300, -100, 0, 0, -9},
      {"railed grass", -1, 2, RAIL_POS_X, false, -6, 0, 0, 0, 0, 0},
      {"the tee cell", -1, 2, 0, true, -6, -300, 0, 0, 0, 0},
      {"a ramp", 1, 2, 0, false, 0, 0, 0, 0, 0, 0},
      {"water", KIND_WATER, 2, 0, false, -6, 0, 0, 0, 0, 0},
      {"a conveyor", KIND_CONVEYOR_NEG_Y, 2, 0, false, -6, 0, 0, 0, 0, 0},
      {"a warp entry", -103, 2, 0, false, -6, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_hole();
    set_cell(c.k, c.h, c.r);
    hole_grid.tee_level = c.h;
    // Moving the tee one cell over keeps it off the tested cell, since tee cells are found by
    // their corner.
    hole_grid.tee_x = cell_corner(c.on_tee ? I : I + 1);
    hole_grid.tee_y = cell_corner(J);
    EXPECT_EQ(choice(3, 32, 32), c.oscillating);
    EXPECT_EQ(choice(4, 32, 32), c.place_ball);
    EXPECT_EQ(choice(5, 32, 32), c.warp);
    EXPECT_EQ(choice(6, 32, 32), c.water);
    EXPECT_EQ(choice(7, 32, 32), c.sand);
    EXPECT_EQ(choice(8, 32, 32), c.bumper);
    // A point outside the cell (from truncation toward zero) qualifies for nothing.
    for (int tool = 3; tool <= 8; ++tool) EXPECT_EQ(choice(tool, -0.5f, 32), 0) << "tool " << tool;
  }
  // After an entry was placed, every qualifying cell offers an exit.
  clear_hole();
  set_cell(-1, 1);
  // With an entry pending, tool 5 offers -200 (an exit) where the grass case above offered -100.
  warp_table.warp_entry_pending = 1;
  EXPECT_EQ(choice(5, 32, 32), -200);
}

TEST_F(ChoiceTest, TheTeeCellIsFoundByItsCorner) {
  clear_hole();
  // Right after clear_hole no tee is set, and no cell may claim to be the tee.
  EXPECT_FALSE(is_tee_cell(23, 23)) << "a hole without a tee has no tee cell";
  EXPECT_FALSE(is_tee_cell(24, 24));
  hole_grid.tee_level = 0;
  hole_grid.tee_x = -1536;
  hole_grid.tee_y = 1536;
  EXPECT_TRUE(is_tee_cell(0, 48));
  EXPECT_FALSE(is_tee_cell(48, 0));
  // A corner that is no cell corner (only a hole file can give one) matches no cell.
  hole_grid.tee_x = 10;
  hole_grid.tee_y = 0;
  for (int i = 0; i < GRID_SIZE; ++i) EXPECT_FALSE(is_tee_cell(i, 24));
}

}  // namespace
