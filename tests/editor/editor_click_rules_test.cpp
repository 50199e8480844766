// The per-frame click rules of the hole editor on a real hole grid and physics world: every
// tool's left and right clicks, the tee, the warp pairs and the moving blocks.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <string>

#include "core/physics/hole_geometry.h"
#include "core/hole/hole_model.h"
#include "core/physics/physics_world.h"
#include "core/play/shot_control.h"
#include "scene/editor_rules.h"
#include "scene/editor_state.h"

namespace {

// LEFT and RIGHT are the two button values stored in editor.editor_click. Every case below expects
// -1.0f there once a click has been handled or dropped. A click that must wait stays at its button
// value.
constexpr float LEFT = 1.0f, RIGHT = 2.0f;

// Fields are in the order kind, height, rails, so the brace tables read left to right; {-1, 3, 5}
// is kind -1, height 3, rail flags 5.
struct Cell {
  int k, h, r;
};

// Equality compares all three fields so EXPECT_EQ fails on any one of them, and operator<< lets
// gtest print both cells by name in the failure message.
bool operator==(const Cell& a, const Cell& b) { return a.k == b.k && a.h == b.h && a.r == b.r; }
std::ostream& operator<<(std::ostream& out, const Cell& c) {
  return out << "{kind " << c.k << ", height " << c.h << ", rails " << c.r << "}";
}

// Writes straight into the global grid arrays with no geometry rebuild, so tests that need the
// physics boxes to follow call build_hole_geometry themselves.
void set_cell(int i, int j, Cell c) {
  hole_grid.cell_kind[i][j] = c.k;
  hole_grid.height[i][j] = c.h;
  hole_grid.rail_flags[i][j] = c.r;
}
// Reads the same three arrays in the same order set_cell writes them, so a set_cell followed by
// cell_at round-trips.
Cell cell_at(int i, int j) { return {hole_grid.cell_kind[i][j], hole_grid.height[i][j], hole_grid.rail_flags[i][j]}; }

// Ball 0's position as ODE returns it; index 0, 1 and 2 are x, y and z, and the tee tests read z
// to tell a placed ball from a parked one.
const dReal* ball_zero() { return dBodyGetPosition(physics.ball_body[0]); }

class EditorClickTest : public ::testing::Test {
 protected:
  // Every piece of state here is a global shared with the code under test, so each test starts
  // from a fresh world, an empty grid with geometry built from it, no tee request, an empty warp
  // table and reset editor and shot state.
  void SetUp() override {
    create_physics_world();
    clear_hole();
    build_hole_geometry();
    hole_grid.tee_state = 0;
    warp_table = WarpTable{};
    editor = EditorState{};
    shot = ShotControl{};
  }

  // One frame with a click stored on cell (i, j) after the tool's preview chose `choice`.
  static void click(int tool, int i, int j, int choice, float button) {
    // click() always sets cursor_choice_tool to the same tool, so the stored choice counts;
    // AChoiceCountsOnlyForTheToolThatMadeIt sets them apart on purpose.
    editor.tool = tool;
    editor.cursor_off_grid = 0;
    editor.cursor_cell[0] = i;
    editor.cursor_cell[1] = j;
    // The corner fields are filled from cell_corner so that rules reading the corner instead of
    // the cell index see the same spot.
    editor.cursor_corner[0] = static_cast<float>(cell_corner(i));
    editor.cursor_corner[1] = static_cast<float>(cell_corner(j));
    editor.cursor_choice = choice;
    editor.cursor_choice_tool = tool;
    editor.editor_click = button;
    // One frame of editor rules: the stored click is applied to the cursor cell and, if handled,
    // replaced by -1.
    apply_editor_click();
  }

