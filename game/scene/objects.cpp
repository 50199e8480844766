// Objects drawn on the hole: balls, the power meter, the putter, bumpers, warp pads and moving blocks.
#include "scene/objects.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/frame_loop.h"
#include "core/physics/hole_geometry.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "core/sound/sound.h"
#include "core/flow/screen_2d.h"
#include "core/hole/vector.h"
#include "online/net_state.h"
#include "scene/camera_picking.h"
#include "scene/scene_rules.h"
#include "scene/textures.h"
#include "scene/view_state.h"

// Set from outside this file; draw_bumper only counts it down.
BumperFlash bumper_flash;

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
constexpr double PI = 3.141592653589793;
// Passed as the second argument to play_sound_slot and stop_sound_slot in draw_oscillating_block.
constexpr int BLOCK_SOUND_SLOT = 6;

// The rotation comes in as doubles, but push_body_pose takes twelve floats.
void to_floats(const double in[12], float out[12]) {
  for (int i = 0; i < 12; ++i) out[i] = static_cast<float>(in[i]);
}

// The overlays draw in window pixels over everything, then put the 3-D state back.
void begin_window_overlay() {
  begin_2d_screen();
  // Saves the enable bits that are switched off here, so end_window_overlay's pop restores
  // lighting and depth testing as they were.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
}

// Texturing is switched on after the pop whether or not it was on before the overlay.
void end_window_overlay() {
  glPopAttrib();
  end_2d_screen();
  glEnable(GL_TEXTURE_2D);
}

void flat_quad(double x0, double y0, double x1, double y1, double z) {
  glBegin(GL_QUADS);
  glVertex3d(x0, y0, z);
  glVertex3d(x1, y0, z);
  glVertex3d(x1, y1, z);
  glVertex3d(x0, y1, z);
  glEnd();
}

// Truncates toward zero to a whole degree for the trig tables, so 1.0 rad gives 57; 360 and above
// become 0.
int whole_degree(double radians) {
  int a = static_cast<int>(radians * DEGREES_PER_RADIAN);
  return a > 359 ? 0 : a;
}

}  // namespace

// The colour index is read under the session lock and used after it is released. The glPopMatrix
// closes the pose pushed by push_body_pose.
void draw_ball(int slot, const float position[3], const double rotation[12], double radius) {
  float R[12];
  to_floats(rotation, R);
  int colour;
  {
    SessionLock lock;  // the opponent's "Starting" writes the count and the colours on the network thread
    colour = ball_colour_index(slot, score_board.player_count, score_board.ball_colours);
  }
  glBindTexture(GL_TEXTURE_2D, textures.ball[colour]);
  push_body_pose(position, R);
  draw_sphere(20, 20, 0, 0, 0, radius);
  glPopMatrix();
}

// Longitude steps by 2π/(slices - 1), so 20 slices give 20 points from 0 to 2π that close the
// ring. Each stack emits a pair at lat and lat + dlat, and the last stack uses exactly π so
// sphere_point takes its south-pole branch. The single strip runs on from stack to stack without a
// restart.
void draw_sphere(double slices, double stacks, double cx, double cy, double cz, double radius) {
  glColor3f(1, 1, 1);
  const double dlon = 2 * PI / (slices - 1), dlat = PI / (stacks - 1);
  glBegin(GL_TRIANGLE_STRIP);
  double lat = 0;
  for (int j = 0; j < stacks; ++j, lat += dlat) {
    double lon = 0;
    for (int i = 0; i < slices; ++i, lon += dlon) {
      sphere_point(lon, lat, cx, cy, cz, radius);
      sphere_point(lon, j == stacks - 1 ? PI : lat + dlat, cx, cy, cz, radius);
    }
  }
  glEnd();
}

// Position and normal use the truncated whole-degree angles from the tables, while the texture
// coordinate uses the exact angles. Latitude is measured from the +z pole: 0 gives the +z normal
// and π gives -z.
void sphere_point(double lon, double lat, double cx, double cy, double cz, double r) {
  const int a = whole_degree(lon), b = whole_degree(lat);
  const double* sine = trig_tables.sine_table;
  const double* cosine = trig_tables.cosine_table;
  Vector normal(0, 0, 1);
  if (lat == PI) {
    normal = Vector(0, 0, -1);
  } else if (lat != 0) {
    Vector t1(r * cosine[a] * cosine[b], r * sine[a] * cosine[b], -r * sine[b]);
    Vector t2(-r * sine[a] * sine[b], r * cosine[a] * sine[b], 0);
    normal = cross(t1, t2);
    // At a whole-degree pole the tangents vanish; keep the pole's normal there.
    if (normal.length() > 0) normal.normalize();
    else normal = Vector(0, 0, lat < PI / 2 ? 1 : -1);
  }
  glTexCoord2d(lon / 6.283185307179586, lat / 3.141592653589793);
  glNormal3d(normal.x(), normal.y(), normal.z());
  glVertex3d(cx + r * cosine[a] * sine[b], cy + r * sine[a] * sine[b], cz + r * cosine[b]);
}

