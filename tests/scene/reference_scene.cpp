// A straightforward drawing of the hole kept beside the game's batched one: every face sent
// on its own in immediate mode, cell by cell in the grid's order, nothing cached or left out.
// The batched frame must look the same.
#include "reference_scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/hole/hole_model.h"
#include "scene/camera_picking.h"
#include "scene/objects.h"
#include "scene/scene_rules.h"
#include "scene/textures.h"
#include "scene/view_state.h"

namespace reference {
namespace {

// One vertex: position, then texture coordinates s and t.
struct V {
  float x, y, z, s, t;
};

// Each face is its own glBegin/glEnd pair; the texture coordinate is set before each vertex so it
// belongs to that vertex.
void quad(const V& a, const V& b, const V& c, const V& d) {
  glBegin(GL_QUADS);
  for (const V* v : {&a, &b, &c, &d}) {
    glTexCoord2f(v->s, v->t);
    glVertex3f(v->x, v->y, v->z);
  }
  glEnd();
}

void triangle(const V& a, const V& b, const V& c) {
  glBegin(GL_TRIANGLES);
  for (const V* v : {&a, &b, &c}) {
    glTexCoord2f(v->s, v->t);
    glVertex3f(v->x, v->y, v->z);
  }
  glEnd();
}

void grey(float b) { glColor3f(b, b, b); }

// Brightness for walls perpendicular to the x axis (passing true) or to the y axis (passing
// false), both depending on the view's azimuth.
float x_wall() { return wall_brightness(true, view.view_azimuth); }
float y_wall() { return wall_brightness(false, view.view_azimuth); }

// The surface quad on top of a column, with texture coordinates for its four corners in
// the order (x0,y0) (x1,y0) (x1,y1) (x0,y1).
void surface(float x0, float y0, float z, const float st[8]) {
  // Cells are 64 units wide in x and y.
  float x1 = x0 + 64, y1 = y0 + 64;
  quad({x0, y0, z, st[0], st[1]}, {x1, y0, z, st[2], st[3]}, {x1, y1, z, st[4], st[5]}, {x0, y1, z, st[6], st[7]});
}

// The whole texture once, with (0,0) at the (x0,y0) corner.
const float PLAIN[8] = {0, 0, 1, 0, 1, 1, 0, 1};
// Each half-grass kind turns the picture a further quarter counter-clockwise.
const float HALF_GRASS[4][8] = {
    {0, 0, 1, 0, 1, 1, 0, 1},
    {0, 1, 0, 0, 1, 0, 1, 1},
    {1, 1, 0, 1, 0, 0, 1, 0},
    {1, 0, 1, 1, 0, 1, 0, 0},
};

// Kind codes pick the top: -1 and -9 grass, -6 the moving block, -7 half-transparent water, -8
// sand, -2 to -5 a conveyor, and 4 to 7 half grass; any other kind draws no top.
void draw_surface(float x, float y, float z1, int kind) {
  switch (kind) {
    case -1:
    case -9:
      glBindTexture(GL_TEXTURE_2D, textures.grass);
      grey(0.75f);
      surface(x, y, z1, PLAIN);
      break;
    case -6:
      glBindTexture(GL_TEXTURE_2D, textures.block_moving);
      grey(0.75f);
      surface(x, y, z1, PLAIN);
      break;
    case -7:
      glBindTexture(GL_TEXTURE_2D, textures.water);
      // Blending is left on here; draw_cell_column sets its own flag for the same water top and
      // turns blending off after the column.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_BLEND);
      glColor4f(1, 1, 1, 0.5f);
      surface(x, y, z1, PLAIN);
      break;
    case -8:
      glBindTexture(GL_TEXTURE_2D, textures.sand);
      grey(1.0f);
      surface(x, y, z1, PLAIN);
      break;
    case -2:
    case -3:
    case -4:
    case -5:
      glBindTexture(GL_TEXTURE_2D, textures.conveyor);
      grey(1.0f);
      // kind + 5 maps -5 to direction 0 and -2 to direction 3.
      draw_conveyor_top(x, y, z1, kind + 5);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      glBindTexture(GL_TEXTURE_2D, textures.half_grass);
      grey(0.75f);
      // kind - 4 picks the row: 4 gives row 0, 7 gives row 3.
      surface(x, y, z1, HALF_GRASS[kind - 4]);
      break;
    default:
      break;  // ramps and warp pads: no surface here
  }
}

const int RAIL_COLOUR[3] = {255, 255, 255};

// Right-handed rotation by `angle` about a unit axis, in the engine's 3 x 4 row-major layout.
void rotation_about(float ax, float ay, float az, float angle, float R[12]) {
  // Axis-angle rotation matrix, computed in double and stored with a zero fourth column. Example:
  // axis (0,0,1) and angle π/2 give a first row of (0,-1,0).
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

enum class Shade { x_long, y_long };

// Draws a box of sides sx, sy, sz at the given centre, turned by angle about the axis, in the pose
// push_body_pose sets; glPopMatrix follows the drawing.
void rail_box(float sx, float sy, float sz, float cx, float cy, float cz, float ax, float ay, float az, float angle,
              Shade shade) {
  float R[12];
  rotation_about(ax, ay, az, angle, R);
  const float centre[3] = {cx, cy, cz};
  const float sides[3] = {sx, sy, sz};
  push_body_pose(centre, R);
  if (shade == Shade::x_long) draw_box_x_shaded(sides, RAIL_COLOUR);
  else draw_box_y_shaded(sides, RAIL_COLOUR);
  glPopMatrix();
}

// Long faces get the full colour, the end faces a quarter and top and bottom a half; for x_long
// the ±x faces are the ends. Example: 255 becomes 63 for the ends and 127 for top and bottom.
void shaded_box(const float sides[3], const int colour[3], bool x_long) {
  const float hx = sides[0] / 2, hy = sides[1] / 2, hz = sides[2] / 2;
  const GLubyte C[3] = {GLubyte(colour[0]), GLubyte(colour[1]), GLubyte(colour[2])};
  const GLubyte Q[3] = {GLubyte(colour[0] / 4), GLubyte(colour[1] / 4), GLubyte(colour[2] / 4)};
  const GLubyte H[3] = {GLubyte(colour[0] / 2), GLubyte(colour[1] / 2), GLubyte(colour[2] / 2)};
  const GLubyte* side_x = x_long ? Q : C;  // the -x and +x faces
  const GLubyte* side_y = x_long ? C : Q;  // the +y and -y faces

  // One strip wraps the four sides in the order -x, +y, +x, -y and ends on the first edge to close
  // the loop. Under the flat shading draw_railings sets, each triangle takes the colour of its
  // last vertex, so the colour set before a pair colours the face that pair completes.
  glBegin(GL_TRIANGLE_STRIP);
  glColor3ubv(side_x);
  glNormal3f(-1, 0, 0);
  glVertex3f(-hx, -hy, -hz);
  glVertex3f(-hx, -hy, hz);
  glVertex3f(-hx, hy, -hz);
  glVertex3f(-hx, hy, hz);
  glColor3ubv(side_y);
  glNormal3f(0, 1, 0);
  glVertex3f(hx, hy, -hz);
  glVertex3f(hx, hy, hz);
  glColor3ubv(side_x);
  glNormal3f(1, 0, 0);
  glVertex3f(hx, -hy, -hz);
  glVertex3f(hx, -hy, hz);
  glColor3ubv(side_y);
  glNormal3f(0, -1, 0);
  glVertex3f(-hx, -hy, -hz);
  glVertex3f(-hx, -hy, hz);
  glEnd();

  // Top and bottom are separate fans; the bottom's vertices run in the reverse order so it faces
  // down.
  glColor3ubv(H);
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0, 0, 1);
  glVertex3f(-hx, -hy, hz);
  glVertex3f(hx, -hy, hz);
  glVertex3f(hx, hy, hz);
  glVertex3f(-hx, hy, hz);
  glEnd();
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0, 0, -1);
  glVertex3f(-hx, -hy, -hz);
  glVertex3f(-hx, hy, -hz);
  glVertex3f(hx, hy, -hz);
  glVertex3f(hx, -hy, -hz);
  glEnd();
}

// tan(theta) is 1/2, a 32-unit rise over a 64-unit cell, and len is 64 / cos(theta). s and the
// 4.47 added to zr are 5·sin(theta) and 5·cos(theta), moving the centre half a rail's thickness
// off the slope along its normal; 32(h-1)+16 is the slope's mid-height.
void draw_sloped_railings(float x, float y, int h, int kind, int rails) {
  const float theta = 0.4636476f;
  const float len = 71.55418f;
  const float s = 2.236067977f;
  const float zr = 32.0f * (h - 1) + 16 + 4.472135955f;
  // -2 railed on the near side only, -3 on the far side only, -4 on both.
  const bool near_side = rails == -2 || rails == -4;
  const bool far_side = rails == -3 || rails == -4;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0 ? !near_side : !far_side) continue;
    const float across = pass == 0 ? 5.0f : 59.0f;  // 5 in from the low or the high side
    switch (kind) {
      case 0: rail_box(10, len, 10, x + across, y + 32 - s, zr, 1, 0, 0, theta, Shade::y_long); break;
      case 1: rail_box(len, 10, 10, x + 32 + s, y + across, zr, 0, 1, 0, theta, Shade::x_long); break;
      case 2: rail_box(10, len, 10, x + across, y + 32 + s, zr, 1, 0, 0, -theta, Shade::y_long); break;
      case 3: rail_box(len, 10, 10, x + 32 - s, y + across, zr, 0, 1, 0, -theta, Shade::x_long); break;
    }
  }
}

