// Hole files: the exact format, round trips, the warp table and hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/hole/hole_model.h"
#include "../platform/file_size_limit.h"
#include "test_files.h"

namespace {

// Counts calls to tile_scheme_changed_hook, so tests can check when a read switched the tile set.
int hook_calls = 0;
void count_hook() { ++hook_calls; }

class HoleFileTest : public ::testing::Test {
 protected:
  // The grid and warp table are globals; SetUp clears them and sets the Default scheme before each
  // test, and TearDown removes the hook so other tests never call count_hook.
  void SetUp() override {
    std::strcpy(hole_grid.tile_scheme, "Default");
    clear_hole();
    hook_calls = 0;
    tile_scheme_changed_hook = count_hook;
  }
  void TearDown() override { tile_scheme_changed_hook = nullptr; }

  // Writes a file made of the given cells (as text) followed by nothing else.
  std::string fixture(const std::string& name, const std::string& text) { return dir.write(name, text); }

  // The text of a full cell section where every cell is "h*k*r*".
  static std::string cells(const std::string& cell) {
    // Repeats one cell's text for every cell in the grid; the tokens are height, kind and rail
    // flags.
    std::string text;
    for (int i = 0; i < GRID_SIZE * GRID_SIZE; ++i) text += cell;
    return text;
  }

  TempFolder dir;
};

// Worked size for a 49-by-49 grid: 2401 cells of "0*-1*0*" at 7 characters make 16807, and the
// 16-character tail of tee "-1*-1*-1*" plus "Default" makes 16823. The scheme name carries no
// closing star.
TEST_F(HoleFileTest, ClearedDefaultHoleHasTheExactSizeAndEnds) {
  ASSERT_TRUE(write_hole_file(dir.file("empty.top").c_str()));
  std::string text = dir.read("empty.top");
  EXPECT_EQ(text.size(), 16823u);
  EXPECT_EQ(text.rfind("0*-1*0*0*-1*0*", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 16), "-1*-1*-1*Default");
}

TEST_F(HoleFileTest, VariedHoleRoundTrips) {
  for (int i = 0; i < GRID_SIZE; ++i) {
    for (int j = 0; j < GRID_SIZE; ++j) {
      // Heights run 0 to 16 and the kinds cycle through −9 to 7; ramp kinds get negative rail
      // values from −2 to −4, and the other kinds get 0 to 127.
      hole_grid.height[i][j] = (i * 7 + j) % 17;
      static const int kinds[] = {-1, -2, -3, -4, -5, -6, -7, -8, -9, 0, 1, 2, 3, 4, 5, 6, 7};
      hole_grid.cell_kind[i][j] = kinds[(i + j * 3) % 17];
      hole_grid.rail_flags[i][j] = is_ramp_kind(hole_grid.cell_kind[i][j]) ? -2 - (i % 3) : (i * j) % 128;
    }
  }
  // −104 is the entry and −204 the exit of warp 4, so a read must give one pair with entry_x[4] 4
  // and exit_y[4] 41.
  hole_grid.cell_kind[4][5] = -104;
  hole_grid.cell_kind[40][41] = -204;
  hole_grid.tee_level = 3;
  hole_grid.tee_x = cell_corner(10);
  hole_grid.tee_y = cell_corner(12);
  std::strcpy(hole_grid.tile_scheme, "Wood");
  ASSERT_TRUE(write_hole_file(dir.file("varied.top").c_str()));

  // The grid is copied and then cleared, and the scheme is set back to Default, so the read must
  // rebuild everything and switch the scheme exactly once.
  HoleGrid saved = hole_grid;
  clear_hole();
  std::strcpy(hole_grid.tile_scheme, "Default");
  ASSERT_TRUE(read_hole_file(dir.file("varied.top").c_str()));

  EXPECT_EQ(std::memcmp(saved.cell_kind, hole_grid.cell_kind, sizeof saved.cell_kind), 0);
  EXPECT_EQ(std::memcmp(saved.height, hole_grid.height, sizeof saved.height), 0);
  EXPECT_EQ(std::memcmp(saved.rail_flags, hole_grid.rail_flags, sizeof saved.rail_flags), 0);
  EXPECT_EQ(hole_grid.tee_level, 3);
  EXPECT_EQ(hole_grid.tee_x, cell_corner(10));
  EXPECT_EQ(hole_grid.tee_y, cell_corner(12));
  // tee_state is 2 when the file holds a tee and 1 when it holds none.
  EXPECT_EQ(hole_grid.tee_state, 2);
  EXPECT_STREQ(hole_grid.tile_scheme, "Wood");
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(warp_table.pair_count, 1);
  EXPECT_EQ(warp_table.entry_x[4], 4);
  EXPECT_EQ(warp_table.exit_y[4], 41);

  // Without a tee the state says so.
  clear_hole();
  write_hole_file(dir.file("no_tee.top").c_str());
  read_hole_file(dir.file("no_tee.top").c_str());
  EXPECT_EQ(hole_grid.tee_state, 1);
}

// Cell (7, 8) holds an entry marker, −100, with no exit; saving must restore the sand stored
// beneath it and drop the pending entry, so the file never holds half a warp.
TEST_F(HoleFileTest, PendingWarpEntryIsUndoneBeforeSaving) {
  warp_table.pair_count = 0;
  warp_table.entry_x[0] = 7;
  warp_table.entry_y[0] = 8;
  warp_table.entry_under_kind[0] = KIND_SAND;
  warp_table.warp_entry_pending = 1;
  hole_grid.cell_kind[7][8] = -100;
  ASSERT_TRUE(write_hole_file(dir.file("pending.top").c_str()));
  EXPECT_EQ(hole_grid.cell_kind[7][8], KIND_SAND);
  EXPECT_EQ(warp_table.warp_entry_pending, 0);
  read_hole_file(dir.file("pending.top").c_str());
  EXPECT_EQ(hole_grid.cell_kind[7][8], KIND_SAND);
  EXPECT_EQ(warp_table.pair_count, 0);
}

// Kind −1NN is the entry and −2NN the exit of warp NN, stored at index NN: −103 at (2, 3) and −203
// at (30, 1) fill slot 3. The entry's under-kind reads as −1.
TEST_F(HoleFileTest, WarpCellsFillTheirOwnIndex) {
  std::string text;
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j)
      text += (i == 2 && j == 3) ? "0*-103*0*" : (i == 30 && j == 1) ? "0*-203*0*" : "0*-1*0*";
  read_hole_file(fixture("warp.top", text + "-1*-1*-1*Default").c_str());
  EXPECT_EQ(warp_table.pair_count, 1);
  EXPECT_EQ(warp_table.entry_x[3], 2);
  EXPECT_EQ(warp_table.entry_y[3], 3);
  EXPECT_EQ(warp_table.exit_x[3], 30);
  EXPECT_EQ(warp_table.entry_code[3], -103);
  EXPECT_EQ(warp_table.exit_code[3], -203);
  EXPECT_EQ(warp_table.entry_under_kind[3], -1);
}

