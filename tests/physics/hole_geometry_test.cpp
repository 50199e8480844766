// Collision geometry of the hole: the boxes of each cell kind, the moving blocks and hostile grids.
#include <climits>
#include <cmath>
#include <ostream>
#include <random>
#include <string>

#include "physics_fixture.h"

namespace {

// Expected positions are offsets from X, Y, the low corner of cell (10, 20).
constexpr int CI = 10, CJ = 20;  // the cell under test
const double X = cell_corner(CI), Y = cell_corner(CJ);

// One expected box: its class, edge lengths and centre relative to the cell's low corner.
struct Box {
  int geom_class;
  double lx, ly, lz, dx, dy, z;
};

// rails is passed to set_cell as the cell's rail flags; boxes must match the built tables one for
// one.
struct CellCase {
  std::string name;
  int kind, height, rails;
  std::vector<Box> boxes;  // in building order within each class
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

// SLAB equals the square root of 64² + 32², the length of a slope rising 32 over a 64 cell. FILL
// is 0.8 of it and FILL_T 0.2.
const double SLAB = 71.55417527999327, FILL = 57.24334022, FILL_T = 14.31083506;

std::vector<CellCase> cell_cases() {
  // The three solid boxes of a ramp whose base is at z0: the slab 1 thick, a fill block under it,
  // and a 12.8 by 25.6 block at the high edge. Kinds 0 and 2 slope along y, so their boxes are
  // long in y.
  auto ramp = [](int kind, double z0) {
    const bool along_y = kind == 0 || kind == 2;
    const double fx[4] = {32, 35.2, 32, 28.8}, fy[4] = {28.8, 32, 35.2, 32};
    const double rx[4] = {32, 6.4, 32, 57.6}, ry[4] = {57.6, 32, 6.4, 32};
    std::vector<Box> b;
    b.push_back(along_y ? Box{GEOM_SOLID, 64, SLAB, 1, 32, 32, z0 + 15.4409830056596}
                        : Box{GEOM_SOLID, SLAB, 64, 1, 32, 32, z0 + 15.4409830056596});
    b.push_back(along_y ? Box{GEOM_SOLID, 64, FILL, FILL_T, fx[kind], fy[kind], z0 + 6.4}
                        : Box{GEOM_SOLID, FILL, 64, FILL_T, fx[kind], fy[kind], z0 + 6.4});
    b.push_back(along_y ? Box{GEOM_SOLID, 64, 12.8, 25.6, rx[kind], ry[kind], z0 + 12.8}
                        : Box{GEOM_SOLID, 12.8, 64, 25.6, rx[kind], ry[kind], z0 + 12.8});
    return b;
  };
  std::vector<CellCase> cases;
  // A column is 64 times the height in length and centred at z 0, so its top is at 32 per level:
  // 96 here.
  cases.push_back({"grass_height_3", KIND_GRASS, 3, 0, {{GEOM_SOLID, 64, 64, 192, 32, 32, 0}}});
  for (int kind = 0; kind < 4; ++kind) {
    cases.push_back({"ramp_" + std::to_string(kind) + "_height_1", kind, 1, 0, ramp(kind, 0)});
    // A height-2 ramp stands on a one-level column, with its ramp boxes raised by 32.
    std::vector<Box> two = {{GEOM_SOLID, 64, 64, 64, 32, 32, 0}};
    for (const Box& b : ramp(kind, 32)) two.push_back(b);
    cases.push_back({"ramp_" + std::to_string(kind) + "_height_2", kind, 2, 0, two});
  }
  // The cup has no solid column: four corner posts, four walls along the sides, and a 28 by 28
  // trigger 10 thick in the centre.
  const std::vector<Box> cup_level_1 = {
      {GEOM_CUP_PIECE, 11.59797974, 11.59797974, 32, 46, 46, 16},
      {GEOM_CUP_PIECE, 11.59797974, 11.59797974, 32, 18, 46, 16},
      {GEOM_CUP_PIECE, 11.59797974, 11.59797974, 32, 18, 18, 16},
      {GEOM_CUP_PIECE, 11.59797974, 11.59797974, 32, 46, 18, 16},
      {GEOM_CUP_PIECE, 64, 18, 64, 32, 9, 0},
      {GEOM_CUP_PIECE, 18, 28, 64, 55, 32, 0},
      {GEOM_CUP_PIECE, 64, 18, 64, 32, 55, 0},
      {GEOM_CUP_PIECE, 18, 28, 64, 9, 32, 0},
      {GEOM_CUP_TRIGGER, 28, 28, 10, 32, 32, 5}};
  cases.push_back({"cup_height_1", KIND_GRASS, 1, CUP, cup_level_1});
  // The +y and -x railings sit 5 units in from their edges at z 37, and are built before the cup
  // pieces.
  std::vector<Box> railed = {{GEOM_RAIL, 64, 10, 10, 32, 59, 37}, {GEOM_RAIL, 10, 64, 10, 5, 32, 37}};
  for (const Box& b : cup_level_1) railed.push_back(b);
  cases.push_back({"cup_with_rails", KIND_GRASS, 1, CUP | RAIL_POS_Y | RAIL_NEG_X, railed});
  cases.push_back({"water_height_1", KIND_WATER, 1, 0, {{GEOM_WATER, 64, 64, 32, 32, 32, 16}}});
  // Two levels of column (top at 64) carry a water box 32 thick centred at 80.
  cases.push_back({"water_height_3", KIND_WATER, 3, 0,
                   {{GEOM_WATER, 64, 64, 32, 32, 32, 80}, {GEOM_SOLID, 64, 64, 128, 32, 32, 0}}});
  // A height-0 warp entry is only a trigger 1 thick at z 0.
  cases.push_back({"warp_entry_height_0", KIND_WARP_ENTRY - 2, 0, 0,
                   {{GEOM_WARP_TRIGGER, 64, 64, 1, 32, 32, 0}}});
  // At height 2 the column is shortened to 108 (top at 54), and the trigger 10 thick above it
  // reaches 64.
  cases.push_back({"warp_entry_height_2", KIND_WARP_ENTRY, 2, 0,
                   {{GEOM_SOLID, 64, 64, 108, 32, 32, 0}, {GEOM_WARP_TRIGGER, 64, 64, 10, 32, 32, 59}}});
  // A warp exit builds only its column.
  cases.push_back({"warp_exit_height_2", KIND_WARP_EXIT, 2, 0, {{GEOM_SOLID, 64, 64, 128, 32, 32, 0}}});
  // A level-0 bumper has four identical caps at z 21 and a post capsule of radius 6 and length 14.
  std::vector<Box> bumper0(4, Box{GEOM_BUMPER_CAP, 36, 18, 2, 32, 32, 21});
  bumper0.push_back({GEOM_BUMPER_POST, 6, 0, 14, 32, 32, 10});  // capsule: radius, -, length
  cases.push_back({"bumper_height_0", KIND_BUMPER, 0, 0, bumper0});
  std::vector<Box> bumper1(4, Box{GEOM_BUMPER_CAP, 36, 18, 2, 32, 32, 53});
  bumper1.push_back({GEOM_BUMPER_POST, 6, 0, 14, 32, 32, 42});
  bumper1.push_back({GEOM_SOLID, 64, 64, 64, 32, 32, 0});
  cases.push_back({"bumper_height_1", KIND_BUMPER, 1, 0, bumper1});
  cases.push_back({"sand_height_1", KIND_SAND, 1, 0,
                   {{GEOM_SOLID, 64, 64, 44, 32, 32, 0}, {GEOM_SAND, 64, 64, 10, 32, 32, 27}}});
  // At height 0, sand, water and conveyor cells build nothing.
  cases.push_back({"sand_height_0", KIND_SAND, 0, 0, {}});
  cases.push_back({"water_height_0", KIND_WATER, 0, 0, {}});
  cases.push_back({"conveyor_height_0", KIND_CONVEYOR_NEG_Y, 0, 0, {}});
  // The name uses -kind, so these kinds are negative. Each direction has its own table at
  // GEOM_CONVEYOR + kind + 5.
  for (int kind = KIND_CONVEYOR_NEG_Y; kind <= KIND_CONVEYOR_NEG_X; ++kind)
    cases.push_back({"conveyor_" + std::to_string(-kind) + "_height_2", kind, 2, 0,
                     {{GEOM_SOLID, 64, 64, 108, 32, 32, 0},
                      {GEOM_CONVEYOR + kind + 5, 64, 64, 10, 32, 32, 59}}});
  // 0x3F sets all six railing bits: four sides plus two diagonals, each 64√2 less 10 long.
  cases.push_back({"flat_rails_all", KIND_GRASS, 1, 0x3F,
                   {{GEOM_SOLID, 64, 64, 64, 32, 32, 0},
                    {GEOM_RAIL, 64, 10, 10, 32, 59, 37},
                    {GEOM_RAIL, 10, 64, 10, 59, 32, 37},
                    {GEOM_RAIL, 64, 10, 10, 32, 5, 37},
                    {GEOM_RAIL, 10, 64, 10, 5, 32, 37},
                    {GEOM_RAIL, 10, 80.50966799, 10, 32, 32, 37},
                    {GEOM_RAIL, 10, 80.50966799, 10, 32, 32, 37}}});
  // Railings on both sides of a kind-1 ramp run along its slope.
  std::vector<Box> ramp_rails = ramp(1, 0);
  const double rz = 16 + 4.472135955;
  ramp_rails.push_back({GEOM_RAIL, SLAB, 10, 10, 32 + 2.236067977, 5, rz});
  ramp_rails.push_back({GEOM_RAIL, SLAB, 10, 10, 32 + 2.236067977, 59, rz});
  cases.push_back({"ramp_1_both_rails", 1, 1, RAMP_RAIL_BOTH, ramp_rails});
  // Kinds 0 and 2 slope along y: their railings lie along the x = 5 and x = 59 sides, moved
  // toward the low edge; kind 3 slopes along x like kind 1, the other way.
  const double shift = 2.236067977;
  std::vector<Box> ramp0_near = ramp(0, 0);
  ramp0_near.push_back({GEOM_RAIL, 10, SLAB, 10, 5, 32 - shift, rz});
  cases.push_back({"ramp_0_near_rail", 0, 1, RAMP_RAIL_NEAR, ramp0_near});
  std::vector<Box> ramp2_far = {{GEOM_SOLID, 64, 64, 64, 32, 32, 0}};
  for (const Box& b : ramp(2, 32)) ramp2_far.push_back(b);
  ramp2_far.push_back({GEOM_RAIL, 10, SLAB, 10, 59, 32 + shift, rz + 32});
  cases.push_back({"ramp_2_far_rail_height_2", 2, 2, RAMP_RAIL_FAR, ramp2_far});
  std::vector<Box> ramp3_both = ramp(3, 0);
  ramp3_both.push_back({GEOM_RAIL, SLAB, 10, 10, 32 - shift, 5, rz});
  ramp3_both.push_back({GEOM_RAIL, SLAB, 10, 10, 32 - shift, 59, rz});
  cases.push_back({"ramp_3_both_rails", 3, 1, RAMP_RAIL_BOTH, ramp3_both});
  // Rail flags with no railing bit open the cell: no column at all.
  cases.push_back({"open_by_unknown_rail_bit", KIND_GRASS, 2, 0x80, {}});
  return cases;
}

// Number of geoms currently built in one class's table.
int table_count(int geom_class) { return geom_tables[geom_class].count; }

class CellGeometryTest : public PhysicsTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellGeometryTest, BuildsTheBoxesOfItsKind) {
  const CellCase& c = GetParam();
  set_cell(CI, CJ, c.kind, c.height, c.rails);
  build_hole_geometry();

