// The solid body of a grid cell: column walls, surfaces by kind, ramp wedges, belts and the tee.
// No lighting: each face gets a fixed grey by the way it faces and the view azimuth.
#include "scene/cell_drawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <initializer_list>

#include "scene/scene_rules.h"
#include "scene/textures.h"
#include "scene/view_state.h"

namespace {

struct V {
  float x, y, z, s, t;
};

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

float x_wall() { return wall_brightness(true, view.view_azimuth); }
float y_wall() { return wall_brightness(false, view.view_azimuth); }

// The surface quad on top of a column, with texture coordinates for its four corners in
// the order (x0,y0) (x1,y0) (x1,y1) (x0,y1).
void surface(float x0, float y0, float z, const float st[8]) {
  float x1 = x0 + 64, y1 = y0 + 64;
  quad({x0, y0, z, st[0], st[1]}, {x1, y0, z, st[2], st[3]}, {x1, y1, z, st[4], st[5]}, {x0, y1, z, st[6], st[7]});
}

const float PLAIN[8] = {0, 0, 1, 0, 1, 1, 0, 1};
// Each half-grass kind turns the picture a further quarter counter-clockwise.
const float HALF_GRASS[4][8] = {
    {0, 0, 1, 0, 1, 1, 0, 1},
    {0, 1, 0, 0, 1, 0, 1, 1},
    {1, 1, 0, 1, 0, 0, 1, 0},
    {1, 0, 1, 1, 0, 1, 0, 0},
};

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
      draw_conveyor_top(x, y, z1, kind + 5);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      glBindTexture(GL_TEXTURE_2D, textures.half_grass);
      grey(0.75f);
      surface(x, y, z1, HALF_GRASS[kind - 4]);
      break;
    default:
      break;  // ramps and warp pads: no surface here
  }
}

}  // namespace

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
  if (blend) glDisable(GL_BLEND);
}

void draw_ramp_cell(float x, float y, int height, int kind) {
  if (height > 1) draw_cell_column(x, y, height - 1, 0, -1);
  draw_ramp_wedge(x, y, height - 1, kind);
}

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
  const float z = static_cast<float>(level << 5);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  quad({fx, fy, z, 0, 0}, {fx + 64, fy, z, 1, 0}, {fx + 64, fy + 64, z, 1, 1}, {fx, fy + 64, z, 0, 1});
}
