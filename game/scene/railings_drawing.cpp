// Railings along a cell's edges, diagonals and ramp sides, and the cup with its octagonal
// opening. Every box has the centre, size and turn of the railing the ball collides with.
#include "scene/railings_drawing.h"

#include <cmath>
#include <cstdint>

#include "core/hole/hole_model.h"
#include "scene/cell_drawing.h"
#include "scene/hole_mesh.h"

namespace {

const int RAIL_COLOUR[3] = {255, 255, 255};

// Right-handed rotation by `angle` about a unit axis, in the engine's 3 x 4 row-major layout.
void rotation_about(float ax, float ay, float az, float angle, float R[12]) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const double m[3][3] = {
      {t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay},
      {t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax},
      {t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c},
  };
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) R[r * 4 + k] = static_cast<float>(m[r][k]);
    R[r * 4 + 3] = 0;
  }
}

enum class Shading { x_long, y_long };

struct Colour {
  std::uint8_t r, g, b;
};

// A box of full edge lengths `sides` turned by R and moved to `centre`, as flat-coloured
// triangles: the long sides at the full colour, the ends at a quarter, top and bottom at half.
// The faces are split and coloured as a flat-shaded strip and two fans would be.
// Faces of a box by the direction they face, for leaving out the ones no view can see.
enum BoxFace : unsigned { NEG_X = 1, POS_Y = 2, POS_X = 4, NEG_Y = 8, TOP = 16, BOTTOM = 32 };

void add_box(MeshBuilder& out, const float sides[3], const float R[12], const float centre[3], bool x_long,
             unsigned hidden) {
  const float hx = sides[0] / 2, hy = sides[1] / 2, hz = sides[2] / 2;
  const Colour C{std::uint8_t(RAIL_COLOUR[0]), std::uint8_t(RAIL_COLOUR[1]), std::uint8_t(RAIL_COLOUR[2])};
  const Colour Q{std::uint8_t(RAIL_COLOUR[0] / 4), std::uint8_t(RAIL_COLOUR[1] / 4), std::uint8_t(RAIL_COLOUR[2] / 4)};
  const Colour H{std::uint8_t(RAIL_COLOUR[0] / 2), std::uint8_t(RAIL_COLOUR[1] / 2), std::uint8_t(RAIL_COLOUR[2] / 2)};
  const Colour side_x = x_long ? Q : C;  // the -x and +x faces
  const Colour side_y = x_long ? C : Q;  // the +y and -y faces

  auto place = [&](float x, float y, float z, Colour c) {
    MeshVertex v{};
    v.x = R[0] * x + R[1] * y + R[2] * z + centre[0];
    v.y = R[4] * x + R[5] * y + R[6] * z + centre[1];
    v.z = R[8] * x + R[9] * y + R[10] * z + centre[2];
    v.rgba[0] = c.r;
    v.rgba[1] = c.g;
    v.rgba[2] = c.b;
    v.rgba[3] = 255;
    return v;
  };
  BatchStyle style;
  style.shade = Shade::per_vertex;
  style.triangles = true;

  // The sides as a strip around the box; each triangle takes the colour of its last vertex.
  const float strip[10][3] = {{-hx, -hy, -hz}, {-hx, -hy, hz}, {-hx, hy, -hz}, {-hx, hy, hz}, {hx, hy, -hz},
                              {hx, hy, hz},    {hx, -hy, -hz}, {hx, -hy, hz},  {-hx, -hy, -hz}, {-hx, -hy, hz}};
  const Colour strip_colour[10] = {side_x, side_x, side_x, side_x, side_y, side_y, side_x, side_x, side_y, side_y};
  const unsigned strip_face[4] = {NEG_X, POS_Y, POS_X, NEG_Y};  // two triangles each
  for (int k = 0; k < 8; ++k) {
    if (hidden & strip_face[k / 2]) continue;
    // Odd triangles of a strip swap their first two vertices to keep the winding.
    const int a = k % 2 == 0 ? k : k + 1, b = k % 2 == 0 ? k + 1 : k, c = k + 2;
    const Colour col = strip_colour[c];
    const MeshVertex tri[3] = {place(strip[a][0], strip[a][1], strip[a][2], col),
                               place(strip[b][0], strip[b][1], strip[b][2], col),
                               place(strip[c][0], strip[c][1], strip[c][2], col)};
    out.triangle(style, tri);
  }
  // Top and bottom, each a fan of two triangles.
  const float fans[2][4][3] = {{{-hx, -hy, hz}, {hx, -hy, hz}, {hx, hy, hz}, {-hx, hy, hz}},
                               {{-hx, -hy, -hz}, {-hx, hy, -hz}, {hx, hy, -hz}, {hx, -hy, -hz}}};
  for (int f = 0; f < 2; ++f) {
    if (hidden & (f == 0 ? TOP : BOTTOM)) continue;
    const auto& fan = fans[f];
    for (int k = 1; k <= 2; ++k) {
      const MeshVertex tri[3] = {place(fan[0][0], fan[0][1], fan[0][2], H),
                                 place(fan[k][0], fan[k][1], fan[k][2], H),
                                 place(fan[k + 1][0], fan[k + 1][1], fan[k + 1][2], H)};
      out.triangle(style, tri);
    }
  }
}

