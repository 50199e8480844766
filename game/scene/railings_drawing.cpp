// Railings along a cell's edges, diagonals and ramp sides, and the cup with its octagonal
// opening. Every box has the centre, size and turn of the railing the ball collides with.
#include "scene/railings_drawing.h"

#include <GL/gl.h>

#include <cmath>
#include <initializer_list>

#include "scene/camera_picking.h"
#include "scene/cell_drawing.h"
#include "scene/textures.h"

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

enum class Shade { x_long, y_long };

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

void shaded_box(const float sides[3], const int colour[3], bool x_long) {
  const float hx = sides[0] / 2, hy = sides[1] / 2, hz = sides[2] / 2;
  const GLubyte C[3] = {GLubyte(colour[0]), GLubyte(colour[1]), GLubyte(colour[2])};
  const GLubyte Q[3] = {GLubyte(colour[0] / 4), GLubyte(colour[1] / 4), GLubyte(colour[2] / 4)};
  const GLubyte H[3] = {GLubyte(colour[0] / 2), GLubyte(colour[1] / 2), GLubyte(colour[2] / 2)};
  const GLubyte* side_x = x_long ? Q : C;  // the -x and +x faces
  const GLubyte* side_y = x_long ? C : Q;  // the +y and -y faces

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

void draw_sloped_railings(float x, float y, int h, int kind, int rails) {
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
      case 0: rail_box(10, len, 10, x + across, y + 32 - s, zr, 1, 0, 0, theta, Shade::y_long); break;
      case 1: rail_box(len, 10, 10, x + 32 + s, y + across, zr, 0, 1, 0, theta, Shade::x_long); break;
      case 2: rail_box(10, len, 10, x + across, y + 32 + s, zr, 1, 0, 0, -theta, Shade::y_long); break;
      case 3: rail_box(len, 10, 10, x + 32 - s, y + across, zr, 0, 1, 0, -theta, Shade::x_long); break;
    }
  }
}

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
  corner({c2, 18, 0, 0}, {46, 18, 1, 0}, {46, c1, 1, 1});
  corner({46, c2, 1, 0}, {46, 46, 1, 1}, {c2, 46, 0, 1});
  corner({c1, 46, 1, 1}, {18, 46, 0, 1}, {18, c2, 0, 0});
  corner({c1, 18, 1, 0}, {18, c1, 0, 1}, {18, 18, 0, 0});

  // The opening's walls face the hole's centre, all at the same grey.
  glBindTexture(GL_TEXTURE_2D, textures.mud);
  glColor3f(0.5f, 0.5f, 0.5f);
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
  draw_cell_column(x, y, h, 0, -1);
}

}  // namespace

void draw_box_x_shaded(const float sides[3], const int colour[3]) { shaded_box(sides, colour, true); }
void draw_box_y_shaded(const float sides[3], const int colour[3]) { shaded_box(sides, colour, false); }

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
