// The sample holes, built cell by cell and written as `.top` hole files. Railings are
// placed by one rule: every playable edge that drops away or meets a wall gets one, so
// each hole is closed and its tee and cup lie on one connected course.
#include <cstdio>
#include <string>

#include "output.h"
#include "sample_course.h"

namespace {

constexpr int N = 49;
constexpr int GRASS = -1, OSCILLATING = -6, WATER = -7, SAND = -8, BUMPER = -9;
constexpr int BELT_NEG_X = -2, BELT_POS_Y = -3, BELT_POS_X = -4, BELT_NEG_Y = -5;
constexpr int RAMP_POS_Y = 0, RAMP_NEG_X = 1, RAMP_NEG_Y = 2, RAMP_POS_X = 3;
constexpr int CUP = 0x40;
// Edge directions: 0 +y, 1 +x, 2 -y, 3 -x; the flat railing bit of each.
constexpr int RAIL_BIT[4] = {0x01, 0x02, 0x04, 0x08};
constexpr int DX[4] = {0, 1, 0, -1}, DY[4] = {1, 0, -1, 0};

struct Hole {
  int height[N][N] = {};
  int kind[N][N];
  int rail[N][N] = {};
  bool cup[N][N] = {};
  int tee_i = -1, tee_j = -1;
  const char* tile = "Default";

  Hole() {
    for (auto& col : kind)
      for (int& k : col) k = GRASS;
  }
  // A flat rectangle of grass at level h (inclusive corners).
  void floor(int i0, int j0, int i1, int j1, int h) {
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) {
        height[i][j] = h;
        kind[i][j] = GRASS;
      }
  }
  void set(int i0, int j0, int i1, int j1, int k) {
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) kind[i][j] = k;
  }
  // Half-grass corners on the four corners of a rectangle, grass facing inward.
  void round_corners(int i0, int j0, int i1, int j1) {
    kind[i1][j1] = 4;  // right angle at (-x, -y)
    kind[i0][j1] = 5;  // (+x, -y)
    kind[i0][j0] = 6;  // (+x, +y)
    kind[i1][j0] = 7;  // (-x, +y)
  }
  void tee(int i, int j) {
    tee_i = i;
    tee_j = j;
  }
};

bool inside(int i, int j) { return i >= 0 && j >= 0 && i < N && j < N; }
bool is_ramp(int k) { return k >= 0 && k <= 3; }
bool is_half(int k) { return k >= 4 && k <= 7; }
// The edge direction of a ramp kind's high edge.
int ramp_high_edge(int k) {
  const int high[4] = {0, 3, 2, 1};
  return high[k];
}

// Height of a cell's surface along its edge d; -1 when nothing can roll across it.
int edge_level(const Hole& h, int i, int j, int d) {
  if (!inside(i, j) || h.height[i][j] <= 0) return -1;
  int k = h.kind[i][j], lv = h.height[i][j];
  if (!is_ramp(k)) return lv;
  int high = ramp_high_edge(k);
  if (d == high) return lv;
  if (d == (high + 2) % 4) return lv - 1;
  return -1;  // a ramp's sides
}

bool ramp_side_open(const Hole& h, int i, int j, int d) {
  int ni = i + DX[d], nj = j + DY[d];
  return inside(ni, nj) && h.kind[ni][nj] == h.kind[i][j] && h.height[ni][nj] == h.height[i][j];
}

void place_railings(Hole& h) {
  const int half_diagonal[4] = {0x20, 0x10, 0x20, 0x10};  // kinds 4..7
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      if (h.height[i][j] <= 0) continue;
      int k = h.kind[i][j];
      if (is_half(k)) {
        h.rail[i][j] = half_diagonal[k - 4];
        continue;
      }
      if (is_ramp(k)) {
        int high = ramp_high_edge(k);
        // Sides across the slope: the lower-coordinate side is "near".
        int near_side = (high % 2 == 0) ? 3 : 2, far_side = (high % 2 == 0) ? 1 : 0;
        bool near_rail = !ramp_side_open(h, i, j, near_side), far_rail = !ramp_side_open(h, i, j, far_side);
        h.rail[i][j] = near_rail && far_rail ? -4 : near_rail ? -2 : far_rail ? -3 : 0;
        continue;
      }
      int bits = 0;
      for (int d = 0; d < 4; ++d) {
        int ni = i + DX[d], nj = j + DY[d];
        int mine = edge_level(h, i, j, d);
        int theirs = edge_level(h, ni, nj, (d + 2) % 4);
        if (inside(ni, nj) && is_half(h.kind[ni][nj]) && h.height[ni][nj] == mine) continue;
        if (theirs < mine) bits |= RAIL_BIT[d];
      }
      h.rail[i][j] = bits | (h.cup[i][j] ? CUP : 0);
    }
}