void rail_box(MeshBuilder& out, float sx, float sy, float sz, float cx, float cy, float cz, float ax, float ay,
              float az, float angle, Shading shading, unsigned hidden = 0) {
  float R[12];
  rotation_about(ax, ay, az, angle, R);
  const float centre[3] = {cx, cy, cz};
  const float sides[3] = {sx, sy, sz};
  add_box(out, sides, R, centre, shading == Shading::x_long, hidden);
}

// The four straight edge railings of a cell as boxes in the grid, for finding faces that lie
// against another railing: such a face is inside the railings' solid and never seen.
struct Span {
  float x0, x1, y0, y1;
};

int straight_rails(const HoleGrid& grid, int i, int j, int h, Span out[4]) {
  if (i < 0 || j < 0 || i >= GRID_SIZE || j >= GRID_SIZE) return 0;
  const int r = grid.rail_flags[i][j];
  if (r <= 0 || grid.height[i][j] != h) return 0;  // only railings at the same height meet face to face
  const float x = static_cast<float>(cell_corner(i)), y = static_cast<float>(cell_corner(j));
  int n = 0;
  if (r & RAIL_POS_Y) out[n++] = {x, x + 64, y + 54, y + 64};
  if (r & RAIL_POS_X) out[n++] = {x + 54, x + 64, y, y + 64};
  if (r & RAIL_NEG_Y) out[n++] = {x, x + 64, y, y + 10};
  if (r & RAIL_NEG_X) out[n++] = {x, x + 10, y, y + 64};
  return n;
}

// The side faces of `box` that another straight railing of the same height covers wholly.
unsigned covered_sides(const Span& box, const Span* others, int count) {
  unsigned hidden = 0;
  for (int n = 0; n < count; ++n) {
    const Span& o = others[n];
    const bool spans_y = o.y0 <= box.y0 && o.y1 >= box.y1, spans_x = o.x0 <= box.x0 && o.x1 >= box.x1;
    if (spans_y && o.x0 == box.x1) hidden |= POS_X;
    if (spans_y && o.x1 == box.x0) hidden |= NEG_X;
    if (spans_x && o.y0 == box.y1) hidden |= POS_Y;
    if (spans_x && o.y1 == box.y0) hidden |= NEG_Y;
  }
  return hidden;
}

void add_sloped_railings(MeshBuilder& out, float x, float y, int h, int kind, int rails) {
  const float theta = 0.4636476f;
  const float len = 71.55418f;
  const float s = 2.236067977f;
  const float zr = 32.0f * (h - 1) + 16 + 4.472135955f;
  const bool near_side = rails == -2 || rails == -4;
  const bool far_side = rails == -3 || rails == -4;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0 ? !near_side : !far_side) continue;
    const float across = pass == 0 ? 5.0f : 59.0f;  // 5 in from the low or the high side
    switch (kind) {
      case 0: rail_box(out, 10, len, 10, x + across, y + 32 - s, zr, 1, 0, 0, theta, Shading::y_long); break;
      case 1: rail_box(out, len, 10, 10, x + 32 + s, y + across, zr, 0, 1, 0, theta, Shading::x_long); break;
      case 2: rail_box(out, 10, len, 10, x + across, y + 32 + s, zr, 1, 0, 0, -theta, Shading::y_long); break;
      case 3: rail_box(out, len, 10, 10, x + 32 - s, y + across, zr, 0, 1, 0, -theta, Shading::x_long); break;
    }
  }
}