// Only the first cell is given; the test requires the next cell to read as zeros and later cells
// to keep the cleared value of −1. The tee set beforehand survives, with state 2.
TEST_F(HoleFileTest, ShortFileReadsCellsUpToItsEndAndKeepsTheTee) {
  hole_grid.tee_level = 2;
  hole_grid.tee_x = cell_corner(1);
  hole_grid.tee_y = cell_corner(1);
  read_hole_file(fixture("short.top", "5*-1*0*").c_str());
  EXPECT_EQ(hole_grid.height[0][0], 5);
  EXPECT_EQ(hole_grid.cell_kind[0][0], -1);
  EXPECT_EQ(hole_grid.height[0][1], 0);
  EXPECT_EQ(hole_grid.cell_kind[0][1], 0);
  EXPECT_EQ(hole_grid.rail_flags[0][1], 0);
  EXPECT_EQ(hole_grid.cell_kind[0][2], -1);
  EXPECT_EQ(hole_grid.cell_kind[48][48], -1);
  EXPECT_EQ(hole_grid.tee_level, 2);
  EXPECT_EQ(hole_grid.tee_state, 2);
  EXPECT_STREQ(hole_grid.tile_scheme, "Default");
}

// Only exact, case-sensitive names switch the set; spaces, newlines, other cases, empty or
// overlong names leave Default. Reading Default when the scheme is already Default does not call
// the hook.
TEST_F(HoleFileTest, OnlyTheFiveExactTileSetNamesSwitch) {
  struct Case {
    const char* name;
    const char* expected;
    int hooks;
  } cases[] = {
      {"Marble", "Marble", 1}, {"marble", "Default", 0},  {"Marble ", "Default", 0},
      {"Marble\n", "Default", 0}, {"", "Default", 0},     {"Default", "Default", 0},
      {"Space", "Space", 1},   {"SpaceSpaceSpaceSpaceSpaceSpace", "Default", 0},
  };
  std::string body = cells("0*-1*0*") + "-1*-1*-1*";
  for (const Case& c : cases) {
    std::strcpy(hole_grid.tile_scheme, "Default");
    hook_calls = 0;
    read_hole_file(fixture("tiles.top", body + c.name).c_str());
    EXPECT_STREQ(hole_grid.tile_scheme, c.expected) << "name '" << c.name << "'";
    EXPECT_EQ(hook_calls, c.hooks) << "name '" << c.name << "'";
  }
}