// Bits 1, 2, 4 and 8 are straight edge rails 5 in from a side; bits 16 and 32 are the diagonals,
// turned ±π/4 about z and 64√2 − 10 long. zf places the 10-high box's centre 5 above the cell top.
void draw_flat_railings(float x, float y, int h, int rails) {
  const float zf = 32.0f * h + 5;
  const float diagonal = 80.50966799f, quarter_turn = 0.78539819f;
  if (rails & 1) rail_box(64, 10, 10, x + 32, y + 59, zf, 0, 1, 0, 0, Shade::x_long);
  if (rails & 2) rail_box(10, 64, 10, x + 59, y + 32, zf, 0, 1, 0, 0, Shade::y_long);
  if (rails & 4) rail_box(64, 10, 10, x + 32, y + 5, zf, 0, 1, 0, 0, Shade::x_long);
  if (rails & 8) rail_box(10, 64, 10, x + 5, y + 32, zf, 0, 1, 0, 0, Shade::y_long);
  if (rails & 16) rail_box(10, diagonal, 10, x + 32, y + 32, zf, 0, 0, 1, -quarter_turn, Shade::y_long);
  if (rails & 32) rail_box(10, diagonal, 10, x + 32, y + 32, zf, 0, 0, 1, quarter_turn, Shade::y_long);
}