  // A tee on cell (i, j) with ball 0 on it.
  static void put_tee(int i, int j, int level) {
    // The tee fields and ball 0 are set together, as a finished placement would leave them, so the
    // tests can check that an edit takes all of them away.
    hole_grid.tee_level = level;
    hole_grid.tee_x = cell_corner(i);
    hole_grid.tee_y = cell_corner(j);
    place_ball(0, level, static_cast<float>(cell_corner(i)), static_cast<float>(cell_corner(j)));
    shot.ball_ready = 1;
  }
  // has_tee looks only at tee_level, where -1 means no tee.
  static bool has_tee() { return hole_grid.tee_level != -1; }
  // Full removal: all three tee fields back to -1, no ball ready, and ball 0 parked above z 2999,
  // the same height the tee request test checks for a parked ball.
  static bool tee_gone() {
    return hole_grid.tee_level == -1 && hole_grid.tee_x == -1 && hole_grid.tee_y == -1 && shot.ball_ready == 0 &&
           ball_zero()[2] > 2999;
  }
};

// One click of one tool on one cell: the cell before and after.
struct ClickCase {
  // The choice is what the preview picked, read in the clicked tool's terms: a block, ramp or
  // corner for Blocks; a kind or 0 for the object tools; a railing piece for Railings.
  const char* name;
  int tool;
  float button;
  Cell before;
  int choice;
  Cell after;
};

// Every case clicks cell (10, 12) and rewrites that cell first, so the cases do not depend on
// their order; only the cell is reset, not the tee or the warp table.
void run_cases(const ClickCase* cases, int count) {
  for (int n = 0; n < count; ++n) {
    const ClickCase& c = cases[n];
    SCOPED_TRACE(c.name);
    set_cell(10, 12, c.before);
    editor.tool = c.tool;
    editor.cursor_off_grid = 0;
    editor.cursor_cell[0] = 10;
    editor.cursor_cell[1] = 12;
    editor.cursor_corner[0] = static_cast<float>(cell_corner(10));
    editor.cursor_corner[1] = static_cast<float>(cell_corner(12));
    editor.cursor_choice = c.choice;
    editor.cursor_choice_tool = c.tool;
    editor.editor_click = c.button;
    apply_editor_click();
    // The whole cell is compared, so a rule that changes only the kind is also caught if it
    // disturbs the height or the railings.
    EXPECT_EQ(cell_at(10, 12), c.after);
    EXPECT_EQ(editor.editor_click, -1.0f) << "the click is consumed";
  }
}

TEST_F(EditorClickTest, BlocksRaiseLowerAndShapeCells) {
  // Tool 0 is Blocks. Left with choice -1 raises by one, {-1, 3, 5} to {-1, 4, 0}. A band choice
  // sets the ramp kind and raises, 2 giving {2, 3, 0}. At height 16 only the kind changes. Right
  // with a band choice keeps the height and flips the ramp, 2 giving kind 0 and 3 giving kind 1.
  const ClickCase cases[] = {
      {"left on grass raises a whole block and clears railings", 0, LEFT, {-1, 3, 5}, -1, {-1, 4, 0}},
      {"left on grass in an edge band raises a ramp toward it", 0, LEFT, {-1, 2, 0}, 2, {2, 3, 0}},
      {"left on grass at the top level only shapes it", 0, LEFT, {-1, 16, 0}, 3, {3, 16, 0}},
      {"left on grass at the top level as a block stays", 0, LEFT, {-1, 16, 0}, -1, {-1, 16, 0}},
      {"left on water keeps its height", 0, LEFT, {KIND_WATER, 16, 0}, -1, {-1, 16, 0}},
      {"left on a ramp flattens it at its height", 0, LEFT, {0, 3, -2}, -1, {-1, 3, 0}},
      {"left on the ground raises it", 0, LEFT, {-1, 0, 0}, -1, {-1, 1, 0}},
      {"a ramp on a ground-level bumper gets a level", 0, LEFT, {KIND_BUMPER, 0, 0}, 1, {1, 1, 0}},
      {"a flat block on a ground-level bumper stays at 0", 0, LEFT, {KIND_BUMPER, 0, 0}, -1, {-1, 0, 0}},
      {"corner zone sets half grass", 0, LEFT, {-1, 2, 8}, 6, {6, 2, 0}},
      {"corner zone on the ground keeps the kind", 0, LEFT, {-1, 0, 8}, 4, {-1, 0, 0}},
      {"right in a corner zone sets half grass too", 0, RIGHT, {-1, 2, 0}, 5, {5, 2, 0}},
      {"right on a ramp lowers it to grass", 0, RIGHT, {0, 3, -3}, -1, {-1, 2, 0}},
      {"right on grass in a band turns the ramp round", 0, RIGHT, {-1, 2, 0}, 2, {0, 2, 0}},
      {"right in the +x band gives the -x ramp", 0, RIGHT, {-1, 2, 0}, 3, {1, 2, 0}},
      {"right on half grass keeps its height", 0, RIGHT, {5, 3, 0}, -1, {-1, 3, 0}},
      {"right on a conveyor lowers it", 0, RIGHT, {KIND_CONVEYOR_POS_X, 3, 0}, 2, {-1, 2, 0}},
      {"right on the ground changes only railings", 0, RIGHT, {-1, 0, 4}, -1, {-1, 0, 0}},
  };
  // std::size passes the table's length, so rows can be added without changing a count.
  run_cases(cases, std::size(cases));
}

TEST_F(EditorClickTest, ObjectToolsPlaceAndTakeAwayTheirOwnKind) {
  // Tools 2, 6, 7 and 8 place the kind chosen at the cell's height. A choice of 0 only clears the
  // railings. A right click removes only the tool's own kind and leaves any other kind untouched.
  const ClickCase cases[] = {
      {"conveyor placed", 2, LEFT, {-1, 1, 0}, KIND_CONVEYOR_NEG_Y, {KIND_CONVEYOR_NEG_Y, 1, 0}},
      {"conveyor over water", 2, LEFT, {KIND_WATER, 2, 0}, KIND_CONVEYOR_POS_Y, {KIND_CONVEYOR_POS_Y, 2, 0}},
      {"conveyor middle clears railings only", 2, LEFT, {-1, 1, 9}, 0, {-1, 1, 0}},
      {"conveyor never on a ramp", 2, LEFT, {1, 2, -2}, KIND_CONVEYOR_NEG_X, {1, 2, -2}},
      {"conveyor right removes a belt", 2, RIGHT, {KIND_CONVEYOR_POS_X, 1, 3}, 0, {-1, 1, 0}},
      {"conveyor right leaves water", 2, RIGHT, {KIND_WATER, 1, 0}, 0, {KIND_WATER, 1, 0}},
      {"water placed", 6, LEFT, {5, 2, 0}, KIND_WATER, {KIND_WATER, 2, 0}},
      {"water with no choice clears railings", 6, LEFT, {-1, 2, 1}, 0, {-1, 2, 0}},
      {"water right removes water", 6, RIGHT, {KIND_WATER, 2, 0}, 0, {-1, 2, 0}},
      {"water right leaves sand", 6, RIGHT, {KIND_SAND, 2, 0}, 0, {KIND_SAND, 2, 0}},
      {"sand placed", 7, LEFT, {-1, 1, 0}, KIND_SAND, {KIND_SAND, 1, 0}},
      {"sand with no choice clears railings", 7, LEFT, {KIND_WATER, 1, 2}, 0, {KIND_WATER, 1, 0}},
      {"sand right removes sand", 7, RIGHT, {KIND_SAND, 1, 0}, 0, {-1, 1, 0}},
      {"bumper placed on the ground", 8, LEFT, {-1, 0, 0}, KIND_BUMPER, {KIND_BUMPER, 0, 0}},
      {"bumper never on a ramp", 8, LEFT, {3, 1, 0}, KIND_BUMPER, {3, 1, 0}},
      {"bumper right removes a bumper", 8, RIGHT, {KIND_BUMPER, 1, 0}, 0, {-1, 1, 0}},
      {"bumper right leaves a conveyor", 8, RIGHT, {KIND_CONVEYOR_NEG_X, 1, 0}, 0, {KIND_CONVEYOR_NEG_X, 1, 0}},
  };
  run_cases(cases, std::size(cases));
}

TEST_F(EditorClickTest, RailingsAddPiecesAndRightClickClearsThem) {
  // Tool 1 is Railings. On a flat cell the chosen piece is added to the rail flags and a set piece
  // stays. On a ramp the value is negative: one piece gives -2, and near and far in either order
  // give -4. Sand or a bumper turns to grass, while half grass keeps its kind.
  const ClickCase cases[] = {
      {"near then far ramp railing gives both", 1, LEFT, {0, 2, RAMP_RAIL_NEAR}, RAMP_RAIL_FAR, {0, 2, -4}},
      {"far then near gives both", 1, LEFT, {2, 2, RAMP_RAIL_FAR}, RAMP_RAIL_NEAR, {2, 2, -4}},
      {"both stays", 1, LEFT, {0, 2, RAMP_RAIL_BOTH}, RAMP_RAIL_NEAR, {0, 2, -4}},
      {"first ramp railing", 1, LEFT, {1, 2, 0}, RAMP_RAIL_NEAR, {1, 2, -2}},
      {"a sloped railing is refused on a flat cell", 1, LEFT, {-1, 2, 0}, RAMP_RAIL_FAR, {-1, 2, 0}},
      {"nor does it replace a flat cell's railings", 1, LEFT, {-1, 2, RAIL_POS_X}, RAMP_RAIL_NEAR, {-1, 2, RAIL_POS_X}},
      {"a set bit stays", 1, LEFT, {-1, 1, 5}, RAIL_POS_Y, {-1, 1, 5}},
      {"a new bit is added", 1, LEFT, {-1, 1, 5}, RAIL_POS_X, {-1, 1, 7}},
      {"the cup", 1, LEFT, {-1, 2, 0}, CUP, {-1, 2, CUP}},
      {"a diagonal", 1, LEFT, {-1, 2, RAIL_NEG_X}, RAIL_DIAGONAL_FALLING, {-1, 2, 0x28}},
      {"nothing chosen on sand makes grass", 1, LEFT, {KIND_SAND, 1, 0}, 0, {-1, 1, 0}},
      {"a bumper becomes grass", 1, LEFT, {KIND_BUMPER, 1, 0}, RAIL_NEG_Y, {-1, 1, RAIL_NEG_Y}},
      {"half grass keeps its kind", 1, LEFT, {6, 1, 0}, RAIL_NEG_Y, {6, 1, RAIL_NEG_Y}},
      {"right clears every piece", 1, RIGHT, {-1, 1, 0x7F}, RAIL_POS_Y, {-1, 1, 0}},
      {"right clears ramp railings", 1, RIGHT, {0, 1, RAMP_RAIL_BOTH}, 0, {0, 1, 0}},
  };
  // Same runner as the other tables, so each railing case also has to consume its click.
  run_cases(cases, std::size(cases));
}

TEST_F(EditorClickTest, AChoiceCountsOnlyForTheToolThatMadeIt) {
  // The tool changed after the preview: the stored choice speaks another tool's language
  // (a railing bit read as a half-grass corner, a block's -1 read as "clear the railings").
  struct Case {
    const char* name;
    int tool, choice_tool, choice;
  };
  const Case cases[] = {
      {"a railing bit under Blocks", TOOL_BLOCKS, TOOL_RAILINGS, RAIL_NEG_Y},
      {"a block choice under Railings", TOOL_RAILINGS, TOOL_BLOCKS, -1},
      {"a water choice under Conveyor Belts", TOOL_CONVEYOR_BELTS, TOOL_WATER, KIND_WATER},
      {"a tee choice under Water", TOOL_WATER, TOOL_PLACE_BALL, CHOICE_TEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cell carries a railing so that even a rule that only clears railings would show up as a
    // change.
    set_cell(10, 12, {-1, 2, RAIL_POS_X});
    editor.tool = c.tool;
    editor.cursor_off_grid = 0;
    editor.cursor_cell[0] = 10;
    editor.cursor_cell[1] = 12;
    editor.cursor_choice = c.choice;
    editor.cursor_choice_tool = c.choice_tool;
    editor.editor_click = LEFT;
    apply_editor_click();
    // The cell is unchanged in every case even though each choice would be valid for the tool that
    // made it.
    EXPECT_EQ(cell_at(10, 12), (Cell{-1, 2, RAIL_POS_X}));
    EXPECT_EQ(editor.editor_click, -1.0f) << "the click is dropped, not kept for later";
  }
}

TEST_F(EditorClickTest, OscillatingBlocksKeepTheMovingBlockCount) {
  // Tool 3 places oscillating blocks at height 0 on ground cells, and each placed cell adds one to
  // moving_block_count: two clicks, two boxes.
  click(3, 5, 5, KIND_OSCILLATING_BLOCK, LEFT);
  click(3, 6, 5, KIND_OSCILLATING_BLOCK, LEFT);
  EXPECT_EQ(cell_at(5, 5), (Cell{KIND_OSCILLATING_BLOCK, 0, 0}));
  EXPECT_EQ(moving_block_count, 2);
  // A ramp takes no block.
  set_cell(7, 5, {2, 1, 0});
  click(3, 7, 5, KIND_OSCILLATING_BLOCK, LEFT);
  EXPECT_EQ(cell_at(7, 5), (Cell{2, 1, 0}));
  EXPECT_EQ(moving_block_count, 2);
  // Right click: the kind goes and the last box with it, without a rebuild.
  click(3, 5, 5, 0, RIGHT);
  EXPECT_EQ(cell_at(5, 5), (Cell{-1, 0, 0}));
  EXPECT_EQ(moving_block_count, 1);
  // A block that no box stands for: only the kind changes.
  build_hole_geometry();
  // Clearing and rebuilding leaves a count of 0. set_cell then gives a cell the oscillating kind
  // with no box behind it, so the right click has no box to take away.
  clear_hole();
  hole_grid.tee_state = 0;
  build_hole_geometry();
  ASSERT_EQ(moving_block_count, 0);
  set_cell(8, 8, {KIND_OSCILLATING_BLOCK, 2, 0});
  click(3, 8, 8, 0, RIGHT);
  EXPECT_EQ(cell_at(8, 8), (Cell{-1, 2, 0}));
  // The count stays 0 rather than going negative.
  EXPECT_EQ(moving_block_count, 0);
}

TEST_F(EditorClickTest, PlaceBallPutsTheTeeAndBallAndRightClickTakesItAway) {
  // A half-grass cell at height 4 qualifies for the tee. putt_pressed is set first to show that
  // placing a tee clears it.
  set_cell(20, 21, {6, 4, 0});
  shot.putt_pressed = 1;
  click(4, 20, 21, CHOICE_TEE, LEFT);
  EXPECT_EQ(hole_grid.tee_level, 4);
  EXPECT_EQ(hole_grid.tee_x, cell_corner(20));
  EXPECT_EQ(hole_grid.tee_y, cell_corner(21));
  EXPECT_EQ(hole_grid.tee_state, 0) << "placing a tee leaves the tee state";
  EXPECT_EQ(shot.ball_ready, 1);
  EXPECT_EQ(shot.putt_pressed, 0);
  // The ball sits at the cell corner plus 32 on both axes, and at 4 * 32 + 9 = 137 in z for level
  // 4.
  EXPECT_NEAR(ball_zero()[0], cell_corner(20) + 32, 1e-3);
  EXPECT_NEAR(ball_zero()[1], cell_corner(21) + 32, 1e-3);
  EXPECT_NEAR(ball_zero()[2], 4 * 32 + 9, 1e-3);
  // A cell that did not qualify places nothing.
  click(4, 22, 21, 0, LEFT);
  EXPECT_EQ(hole_grid.tee_x, cell_corner(20));
  // Right click on any qualifying cell removes the tee.
  click(4, 30, 30, CHOICE_TEE, RIGHT);
  EXPECT_TRUE(tee_gone());
  EXPECT_EQ(editor.editor_click, -1.0f);
}

TEST_F(EditorClickTest, EditsOnTheTeeCellRemoveTheTee) {
  struct Case {
    const char* name;
    int tool;
    float button;
    int choice;
    bool tee_stays;
  };
  const Case cases[] = {
      {"blocks left", 0, LEFT, -1, false},
      {"blocks right", 0, RIGHT, -1, false},
      {"blocks corner zone, right", 0, RIGHT, 7, true},
      {"conveyor with no choice", 2, LEFT, 0, false},
      {"oscillating block", 3, LEFT, KIND_OSCILLATING_BLOCK, false},
      {"water", 6, LEFT, 0, false},
      {"sand", 7, LEFT, 0, false},
      {"bumpers", 8, LEFT, 0, false},
      {"railings", 1, LEFT, RAIL_POS_X, false},
      {"railings right", 1, RIGHT, 0, true},
      {"no tool, right", -1, RIGHT, 0, false},
      {"no tool, left", -1, LEFT, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cell and the tee are reset on each pass, because every case that removes the tee would
    // otherwise leave the next one with nothing to test.
    set_cell(15, 15, {-1, 2, 0});
    put_tee(15, 15, 2);
    click(c.tool, 15, 15, c.choice, c.button);
    if (c.tee_stays) EXPECT_TRUE(has_tee());
    else EXPECT_TRUE(tee_gone());
  }
}

TEST_F(EditorClickTest, PlacingConveyorOrWaterAnywhereRemovesTheTeeButSandDoesNot) {
  // The click lands on (30, 31), away from the tee at (15, 15). A conveyor or water anywhere
  // removes the tee, while sand or a bumper leaves it. The kind is placed in every case.
  for (auto [tool, choice, removes] : {std::tuple{2, KIND_CONVEYOR_POS_X, true}, {6, KIND_WATER, true},
                                       {7, KIND_SAND, false}, {8, KIND_BUMPER, false}}) {
    SCOPED_TRACE(tool);
    set_cell(15, 15, {-1, 2, 0});
    set_cell(30, 31, {-1, 2, 0});
    put_tee(15, 15, 2);
    click(tool, 30, 31, choice, LEFT);
    EXPECT_EQ(hole_grid.cell_kind[30][31], choice);
    EXPECT_EQ(tee_gone(), removes);
    EXPECT_EQ(has_tee(), !removes);
  }
}

TEST_F(EditorClickTest, TeeRequestsPutTheFirstBallOnTheTeeOrParkIt) {
  // A hole with a tee, loaded: the ball goes onto it even while the mouse is off the grid.
  put_tee(12, 13, 3);
  // Ball 0 is moved elsewhere first, so the later z check proves the request put it back on the
  // tee.
  place_ball(0, 94, -32, -32);
  shot.ball_ready = 0;
  shot.putt_pressed = 1;
  // tee_state 2 asks for the ball on the tee. After it is handled the state becomes 3, and the
  // ball rests at z 3 * 32 + 9 = 105.
  hole_grid.tee_state = 2;
  editor.cursor_off_grid = 1;
  apply_editor_click();
  EXPECT_EQ(hole_grid.tee_state, 3);
  EXPECT_EQ(shot.ball_ready, 1);
  EXPECT_EQ(shot.putt_pressed, 0);
  EXPECT_NEAR(ball_zero()[2], 3 * 32 + 9, 1e-3);

  // A hole without one: the ball is parked and the tee forgotten.
  hole_grid.tee_state = 1;
  apply_editor_click();
  EXPECT_EQ(hole_grid.tee_state, 0);
  EXPECT_EQ(hole_grid.tee_level, -1);
  EXPECT_GT(ball_zero()[2], 2999);

  // With a tool chosen the requests wait until the mouse is on the grid, then take the click.
  put_tee(12, 13, 3);
  hole_grid.tee_state = 2;
  // With tool 0 chosen and the cursor still off the grid, the request is not handled and the state
  // stays 2.
  editor.tool = 0;
  editor.editor_click = LEFT;
  apply_editor_click();
  EXPECT_EQ(hole_grid.tee_state, 2);
  set_cell(40, 40, {KIND_SAND, 1, 0});
  // Once the cursor is on the grid, the request is handled in the same frame as the sand tool's
  // right click, and that click is consumed.
  click(7, 40, 40, 0, RIGHT);
  EXPECT_EQ(hole_grid.tee_state, 3);
  EXPECT_EQ(editor.editor_click, -1.0f);
}

TEST_F(EditorClickTest, ClicksOffTheGridOrOutsideItWaitAndTouchNothing) {
  set_cell(0, 0, {-1, 1, 0});
  set_cell(48, 48, {-1, 1, 0});
  editor.tool = 0;
  editor.cursor_choice = -1;
  editor.editor_click = LEFT;
  // Off the grid the click is kept for a later frame rather than dropped, and nothing on the grid
  // changes.
  editor.cursor_off_grid = 1;
  editor.cursor_cell[0] = 0;
  editor.cursor_cell[1] = 0;
  apply_editor_click();
  EXPECT_EQ(editor.editor_click, LEFT) << "a click waits while off the grid";
  EXPECT_EQ(hole_grid.height[0][0], 1);
  // A cursor cell outside the grid never reaches the grid, whatever the flag says.
  for (auto [i, j] : {std::pair{-1, 0}, {0, -1}, {49, 48}, {48, 49}, {1000, 3}, {-64, -64}}) {
    SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
    for (int tool = -1; tool <= 8; ++tool) {
      for (float button : {LEFT, RIGHT}) {
        editor.tool = tool;
        editor.cursor_off_grid = 0;
        editor.cursor_cell[0] = i;
        editor.cursor_cell[1] = j;
        editor.editor_click = button;
        apply_editor_click();
      }
    }
  }
  EXPECT_EQ(hole_grid.height[0][0], 1);
  EXPECT_EQ(hole_grid.height[48][48], 1);
}

// Warp pairs: an entry, then its exit.
class WarpTest : public EditorClickTest {
 protected:
  // A pair takes two frames: the entry click leaves the entry pending, and the exit click
  // completes the pair.
  static void add_pair(int entry_i, int entry_j, int exit_i, int exit_j) {
    click(5, entry_i, entry_j, CHOICE_WARP_ENTRY, LEFT);
    click(5, exit_i, exit_j, CHOICE_WARP_EXIT, LEFT);
  }
};

TEST_F(WarpTest, EntryThenExitMakesANumberedPair) {
  set_cell(3, 4, {6, 2, RAIL_NEG_X});
  set_cell(9, 9, {-1, 1, 0});
  // The entry cell gets code -100 for pair 0 and loses its railings but keeps its height. The kind
  // it had, 6, is saved in entry_under_kind.
  click(5, 3, 4, CHOICE_WARP_ENTRY, LEFT);
  EXPECT_EQ(warp_table.warp_entry_pending, 1);
  EXPECT_EQ(warp_table.pair_count, 0);
  EXPECT_EQ(cell_at(3, 4), (Cell{-100, 2, 0}));
  click(5, 9, 9, CHOICE_WARP_EXIT, LEFT);
  EXPECT_EQ(warp_table.warp_entry_pending, 0);
  EXPECT_EQ(warp_table.pair_count, 1);
  EXPECT_EQ(hole_grid.cell_kind[9][9], -200);
  EXPECT_EQ(warp_table.entry_under_kind[0], 6);
  EXPECT_EQ(warp_table.exit_under_kind[0], -1);
  EXPECT_EQ(warp_table.entry_code[0], -100);
  EXPECT_EQ(warp_table.exit_code[0], -200);
  add_pair(10, 10, 11, 11);
  // Codes count with the pair index: pair n uses -100 - n for its entry and -200 - n for its exit,
  // so pair 1 is -101 and -201.
  EXPECT_EQ(hole_grid.cell_kind[10][10], -101);
  EXPECT_EQ(hole_grid.cell_kind[11][11], -201);
  EXPECT_EQ(warp_table.pair_count, 2);
}

TEST_F(WarpTest, AnUnfinishedEntryIsUndone) {
  struct Case {
    const char* name;
    int tool;
    int camera_mode;
    float button;
  };
  // A pending entry is undone by a change of tool, by no tool, by aiming (camera_mode 1) or by a
  // right click. Each case restores the sand cell and leaves no pair behind.
  for (const Case& c : {Case{"tool changed", 0, 0, -1.0f}, Case{"no tool", -1, 0, -1.0f},
                        Case{"aiming started", 5, 1, -1.0f}, Case{"right click", 5, 0, RIGHT}}) {
    SCOPED_TRACE(c.name);
    set_cell(3, 4, {KIND_SAND, 2, 0});
    click(5, 3, 4, CHOICE_WARP_ENTRY, LEFT);
    ASSERT_EQ(warp_table.warp_entry_pending, 1);
    shot.camera_mode = c.camera_mode;
    click(c.tool, 20, 20, 0, c.button);
    // camera_mode is reset before the next pass so only that one case runs while aiming.
    shot.camera_mode = 0;
    EXPECT_EQ(warp_table.warp_entry_pending, 0);
    EXPECT_EQ(hole_grid.cell_kind[3][4], KIND_SAND);
    EXPECT_EQ(warp_table.pair_count, 0);
  }
}

TEST_F(WarpTest, RemovingAPairRestoresItsCellsAndRenumbersTheLaterOnes) {
  for (int n = 0; n < 5; ++n) {
    // Pairs 0 to 4 sit in columns 0, 2, 4, 6 and 8. Pair 2 has water under its entry and kind 5
    // under its exit, so restoring it shows both saved kinds come back.
    set_cell(2 * n, 1, {n == 2 ? KIND_WATER : -1, 1, 0});
    set_cell(2 * n, 3, {n == 2 ? 5 : -1, 1, 0});
    add_pair(2 * n, 1, 2 * n, 3);
  }
  ASSERT_EQ(warp_table.pair_count, 5);
  // A right click on the exit of pair 2.
  click(5, 4, 3, 0, RIGHT);
  EXPECT_EQ(warp_table.pair_count, 4);
  EXPECT_EQ(hole_grid.cell_kind[4][1], KIND_WATER);
  EXPECT_EQ(hole_grid.cell_kind[4][3], 5);
  // After pair 2 is removed, the pairs from columns 6 and 8 move down to indices 2 and 3, and
  // their cell codes and table codes are renumbered to -102/-202 and -103/-203.
  for (auto [n, i] : {std::pair{0, 0}, {1, 2}, {2, 6}, {3, 8}}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(hole_grid.cell_kind[i][1], -100 - n);
    EXPECT_EQ(hole_grid.cell_kind[i][3], -200 - n);
    EXPECT_EQ(warp_table.entry_x[n], i);
    EXPECT_EQ(warp_table.exit_x[n], i);
    EXPECT_EQ(warp_table.entry_code[n], -100 - n);
    EXPECT_EQ(warp_table.exit_code[n], -200 - n);
  }
  // A block on an entry cell takes its pair away as well; the cell gets back what it was.
  click(0, 0, 1, -1, LEFT);
  EXPECT_EQ(warp_table.pair_count, 3);
  EXPECT_EQ(hole_grid.cell_kind[0][3], -1);
  EXPECT_EQ(hole_grid.cell_kind[2][1], -100);
  // A right click on no pair changes nothing.
  click(5, 40, 40, 0, RIGHT);
  EXPECT_EQ(warp_table.pair_count, 3);
}

TEST_F(WarpTest, AnEditOnAWarpCellKeepsItsNewKindAndRemovesThePair) {
  struct Case {
    const char* name;
    int tool;
    float button;
    int choice;
    Cell after;  // the entry cell
  };
  // Each edit on the entry cell keeps its new kind and height: a right click lowers height 2 to 1,
  // and a placed kind stays at height 2. The exit cell gets back the kind saved under it.
  const Case cases[] = {
      {"half-grass corner", TOOL_BLOCKS, LEFT, 5, {5, 2, 0}},
      {"a block", TOOL_BLOCKS, LEFT, -1, {-1, 2, 0}},
      {"a ramp", TOOL_BLOCKS, LEFT, 3, {3, 2, 0}},
      {"a block taken down", TOOL_BLOCKS, RIGHT, -1, {-1, 1, 0}},
      {"a conveyor", TOOL_CONVEYOR_BELTS, LEFT, KIND_CONVEYOR_POS_X, {KIND_CONVEYOR_POS_X, 2, 0}},
      {"an oscillating block", TOOL_OSCILLATING_BLOCKS, LEFT, KIND_OSCILLATING_BLOCK, {KIND_OSCILLATING_BLOCK, 2, 0}},
      {"water", TOOL_WATER, LEFT, KIND_WATER, {KIND_WATER, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole hole is rebuilt on each pass so moving_block_count starts at 0, and the final
    // check can tell a leftover box from the one the edit placed.
    clear_hole();
    hole_grid.tee_state = 0;
    warp_table = WarpTable{};
    build_hole_geometry();
    set_cell(3, 4, {KIND_SAND, 2, 0});
    set_cell(9, 9, {6, 1, 0});
    add_pair(3, 4, 9, 9);
    ASSERT_EQ(warp_table.pair_count, 1);
    click(c.tool, 3, 4, c.choice, c.button);
    EXPECT_EQ(cell_at(3, 4), c.after);
    EXPECT_EQ(warp_table.pair_count, 0);
    EXPECT_EQ(hole_grid.cell_kind[9][9], 6) << "the exit cell gets its old kind back";
    // Exactly one moving box per oscillating-block cell: none left over from a reverted edit.
    EXPECT_EQ(moving_block_count, c.after.k == KIND_OSCILLATING_BLOCK ? 1 : 0);
  }
}

TEST_F(WarpTest, TheTableHoldsTenPairsNumberedZeroToNine) {
  // Ten pairs fill the table; the last, pair 9, carries codes -109 and -209.
  for (int n = 0; n < 10; ++n) add_pair(n, 20, n, 22);
  ASSERT_EQ(warp_table.pair_count, 10);
  EXPECT_EQ(hole_grid.cell_kind[9][20], -109);
  EXPECT_EQ(hole_grid.cell_kind[9][22], -209);
  // The eleventh entry is refused and its click consumed; right clicks still remove pairs.
  set_cell(30, 30, {-1, 1, 4});
  // An eleventh entry leaves the cell, railings included, unchanged, sets no pending entry and
  // still consumes the click.
  click(5, 30, 30, CHOICE_WARP_ENTRY, LEFT);
  EXPECT_EQ(cell_at(30, 30), (Cell{-1, 1, 4}));
  EXPECT_EQ(warp_table.warp_entry_pending, 0);
  EXPECT_EQ(editor.editor_click, -1.0f);
  // Removing pair 0 renumbers the pair in column 9 to -108.
  click(5, 0, 20, 0, RIGHT);
  EXPECT_EQ(warp_table.pair_count, 9);
  EXPECT_EQ(hole_grid.cell_kind[9][20], -108);
  // A count beyond the table (from a damaged state) neither writes nor reads past it.
  warp_table.pair_count = 12;
  click(5, 30, 30, CHOICE_WARP_ENTRY, LEFT);
  EXPECT_EQ(cell_at(30, 30), (Cell{-1, 1, 4}));
  click(5, 40, 40, 0, RIGHT);
  EXPECT_EQ(warp_table.pair_count, 12);
  click(5, 1, 20, 0, RIGHT);
  EXPECT_EQ(warp_table.pair_count, 9);
}

TEST_F(WarpTest, AnExitNeedsAWaitingEntryAndAnEntryNeedsNone) {
  // A choice made before the entry went away (the file was written in between) places no
  // lone exit.
  set_cell(5, 5, {-1, 1, 0});
  // With no entry waiting, an exit choice changes nothing.
  click(5, 5, 5, CHOICE_WARP_EXIT, LEFT);
  EXPECT_EQ(hole_grid.cell_kind[5][5], -1);
  EXPECT_EQ(warp_table.pair_count, 0);
  // A second entry while one waits would lose the first one's cell.
  click(5, 6, 6, CHOICE_WARP_ENTRY, LEFT);
  // The second entry is refused while the first waits: (7, 7) stays grass, and the first entry
  // keeps slot 0 and stays pending.
  click(5, 7, 7, CHOICE_WARP_ENTRY, LEFT);
  EXPECT_EQ(hole_grid.cell_kind[7][7], -1);
  EXPECT_EQ(warp_table.entry_x[0], 6);
  EXPECT_EQ(warp_table.warp_entry_pending, 1);
}

}  // namespace
