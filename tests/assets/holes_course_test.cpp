// The sample holes read back with the game's hole reader, each with a tee and a cup that a
// ball can roll to; together they use every kind of cell; the course archive holds them.
#include <gtest/gtest.h>

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <queue>
#include <set>
#include <sstream>

#include "asset_files.h"
#include "core/hole/hole_model.h"

using namespace assets;

namespace {

// The same order as the holes in the course archive, which is checked at the field comparison
// below.
const std::vector<std::string> COURSE_HOLES = {"first_putt", "dog_leg", "ramp_up", "bumper_alley",
                                                "water_crossing", "conveyor_run", "moving_blocks",
                                                "warp_jump", "grand_tour"};
// Index d names an edge of a cell, and (d + 2) % 4 is the opposite edge.
constexpr int DX[4] = {0, 1, 0, -1}, DY[4] = {1, 0, -1, 0};  // +y, +x, -y, -x
constexpr int EDGE_RAIL[4] = {RAIL_POS_Y, RAIL_POS_X, RAIL_NEG_Y, RAIL_NEG_X};

// The level a ball has at edge d of a cell, or -1 when it cannot cross that edge.
int edge_level(int i, int j, int d) {
  // A cell off the grid returns -1, so it never matches any neighbour.
  if (i < 0 || j < 0 || i >= GRID_SIZE || j >= GRID_SIZE) return -1;
  int h = hole_grid.height[i][j], k = hole_grid.cell_kind[i][j], r = hole_grid.rail_flags[i][j];
  if (h <= 0) return -1;
  if (is_ramp_kind(k)) {
    // For ramp kinds 0 to 3, high[k] is the edge that meets level h and the opposite edge meets h
    // - 1. The two side edges are closed. Kind 1, for example, is at h on edge 3 (-x) and at h - 1
    // on edge 1 (+x).
    const int high[4] = {0, 3, 2, 1};
    if (d == high[k]) return h;
    if (d == (high[k] + 2) % 4) return h - 1;
    return -1;
  }
  // Only positive rail values are tested as edge bits. A negative value leaves every edge open.
  if (r > 0 && (r & EDGE_RAIL[d])) return -1;
  return h;
}

// Breadth-first over cells the ball can roll between (same level at the shared edge,
// no railing), through warps from entry to exit; true when a cup cell is reached.
bool cup_reachable_from_tee() {
  // Turns the tee's world position into a cell index with 64 units per cell, offset by 1536. A
  // tee_x of -1536 gives cell 0, and a tee_x of 0 gives cell 24.
  int ti = (hole_grid.tee_x + 1536) / 64, tj = (hole_grid.tee_y + 1536) / 64;
  std::set<std::pair<int, int>> seen{{ti, tj}};
  std::queue<std::pair<int, int>> todo;
  todo.push({ti, tj});
  while (!todo.empty()) {
    auto [i, j] = todo.front();
    todo.pop();
    // A cup counts as reached when its cell is taken from the queue.
    if (hole_grid.rail_flags[i][j] > 0 && (hole_grid.rail_flags[i][j] & CUP)) return true;
    std::vector<std::pair<int, int>> next;
    int k = hole_grid.cell_kind[i][j];
    if (is_warp_entry_kind(k)) {
      // Warp entry kinds count down from -100, so kind -103 uses slot 3 of the warp table.
      int n = -(k + 100);
      next.push_back({warp_table.exit_x[n], warp_table.exit_y[n]});
    }
    for (int d = 0; d < 4; ++d) {
      int level = edge_level(i, j, d);
      // A move is allowed only when both sides report the same level at their shared edge. A
      // ramp's low edge at h - 1 therefore joins a flat neighbour of height h - 1.
      if (level >= 0 && level == edge_level(i + DX[d], j + DY[d], (d + 2) % 4)) next.push_back({i + DX[d], j + DY[d]});
    }
    // The seen set queues each cell once, whether it was reached across an edge or through a warp.
    for (auto c : next)
      if (seen.insert(c).second) todo.push(c);
  }
  return false;
}

// Splits on '*'. With std::getline a trailing '*' gives no empty last field, which the field count
// below relies on.
std::vector<std::string> split_fields(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, '*')) fields.push_back(field);
  return fields;
}

}  // namespace