struct P {
  float x, y;
};

// A grass top with an octagonal opening inside the square 18 to 46, mud walls one level deep, then
// the column below. c1 and c2 are 32 ∓ 14·tan(22.5°), the half side of a regular octagon with
// inradius 14.
void draw_cup(float x, float y, int h) {
  const float z1 = 32.0f * h, z0 = 32.0f * (h - 1);
  const float c1 = 26.20101013f, c2 = 37.79898987f;

  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, textures.grass);
  glColor3f(0.75f, 0.75f, 0.75f);
  auto grass_quad = [&](P a, P b, P c, P d) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex3f(x + a.x, y + a.y, z1);
    glTexCoord2f(1, 0); glVertex3f(x + b.x, y + b.y, z1);
    glTexCoord2f(1, 1); glVertex3f(x + c.x, y + c.y, z1);
    glTexCoord2f(0, 1); glVertex3f(x + d.x, y + d.y, z1);
    glEnd();
  };
  // Four strips around the 28-wide square: low y across the full width, high x, high y, then low x
  // between them.
  grass_quad({0, 0}, {64, 0}, {64, 18}, {0, 18});
  grass_quad({46, 18}, {64, 18}, {64, 64}, {46, 64});
  grass_quad({46, 46}, {46, 64}, {0, 64}, {0, 46});
  grass_quad({18, 18}, {18, 46}, {0, 46}, {0, 18});

  struct TP {
    float x, y, s, t;
  };
  auto corner = [&](TP a, TP b, TP c) {
    glBegin(GL_TRIANGLES);
    for (const TP* p : {&a, &b, &c}) {
      glTexCoord2f(p->s, p->t);
      glVertex3f(x + p->x, y + p->y, z1);
    }
    glEnd();
  };
  // The four triangles fill the square's corners outside the octagon.
  corner({c2, 18, 0, 0}, {46, 18, 1, 0}, {46, c1, 1, 1});
  corner({46, c2, 1, 0}, {46, 46, 1, 1}, {c2, 46, 0, 1});
  corner({c1, 46, 1, 1}, {18, 46, 0, 1}, {18, c2, 0, 0});
  corner({c1, 18, 1, 0}, {18, c1, 0, 1}, {18, 18, 0, 0});

  // The opening's walls face the hole's centre, all at the same grey.
  glBindTexture(GL_TEXTURE_2D, textures.mud);
  glColor3f(0.5f, 0.5f, 0.5f);
  // Nine points: the first is repeated so edge 7 closes the loop.
  const P octagon[9] = {{46, c2}, {c2, 46}, {c1, 46}, {18, c2}, {18, c1}, {c1, 18}, {c2, 18}, {46, c1}, {46, c2}};
  for (int e = 0; e < 8; ++e) {
    const P a = octagon[e], b = octagon[e + 1];
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1); glVertex3f(x + a.x, y + a.y, z1);
    glTexCoord2f(0, 1); glVertex3f(x + b.x, y + b.y, z1);
    glTexCoord2f(0, 0); glVertex3f(x + b.x, y + b.y, z0);
    glTexCoord2f(1, 0); glVertex3f(x + a.x, y + a.y, z0);
    glEnd();
  }
  // Walls only, with no top (draw_top 0) and kind -1 so no water.
  draw_cell_column(x, y, h, 0, -1);
}

}  // namespace