std::string hole_text(Hole h) {
  place_railings(h);
  std::string s;
  char buf[32];
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      std::snprintf(buf, sizeof buf, "%d*%d*%d*", h.height[i][j], h.kind[i][j], h.rail[i][j]);
      s += buf;
    }
  if (h.tee_i >= 0)
    std::snprintf(buf, sizeof buf, "%d*%d*%d*", h.height[h.tee_i][h.tee_j], h.tee_i * 64 - 1536, h.tee_j * 64 - 1536);
  else
    std::snprintf(buf, sizeof buf, "-1*-1*-1*");
  return s + buf + h.tile;
}

// 1: a straight lane with rounded ends.
Hole first_putt() {
  Hole h;
  h.floor(22, 14, 26, 34, 1);
  h.round_corners(22, 14, 26, 34);
  h.tee(24, 16);
  h.cup[24][32] = true;
  return h;
}

// 2: a dog-leg with a bunker in the bend.
Hole dog_leg() {
  Hole h;
  h.floor(14, 12, 18, 30, 1);
  h.floor(14, 26, 34, 30, 1);
  h.kind[14][12] = 6;
  h.kind[18][12] = 7;
  h.kind[14][30] = 5;
  h.kind[34][30] = 4;
  h.kind[34][26] = 7;
  h.set(17, 27, 19, 29, SAND);
  h.tee(16, 14);
  h.cup[32][28] = true;
  return h;
}

// 3: up a ramp onto a plateau.
Hole ramp_up() {
  Hole h;
  h.tile = "Marble";
  h.floor(22, 10, 26, 20, 1);
  for (int i = 22; i <= 26; ++i) {
    h.height[i][21] = 2;
    h.kind[i][21] = RAMP_POS_Y;
  }
  h.floor(20, 22, 28, 32, 2);
  h.round_corners(20, 22, 28, 32);
  h.kind[22][10] = 6;
  h.kind[26][10] = 7;
  h.set(23, 26, 25, 26, SAND);
  h.tee(24, 12);
  h.cup[24][30] = true;
  return h;
}

// 4: a wide alley of bumpers.
Hole bumper_alley() {
  Hole h;
  h.tile = "Wood";
  h.floor(19, 8, 29, 38, 1);
  h.round_corners(19, 8, 29, 38);
  const int bumpers[][2] = {{22, 16}, {26, 16}, {24, 20}, {21, 24}, {27, 24}, {24, 28}, {22, 32}, {26, 32}};
  for (const auto& b : bumpers) h.kind[b[0]][b[1]] = BUMPER;
  h.tee(24, 10);
  h.cup[24][36] = true;
  return h;
}

// 5: a pool across the fairway, with a narrow way around it.
Hole water_crossing() {
  Hole h;
  h.floor(18, 10, 30, 36, 1);
  h.round_corners(18, 10, 30, 36);
  h.set(18, 20, 27, 25, WATER);
  h.set(28, 19, 30, 19, SAND);
  h.tee(22, 12);
  h.cup[24][33] = true;
  return h;
}

// 6: belts that carry the ball across and back along the way to the cup.
Hole conveyor_run() {
  Hole h;
  h.tile = "Electronics";
  h.floor(20, 8, 28, 38, 1);
  h.round_corners(20, 8, 28, 38);
  h.set(21, 15, 27, 16, BELT_POS_X);
  h.set(21, 22, 27, 23, BELT_NEG_X);
  h.set(23, 28, 25, 33, BELT_POS_Y);
  h.set(21, 29, 21, 33, BELT_NEG_Y);
  h.tee(24, 10);
  h.cup[24][36] = true;
  return h;
}

