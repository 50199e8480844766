// The static hole as vertex lists grouped by drawing style: the cell loop of the frame, run
// once per hole, and the rule that leaves out walls no view can see.
#include "scene/hole_mesh.h"

#include "core/hole/hole_model.h"
#include "scene/cell_drawing.h"
#include "scene/railings_drawing.h"

void MeshBuilder::append(const BatchStyle& style, const MeshVertex* v, int n) {
  if (!ordered_) {
    // Faces come in long stretches of one style; the map is searched only when it changes.
    if (bucket_ == nullptr || !(bucket_style_ == style)) {
      bucket_ = &run_[style];
      bucket_style_ = style;
    }
    bucket_->insert(bucket_->end(), v, v + n);
    return;
  }
  // In order: a face joins the step before it only when that step has its style.
  auto& steps = mesh_.steps;
  if (steps.empty() || steps.back().objects || !(steps.back().style == style)) {
    MeshStep step;
    step.style = style;
    step.first = static_cast<int>(mesh_.vertices.size());
    steps.push_back(step);
  }
  mesh_.vertices.insert(mesh_.vertices.end(), v, v + n);
  steps.back().count += n;
}

void MeshBuilder::quad(const BatchStyle& style, const MeshVertex (&v)[4]) {
  // Split here rather than by the driver, which may split a quad along either diagonal by
  // the way it is sent: faces in one plane then get the same depths wherever they are drawn.
  BatchStyle s = style;
  s.triangles = true;
  const MeshVertex t[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
  append(s, t, 6);
}

void MeshBuilder::triangle(const BatchStyle& style, const MeshVertex (&v)[3]) { append(style, v, 3); }

void MeshBuilder::flush_run() {
  std::size_t total = mesh_.vertices.size();
  for (const auto& [style, vertices] : run_) total += vertices.size();
  mesh_.vertices.reserve(total);
  for (auto& [style, vertices] : run_) {
    if (vertices.empty()) continue;
    MeshStep step;
    step.style = style;
    step.first = static_cast<int>(mesh_.vertices.size());
    step.count = static_cast<int>(vertices.size());
    mesh_.vertices.insert(mesh_.vertices.end(), vertices.begin(), vertices.end());
    mesh_.steps.push_back(step);
    vertices.clear();  // keeps its room for the next run
  }
  if (!run_objects_.empty()) {
    MeshStep step;
    step.objects = true;
    step.first = static_cast<int>(mesh_.object_cells.size());
    step.count = static_cast<int>(run_objects_.size());
    mesh_.object_cells.insert(mesh_.object_cells.end(), run_objects_.begin(), run_objects_.end());
    mesh_.steps.push_back(step);
    run_objects_.clear();
  }
}

void MeshBuilder::begin_ordered_cell() {
  flush_run();
  ordered_ = true;
}

void MeshBuilder::end_ordered_cell() { ordered_ = false; }

void MeshBuilder::add_object_cell(int cell) {
  // An ordered cell has nothing moving on it; its objects could not wait for a run's end.
  if (ordered_) flush_run();
  run_objects_.push_back(cell);
}

void MeshBuilder::finish() { flush_run(); }

namespace {

// The frame's rule for which cells the cell loop gives a column: not a cup cell (the cup
// draws its own, with an opening), and not a cell whose rail value has no known bit.
bool column_drawn(int h, int r) { return h != 0 && (r <= 0 || ((r & 0x3F) != 0 && (r & CUP) == 0)); }

// Kinds whose top level is closed by an opaque face: a surface, or a warp pad over it.
bool closed_on_top(int k) {
  return k == -1 || k == -9 || k == -6 || k == -8 || (k >= -5 && k <= -2) || (k >= 4 && k <= 7) ||
         (k >= -299 && k <= -100);
}

bool has_moving_object(int k) { return k == KIND_OSCILLATING_BLOCK || (k >= -299 && k <= -100) || k == KIND_BUMPER; }

}  // namespace

bool has_moving_parts(const HoleGrid& grid) {
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j) {
      const int k = grid.cell_kind[i][j];
      if (has_moving_object(k) || (k <= KIND_CONVEYOR_NEG_X && k >= KIND_CONVEYOR_NEG_Y)) return true;
    }
  return false;
}