// Stacks levels of 32 units, each with four walls in the order -y, +x, +y, -x. Only the top level
// of a water cell (-7) gets the water texture and half-transparent walls, and only the top gets a
// surface, only when draw_top is 1. Example: levels 3 spans z 0 to 96 with the surface at 96;
// levels 0 draws nothing.
void draw_cell_column(float x, float y, int levels, int draw_top, int kind) {
  const float x0 = x, x1 = x + 64, y0 = y, y1 = y + 64;
  bool blend = false;
  for (int i = 0; i < levels; ++i) {
    const float z0 = 32.0f * i, z1 = z0 + 32;
    const bool top = i == levels - 1;
    if (kind == -7 && top) {
      glBindTexture(GL_TEXTURE_2D, textures.water);
      blend = true;
    } else {
      glBindTexture(GL_TEXTURE_2D, textures.mud);
    }
    auto wall_colour = [&](float b) {
      if (blend) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        glColor4f(b, b, b, 0.5f);
      } else {
        grey(b);
      }
    };
    wall_colour(y_wall());
    quad({x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y0, z1, 1, 1}, {x0, y0, z1, 0, 1});
    wall_colour(x_wall());
    quad({x1, y0, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y1, z1, 1, 1}, {x1, y0, z1, 0, 1});
    wall_colour(y_wall());
    quad({x1, y1, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x0, y1, z1, 1, 1}, {x1, y1, z1, 0, 1});
    wall_colour(x_wall());
    quad({x0, y1, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y0, z1, 1, 1}, {x0, y1, z1, 0, 1});
    if (top && draw_top == 1) draw_surface(x, y, z1, kind);
  }
  // This also switches off the blending that draw_surface's water case turned on.
  if (blend) glDisable(GL_BLEND);
}

// height - 1 full levels go under the wedge; for height 1 only the wedge is drawn, at base level
// 0.
void draw_ramp_cell(float x, float y, int height, int kind) {
  if (height > 1) draw_cell_column(x, y, height - 1, 0, -1);
  draw_ramp_wedge(x, y, height - 1, kind);
}