// Each file must read without failing and leave heights from 0 to MAX_LEVEL, warp kinds that are
// real entries or exits, a pair count from 0 to MAX_WARPS, no pending entry, a sane tee and the
// Default scheme.
TEST_F(HoleFileTest, HostileFilesKeepTheGridSane) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"heights out of range", cells("99*-1*0*") + "-1*-1*-1*Default"},
      {"negative heights", cells("-7*-1*0*") + "-1*-1*-1*Default"},
      {"warp numbers past 9", cells("1*-150*0*") + "-1*-1*-1*Default"},
      {"warp exits past 9", cells("1*-299*0*") + "-1*-1*-1*Default"},
      {"every cell the same exit", cells("1*-205*0*") + "-1*-1*-1*Default"},
      {"every cell an entry", cells("1*-109*0*") + "-1*-1*-1*Default"},
      {"huge numbers", cells("99999999999999999999*-99999999999999999999*2147483648*") + "1*2*3*Default"},
      {"a token far past its limit", std::string(100000, '7') + "*" + cells("0*-1*0*")},
      {"an endless tile-set name", cells("0*-1*0*") + "-1*-1*-1*" + std::string(100000, 'x')},
      {"a tee off the grid", cells("0*-1*0*") + "3*5000*-1536*Default"},
      {"a tee between cells", cells("0*-1*0*") + "3*-1500*-1536*Default"},
      {"a tee too high", cells("0*-1*0*") + "40*-1536*-1536*Default"},
      {"no stars at all", std::string(5000, 'a')},
      {"an empty file", ""},
      {"binary noise", std::string("\0\xff*\x80**-\x01*", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_hole();
    // Set before the read, so the read itself must clear it.
    warp_table.warp_entry_pending = 1;
    ASSERT_TRUE(read_hole_file(fixture("hostile.top", c.text).c_str()));
    for (int i = 0; i < GRID_SIZE; ++i) {
      for (int j = 0; j < GRID_SIZE; ++j) {
        ASSERT_GE(hole_grid.height[i][j], 0);
        ASSERT_LE(hole_grid.height[i][j], MAX_LEVEL);
        int kind = hole_grid.cell_kind[i][j];
        bool warp_range = kind <= -100 && kind >= -299;
        ASSERT_TRUE(!warp_range || is_warp_entry_kind(kind) || is_warp_exit_kind(kind)) << kind;
      }
    }
    EXPECT_GE(warp_table.pair_count, 0);
    EXPECT_LE(warp_table.pair_count, MAX_WARPS);
    EXPECT_EQ(warp_table.warp_entry_pending, 0);
    // A tee is either fully absent, with all three values at −1, or at a level up to MAX_LEVEL
    // with x on a 64-unit boundary from GRID_ORIGIN; "a tee between cells", at −1500, must not
    // survive.
    bool no_tee = hole_grid.tee_level == -1 && hole_grid.tee_x == -1 && hole_grid.tee_y == -1;
    EXPECT_EQ(hole_grid.tee_state, no_tee ? 1 : 2);
    if (!no_tee) {
      EXPECT_LE(hole_grid.tee_level, MAX_LEVEL);
      EXPECT_EQ((hole_grid.tee_x - GRID_ORIGIN) % 64, 0);
    }
    EXPECT_STREQ(hole_grid.tile_scheme, "Default");
  }
}

// A missing file returns false and leaves the grid untouched; writing into a folder that does not
// exist also returns false.
TEST_F(HoleFileTest, MissingFilesAreReportedAndChangeNothing) {
  hole_grid.height[3][3] = 4;
  EXPECT_FALSE(read_hole_file(dir.file("missing.top").c_str()));
  EXPECT_EQ(hole_grid.height[3][3], 4);
  EXPECT_FALSE(write_hole_file(dir.file("no/such/folder.top").c_str()));
}

TEST_F(HoleFileTest, AFailedSaveKeepsTheOldHoleFile) {
  hole_grid.height[1][2] = 7;
  ASSERT_TRUE(write_hole_file(dir.file("mine.top").c_str()));
  const std::string saved = dir.read("mine.top");
  hole_grid.height[1][2] = 9;
  {
    // The disk fills up a few hundred bytes into the new hole.
    ScopedFileSizeLimit full_disk(500);
    EXPECT_FALSE(write_hole_file(dir.file("mine.top").c_str()));
  }
  EXPECT_EQ(dir.read("mine.top"), saved);
  ASSERT_TRUE(read_hole_file(dir.file("mine.top").c_str()));
  EXPECT_EQ(hole_grid.height[1][2], 7);
}

// Clearing resets the pending warp entry, removes the tee (level −1, state 1) and makes cells
// grass again.
TEST_F(HoleFileTest, ClearingForgetsAPendingWarpEntry) {
  warp_table.warp_entry_pending = 1;
  hole_grid.tee_level = 1;
  clear_hole();
  EXPECT_EQ(warp_table.warp_entry_pending, 0);
  EXPECT_EQ(hole_grid.tee_level, -1);
  EXPECT_EQ(hole_grid.tee_state, 1);
  EXPECT_EQ(hole_grid.cell_kind[20][30], KIND_GRASS);
}

}  // namespace
