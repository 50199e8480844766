// The solid body of a grid cell: column walls, surfaces by kind, ramp wedges and belts.
// No lighting: each face gets a fixed grey by the way it faces and the view azimuth, chosen
// when the batch is drawn, so turning the view needs no rebuild.
#include "scene/cell_drawing.h"

#include "core/hole/hole_model.h"
#include "scene/hole_mesh.h"

namespace {

// A position plus texture coordinates, so a face can be written as brace lists.
struct V {
  float x, y, z, s, t;
};

// The vertex colour is always opaque white. The grey comes from the batch style instead.
MeshVertex vertex(const V& v) { return {v.x, v.y, v.z, v.s, v.t, {255, 255, 255, 255}}; }

// The four corners go to the builder in the order given, so callers list them around the face.
void quad(MeshBuilder& out, const BatchStyle& style, const V& a, const V& b, const V& c, const V& d) {
  const MeshVertex v[4] = {vertex(a), vertex(b), vertex(c), vertex(d)};
  out.quad(style, v);
}

// The triangles flag is set on a copy, so the caller's style stays usable for quads.
void triangle(MeshBuilder& out, const BatchStyle& style, const V& a, const V& b, const V& c) {
  BatchStyle s = style;
  s.triangles = true;
  const MeshVertex v[3] = {vertex(a), vertex(b), vertex(c)};
  out.triangle(s, v);
}

// Fixed gives a constant grey set now, which does not follow facing or azimuth. Shaded below
// leaves the grey to the Shade role.
BatchStyle fixed(TextureRole texture, float grey) {
  BatchStyle s;
  s.texture = texture;
  s.set_grey(grey);
  return s;
}

BatchStyle shaded(TextureRole texture, Shade shade) {
  BatchStyle s;
  s.texture = texture;
  s.shade = shade;
  return s;
}

// The surface quad on top of a column, with texture coordinates for its four corners in
// the order (x0,y0) (x1,y0) (x1,y1) (x0,y1).
void surface(MeshBuilder& out, const BatchStyle& style, float x0, float y0, float z, const float st[8]) {
  // A cell is 64 units square.
  float x1 = x0 + 64, y1 = y0 + 64;
  quad(out, style, {x0, y0, z, st[0], st[1]}, {x1, y0, z, st[2], st[3]}, {x1, y1, z, st[4], st[5]},
       {x0, y1, z, st[6], st[7]});
}

// Maps the whole texture once over the cell, without turning it.
const float PLAIN[8] = {0, 0, 1, 0, 1, 1, 0, 1};
// Each half-grass kind turns the picture a further quarter counter-clockwise.
const float HALF_GRASS[4][8] = {
    {0, 0, 1, 0, 1, 1, 0, 1},
    {0, 1, 0, 0, 1, 0, 1, 1},
    {1, 1, 0, 1, 0, 0, 1, 0},
    {1, 0, 1, 1, 0, 1, 0, 0},
};

// Kinds -1 and -9 get grass, -6 the moving block, -7 translucent water and -8 sand. Kinds -2 to -5
// get a belt and 4 to 7 get half grass. Every other kind adds no surface.
void add_surface(MeshBuilder& out, float x, float y, float z1, int kind) {
  switch (kind) {
    case -1:
    case -9:
      surface(out, fixed(TextureRole::grass, 0.75f), x, y, z1, PLAIN);
      break;
    case -6:
      surface(out, fixed(TextureRole::block_moving, 0.75f), x, y, z1, PLAIN);
      break;
    case -7: {
      BatchStyle water = fixed(TextureRole::water, 1.0f);
      water.translucent = true;
      surface(out, water, x, y, z1, PLAIN);
      break;
    }
    case -8:
      surface(out, fixed(TextureRole::sand, 1.0f), x, y, z1, PLAIN);
      break;
    case -2:
    case -3:
    case -4:
    case -5:
      // The kind shifts to a belt direction 0 to 3: -5 gives 0 and -2 gives 3.
      add_conveyor_top(out, x, y, z1, kind + 5);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      // The table row is kind - 4, so kind 6 takes the picture turned a half turn.
      surface(out, fixed(TextureRole::half_grass, 0.75f), x, y, z1, HALF_GRASS[kind - 4]);
      break;
    default:
      break;  // ramps and warp pads: no surface here
  }
}

// Whether the neighbour (ni, nj) fills `level` solidly, hiding the wall against it.
bool hidden_by(const HoleGrid& grid, int ni, int nj, int level) {
  // A neighbour outside the grid never hides anything, so the grid's outer walls are always built.
  if (ni < 0 || nj < 0 || ni >= GRID_SIZE || nj >= GRID_SIZE) return false;
  // A neighbour with 2 solid levels hides this column's walls at levels 0 and 1, but not at level
  // 2.
  return level < solid_levels(grid, ni, nj);
}

}  // namespace