  // Every class's count must match the case exactly, so an extra geom in any table also fails.
  int expected_counts[GEOM_TABLE_COUNT] = {};
  for (const Box& b : c.boxes) ++expected_counts[b.geom_class];
  for (int k = 0; k < GEOM_TABLE_COUNT; ++k)
    EXPECT_EQ(table_count(k), expected_counts[k]) << "table " << k;
  EXPECT_EQ(moving_block_count, 0);
  int seen[GEOM_TABLE_COUNT] = {};
  for (const Box& b : c.boxes) {
    const int index = seen[b.geom_class]++;
    // Skips boxes the table lacks; the count check above has already failed for them.
    if (index >= table_count(b.geom_class)) continue;
    dGeomID g = geom_tables[b.geom_class].geoms[index];
    EXPECT_EQ(geom_class_of(g), b.geom_class);
    dVector3 size = {0, 0, 0};
    // A capsule gives its radius in size[0] and its length in size[2], and size[1] stays 0 to
    // match the Box's ly of 0.
    if (dGeomGetClass(g) == dCapsuleClass)
      dGeomCapsuleGetParams(g, &size[0], &size[2]);
    else
      dGeomBoxGetLengths(g, size);
    const dReal* p = dGeomGetPosition(g);
    SCOPED_TRACE("class " + std::to_string(b.geom_class) + " #" + std::to_string(index));
    EXPECT_NEAR(size[0], b.lx, 1e-6);
    EXPECT_NEAR(size[1], b.ly, 1e-6);
    EXPECT_NEAR(size[2], b.lz, 1e-6);
    EXPECT_NEAR(p[0], X + b.dx, 1e-6);
    EXPECT_NEAR(p[1], Y + b.dy, 1e-6);
    EXPECT_NEAR(p[2], b.z, 1e-6);
  }
}

// Cases are named by their names, which use only letters, digits and underscores as gtest
// requires.
INSTANTIATE_TEST_SUITE_P(Cells, CellGeometryTest, ::testing::ValuesIn(cell_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(PhysicsTest, ClearedHoleBuildsNothing) {
  build_hole_geometry();
  for (int k = 0; k < GEOM_TABLE_COUNT; ++k) EXPECT_EQ(table_count(k), 0);
  EXPECT_EQ(moving_block_count, 0);
}

// The slab rises toward its high edge and its top face passes z0 + 16 at the cell centre.
TEST_F(PhysicsTest, RampSlabsTiltTowardTheirHighEdge) {
  // The direction of each kind's high edge: kind 0 rises toward +y, 1 toward -x, 2 toward -y, 3
  // toward +x.
  const double high_edge[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  for (int kind = 0; kind < 4; ++kind) {
    clear_hole();
    set_cell(CI, CJ, kind, 2);
    build_hole_geometry();
    ASSERT_EQ(table_count(GEOM_SOLID), 4);
    // Four solids: the column at index 0, then the slab, fill and edge block.
    dGeomID slab = geom_tables[GEOM_SOLID].geoms[1];
    const dReal* r = dGeomGetRotation(slab);
    const dReal* p = dGeomGetPosition(slab);
    // The along-slope axis is local y for kinds 0 and 2, local x for 1 and 3.
    const int axis = (kind == 0 || kind == 2) ? 1 : 0;
    // ODE rotations are 3x4 row-major, so entries axis, 4 + axis and 8 + axis give the world
    // direction of the local axis. Its horizontal part must be cos(atan 0.5), about 0.894, toward
    // the high edge.
    double along[3] = {r[axis], r[4 + axis], r[8 + axis]};
    if (along[2] < 0)
      for (double& a : along) a = -a;  // point it uphill
    EXPECT_NEAR(along[0], high_edge[kind][0] * std::cos(0.4636476), 1e-6) << kind;
    EXPECT_NEAR(along[1], high_edge[kind][1] * std::cos(0.4636476), 1e-6) << kind;
    const double n[3] = {r[2], r[6], r[10]};  // local z: the slab's normal
    // The top face lies half the slab's thickness of 1 along its normal. The plane's height at the
    // cell centre is solved from it and must be 48, the ramp's base of 32 plus 16.
    const double top[3] = {p[0] + 0.5 * n[0], p[1] + 0.5 * n[1], p[2] + 0.5 * n[2]};
    const double at_centre =
        top[2] - (n[0] * (X + 32 - top[0]) + n[1] * (Y + 32 - top[1])) / n[2];
    EXPECT_NEAR(at_centre, 32 + 16, 1e-4) << kind;
  }
}

// A ramp's railings lie along its slope: each is turned exactly as the slab under it.
TEST_F(PhysicsTest, RampRailingsTiltWithTheirSlab) {
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    clear_hole();
    set_cell(CI, CJ, kind, 1, RAMP_RAIL_BOTH);
    build_hole_geometry();
    ASSERT_EQ(table_count(GEOM_RAIL), 2);
    // At height 1 there is no column, so the slab is solid geom 0.
    const dReal* slab = dGeomGetRotation(geom_tables[GEOM_SOLID].geoms[0]);
    for (int k = 0; k < 2; ++k) {
      const dReal* rail = dGeomGetRotation(geom_tables[GEOM_RAIL].geoms[k]);
      // All 12 entries of the 3x4 matrix must match the slab's.
      for (int e = 0; e < 12; ++e) EXPECT_NEAR(rail[e], slab[e], 1e-6) << "rail " << k << " entry " << e;
    }
  }
}

// The rising diagonal runs from the (-x, -y) corner to the (+x, +y) corner, the falling one across.
TEST_F(PhysicsTest, DiagonalRailingsRunCornerToCorner) {
  set_cell(CI, CJ, KIND_GRASS, 1, RAIL_DIAGONAL_RISING | RAIL_DIAGONAL_FALLING);
  build_hole_geometry();
  ASSERT_EQ(table_count(GEOM_RAIL), 2);
  const double expected[2][2] = {{1, 1}, {-1, 1}};
  for (int k = 0; k < 2; ++k) {
    const dReal* r = dGeomGetRotation(geom_tables[GEOM_RAIL].geoms[k]);
    // The long axis is the box's local y.
    EXPECT_NEAR(r[1] * expected[k][1], expected[k][0] * std::sqrt(0.5), 1e-6) << k;
    EXPECT_NEAR(std::fabs(r[5]), std::sqrt(0.5), 1e-6) << k;
  }
}

TEST_F(PhysicsTest, OscillatingBlockTopFollowsTheAnimationTick) {
  set_cell(CI, CJ, KIND_OSCILLATING_BLOCK, 2);
  // Rebuilds the hole at the given tick and returns the block's top. The moving table starts at
  // index 1.
  auto top_at = [](int tick) {
    animation_tick = tick;
    build_hole_geometry();
    EXPECT_EQ(moving_block_count, 1);
    return dGeomGetPosition(moving_blocks[1])[2] + 32;  // a 64 cube: its top is centre + 32
  };
  // On a height-2 cell the top runs from 64 at tick 1 up to 96 during ticks 61 to 240 and back,
  // through 80 at ticks 30 and 270.
  EXPECT_DOUBLE_EQ(top_at(30), 80);
  for (int tick = 61; tick <= 240; ++tick) ASSERT_DOUBLE_EQ(top_at(tick), 96) << tick;
  EXPECT_DOUBLE_EQ(top_at(270), 80);
  EXPECT_DOUBLE_EQ(top_at(1), 64);  // 64.53 cut to a whole number
  EXPECT_DOUBLE_EQ(top_at(400), 64);
  // The block itself stands on its column.
  EXPECT_EQ(table_count(GEOM_SOLID), 1);
}

TEST_F(PhysicsTest, MovingBlocksAreMovedInTurnAndTheCursorWrapsAfterRemoval) {
  set_cell(1, 1, KIND_OSCILLATING_BLOCK, 1);
  set_cell(1, 2, KIND_OSCILLATING_BLOCK, 1);
  set_cell(2, 1, KIND_OSCILLATING_BLOCK, 1);
  build_hole_geometry();
  ASSERT_EQ(moving_block_count, 3);
  // Scan order is x outer, y inner: (1,1), (1,2), (2,1).
  EXPECT_DOUBLE_EQ(dGeomGetPosition(moving_blocks[2])[1], cell_corner(2) + 32);
  // Each call moves the block under the cursor and advances it: x 100 puts the centre at 132, and
  // the z given becomes the block's top, so the centre sits 32 lower.
  place_moving_block(100, 0, 10, 64, 1);
  place_moving_block(200, 0, 20, 64, 1);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(moving_blocks[1])[0], 132);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(moving_blocks[2])[0], 232);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(moving_blocks[2])[2], 20 - 32);
  // The cursor now names block 3, which is removed: the next move goes to block 1.
  remove_last_moving_block();
  EXPECT_EQ(moving_block_count, 2);
  place_moving_block(300, 0, 0, 64, 1);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(moving_blocks[1])[0], 332);
  remove_last_moving_block();
  remove_last_moving_block();
  // Removing from an empty table, and then moving, must both do nothing.
  remove_last_moving_block();  // nothing left: no effect
  EXPECT_EQ(moving_block_count, 0);
  place_moving_block(0, 0, 0, 64, 1);  // no block to move
}

