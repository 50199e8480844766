// The hole editor's tool previews: white line figures on the cell under the mouse that show
// what a click there would place.
#include "scene/editor_previews.h"

#include <GL/gl.h>

#include <initializer_list>

#include "core/hole/hole_model.h"
#include "scene/editor_rules.h"
#include "scene/editor_state.h"
#include "scene/textures.h"

namespace {

// A point of a figure, relative to the cell's low corner.
struct P {
  // u and v are offsets from the cell corner, from 0 to 64. z is already a world height and is
  // used as given.
  float u, v, z;
};

// Draws figures relative to one cell's corner; zt is one unit above the cell's top.
struct Figure {
  // zb is one level below zt and is used for the low edges of ramps. Segments emit two vertices
  // each, so under GL_LINES each is a line, and under GL_POINTS the same calls give single points.
  float x0, y0, zt, zb;

  // Only u and v are moved by the cell corner.
  void vertex(P p) const { glVertex3f(x0 + p.u, y0 + p.v, p.z); }
  void segment(P a, P b) const {
    vertex(a);
    vertex(b);
  }
  // Gives count - 1 segments, so a count of 0 or 1 draws nothing.
  void chain(const P* points, int count) const {
    for (int n = 0; n + 1 < count; ++n) segment(points[n], points[n + 1]);
  }
  // Adds the closing segment from the last point back to the first, so count must be at least 1.
  void loop(const P* points, int count) const {
    chain(points, count);
    segment(points[count - 1], points[0]);
  }
  // A flat loop or chain at zt from (u, v) pairs.
  template <int N>
  void flat(const float (&uv)[N][2], bool closed) const {
    // N comes from the array's type, so every figure table is passed whole.
    P points[N];
    for (int n = 0; n < N; ++n) points[n] = {uv[n][0], uv[n][1], zt};
    if (closed) loop(points, N);
    else chain(points, N);
  }
};

// The cell's square outline at the preview height.
const float CELL_OUTLINE[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};

// The outline of a ramp's top, high edge at zt.
void draw_ramp_top(const Figure& f, int kind) {
  // The row is the ramp kind and gives the heights of corners (0,0), (64,0), (64,64) and (0,64).
  // Kind 0 is high along v = 64, like the cell drawing's +y ramp. Kind must be 0 to 3, which the
  // callers check with is_ramp_kind.
  const float t = f.zt, b = f.zb;
  const float z[4][4] = {{b, b, t, t}, {t, b, b, t}, {t, t, b, b}, {b, t, t, b}};
  const P points[4] = {{0, 0, z[kind][0]}, {64, 0, z[kind][1]}, {64, 64, z[kind][2]}, {0, 64, z[kind][3]}};
  f.loop(points, 4);
}

// A ramp cell always shows its sloped outline, whatever the choice. Otherwise choices 0 to 3 show
// an open bracket 20 deep along one edge, 4 to 7 a corner triangle, and anything else the full
// outline.
void draw_block_figure(const Figure& f, int kind, int choice) {
  if (is_ramp_kind(kind)) {
    draw_ramp_top(f, kind);
    return;
  }
  static const float brackets[4][4][2] = {
      {{64, 44}, {64, 64}, {0, 64}, {0, 44}},   // 0: high edge at +y
      {{20, 64}, {0, 64}, {0, 0}, {20, 0}},     // 1: -x
      {{0, 20}, {0, 0}, {64, 0}, {64, 20}},     // 2: -y
      {{44, 0}, {64, 0}, {64, 64}, {44, 64}}};  // 3: +x
  // Each triangle leaves out one corner of the cell. Choice 4 omits (64,64), 5 omits (0,64), 6
  // omits (0,0) and 7 omits (64,0).
  static const float corners[4][3][2] = {
      {{0, 0}, {64, 0}, {0, 64}}, {{0, 0}, {64, 0}, {64, 64}}, {{64, 0}, {64, 64}, {0, 64}}, {{0, 0}, {64, 64}, {0, 64}}};
  if (choice >= 0 && choice <= 3) f.flat(brackets[choice], false);
  else if (choice >= 4 && choice <= 7) f.flat(corners[choice - 4], true);
  else f.flat(CELL_OUTLINE, true);
}

void draw_railing_figure(const Figure& f, int kind, int choice) {
  if (is_ramp_kind(kind)) {
    // On a ramp, only the near and far railings have a figure. Every other choice draws nothing.
    if (choice != RAMP_RAIL_NEAR && choice != RAMP_RAIL_FAR) return;
    const float t = f.zt, b = f.zb;
    const bool near = choice == RAMP_RAIL_NEAR;
    // The 10-wide strip along the chosen side, following the slope.
    P strip[4];
    switch (kind) {
      case 0: {
        // The strip starts at a = 0 for the near side or 54 for the far one, so it is 10 wide and,
        // when far, ends on the cell's edge at 64.
        const float a = near ? 0 : 54;
        strip[0] = {a, 0, b}; strip[1] = {a + 10, 0, b}; strip[2] = {a + 10, 64, t}; strip[3] = {a, 64, t};
        break;
      }
      case 1: {
        const float a = near ? 0 : 54;
        strip[0] = {0, a, t}; strip[1] = {64, a, b}; strip[2] = {64, a + 10, b}; strip[3] = {0, a + 10, t};
        break;
      }
      case 2: {
        const float a = near ? 0 : 54;
        strip[0] = {a, 0, t}; strip[1] = {a + 10, 0, t}; strip[2] = {a + 10, 64, b}; strip[3] = {a, 64, b};
        break;
      }
      default: {
        const float a = near ? 0 : 54;
        strip[0] = {0, a, b}; strip[1] = {64, a, t}; strip[2] = {64, a + 10, t}; strip[3] = {0, a + 10, b};
        break;
      }
    }
    f.loop(strip, 4);
    return;
  }
  // c is 10 / √2, so each diagonal band's edges, y = x - c and y = x + c, lie 10 apart, like the
  // straight strips. c1 and c2 are 32 ∓ 14 × tan 22.5°, making a regular octagon with apothem 14
  // around the centre.
  constexpr float c = 7.071067812f, c1 = 26.20101013f, c2 = 37.79898987f;
  switch (choice) {
    case RAIL_DIAGONAL_RISING: {
      const float band[4][2] = {{c, 0}, {64, 64 - c}, {64 - c, 64}, {0, c}};
      f.flat(band, true);
      break;
    }
    case RAIL_DIAGONAL_FALLING: {
      const float band[4][2] = {{64 - c, 0}, {64, c}, {c, 64}, {0, 64 - c}};
      f.flat(band, true);
      break;
    }
    case CUP: {
      const float cup[8][2] = {{c1, 18}, {c2, 18}, {46, c1}, {46, c2}, {c2, 46}, {c1, 46}, {18, c2}, {18, c1}};
      f.flat(cup, true);
      break;
    }
    case RAIL_POS_Y: {
      const float strip[4][2] = {{0, 54}, {64, 54}, {64, 64}, {0, 64}};
      f.flat(strip, true);
      break;
    }
    case RAIL_POS_X: {
      const float strip[4][2] = {{64, 0}, {64, 64}, {54, 64}, {54, 0}};
      f.flat(strip, true);
      break;
    }
    case RAIL_NEG_Y: {
      const float strip[4][2] = {{0, 0}, {64, 0}, {64, 10}, {0, 10}};
      f.flat(strip, true);
      break;
    }
    case RAIL_NEG_X: {
      const float strip[4][2] = {{0, 0}, {10, 0}, {10, 64}, {0, 64}};
      f.flat(strip, true);
      break;
    }
    default:
      break;
  }
}

// The choice is the belt kind, and the row is choice - KIND_CONVEYOR_NEG_Y. A choice outside that
// range draws no arrow.
void draw_conveyor_arrow(const Figure& f, int choice) {
  // Shaft, then two head segments from the tip.
  static const float arrows[4][6][2] = {
      {{32, 56}, {32, 8}, {32, 8}, {40, 24}, {32, 8}, {24, 24}},     // -5: toward -y
      {{8, 32}, {56, 32}, {56, 32}, {40, 40}, {56, 32}, {40, 24}},   // -4: toward +x
      {{32, 56}, {32, 8}, {32, 56}, {24, 40}, {32, 56}, {40, 40}},   // -3: toward +y
      {{8, 32}, {56, 32}, {8, 32}, {24, 40}, {8, 32}, {24, 24}}};    // -2: toward -x
  if (choice < KIND_CONVEYOR_NEG_Y || choice > KIND_CONVEYOR_NEG_X) return;
  const auto& a = arrows[choice - KIND_CONVEYOR_NEG_Y];
  // Steps n = 0, 2, 4 read three segments, as start and end pairs.
  for (int n = 0; n < 6; n += 2) f.segment({a[n][0], a[n][1], f.zt}, {a[n + 1][0], a[n + 1][1], f.zt});
}

// One arrow points up at u 21 and one down at u 42. Both span zt + 32 to zt + 64 above the cell,
// over the cell outline.
void draw_oscillating_block_figure(const Figure& f) {
  const float t = f.zt;
  // Up and down arrows standing in the plane v = 32, points as (u, z).
  const float arrows[6][4] = {{21, t + 32, 21, t + 64},      {21, t + 64, 10.5f, t + 56},
                              {21, t + 64, 31.5f, t + 56},   {42, t + 32, 42, t + 64},
                              {42, t + 32, 31.5f, t + 40},   {42, t + 32, 52.5f, t + 40}};
  for (const auto& s : arrows) f.segment({s[0], 32, s[1]}, {s[2], 32, s[3]});
  f.flat(CELL_OUTLINE, true);
}

// An 8-unit square at the centre, plus two 6-unit ticks at each of the four corners.
void draw_place_ball_figure(const Figure& f) {
  const float square[4][2] = {{28, 28}, {36, 28}, {36, 36}, {28, 36}};
  f.flat(square, true);
  const float ticks[8][4] = {{0, 0, 6, 0},     {0, 0, 0, 6},     {64, 0, 58, 0},   {64, 0, 64, 6},
                             {64, 64, 64, 58}, {64, 64, 58, 64}, {0, 64, 6, 64},   {0, 64, 0, 58}};
  for (const auto& s : ticks) f.segment({s[0], s[1], f.zt}, {s[2], s[3], f.zt});
}

// Any choice other than the entry (and other than 0, which run_preview filters out) draws the
// Z-like chain.
void draw_warp_figure(const Figure& f, int choice) {
  if (choice == CHOICE_WARP_ENTRY) {
    const float w[5][2] = {{8, 48}, {24, 16}, {32, 32}, {40, 16}, {56, 48}};
    f.flat(w, false);
  } else {
    const float z[4][2] = {{8, 48}, {56, 48}, {8, 16}, {56, 16}};
    f.flat(z, false);
  }
}

// A 3 × 3 grid of troughs, each 16 wide and dipping 8 units to zt, along rows v = 16, 32 and 48.
void draw_water_figure(const Figure& f) {
  const float t = f.zt;
  for (float v : {16.0f, 32.0f, 48.0f}) {
    for (float s : {8.0f, 24.0f, 40.0f}) {
      const P trough[6] = {{s, v, t + 8},      {s + 1, v, t + 3},  {s + 5, v, t},
                           {s + 10, v, t},     {s + 14, v, t + 3}, {s + 16, v, t + 8}};
      f.chain(trough, 6);
    }
  }
}

// Single points (the caller began GL_POINTS): a staggered grid of 256.
void draw_sand_figure(const Figure& f) {
  // w takes the 8 values 2 to 58. Each pass draws 16 points at u 2 to 62, then 16 points 4 higher
  // shifted by 1: 8 × 32 = 256.
  for (float w = 2; w < 64; w += 8) {
    for (float u = 2; u <= 62; u += 4) f.vertex({u, w, f.zt});
    for (float u = 3; u <= 63; u += 4) f.vertex({u, w + 4, f.zt});
  }
}

// An octagonal post 12 across, from zt up 20 units. At its top, a wider octagon is joined to it by
// 8 spokes.
void draw_bumper_figure(const Figure& f) {
  const float post[8][2] = {{26, 29}, {29, 26}, {35, 26}, {38, 29}, {38, 35}, {35, 38}, {29, 38}, {26, 35}};
  const float cap[8][2] = {{14, 23}, {23, 14}, {41, 14}, {50, 23}, {50, 41}, {41, 50}, {23, 50}, {14, 41}};
  const float low = f.zt, high = f.zt + 20;
  P post_low[8], post_high[8], cap_high[8];
  for (int n = 0; n < 8; ++n) {
    post_low[n] = {post[n][0], post[n][1], low};
    post_high[n] = {post[n][0], post[n][1], high};
    cap_high[n] = {cap[n][0], cap[n][1], high};
  }
  f.loop(post_low, 8);
  f.loop(post_high, 8);
  for (int n = 0; n < 8; ++n) f.segment(post_low[n], post_high[n]);
  f.loop(cap_high, 8);
  for (int n = 0; n < 8; ++n) f.segment(cap_high[n], post_high[n]);
}

// The steps every preview shares: find the cell, write the outputs, and on the grid decide
// the choice and draw its figure in white lines (points for sand).
int run_preview(int tool, float* cell_x, float* cell_y, float picked_x, float picked_y, int* choice,
                float* corner_x, float* corner_y) {
  // The cell and corner outputs are written even off the grid. Off the grid the choice becomes -1,
  // the result is 1, and no GL drawing happens.
  const PreviewCell cell = locate_preview_cell(picked_x, picked_y);
  *cell_x = static_cast<float>(cell.column);
  *cell_y = static_cast<float>(cell.row);
  *corner_x = cell.corner_x;
  *corner_y = cell.corner_y;
  if (!cell.on_grid) {
    *choice = -1;
    return 1;
  }
  const int i = cell.column, j = cell.row;
  const int kind = hole_grid.cell_kind[i][j];
  // One unit above the cell's top, so the lines lie over its surface rather than in it. Height 2
  // gives zt 65 and zb 33.
  const float zt = 32.0f * static_cast<float>(hole_grid.height[i][j]) + 1.0f;
  const Figure f{cell.corner_x, cell.corner_y, zt, zt - 32.0f};
  // The choice is written out whatever it is, including 0 for a cell that does not qualify.
  const int ch = preview_choice(tool, i, j, picked_x, picked_y, cell.corner_x, cell.corner_y);
  *choice = ch;

  glBindTexture(GL_TEXTURE_2D, textures.line_texture);
  glColor3f(1, 1, 1);
  glLineWidth(1);
  // One begin/end pair wraps every figure, so the figure functions only emit vertices. A cell that
  // draws nothing still issues an empty pair.
  glBegin(tool == TOOL_SAND ? GL_POINTS : GL_LINES);
  // A cell that does not qualify shows nothing; Blocks and Railings decide for themselves.
  if (tool == TOOL_BLOCKS) draw_block_figure(f, kind, ch);
  else if (tool == TOOL_RAILINGS) draw_railing_figure(f, kind, ch);
  else if (ch != 0) {
    switch (tool) {
      case TOOL_CONVEYOR_BELTS: draw_conveyor_arrow(f, ch); break;
      case TOOL_OSCILLATING_BLOCKS: draw_oscillating_block_figure(f); break;
      case TOOL_PLACE_BALL: draw_place_ball_figure(f); break;
      case TOOL_WARP_ZONES: draw_warp_figure(f, ch); break;
      case TOOL_WATER: draw_water_figure(f); break;
      case TOOL_SAND: draw_sand_figure(f); break;
      case TOOL_BUMPERS: draw_bumper_figure(f); break;
      default: break;
    }
  }
  glEnd();
  return 0;
}

}  // namespace