// Each level is 32 units tall. Its four walls face -y, +x, +y and -x. The mesh counts walls built
// and skipped, and the surface sits only on the top level.
void add_cell_column(MeshBuilder& out, const HoleGrid& grid, int i, int j, int levels, int draw_top, int kind) {
  const float x = static_cast<float>(cell_corner(i)), y = static_cast<float>(cell_corner(j));
  const float x0 = x, x1 = x + 64, y0 = y, y1 = y + 64;
  HoleMesh& mesh = out.mesh();
  for (int l = 0; l < levels; ++l) {
    // For example, level 2 spans z 64 to 96.
    const float z0 = 32.0f * l, z1 = z0 + 32;
    const bool top = l == levels - 1;
    // The top level of a water cell is translucent water, walls and all.
    const bool water = kind == -7 && top;
    BatchStyle y_wall = shaded(water ? TextureRole::water : TextureRole::mud, Shade::y_wall);
    // Walls at constant y take the y_wall shade and walls at constant x take x_wall. Both share
    // one texture, so a water top's walls are all water.
    BatchStyle x_wall = shaded(y_wall.texture, Shade::x_wall);
    y_wall.translucent = x_wall.translucent = water;
    // The style members are references to the two local styles, valid only within this level's
    // pass.
    const struct {
      const BatchStyle& style;
      int ni, nj;
      V a, b, c, d;
    } walls[4] = {
        {y_wall, i, j - 1, {x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y0, z1, 1, 1}, {x0, y0, z1, 0, 1}},
        {x_wall, i + 1, j, {x1, y0, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y1, z1, 1, 1}, {x1, y0, z1, 0, 1}},
        {y_wall, i, j + 1, {x1, y1, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x0, y1, z1, 1, 1}, {x1, y1, z1, 0, 1}},
        {x_wall, i - 1, j, {x0, y1, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y0, z1, 1, 1}, {x0, y1, z1, 0, 1}},
    };
    for (const auto& w : walls) {
      if (hidden_by(grid, w.ni, w.nj, l)) {
        ++mesh.walls_hidden;
        continue;
      }
      ++mesh.walls_built;
      quad(out, w.style, w.a, w.b, w.c, w.d);
    }
    // The surface sits at z1 of the top level, on the column's top face.
    if (top && draw_top == 1) add_surface(out, x, y, z1, kind);
  }
}

// The column gets height - 1 full levels with no top. Its kind -1 only keeps the walls mud, since
// -1 is not the water kind. For height 3, levels 0 and 1 cover z 0 to 64 and the wedge covers 64
// to 96. For height 1, there is no column and the wedge sits on z 0.
void add_ramp_cell(MeshBuilder& out, const HoleGrid& grid, int i, int j, int height, int kind) {
  if (height > 1) add_cell_column(out, grid, i, j, height - 1, 0, -1);
  add_ramp_wedge(out, static_cast<float>(cell_corner(i)), static_cast<float>(cell_corner(j)), height - 1, kind);
}