// 7: rows of rising and sinking blocks.
Hole moving_blocks() {
  Hole h;
  h.tile = "Electronics";
  h.floor(21, 8, 27, 38, 1);
  h.round_corners(21, 8, 27, 38);
  for (int i = 21; i <= 27; i += 2) h.kind[i][17] = OSCILLATING;
  for (int i = 22; i <= 26; i += 2) h.kind[i][24] = OSCILLATING;
  for (int i = 21; i <= 27; i += 2) h.kind[i][31] = OSCILLATING;
  h.tee(24, 10);
  h.cup[24][36] = true;
  return h;
}

// 8: two islands joined by a warp.
Hole warp_jump() {
  Hole h;
  h.tile = "Space";
  h.floor(12, 12, 18, 22, 1);
  h.round_corners(12, 12, 18, 22);
  h.kind[15][20] = -100;  // entry of pair 0
  h.floor(28, 24, 36, 36, 2);
  h.round_corners(28, 24, 36, 36);
  h.kind[30][26] = -200;  // its exit
  h.set(32, 31, 33, 32, WATER);
  h.tee(15, 14);
  h.cup[34][34] = true;
  return h;
}

// 9: everything at once: ramps down and up, belts, bumpers, sand, water and a warp.
Hole grand_tour() {
  Hole h;
  h.tile = "Space";
  h.floor(8, 8, 14, 20, 2);          // tee terrace
  h.round_corners(8, 8, 14, 20);
  h.kind[8][20] = GRASS;             // the way down leaves along this edge
  h.kind[14][20] = GRASS;
  for (int i = 8; i <= 14; ++i) {
    h.height[i][21] = 2;
    h.kind[i][21] = RAMP_NEG_Y;      // down to the lower fairway
  }
  h.floor(8, 22, 30, 28, 1);         // lower fairway running east
  h.kind[8][28] = 5;
  h.set(16, 23, 17, 27, BELT_POS_X);
  h.set(20, 22, 21, 22, SAND);
  h.kind[24][24] = BUMPER;
  h.kind[24][27] = BUMPER;
  h.set(26, 25, 27, 25, WATER);
  for (int j = 22; j <= 28; ++j) {
    h.height[31][j] = 2;
    h.kind[31][j] = RAMP_POS_X;      // up to the green
  }
  h.floor(32, 20, 40, 32, 2);        // the green
  h.round_corners(32, 20, 40, 32);
  h.kind[36][26] = OSCILLATING;
  h.kind[38][22] = -101;             // warp pair 1 sends a careless putt back to the fairway
  h.kind[10][26] = -201;
  h.tee(11, 10);
  h.cup[38][30] = true;
  return h;
}

}  // namespace

const CourseHole SAMPLE_COURSE[SAMPLE_COURSE_HOLES] = {
    {"first_putt.top", 2, TUNE_MEADOW}, {"dog_leg.top", 3, nullptr},
    {"ramp_up.top", 3, nullptr},          {"bumper_alley.top", 3, nullptr},
    {"water_crossing.top", 3, nullptr},   {"conveyor_run.top", 3, TUNE_CIRCUIT},
    {"moving_blocks.top", 3, nullptr},    {"warp_jump.top", 2, TUNE_STARLIGHT},
    {"grand_tour.top", 4, nullptr},
};
const char* const SAMPLE_COURSE_FILE = "Starter_Nine.cor";

void write_sample_holes(Output& out) {
  Hole (*const builders[SAMPLE_COURSE_HOLES])() = {first_putt, dog_leg, ramp_up, bumper_alley, water_crossing,
                                                   conveyor_run, moving_blocks, warp_jump, grand_tour};
  for (int n = 0; n < SAMPLE_COURSE_HOLES; ++n) {
    std::string text = hole_text(builders[n]());
    out.file(std::string("holes/") + SAMPLE_COURSE[n].hole_file, std::vector<unsigned char>(text.begin(), text.end()));
  }
}