// A 49 by 49 grid fills all GRID_CELLS entries. The last block is at cell 48 in x, since x is the
// outer scan.
TEST_F(PhysicsTest, EveryCellAnOscillatingBlockFillsTheMovingTableExactly) {
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j) set_cell(i, j, KIND_OSCILLATING_BLOCK, 1);
  build_hole_geometry();
  EXPECT_EQ(moving_block_count, GRID_CELLS);
  EXPECT_DOUBLE_EQ(dGeomGetPosition(moving_blocks[GRID_CELLS])[0], cell_corner(48) + 32);
  // More moves than blocks wrap the cursor; the rebuild must still give the same count.
  for (int k = 0; k < GRID_CELLS + 5; ++k) place_moving_block(0, 0, 0, 64, 1);
  build_hole_geometry();  // destroys all 2401 and builds them again
  EXPECT_EQ(moving_block_count, GRID_CELLS);
}

TEST_F(PhysicsTest, MoreThanTenWarpEntriesKeepTenPadsAndEveryColumn) {
  // Eleven entry cells at height 1 plus one at height 0: only MAX_WARPS triggers are kept, but
  // each of the 11 raised cells keeps its column and the height-0 one adds none.
  for (int n = 0; n < 11; ++n) set_cell(n, 5, KIND_WARP_ENTRY - (n % 10), 1);
  set_cell(20, 5, KIND_WARP_ENTRY, 0);
  build_hole_geometry();
  EXPECT_EQ(table_count(GEOM_WARP_TRIGGER), MAX_WARPS);
  EXPECT_EQ(table_count(GEOM_SOLID), 11);
}