// Checks each hole's tee, cups and reachability on its own. Across all holes it gathers the cell
// kinds that have a floor and the kinds of rail used.
TEST(SampleHoles, EachReadsBackWithATeeAndAReachableCup) {
  std::set<int> kinds;
  bool rails = false, diagonal = false, ramp_rails = false;
  for (const auto& name : COURSE_HOLES) {
    SCOPED_TRACE(name);
    std::string path = RUN + "/holes/" + name + ".top";
    std::vector<std::uint8_t> bytes = read_file(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 0) << "hole files have no line breaks";
    // read_hole_file fills the global hole_grid and warp_table, which every pass of this loop
    // reuses.
    clear_hole();
    ASSERT_TRUE(read_hole_file(path.c_str()));
    EXPECT_EQ(hole_grid.tee_state, 2) << "no tee";
    EXPECT_TRUE(is_known_tile_scheme(hole_grid.tile_scheme));
    int ti = (hole_grid.tee_x + 1536) / 64, tj = (hole_grid.tee_y + 1536) / 64;
    ASSERT_TRUE(ti >= 0 && ti < GRID_SIZE && tj >= 0 && tj < GRID_SIZE);
    // The tee must sit exactly on a cell's origin in x. With ti = 24 that means tee_x = 0.
    EXPECT_EQ(hole_grid.tee_x, ti * 64 - 1536);
    EXPECT_EQ(hole_grid.tee_level, hole_grid.height[ti][tj]);
    int tee_kind = hole_grid.cell_kind[ti][tj];
    EXPECT_TRUE(tee_kind == KIND_GRASS || (tee_kind >= 4 && tee_kind <= 7)) << "tee on kind " << tee_kind;
    int cups = 0;
    for (int i = 0; i < GRID_SIZE; ++i)
      for (int j = 0; j < GRID_SIZE; ++j) {
        int k = hole_grid.cell_kind[i][j], r = hole_grid.rail_flags[i][j];
        if (hole_grid.height[i][j] > 0) kinds.insert(k);
        if (r > 0 && (r & CUP)) {
          ++cups;
          EXPECT_GT(hole_grid.height[i][j], 0) << "a cup needs a floor to be cut into";
          EXPECT_EQ(k, KIND_GRASS);
        }
        // Straight rails are taken from bits 0x0F, diagonal rails from bits 0x30, and ramp rails
        // from negative values.
        rails |= r > 0 && (r & 0x0F);
        diagonal |= r > 0 && (r & 0x30);
        ramp_rails |= r < 0;
      }
    EXPECT_GE(cups, 1);
    EXPECT_EQ(warp_table.warp_entry_pending, 0);
    EXPECT_TRUE(cup_reachable_from_tee()) << "the cup cannot be reached from the tee";
  }
  // Between them the holes use every kind of cell.
  auto has = [&](int lo, int hi) {
    // True when any recorded kind falls in the inclusive range from lo to hi.
    return std::any_of(kinds.begin(), kinds.end(), [&](int k) { return k >= lo && k <= hi; });
  };
  EXPECT_TRUE(has(0, 3)) << "ramps";
  EXPECT_TRUE(has(4, 7)) << "half-grass corners";
  EXPECT_TRUE(has(-5, -2)) << "conveyor belts";
  EXPECT_TRUE(kinds.count(KIND_OSCILLATING_BLOCK));
  EXPECT_TRUE(kinds.count(KIND_WATER));
  EXPECT_TRUE(kinds.count(KIND_SAND));
  EXPECT_TRUE(kinds.count(KIND_BUMPER));
  EXPECT_TRUE(has(-109, -100) && has(-209, -200)) << "warps";
  EXPECT_TRUE(rails && diagonal && ramp_rails);
}