// Kinds 0 to 3 set the slope's high edge: 0 at y1, 1 at x0, 2 at y0, 3 at x1. Each wedge gets a
// full wall under its high edge and two triangular sides; the low edge has none. Other kinds
// return before drawing anything.
void draw_ramp_wedge(float x, float y, int base_level, int kind) {
  if (kind < 0 || kind > 3) return;
  const float x0 = x, x1 = x + 64, y0 = y, y1 = y + 64;
  const float z0 = 32.0f * base_level, z1 = z0 + 32;
  const float xb = x_wall(), yb = y_wall();
  glBindTexture(GL_TEXTURE_2D, textures.mud);
  switch (kind) {
    case 0:
      grey(xb);
      triangle({x1, y0, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y1, z1, 1, 1});
      grey(yb);
      quad({x1, y1, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x0, y1, z1, 1, 1}, {x1, y1, z1, 0, 1});
      grey(xb);
      triangle({x0, y1, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y1, z1, 0, 1});
      break;
    case 1:
      grey(yb);
      triangle({x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x0, y0, z1, 0, 1});
      grey(yb);
      triangle({x1, y1, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x0, y1, z1, 1, 1});
      grey(xb);
      quad({x0, y1, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y0, z1, 1, 1}, {x0, y1, z1, 0, 1});
      break;
    case 2:
      grey(yb);
      quad({x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y0, z1, 1, 1}, {x0, y0, z1, 0, 1});
      grey(xb);
      triangle({x1, y0, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y0, z1, 0, 1});
      grey(xb);
      triangle({x0, y1, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y0, z1, 1, 1});
      break;
    case 3:
      grey(yb);
      triangle({x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y0, z1, 1, 1});
      grey(xb);
      quad({x1, y0, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y1, z1, 1, 1}, {x1, y0, z1, 0, 1});
      grey(yb);
      triangle({x1, y1, z0, 0, 0}, {x0, y1, z0, 1, 0}, {x1, y1, z1, 0, 1});
      break;
  }
  // The slope itself is grass, shaded by the ramp's own brightness rule.
  glBindTexture(GL_TEXTURE_2D, textures.grass);
  grey(ramp_surface_brightness(kind, view.view_azimuth));
  switch (kind) {
    case 0:
      quad({x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y1, z1, 1, 1}, {x0, y1, z1, 0, 1});
      break;
    case 1:
      quad({x0, y0, z1, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y1, z0, 1, 1}, {x0, y1, z1, 0, 1});
      break;
    case 2:
      quad({x0, y0, z1, 0, 0}, {x1, y0, z1, 1, 0}, {x1, y1, z0, 1, 1}, {x0, y1, z0, 0, 1});
      break;
    case 3:
      quad({x1, y0, z1, 0, 0}, {x1, y1, z1, 1, 0}, {x0, y1, z0, 1, 1}, {x0, y0, z0, 0, 1});
      break;
  }
}

// Texture coordinates are offset by conveyor_scroll, so the pattern shifts as it changes;
// directions 0 to 3 turn it, and any other draws nothing. Example: S = 0.25 in direction 1 runs s
// from -0.25 to 0.75 across x.
void draw_conveyor_top(float x, float y, float z, int direction) {
  const float x0 = x, x1 = x + 64, y0 = y, y1 = y + 64;
  const float S = conveyor_scroll;
  float st[8];
  switch (direction) {
    case 0: { const float v[8] = {1 - S, 0, 1 - S, 1, -S, 1, -S, 0}; std::copy(v, v + 8, st); break; }
    case 1: { const float v[8] = {-S, 0, 1 - S, 0, 1 - S, 1, -S, 1}; std::copy(v, v + 8, st); break; }
    case 2: { const float v[8] = {S + 1, 0, S + 1, 1, S, 1, S, 0}; std::copy(v, v + 8, st); break; }
    case 3: { const float v[8] = {S, 0, S + 1, 0, S + 1, 1, S, 1}; std::copy(v, v + 8, st); break; }
    default: return;
  }
  quad({x0, y0, z, st[0], st[1]}, {x1, y0, z, st[2], st[3]}, {x1, y1, z, st[4], st[5]}, {x0, y1, z, st[6], st[7]});
}