// Nothing is drawn when the ball's position cannot be read or does not project into the window.
// The meter is placed in window pixels relative to the ball's projection, and the mouse putt mode
// moves it by -153, -60.
void draw_power_meter(float power) {
  float ball[3];
  if (!read_geom_position(physics.current_ball_geom, ball)) return;
  double b[3];
  if (!project_to_window(ball, b)) return;
  const double bx = b[0], by = b[1], bz = b[2];

  glShadeModel(GL_FLAT);
  begin_window_overlay();
  const double ox = shot.mouse_putt_mode != 0 ? -153 : 0;
  const double oy = shot.mouse_putt_mode != 0 ? -60 : 0;
  glColor3ub(255, 255, 255);
  flat_quad(bx + 19 + ox, by + 19 + oy, bx + 133 + ox, by + 41 + oy, bz);
  glColor3ub(0, 0, 0);
  flat_quad(bx + 20 + ox, by + 20 + oy, bx + 132 + ox, by + 40 + oy, bz);
  // Bars are one pixel wide at a two-pixel pitch; power 12.7 draws 12 bars from x + 22 to x + 45.
  const int bars = static_cast<int>(power);
  for (int i = 0; i < bars; ++i) {
    glColor3ub(255, static_cast<GLubyte>(power_bar_green(i)), 0);
    flat_quad(bx + 22 + 2 * i + ox, by + 22 + oy, bx + 22 + 2 * i + 1 + ox, by + 38 + oy, bz);
  }
  end_window_overlay();
}

// The box corners are projected in the putter's pose, the pose is popped, and the faces are then
// drawn in window pixels with depth testing off, so the putter shows over everything.
void draw_putter(const float position[3], const double rotation[12], const float size[3]) {
  const float hx = size[0] / 2, hy = size[1] / 2, hz = size[2] / 2;
  float R[12];
  to_floats(rotation, R);
  glDisable(GL_TEXTURE_2D);
  glShadeModel(GL_FLAT);
  push_body_pose(position, R);
  const float corners[18][3] = {
      {-hx, -hy, -hz}, {-hx, -hy, hz}, {-hx, hy, -hz}, {-hx, hy, hz}, {hx, hy, -hz}, {hx, hy, hz},
      {hx, -hy, -hz},  {hx, -hy, hz},  {-hx, -hy, -hz}, {-hx, -hy, hz}, {-hx, -hy, hz}, {hx, -hy, hz},
      {hx, hy, hz},    {-hx, hy, hz},  {-hx, -hy, -hz}, {-hx, hy, -hz}, {hx, hy, -hz},  {hx, -hy, -hz},
  };
  double w[18][3] = {};
  for (int i = 0; i < 18; ++i) project_to_window(corners[i], w[i]);
  glPopMatrix();

  begin_window_overlay();
  glBegin(GL_TRIANGLE_STRIP);
  const struct {
    GLubyte blue;
    float nx, ny;
    int first, count;
  } sides[4] = {{255, -1, 0, 0, 4}, {63, 0, 1, 4, 2}, {255, 1, 0, 6, 2}, {63, 0, -1, 8, 2}};
  for (const auto& s : sides) {
    glColor3ub(0, 0, s.blue);
    glNormal3f(s.nx, s.ny, 0);
    for (int i = s.first; i < s.first + s.count; ++i) glVertex3dv(w[i]);
  }
  glEnd();
  glColor3ub(0, 0, 127);
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0, 0, 1);
  for (int i = 10; i < 14; ++i) glVertex3dv(w[i]);
  glEnd();
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0, 0, -1);
  for (int i = 14; i < 18; ++i) glVertex3dv(w[i]);
  glEnd();
  end_window_overlay();
  glEnable(GL_DEPTH_TEST);
}

// Rotates the unit vector (ny, nz) by 0.2617994 rad, which is π/12 or 15 degrees, 24 times; the
// 25th point closes the ring. ny and nz are used as the x and y of each point.
void draw_capped_cylinder(float length, float radius, float z_offset, const int colour[3]) {
  const float sa = std::sin(0.2617994f), ca = std::cos(0.2617994f);
  glColor3ub(static_cast<GLubyte>(colour[0]), static_cast<GLubyte>(colour[1]), static_cast<GLubyte>(colour[2]));
  const float l = length / 2, r = radius;

  float ny = 1, nz = 0;
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i <= 24; ++i) {
    glNormal3f(ny, nz, 0);
    glVertex3f(r * ny, r * nz, l + z_offset);
    glNormal3f(ny, nz, 0);
    glVertex3f(r * ny, r * nz, z_offset - l);
    const float t = ca * ny - sa * nz;
    nz = sa * ny + ca * nz;
    ny = t;
  }
  glEnd();

  // Leaves flat shading on after the function returns.
  glShadeModel(GL_FLAT);
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0, 0, 1);
  glVertex3f(0, 0, l + z_offset);
  ny = 1, nz = 0;
  for (int i = 0; i <= 24; ++i) {
    glVertex3f(r * ny, r * nz, l + z_offset);
    const float t = ca * ny - sa * nz;
    nz = sa * ny + ca * nz;
    ny = t;
  }
  glEnd();
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0, 0, -1);
  glVertex3f(0, 0, z_offset - l);
  ny = 1, nz = 0;
  for (int i = 0; i <= 24; ++i) {
    glVertex3f(r * ny, r * nz, z_offset - l);
    // The rotation runs the other way here, so the bottom cap winds opposite to the top and faces
    // -z.
    const float t = ca * ny + sa * nz;
    nz = -sa * ny + ca * nz;
    ny = t;
  }
  glEnd();
}