// Reads every member in archive order and checks its zip header fields. It decompresses each
// member in full, and the first member's text is parsed as the course description.
TEST(SampleCourse, ArchiveListsNineHolesFirstWithMembersThatExist) {
  std::string path = RUN + "/courses/Starter_Nine.cor";
  unzFile zf = unzOpen(path.c_str());
  ASSERT_NE(zf, nullptr);
  std::vector<std::string> members;
  std::string description;
  ASSERT_EQ(unzGoToFirstFile(zf), UNZ_OK);
  do {
    unz_file_info info;
    char name[256];
    ASSERT_EQ(unzGetCurrentFileInfo(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    SCOPED_TRACE(name);
    EXPECT_EQ(info.version, 0u) << "version made by";
    EXPECT_EQ(info.version_needed, 20u);
    // Method 8 is deflate. Flag 0 means no encryption or data descriptor, and the members carry no
    // extra field.
    EXPECT_EQ(info.compression_method, 8u);
    EXPECT_EQ(info.flag, 0u);
    EXPECT_EQ(info.size_file_extra, 0u);
    members.push_back(name);
    ASSERT_EQ(unzOpenCurrentFile(zf), UNZ_OK);
    std::string content(info.uncompressed_size, '\0');
    EXPECT_EQ(unzReadCurrentFile(zf, content.data(), unsigned(content.size())), int(content.size()));
    // The member is read to its end first, so closing it also reports a CRC mismatch.
    EXPECT_EQ(unzCloseCurrentFile(zf), UNZ_OK) << "CRC";
    if (members.size() == 1) description = content;
  } while (unzGoToNextFile(zf) == UNZ_OK);
  unzClose(zf);

  ASSERT_FALSE(members.empty());
  EXPECT_EQ(members.front(), "course_description_file.cdf");
  std::vector<std::string> f = split_fields(description);
  ASSERT_FALSE(f.empty());
  // The description ends with '*', which split_fields drops without adding an empty field.
  EXPECT_EQ(description.back(), '*');
  int holes = std::atoi(f[0].c_str());
  EXPECT_EQ(holes, 9);
  // One hole count, then three fields per hole: par, hole file, and a tune or NOMIDIFILEPRESENT.
  // Nine holes give 28 fields.
  ASSERT_EQ(f.size(), 1u + 3 * holes);
  std::vector<std::string> expected_members = {"course_description_file.cdf"};
  int with_music = 0, total_par = 0;
  for (int i = 0; i < holes; ++i) {
    int par = std::atoi(f[1 + 3 * i].c_str());
    EXPECT_TRUE(par >= 1 && par <= 9);
    total_par += par;
    // Hole i uses fields 1 + 3i to 3 + 3i. For hole 2 those are fields 7, 8 and 9.
    EXPECT_EQ(f[2 + 3 * i], COURSE_HOLES[i] + ".top");
    expected_members.push_back(f[2 + 3 * i]);
    if (f[3 + 3 * i] != "NOMIDIFILEPRESENT") {
      ++with_music;
      EXPECT_EQ(f[3 + 3 * i].substr(f[3 + 3 * i].size() - 4), ".mid");
      expected_members.push_back(f[3 + 3 * i]);
    }
  }
  // Each hole's file, then its tune, in course order; every file once.
  EXPECT_EQ(members, expected_members);
  // At least two holes have a tune, but not every hole does.
  EXPECT_GE(with_music, 2);
  EXPECT_LT(with_music, holes);
  // A total of 18 to 36 over nine holes averages a par of 2 to 4 per hole.
  EXPECT_TRUE(total_par >= 18 && total_par <= 36) << total_par;
}