TEST_F(PhysicsTest, HeightsOutsideTheLevelsNeverReachTheBoxSizes) {
  // Heights far outside the levels, including both int limits, over many kinds; every third cell
  // also gets a cup and all railings.
  const int heights[] = {-1, -5, INT_MIN, 17, 1000, INT_MAX};
  const int kinds[] = {KIND_GRASS, 0, 3, KIND_WATER, KIND_SAND, KIND_CONVEYOR_NEG_X, KIND_BUMPER,
                       KIND_WARP_ENTRY, KIND_OSCILLATING_BLOCK, 5};
  int i = 0;
  for (int h : heights)
    for (int kind : kinds) {
      set_cell(i % GRID_SIZE, i / GRID_SIZE, kind, h, (i % 3 == 0) ? CUP | 0x3F : 0);
      ++i;
    }
  build_hole_geometry();  // ODE would abort on a negative box edge
  for (int k = 0; k < GEOM_TABLE_COUNT; ++k)
    for (int g = 0; g < table_count(k); ++g) {
      // Only boxes are measured; the bumper capsules are skipped.
      if (dGeomGetClass(geom_tables[k].geoms[g]) != dBoxClass) continue;
      dVector3 size;
      dGeomBoxGetLengths(geom_tables[k].geoms[g], size);
      ASSERT_GE(size[2], 0);
      // No edge may be negative or longer than 64 per level over MAX_LEVEL levels.
      ASSERT_LE(size[2], 64.0 * MAX_LEVEL);
    }
}