int solid_levels(const HoleGrid& grid, int i, int j) {
  const int h = grid.height[i][j], k = grid.cell_kind[i][j], r = grid.rail_flags[i][j];
  if (h <= 0 || !column_drawn(h, r)) return 0;
  // A ramp's column under its wedge is not counted: a picture of a ramp beside a pit of water
  // lost a face that way, and ramps are few.
  if (is_ramp_kind(k) || k == KIND_WATER || !closed_on_top(k)) return 0;
  return h;
}

HoleMesh build_hole_mesh(const HoleGrid& grid) {
  HoleMesh mesh;
  MeshBuilder out(mesh);
  for (int i = 0; i < GRID_SIZE; ++i) {
    for (int j = 0; j < GRID_SIZE; ++j) {
      const int h = grid.height[i][j], k = grid.cell_kind[i][j], r = grid.rail_flags[i][j];
      const bool column = column_drawn(h, r);
      // Water is blended over what was drawn before it, so it keeps its place in the order.
      const bool translucent = column && !is_ramp_kind(k) && k == KIND_WATER;
      if (translucent) out.begin_ordered_cell();
      if (column) {
        if (is_ramp_kind(k)) add_ramp_cell(out, grid, i, j, h, k);
        else add_cell_column(out, grid, i, j, h, 1, k);
      }
      if (r != 0) add_railings(out, grid, i, j, h, k, r);
      if (translucent) out.end_ordered_cell();
      if (has_moving_object(k)) out.add_object_cell(i * GRID_SIZE + j);
    }
  }
  out.finish();
  if (grid.tee_level != -1) {
    // Sent like the surfaces, its depths equal theirs to the last bit.
    const float x = static_cast<float>(grid.tee_x), y = static_cast<float>(grid.tee_y);
    const float z = static_cast<float>(grid.tee_level << 5);
    BatchStyle tee;
    tee.texture = TextureRole::tee;
    tee.set_grey(0.75f);
    const MeshVertex v[4] = {{x, y, z, 0, 0, {255, 255, 255, 255}},
                             {x + 64, y, z, 1, 0, {255, 255, 255, 255}},
                             {x + 64, y + 64, z, 1, 1, {255, 255, 255, 255}},
                             {x, y + 64, z, 0, 1, {255, 255, 255, 255}}};
    out.begin_ordered_cell();
    out.quad(tee, v);
    out.end_ordered_cell();
  }
  return mesh;
}

namespace {

MeshVertex floor_vertex(float x, float y, float s, float t, const std::uint8_t rgba[4]) {
  return {x, y, 0, s, t, {rgba[0], rgba[1], rgba[2], rgba[3]}};
}

void floor_quad(MeshBuilder& out, const BatchStyle& style, float x, float y, const std::uint8_t rgba[4]) {
  const MeshVertex v[4] = {floor_vertex(x, y, 0, 0, rgba), floor_vertex(x + 64, y, 1, 0, rgba),
                           floor_vertex(x + 64, y + 64, 1, 1, rgba), floor_vertex(x, y + 64, 0, 1, rgba)};
  out.quad(style, v);
}

}  // namespace

HoleMesh build_floor_top_mesh() {
  HoleMesh mesh;
  MeshBuilder out(mesh);
  const std::uint8_t white[4] = {255, 255, 255, 255};
  for (int y = -1536; y <= 1536; y += 64) {
    for (int x = -1536; x <= 1536; x += 64) {
      const bool centre = x >= -1024 && x <= 1024 && y >= -1024 && y <= 1024;
      BatchStyle style;
      style.texture = centre ? TextureRole::bottom_grass : TextureRole::edge;
      floor_quad(out, style, static_cast<float>(x), static_cast<float>(y), white);
    }
  }
  out.finish();
  return mesh;
}

HoleMesh build_floor_underside_mesh() {
  HoleMesh mesh;
  MeshBuilder out(mesh);
  const std::uint8_t white[4] = {255, 255, 255, 255};
  BatchStyle blue, yellow;
  blue.texture = yellow.texture = TextureRole::line;
  blue.red = blue.green = 0.1f;
  blue.blue = 0.7f;
  yellow.blue = 0;
  bool first_blue = true;  // 49 quads a row: the alternation running on makes a checkerboard
  for (int y = -1536; y <= 1536; y += 64) {
    for (int x = -1536; x <= 1536; x += 64) {
      floor_quad(out, first_blue ? blue : yellow, static_cast<float>(x), static_cast<float>(y), white);
      first_blue = !first_blue;
    }
  }
  out.finish();
  return mesh;
}