void add_flat_railings(MeshBuilder& out, const HoleGrid& grid, int i, int j, int h, int kind, int rails) {
  const float x = static_cast<float>(cell_corner(i)), y = static_cast<float>(cell_corner(j));
  const float zf = 32.0f * h + 5;
  const float diagonal = 80.50966799f, quarter_turn = 0.78539819f;
  // The straight railings of this cell and its eight neighbours at the same height.
  Span others[9 * 4];
  int count = 0;
  for (int di = -1; di <= 1; ++di)
    for (int dj = -1; dj <= 1; ++dj) count += straight_rails(grid, i + di, j + dj, h, others + count);
  // Standing on an opaque column, a railing's underside could be seen only from inside it;
  // through water's translucent walls it can.
  const unsigned under = h >= 1 && kind != KIND_WATER ? BOTTOM : 0;
  auto hidden = [&](Span box) {
    Span rest[9 * 4];
    int n = 0;
    for (int k = 0; k < count; ++k)
      if (!(others[k].x0 == box.x0 && others[k].x1 == box.x1 && others[k].y0 == box.y0 && others[k].y1 == box.y1))
        rest[n++] = others[k];
    return covered_sides(box, rest, n) | under;
  };
  if (rails & 1)
    rail_box(out, 64, 10, 10, x + 32, y + 59, zf, 0, 1, 0, 0, Shading::x_long, hidden({x, x + 64, y + 54, y + 64}));
  if (rails & 2)
    rail_box(out, 10, 64, 10, x + 59, y + 32, zf, 0, 1, 0, 0, Shading::y_long, hidden({x + 54, x + 64, y, y + 64}));
  if (rails & 4)
    rail_box(out, 64, 10, 10, x + 32, y + 5, zf, 0, 1, 0, 0, Shading::x_long, hidden({x, x + 64, y, y + 10}));
  if (rails & 8)
    rail_box(out, 10, 64, 10, x + 5, y + 32, zf, 0, 1, 0, 0, Shading::y_long, hidden({x, x + 10, y, y + 64}));
  if (rails & 16) rail_box(out, 10, diagonal, 10, x + 32, y + 32, zf, 0, 0, 1, -quarter_turn, Shading::y_long);
  if (rails & 32) rail_box(out, 10, diagonal, 10, x + 32, y + 32, zf, 0, 0, 1, quarter_turn, Shading::y_long);
}

struct P {
  float x, y;
};

MeshVertex textured(float x, float y, float z, float s, float t) { return {x, y, z, s, t, {255, 255, 255, 255}}; }

void add_cup(MeshBuilder& out, const HoleGrid& grid, int i, int j, int h) {
  const float x = static_cast<float>(cell_corner(i)), y = static_cast<float>(cell_corner(j));
  const float z1 = 32.0f * h, z0 = 32.0f * (h - 1);
  const float c1 = 26.20101013f, c2 = 37.79898987f;

  BatchStyle grass;
  grass.texture = TextureRole::grass;
  grass.set_grey(0.75f);
  auto grass_quad = [&](P a, P b, P c, P d) {
    const MeshVertex v[4] = {textured(x + a.x, y + a.y, z1, 0, 0), textured(x + b.x, y + b.y, z1, 1, 0),
                             textured(x + c.x, y + c.y, z1, 1, 1), textured(x + d.x, y + d.y, z1, 0, 1)};
    out.quad(grass, v);
  };
  grass_quad({0, 0}, {64, 0}, {64, 18}, {0, 18});
  grass_quad({46, 18}, {64, 18}, {64, 64}, {46, 64});
  grass_quad({46, 46}, {46, 64}, {0, 64}, {0, 46});
  grass_quad({18, 18}, {18, 46}, {0, 46}, {0, 18});

  struct TP {
    float x, y, s, t;
  };
  BatchStyle corners = grass;
  corners.triangles = true;
  auto corner = [&](TP a, TP b, TP c) {
    const MeshVertex v[3] = {textured(x + a.x, y + a.y, z1, a.s, a.t), textured(x + b.x, y + b.y, z1, b.s, b.t),
                             textured(x + c.x, y + c.y, z1, c.s, c.t)};
    out.triangle(corners, v);
  };
  corner({c2, 18, 0, 0}, {46, 18, 1, 0}, {46, c1, 1, 1});
  corner({46, c2, 1, 0}, {46, 46, 1, 1}, {c2, 46, 0, 1});
  corner({c1, 46, 1, 1}, {18, 46, 0, 1}, {18, c2, 0, 0});
  corner({c1, 18, 1, 0}, {18, c1, 0, 1}, {18, 18, 0, 0});

  // The opening's walls face the hole's centre, all at the same grey.
  BatchStyle mud;
  mud.texture = TextureRole::mud;
  mud.set_grey(0.5f);
  const P octagon[9] = {{46, c2}, {c2, 46}, {c1, 46}, {18, c2}, {18, c1}, {c1, 18}, {c2, 18}, {46, c1}, {46, c2}};
  for (int e = 0; e < 8; ++e) {
    const P a = octagon[e], b = octagon[e + 1];
    const MeshVertex v[4] = {textured(x + a.x, y + a.y, z1, 1, 1), textured(x + b.x, y + b.y, z1, 0, 1),
                             textured(x + b.x, y + b.y, z0, 0, 0), textured(x + a.x, y + a.y, z0, 1, 0)};
    out.quad(mud, v);
  }
  add_cell_column(out, grid, i, j, h, 0, -1);
}

}  // namespace

void add_railings(MeshBuilder& out, const HoleGrid& grid, int i, int j, int h, int kind, int rails) {
  const float x = static_cast<float>(cell_corner(i)), y = static_cast<float>(cell_corner(j));
  out.mesh().any_railing = true;
  if (kind >= 0 && kind <= 3 && (rails == -2 || rails == -3 || rails == -4))
    add_sloped_railings(out, x, y, h, kind, rails);
  if (rails > 0) {
    add_flat_railings(out, grid, i, j, h, kind, rails);
    if (rails & 64) add_cup(out, grid, i, j, h);
  }
}