// Random grids of any kinds, heights and rail flags build and step without fault.
TEST_F(PhysicsTest, RandomGridsBuildAndStep) {
  // A fixed seed makes every run build the same grids. The ranges reach well past the valid kinds,
  // heights and rail flags.
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> kind(-210, 10), height(-3, 20), rails(-6, 130);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < GRID_SIZE; ++i)
      for (int j = 0; j < GRID_SIZE; ++j) set_cell(i, j, kind(random), height(random), rails(random));
    build_hole_geometry();
    score_board.player_count = 4;
    // Balls are dropped from level 18, 5 cells apart, so each lands on whatever the random grid
    // built.
    for (int b = 0; b < BALL_COUNT; ++b) place_ball(b, 18, cell_corner(10 + 5 * b), cell_corner(24));
    for (int k = 0; k < 60; ++k) {
      // Ticks run from 1 to 60, and every moving block is moved once before each step.
      animation_tick = k % 480 + 1;
      for (int c = 0; c < moving_block_count; ++c) place_moving_block(0, 0, 0, 64, 1);
      step_ball_physics(0);
    }
    // Whatever the grid, the solver never loses a ball: every one stays a finite point.
    for (int b = 0; b < BALL_COUNT; ++b) {
      const dReal* p = dBodyGetPosition(physics.ball_body[b]);
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(p[k])) << "round " << round << ", ball " << b;
    }
  }
}

}  // namespace