void draw_tee(int x, int y, int level) {
  glBindTexture(GL_TEXTURE_2D, textures.tee);
  grey(0.75f);
  // level << 5 is level times 32, the height of the cell's top.
  const float z = static_cast<float>(level << 5);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  quad({fx, fy, z, 0, 0}, {fx + 64, fy, z, 1, 0}, {fx + 64, fy + 64, z, 1, 1}, {fx, fy + 64, z, 0, 1});
}


// x-shaded gives the ±x faces the quarter colour, y-shaded the ±y faces.
void draw_box_x_shaded(const float sides[3], const int colour[3]) { shaded_box(sides, colour, true); }
void draw_box_y_shaded(const float sides[3], const int colour[3]) { shaded_box(sides, colour, false); }

// Rails are drawn untextured and flat-shaded. Negative flags -2 to -4 choose sloped rails on ramp
// kinds; positive flags are a bit set, with bit 64 adding the cup, so at most one branch runs.
void draw_railings(float x, float y, int h, int kind, int rails) {
  glDisable(GL_TEXTURE_2D);
  glShadeModel(GL_FLAT);
  if (kind >= 0 && kind <= 3 && (rails == -2 || rails == -3 || rails == -4)) draw_sloped_railings(x, y, h, kind, rails);
  if (rails > 0) {
    draw_flat_railings(x, y, h, rails);
    if (rails & 64) draw_cup(x, y, h);
  }
  glEnable(GL_TEXTURE_2D);
}

namespace {

// One 64-unit square at height z covered by the whole texture once.
void tile(float x, float y, float z) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex3f(x, y, z);
  glTexCoord2f(1, 0); glVertex3f(x + 64, y, z);
  glTexCoord2f(1, 1); glVertex3f(x + 64, y + 64, z);
  glTexCoord2f(0, 1); glVertex3f(x, y + 64, z);
  glEnd();
}

// A scheme name matching none of the five keeps the texture bound before. Tiles run from -1536 to
// 1536 inclusive in steps of 64, 49 by 49, at z -2499, drawn before depth testing is enabled.
void draw_background() {
  glEnable(GL_TEXTURE_2D);
  const char* scheme = hole_grid.tile_scheme;
  if (std::strcmp(scheme, "Default") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_default);
  else if (std::strcmp(scheme, "Marble") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_marble);
  else if (std::strcmp(scheme, "Wood") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_wood);
  else if (std::strcmp(scheme, "Electronics") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_electronics);
  else if (std::strcmp(scheme, "Space") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_space);
  glColor4f(1, 1, 1, 1);
  for (int y = -1536; y <= 1536; y += 64)
    for (int x = -1536; x <= 1536; x += 64) tile(x, y, -2499);
}

// 49 by 49 floor tiles at z 0: bottom grass within ±1024, the edge texture beyond.
void draw_floor() {
  glEnable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  for (int y = -1536; y <= 1536; y += 64) {
    for (int x = -1536; x <= 1536; x += 64) {
      const bool centre = x >= -1024 && x <= 1024 && y >= -1024 && y <= 1024;
      glBindTexture(GL_TEXTURE_2D, centre ? textures.bottom_grass : textures.edge);
      tile(x, y, 0);
    }
  }
  glBindTexture(GL_TEXTURE_2D, textures.line_texture);
  // The second pass swaps the front-face winding, so cull-facing keeps the opposite side of these
  // tiles from the first pass.
  glFrontFace(GL_CW);
  bool blue = true;
  for (int y = -1536; y <= 1536; y += 64) {
    for (int x = -1536; x <= 1536; x += 64) {
      if (blue) glColor4f(0.1f, 0.1f, 0.7f, 1);
      else glColor4f(1, 1, 0, 1);
      // Rows hold an odd 49 tiles, so the colour toggling straight across rows gives a
      // checkerboard.
      blue = !blue;
      tile(x, y, 0);
    }
  }
  glFrontFace(GL_CCW);
}