// The post is 20 long and centred 10 above the cell's level, so it spans level * 32 to level * 32
// + 20. The cap is 2 thick and spans 20 to 22 above it.
void draw_bumper(float x, float y, int level) {
  static const float IDENTITY[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  glDisable(GL_TEXTURE_2D);
  glShadeModel(GL_FLAT);

  const int post_colour[3] = {255, 255, 0};
  const float post[3] = {x + 32, y + 32, level * 32.0f + 10};
  push_body_pose(post, IDENTITY);
  draw_capped_cylinder(20, 6, 0, post_colour);
  glPopMatrix();

  int cap_colour[3] = {255, 0, 255};
  // Matches only a bumper whose cell corner equals the recorded one exactly. Each draw spends one
  // count and turns the cap from magenta to white, so a count of BUMPER_FLASH_FRAMES flashes for
  // that many draws.
  if (bumper_flash.count > 0 && bumper_flash.x == x && bumper_flash.y == y) {
    --bumper_flash.count;
    cap_colour[1] = 255;
  }
  const float cap[3] = {x + 32, y + 32, level * 32.0f + 21};
  push_body_pose(cap, IDENTITY);
  draw_capped_cylinder(2, 18, 0, cap_colour);
  glPopMatrix();
  glEnable(GL_TEXTURE_2D);
}

// Kind -137 is warp pad 37 and kind -205 is zone 5; any other kind draws nothing. The number is
// drawn 1 unit above the pad and 3 units in from its corner.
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
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex3f(x, y, z);
  glTexCoord2f(1, 0); glVertex3f(x + 64, y, z);
  glTexCoord2f(1, 1); glVertex3f(x + 64, y + 64, z);
  glTexCoord2f(0, 1); glVertex3f(x, y + 64, z);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  const int white[3] = {255, 255, 255};
  draw_text_3d(static_cast<int>(x) + 3, static_cast<int>(y) + 3, static_cast<int>(z) + 1, white, "%d", number);
  glEnable(GL_TEXTURE_2D);
}

// vsnprintf truncates the text to 254 characters. The scale maps the stroke font's full height of
// 152.38 units to 20.
void draw_text_3d(int x, int y, int z, const int colour[3], const char* format, ...) {
  char text[255];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  glPushMatrix();
  glColor3ub(static_cast<GLubyte>(colour[0]), static_cast<GLubyte>(colour[1]), static_cast<GLubyte>(colour[2]));
  glLineWidth(1);
  glTranslatef(x, y, z);
  const float scale = 20.0f / 152.38f;
  glScalef(scale, scale, scale);
  for (const char* c = text; *c; ++c) glutStrokeCharacter(GLUT_STROKE_ROMAN, static_cast<unsigned char>(*c));
  glPopMatrix();
}

// Ticks 1 and 241 start the block sound and ticks 61 and 301 stop it, only when sound is on and no
// network thread is running. The block is 32 tall below the top given by drawn_block_top.
void draw_oscillating_block(float x, float y, int level) {
  const int t = animation_tick;
  if (settings.sound_on == 1 && net_link.thread_started == 0) {
    if (t == 1 || t == 241) play_sound_slot(0, BLOCK_SOUND_SLOT);  // a failed play is not heard
    if (t == 61 || t == 301) stop_sound_slot(1, BLOCK_SOUND_SLOT);
  }
  const float top = drawn_block_top(level, t), bottom = top - 32;

  glBindTexture(GL_TEXTURE_2D, textures.mud);
  const float y_side = wall_brightness(false, view.view_azimuth), x_side = wall_brightness(true, view.view_azimuth);
  const float sides[4][4][2] = {
      {{x, y}, {x + 64, y}, {x + 64, y}, {x, y}},
      {{x + 64, y}, {x + 64, y + 64}, {x + 64, y + 64}, {x + 64, y}},
      {{x + 64, y + 64}, {x, y + 64}, {x, y + 64}, {x + 64, y + 64}},
      {{x, y + 64}, {x, y}, {x, y}, {x, y + 64}},
  };
  for (int s = 0; s < 4; ++s) {
    // Sides 0 and 2 lie along x at y and y + 64, so they take the y-wall brightness; sides 1 and 3
    // take the x-wall brightness.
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
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex3f(x, y, top);
  glTexCoord2f(1, 0); glVertex3f(x + 64, y, top);
  glTexCoord2f(1, 1); glVertex3f(x + 64, y + 64, top);
  glTexCoord2f(0, 1); glVertex3f(x, y + 64, top);
  glEnd();

  // Runs only when moving_block_count is positive, and passes the cell corner and the top
  // truncated to an int.
  if (moving_block_count > 0) place_moving_block(x, y, static_cast<int>(top), 64, 1);
}