// The high edge is +y for kind 0, -x for 1, -y for 2 and +x for 3. The wedge gets a full quad on
// the high side and a triangle on each sloping side, and no wall on the low side, which has no
// height. Unlike column walls, these are never hidden by neighbours.
void add_ramp_wedge(MeshBuilder& out, float x, float y, int base_level, int kind) {
  if (kind < 0 || kind > 3) return;
  const float x0 = x, x1 = x + 64, y0 = y, y1 = y + 64;
  const float z0 = 32.0f * base_level, z1 = z0 + 32;
  const BatchStyle xb = shaded(TextureRole::mud, Shade::x_wall), yb = shaded(TextureRole::mud, Shade::y_wall);
  switch (kind) {
    case 0:
      triangle(out, xb, {x1, y0, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y1, z1, 1, 1});
      quad(out, yb, {x1, y1, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x0, y1, z1, 1, 1}, {x1, y1, z1, 0, 1});
      triangle(out, xb, {x0, y1, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y1, z1, 0, 1});
      break;
    case 1:
      triangle(out, yb, {x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x0, y0, z1, 0, 1});
      triangle(out, yb, {x1, y1, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x0, y1, z1, 1, 1});
      quad(out, xb, {x0, y1, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y0, z1, 1, 1}, {x0, y1, z1, 0, 1});
      break;
    case 2:
      quad(out, yb, {x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y0, z1, 1, 1}, {x0, y0, z1, 0, 1});
      triangle(out, xb, {x1, y0, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y0, z1, 0, 1});
      triangle(out, xb, {x0, y1, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y0, z1, 1, 1});
      break;
    case 3:
      triangle(out, yb, {x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y0, z1, 1, 1});
      quad(out, xb, {x1, y0, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y1, z1, 1, 1}, {x1, y0, z1, 0, 1});
      triangle(out, yb, {x1, y1, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x1, y1, z1, 0, 1});
      break;
  }
  // Each slope direction gets its own grey role for the grass on top.
  const Shade slope[4] = {Shade::ramp_0, Shade::ramp_1, Shade::ramp_2, Shade::ramp_3};
  const BatchStyle grass = shaded(TextureRole::grass, slope[kind]);
  switch (kind) {
    case 0:
      quad(out, grass, {x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y1, z1, 1, 1}, {x0, y1, z1, 0, 1});
      break;
    case 1:
      quad(out, grass, {x0, y0, z1, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y1, z0, 1, 1}, {x0, y1, z1, 0, 1});
      break;
    case 2:
      quad(out, grass, {x0, y0, z1, 0, 0}, {x1, y0, z1, 1, 0}, {x1, y1, z0, 1, 1}, {x0, y1, z0, 0, 1});
      break;
    case 3:
      quad(out, grass, {x1, y0, z1, 0, 0}, {x1, y1, z1, 1, 0}, {x0, y1, z0, 1, 1}, {x0, y0, z0, 0, 1});
      break;
  }
}

// Rows 0 and 2 lay s along y (s falls from 1 at y0 to 0 at y1), while rows 1 and 3 lay it along x.
// Direction 0 or 2 therefore moves the belt along y, and 1 or 3 along x, with Scroll choosing the
// sign.
void add_conveyor_top(MeshBuilder& out, float x, float y, float z, int direction) {
  const float x0 = x, x1 = x + 64, y0 = y, y1 = y + 64;
  // The coordinates at scroll 0; the texture matrix adds -scroll or +scroll to s each frame.
  static const float ST[4][8] = {
      {1, 0, 1, 1, 0, 1, 0, 0},
      {0, 0, 1, 0, 1, 1, 0, 1},
      {1, 0, 1, 1, 0, 1, 0, 0},
      {0, 0, 1, 0, 1, 1, 0, 1},
  };
  // An out-of-range direction adds nothing.
  if (direction < 0 || direction > 3) return;
  BatchStyle belt = fixed(TextureRole::conveyor, 1.0f);
  // Directions 0 and 1 scroll backward, while 2 and 3 scroll forward.
  belt.scroll = direction < 2 ? Scroll::backward : Scroll::forward;
  const float* st = ST[direction];
  quad(out, belt, {x0, y0, z, st[0], st[1]}, {x1, y0, z, st[2], st[3]}, {x1, y1, z, st[4], st[5]},
       {x0, y1, z, st[6], st[7]});
}