// -100 to -199 are warps and -200 to -299 zones, numbered by the distance from -100 or -200: -105
// shows 5. Any other kind returns at once.
void draw_warp_cell(float x, float y, int level, int kind) {
  int number;
  GLuint texture;
  if (kind >= -199 && kind <= -100) {
    texture = textures.warp;
    number = std::abs(kind + 100);
  } else if (kind >= -299 && kind <= -200) {
    texture = textures.zone;
    number = std::abs(kind + 200);
  } else {
    return;
  }
  const float z = level * 32.0f;
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor3f(0.75f, 0.75f, 0.75f);
  tile(x, y, z);
  glDisable(GL_TEXTURE_2D);
  const int white[3] = {255, 255, 255};
  // The number is drawn untextured, 3 in from the corner and 1 above the pad.
  draw_text_3d(static_cast<int>(x) + 3, static_cast<int>(y) + 3, static_cast<int>(z) + 1, white, "%d", number);
  glEnable(GL_TEXTURE_2D);
}

// A box 32 high whose top comes from drawn_block_top for the current animation tick; even sides
// face along y and odd sides along x.
void draw_oscillating_block(float x, float y, int level) {
  const float top = drawn_block_top(level, animation_tick), bottom = top - 32;
  glBindTexture(GL_TEXTURE_2D, textures.mud);
  const float y_side = wall_brightness(false, view.view_azimuth), x_side = wall_brightness(true, view.view_azimuth);
  const float sides[4][4][2] = {
      {{x, y}, {x + 64, y}, {x + 64, y}, {x, y}},
      {{x + 64, y}, {x + 64, y + 64}, {x + 64, y + 64}, {x + 64, y}},
      {{x + 64, y + 64}, {x, y + 64}, {x, y + 64}, {x + 64, y + 64}},
      {{x, y + 64}, {x, y}, {x, y}, {x, y + 64}},
  };
  for (int s = 0; s < 4; ++s) {
    const float b = s % 2 == 0 ? y_side : x_side;
    glColor3f(b, b, b);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex3f(sides[s][0][0], sides[s][0][1], bottom);
    glTexCoord2f(1, 0); glVertex3f(sides[s][1][0], sides[s][1][1], bottom);
    glTexCoord2f(1, 1); glVertex3f(sides[s][2][0], sides[s][2][1], top);
    glTexCoord2f(0, 1); glVertex3f(sides[s][3][0], sides[s][3][1], top);
    glEnd();
  }
  glBindTexture(GL_TEXTURE_2D, textures.block_moving);
  glColor3f(0.75f, 0.75f, 0.75f);
  tile(x, y, top);
}

// Cells in grid order. A column or ramp is drawn when the height is nonzero and the rail flags are
// zero or negative, or positive with at least one of the low six bits and no CUP bit; rails,
// blocks, warp pads and bumpers follow on their own tests.
void draw_cells() {
  for (int i = 0; i < GRID_SIZE; ++i) {
    for (int j = 0; j < GRID_SIZE; ++j) {
      const float x = static_cast<float>(cell_corner(i)), y = static_cast<float>(cell_corner(j));
      const int h = hole_grid.height[i][j], k = hole_grid.cell_kind[i][j], r = hole_grid.rail_flags[i][j];
      if (h != 0 && (r <= 0 || ((r & 0x3F) != 0 && (r & CUP) == 0))) {
        if (is_ramp_kind(k)) draw_ramp_cell(x, y, h, k);
        else draw_cell_column(x, y, h, 1, k);
      }
      if (r != 0) draw_railings(x, y, h, k, r);
      if (k == KIND_OSCILLATING_BLOCK) draw_oscillating_block(x, y, h);
      if (k >= -299 && k <= -100) draw_warp_cell(x, y, h, k);
      if (k == KIND_BUMPER) draw_bumper(x, y, h);
    }
  }
}

}  // namespace

void draw_frame() {
  glClearColor(0, 0, 0, 1);
  // Clearing depth to 0 with GL_GEQUAL keeps the fragment with the larger depth value.
  glClearDepth(0.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Drawn while depth testing is off, so it writes no depth and everything after covers it.
  draw_background();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_GEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glPushMatrix();
  apply_camera();
  draw_floor();
  draw_cells();
  // A tee level of -1 means the hole has no tee.
  if (hole_grid.tee_level != -1) draw_tee(hole_grid.tee_x, hole_grid.tee_y, hole_grid.tee_level);
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

}  // namespace reference
