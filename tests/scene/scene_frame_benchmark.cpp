// Time to draw one frame of the hole at 600 x 450: the busiest sample hole, and a worst
// case of every cell a 16-level column with railings on all four edges.
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <plib/pu.h>
#include <unistd.h>

#include <string>

#include "core/frame_loop.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "gl_context.h"
#include "scene/view_state.h"

namespace {

GlWindow& window() {
  static GlWindow* w = [] {
    auto* made = new GlWindow(600, 450, "scene benchmark");
    puInit();
    handle_reshape(600, 450);
    fill_trig_tables();
    // The generated textures, when the build has made them.
    if (chdir(ZEMBROOK_RUN_DIR) == 0) load_all_textures(true);
    return made;
  }();
  return *w;
}

int busy_cells() {
  int count = 0;
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j)
      count += hole_grid.height[i][j] + (hole_grid.rail_flags[i][j] != 0 ? 4 : 0);
  return count;
}

// Reads every sample hole and keeps the one with the most levels and railings.
std::string busiest_sample_hole() {
  std::string best;
  int best_count = -1;
  const std::string folder = ZEMBROOK_SAMPLE_HOLES;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.size() < 4 || name.substr(name.size() - 4) != ".top") continue;
      std::string path = folder + "/" + name;
      if (!read_hole_file(path.c_str())) continue;
      int count = busy_cells();
      if (count > best_count) {
        best_count = count;
        best = path;
      }
    }
    closedir(dir);
  }
  return best;
}

void run_frames(benchmark::State& state) {
  for (auto _ : state) {
    update_and_draw_frame();
    glFinish();
  }
}

void BM_BusiestSampleHole(benchmark::State& state) {
  window();
  tile_scheme_changed_hook = nullptr;
  std::string hole = busiest_sample_hole();
  if (hole.empty() || !read_hole_file(hole.c_str())) {
    state.SkipWithError("no sample hole found");
    return;
  }
  state.SetLabel(hole.substr(hole.find_last_of('/') + 1));
  run_frames(state);
}

void BM_WorstCaseColumnsWithRailings(benchmark::State& state) {
  window();
  clear_hole();
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j) {
      hole_grid.height[i][j] = MAX_LEVEL;
      hole_grid.cell_kind[i][j] = KIND_GRASS;
      hole_grid.rail_flags[i][j] = RAIL_POS_Y | RAIL_POS_X | RAIL_NEG_Y | RAIL_NEG_X;
    }
  run_frames(state);
}

}  // namespace

BENCHMARK(BM_BusiestSampleHole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorstCaseColumnsWithRailings)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
