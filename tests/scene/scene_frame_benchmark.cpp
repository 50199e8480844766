// Time to draw one frame of the hole: the starter course's first hole, the busiest sample
// hole and a worst case of every cell a 16-level column with railings on all four edges, at
// 600 x 450 and 1024 x 768, and at 1024 x 768 in a 4-sample window as the game opens it on a
// graphics card (on a software renderer it opens one without samples).
// Wall time and the CPU of the whole process (the software renderer's threads included) per
// frame; "cores" is how many cores that keeps busy while drawing flat out. Also the time to
// build the batches of a hole, which a hole change or an editor click costs once, and what a
// frame whose picture has not changed costs instead of being drawn.
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <plib/pu.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>

#include "core/frame_loop.h"
#include "core/frame_signature.h"
#include "core/redraw_rule.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/settings.h"
#include "gl_context.h"
#include "scene/hole_mesh.h"
#include "scene/view_state.h"

namespace {

enum class Scene { starter_first_hole, busiest_sample_hole, worst_case };

// One window per size and sample count, kept for the whole run; switching windows switches
// GL contexts, so the textures are loaded again into the one being used.
void use_window(int width, int height, bool multisample) {
  static std::map<int, GlWindow*> windows;
  static int current = -1;
  const int key = width * 10 + (multisample ? 1 : 0);
  auto found = windows.find(key);
  if (found == windows.end()) {
    if (!windows.empty() || multisample) {
      // The harness picks the display mode once; a later window may ask for samples.
      glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | (multisample ? GLUT_MULTISAMPLE : 0));
    }
    found = windows.emplace(key, new GlWindow(width, height, "scene benchmark")).first;
    if (windows.size() == 1) {
      puInit();
      fill_trig_tables();
    }
  }
  if (current == key) return;
  current = key;
  glutSetWindow(found->second->id());
  settings.window_width = width;
  settings.window_height = height;
  handle_reshape(width, height);
  // The generated textures, when the build has made them.
  if (chdir(ZEMBROOK_RUN_DIR) == 0) load_all_textures(true);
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

// Loads the scene; the label names it, or empty when it could not be loaded.
std::string load_scene(Scene scene) {
  tile_scheme_changed_hook = nullptr;
  if (scene == Scene::worst_case) {
    clear_hole();
    for (int i = 0; i < GRID_SIZE; ++i)
      for (int j = 0; j < GRID_SIZE; ++j) {
        hole_grid.height[i][j] = MAX_LEVEL;
        hole_grid.cell_kind[i][j] = KIND_GRASS;
        hole_grid.rail_flags[i][j] = RAIL_POS_Y | RAIL_POS_X | RAIL_NEG_Y | RAIL_NEG_X;
      }
    return "49 x 49 x 16 levels, railed";
  }
  // The starter course's first hole is the sample hole it is built from.
  std::string hole = scene == Scene::busiest_sample_hole ? busiest_sample_hole()
                                                          : std::string(ZEMBROOK_SAMPLE_HOLES) + "/first_putt.top";
  if (hole.empty() || !read_hole_file(hole.c_str())) return "";
  return hole.substr(hole.find_last_of('/') + 1);
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double wall_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

void BM_Frame(benchmark::State& state, Scene scene, int width, int height, bool multisample) {
  use_window(width, height, multisample);
  std::string label = load_scene(scene);
  if (label.empty()) {
    state.SkipWithError("sample hole not found");
    return;
  }
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  state.SetLabel(label + ", " + std::to_string(samples) + " samples");
  // A first frame builds whatever the scene keeps between frames.
  update_and_draw_frame();
  glFinish();
  const double cpu0 = process_cpu_seconds(), wall0 = wall_seconds();
  for (auto _ : state) {
    update_and_draw_frame();
    glFinish();
  }
  const double wall = wall_seconds() - wall0;
  if (wall > 0) state.counters["cores"] = (process_cpu_seconds() - cpu0) / wall;
}

// What a still frame costs instead of drawing: hashing what the picture is made of (the
// hole, the records, the balls and the start-up widgets) and deciding not to draw.
void BM_StillFrameDecision(benchmark::State& state) {
  use_window(600, 450, false);
  static bool widgets_made = false;
  if (!widgets_made) create_startup_widgets();
  widgets_made = true;
  if (load_scene(Scene::starter_first_hole).empty()) {
    state.SkipWithError("sample hole not found");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(decide_frame_drawing(redraw_state, picture_moves_by_itself(), aim_area_may_be_drawn_alone(),
                                                  scene_signature(), aim_signature()));
}

// Building the batches when a hole is loaded or edited: on the frame after the change.
void BM_BuildHoleMesh(benchmark::State& state, Scene scene) {
  if (load_scene(scene).empty()) {
    state.SkipWithError("sample hole not found");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(build_hole_mesh(hole_grid));
}

void register_all() {
  struct Size {
    int width, height;
    bool multisample;
  };
  const Size sizes[] = {{600, 450, false}, {1024, 768, false}, {1024, 768, true}};
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {{"StarterFirstHole", Scene::starter_first_hole},
                {"BusiestSampleHole", Scene::busiest_sample_hole},
                {"WorstCaseColumnsWithRailings", Scene::worst_case}};
  benchmark::RegisterBenchmark("BuildHoleMesh/BusiestSampleHole", BM_BuildHoleMesh, Scene::busiest_sample_hole)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BuildHoleMesh/WorstCase", BM_BuildHoleMesh, Scene::worst_case)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StillFrameDecision", BM_StillFrameDecision)->Unit(benchmark::kMicrosecond);
  // Grouped by window, so each window's textures are loaded once.
  for (const Size& size : sizes) {
    for (const auto& s : scenes) {
      std::string name = std::string(s.name) + "/" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                         (size.multisample ? "/multisample" : "");
      benchmark::RegisterBenchmark(name.c_str(), BM_Frame, s.scene, size.width, size.height, size.multisample)
          ->Unit(benchmark::kMillisecond)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
