// Speed of one frame's physics (three steps, four rolling balls) and of the worst geometry build.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/physics/hole_geometry.h"
#include "core/hole/hole_model.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/play/shot_control.h"

namespace {

void start_world() {
  static bool created = false;
  if (!created) create_physics_world();
  created = true;
  settings.sound_on = 0;
  shot = ShotControl{};
  score_board = ScoreBoard{};
  score_board.player_count = 4;
}

// The biggest hole file in the run folder's holes, or "" when there is none.
std::string biggest_sample_hole() {
  namespace fs = std::filesystem;
  std::string best;
  std::uintmax_t best_size = 0;
  std::error_code error;
  const fs::path folder = fs::path(ZEMBROOK_RUN_DIR) / "holes";
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".top" || !it->is_regular_file(error)) continue;
    const std::uintmax_t size = it->file_size(error);
    if (!error && size > best_size) {
      best_size = size;
      best = it->path().string();
    }
  }
  return best;
}

// A busy course hole made in code: a raised 20 x 20 field with every kind of cell.
void build_busy_fixture() {
  clear_hole();
  const int kinds[] = {KIND_GRASS, KIND_SAND, KIND_WATER, KIND_BUMPER, KIND_CONVEYOR_POS_X,
                       KIND_CONVEYOR_NEG_Y, KIND_OSCILLATING_BLOCK, 0, 1, 2, 3, 4, 5};
  for (int i = 14; i < 34; ++i)
    for (int j = 14; j < 34; ++j) {
      const int n = (i * 7 + j * 3) % 26;
      hole_grid.cell_kind[i][j] = n < 13 ? kinds[n] : KIND_GRASS;
      hole_grid.height[i][j] = 1 + (i + j) % 3;
      int rails = 0;
      if (i == 14) rails |= RAIL_NEG_X;
      if (i == 33) rails |= RAIL_POS_X;
      if (j == 14) rails |= RAIL_NEG_Y;
      if (j == 33) rails |= RAIL_POS_Y;
      if ((i + 2 * j) % 11 == 0) rails |= RAIL_DIAGONAL_RISING;
      hole_grid.rail_flags[i][j] = rails;
    }
  hole_grid.rail_flags[30][30] = CUP;
}

void worst_case_grid() {
  clear_hole();
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j) {
      hole_grid.cell_kind[i][j] = KIND_GRASS;
      hole_grid.height[i][j] = MAX_LEVEL;
      hole_grid.rail_flags[i][j] = 0x3F;  // four edges and both diagonals
    }
}

// Sets the four balls rolling from fixed spots of the hole at the given level.
void roll_balls(const int cells[4][2], int level) {
  const double speeds[4][2] = {{400, 90}, {-300, 250}, {120, -380}, {-260, -200}};
  for (int b = 0; b < BALL_COUNT; ++b) {
    place_ball(b, level, static_cast<float>(cell_corner(cells[b][0])),
               static_cast<float>(cell_corner(cells[b][1])) - 16.0f);
    dBodySetLinearVel(physics.ball_body[b], speeds[b][0], speeds[b][1], 0);
  }
}

void run_frames(benchmark::State& state, const int cells[4][2], int level) {
  long frames = 0;
  roll_balls(cells, level);
  for (auto _ : state) {
    if (++frames % 120 == 0) {  // keep them rolling: re-launch every two seconds of play
      state.PauseTiming();
      roll_balls(cells, level);
      state.ResumeTiming();
    }
    step_ball_physics(0);
    step_ball_physics(0);
    step_ball_physics(0);
  }
}

void BM_FrameOnBusiestSampleHole(benchmark::State& state) {
  start_world();
  const std::string path = biggest_sample_hole();
  if (path.empty() || !read_hole_file(path.c_str())) {
    build_busy_fixture();
    state.SetLabel("busy fixture grid (no sample hole found)");
  } else {
    state.SetLabel(std::filesystem::path(path).filename().string());
  }
  build_hole_geometry();
  // Start above the middle of the grid; the balls drop onto whatever is there.
  const int cells[4][2] = {{20, 20}, {26, 22}, {22, 27}, {28, 28}};
  run_frames(state, cells, MAX_LEVEL + 1);
}
BENCHMARK(BM_FrameOnBusiestSampleHole)->Unit(benchmark::kMicrosecond);

void BM_FrameOnWorstCaseGrid(benchmark::State& state) {
  start_world();
  worst_case_grid();
  build_hole_geometry();
  const int cells[4][2] = {{10, 10}, {20, 30}, {30, 20}, {40, 40}};
  run_frames(state, cells, MAX_LEVEL);
}
BENCHMARK(BM_FrameOnWorstCaseGrid)->Unit(benchmark::kMicrosecond);

void BM_BuildWorstCaseGeometry(benchmark::State& state) {
  start_world();
  worst_case_grid();
  for (auto _ : state) build_hole_geometry();
  state.counters["geoms"] =
      geom_tables[GEOM_SOLID].count + geom_tables[GEOM_RAIL].count + moving_block_count;
}
BENCHMARK(BM_BuildWorstCaseGeometry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