// Makes each preview match the ToolPreview signature. The two unnamed floats are ignored.
#define ZEMBROOK_PREVIEW(name, tool)                                                                     \
  int name(float* cell_x, float* cell_y, float picked_x, float picked_y, float, float, int* choice,      \
           float* corner_x, float* corner_y) {                                                           \
    return run_preview(tool, cell_x, cell_y, picked_x, picked_y, choice, corner_x, corner_y);           \
  }

ZEMBROOK_PREVIEW(preview_block_tool, TOOL_BLOCKS)
ZEMBROOK_PREVIEW(preview_railing_tool, TOOL_RAILINGS)
ZEMBROOK_PREVIEW(preview_conveyor_tool, TOOL_CONVEYOR_BELTS)
ZEMBROOK_PREVIEW(preview_oscillating_block_tool, TOOL_OSCILLATING_BLOCKS)
ZEMBROOK_PREVIEW(preview_place_ball_tool, TOOL_PLACE_BALL)
ZEMBROOK_PREVIEW(preview_warp_tool, TOOL_WARP_ZONES)
ZEMBROOK_PREVIEW(preview_water_tool, TOOL_WATER)
ZEMBROOK_PREVIEW(preview_sand_tool, TOOL_SAND)
ZEMBROOK_PREVIEW(preview_bumper_tool, TOOL_BUMPERS)

#undef ZEMBROOK_PREVIEW

ToolPreview tool_preview(int tool) {
  // Indexed by the tool number, so the order must follow the tool constants. Any tool outside 0 to
  // 8 gets nullptr.
  static const ToolPreview previews[9] = {preview_block_tool,          preview_railing_tool,
                                          preview_conveyor_tool,       preview_oscillating_block_tool,
                                          preview_place_ball_tool,     preview_warp_tool,
                                          preview_water_tool,          preview_sand_tool,
                                          preview_bumper_tool};
  return tool >= 0 && tool <= 8 ? previews[tool] : nullptr;
}
