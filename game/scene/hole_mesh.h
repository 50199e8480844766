// The static hole as vertex lists grouped by drawing style, built without GL so that the
// grouping and the hidden-wall rule can be checked without a window.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

struct HoleGrid;

// Which texture of the tile set a batch binds; looked up when drawn, so a reloaded tile set
// needs no rebuild.
enum class TextureRole : std::uint8_t {
  none, mud, grass, water, sand, block_moving, half_grass, conveyor, tee, bottom_grass, edge, line
};

// Where a batch's grey comes from. The wall and ramp shades depend on the view azimuth and
// are chosen when drawn; per_vertex takes the colours stored with the vertices.
enum class Shade : std::uint8_t { fixed, x_wall, y_wall, ramp_0, ramp_1, ramp_2, ramp_3, per_vertex };

// Belt tops slide their texture by -scroll (backward) or +scroll (forward) along s.
enum class Scroll : std::uint8_t { none, backward, forward };

struct BatchStyle {
  TextureRole texture = TextureRole::none;
  Shade shade = Shade::fixed;
  float red = 1, green = 1, blue = 1;  // the fixed colour
  bool translucent = false;  // alpha 0.5, blended over what is already drawn
  bool triangles = false;    // GL_TRIANGLES, else GL_QUADS
  Scroll scroll = Scroll::none;
  void set_grey(float g) { red = green = blue = g; }
  auto operator<=>(const BatchStyle&) const = default;
};

struct MeshVertex {
  float x, y, z, s, t;
  std::uint8_t rgba[4];
};

// One step of drawing the hole: a range of vertices in one style, or the moving objects of
// the cells object_cells[first .. first + count) (x index * 49 + y index).
struct MeshStep {
  bool objects = false;
  BatchStyle style;
  int first = 0, count = 0;
};

struct HoleMesh {
  std::vector<MeshVertex> vertices;
  std::vector<MeshStep> steps;
  std::vector<int> object_cells;
  bool any_railing = false;
  // Counts for checking the hidden-wall rule: column walls built and left out.
  int walls_built = 0, walls_hidden = 0;
};

// Collects faces. Faces of opaque cells may be regrouped by style within a run, which changes
// nothing on screen; a translucent cell and everything before and after it keep their order,
// because what shows through water is what was drawn before it.
class MeshBuilder {
 public:
  explicit MeshBuilder(HoleMesh& mesh) : mesh_(mesh) {}
  void quad(const BatchStyle& style, const MeshVertex (&v)[4]);
  void triangle(const BatchStyle& style, const MeshVertex (&v)[3]);
  // Starts and ends a cell whose faces must stay in the order they are given.
  void begin_ordered_cell();
  void end_ordered_cell();
  // The cell's moving objects are drawn after the static faces of its run.
  void add_object_cell(int cell);
  // Ends the current run; call once at the end.
  void finish();
  HoleMesh& mesh() { return mesh_; }

 private:
  void append(const BatchStyle& style, const MeshVertex* v, int n);
  void flush_run();
  HoleMesh& mesh_;
  std::map<BatchStyle, std::vector<MeshVertex>> run_;
  std::vector<MeshVertex>* bucket_ = nullptr;  // the bucket of the last face's style
  BatchStyle bucket_style_;
  std::vector<int> run_objects_;
  bool ordered_ = false;
};

// Levels 0 .. n-1 of the cell that are closed opaque boxes inside a column closed on top, so
// that a neighbour's wall against one of them can never be seen: 0 for water (translucent),
// a cup (open), a ramp, cells without a drawn column or without a surface.
int solid_levels(const HoleGrid& grid, int i, int j);

// The whole static hole: columns, ramps, surfaces, railings and cups, cell by cell in the
// order of the grid, with the moving objects' cells recorded where they are drawn; then the
// tee, which lies in its cell's surface and shows because it comes after it at equal depth.
HoleMesh build_hole_mesh(const HoleGrid& grid);
// True when the hole has belts, oscillating blocks, bumpers or warps, whose picture changes
// from frame to frame by itself.
bool has_moving_parts(const HoleGrid& grid);

// The floor at z 0: its top (grass in the middle, edge outside) and its underside checkerboard.
HoleMesh build_floor_top_mesh();
HoleMesh build_floor_underside_mesh();
