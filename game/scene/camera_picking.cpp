// The camera of the 3-D view, the background behind it, body poses and mouse picking.
#include "scene/camera_picking.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/physics/physics_world.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "scene/scene_rules.h"
#include "scene/textures.h"
#include "scene/view_state.h"

// A null geom gives false and leaves out untouched. The position is read as dReal and narrowed to
// float for the drawing code.
bool read_geom_position(dGeomID geom, float out[3]) {
  if (!geom) return false;
  const dReal* p = dGeomGetPosition(geom);
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(p[i]);
  return true;
}

// The result depends on whatever viewport and matrices are current at the call, so it must come
// after the camera has been applied for the frame being drawn. It gives false when gluProject
// cannot project the point.
bool project_to_window(const float point[3], double out[3]) {
  GLint viewport[4];
  GLdouble modelview[16], projection[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  return gluProject(point[0], point[1], point[2], modelview, projection, viewport, &out[0], &out[1], &out[2]) ==
         GL_TRUE;
}

// GL_TEXTURE_2D is left enabled on return. The caller or an attribute push has to restore it.
void draw_background() {
  glEnable(GL_TEXTURE_2D);
  const char* scheme = hole_grid.tile_scheme;
  // An unknown tile set binds nothing and keeps whatever was bound last.
  if (std::strcmp(scheme, "Default") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_default);
  else if (std::strcmp(scheme, "Marble") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_marble);
  else if (std::strcmp(scheme, "Wood") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_wood);
  else if (std::strcmp(scheme, "Electronics") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_electronics);
  else if (std::strcmp(scheme, "Space") == 0) glBindTexture(GL_TEXTURE_2D, textures.background_space);
  // Opaque white, so that a colour left from earlier drawing does not tint the picture.
  glColor4f(1, 1, 1, 1);
  // One quad over the 49 x 49 tiles of 64 units, the picture repeated once per tile.
  const float lo = -1536, hi = 1600, tiles = (hi - lo) / 64;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex3f(lo, lo, -2499);
  glTexCoord2f(tiles, 0); glVertex3f(hi, lo, -2499);
  glTexCoord2f(tiles, tiles); glVertex3f(hi, hi, -2499);
  glTexCoord2f(0, tiles); glVertex3f(lo, hi, -2499);
  glEnd();
}

// The identity modelview meets draw_background's requirement. The pushed attribute bits cover
// every state changed here: the enable bit restores culling and the texture enable, the
// depth-buffer bit restores the depth function and mask, and the viewport bit restores the depth
// range.
void draw_background_where_empty() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT);
  // Culling is off so the quad is drawn whichever way its winding faces after projection.
  glDisable(GL_CULL_FACE);
  // Every fragment at depth 0 passes only where nothing has been drawn, and writes nothing.
  glDepthRange(0, 0);
  glDepthFunc(GL_EQUAL);
  glDepthMask(GL_FALSE);
  draw_background();
  glPopAttrib();
  glPopMatrix();
}

// Multiplies onto the current modelview, so the caller loads the base matrix first. Vertices take
// the last transform first: the translation that centres the target, then scale, drag turns,
// azimuth about z, and the 60-degree tilt about x.
void apply_camera() {
  // Ball focus: the negated position of the current ball, unless it waits on its shelf.
  if (shot.camera_mode == 1 || shot.camera_mode == 3 || hole_grid.tee_state == 3) {
    float p[3];
    // When the geom is missing or parked, ball_focus keeps its last value and the camera stays
    // where it was.
    if (read_geom_position(physics.current_ball_geom, p) && !is_parked(p[2])) {
      view.ball_focus[0] = -p[0];
      view.ball_focus[1] = -p[1];
      view.ball_focus[2] = -p[2];
    }
  }

  glRotatef(-60.0f, 1, 0, 0);
  glRotatef(view.view_azimuth, 0, 0, 1);
  // The drag turns apply only while both flags are 1. The raw mouse position is fed in before the
  // drag angles are used.
  if (view.drag_rotation == 1 && view.drag_started == 1) {
    accumulate_mouse_delta(mouse.raw_mouse_x, mouse.raw_mouse_y);
    glRotatef(view.drag_angle_x, 1, 0, 0);
    glRotatef(view.drag_angle_y, 0, 1, 0);
  }
  glScalef(view.view_zoom, view.view_zoom, view.view_zoom);

  // Follow_ball copies the focus into camera_target, so later aiming or free frames start from the
  // ball. It also consumes the one-off requests: shot_state 1 and camera_mode 3 drop to 0, and
  // tee_state is cleared.
  switch (choose_camera_rule(shot.shot_state, hole_grid.tee_state, shot.camera_mode)) {
    case CameraRule::follow_ball:
      glTranslatef(view.ball_focus[0], view.ball_focus[1], view.ball_focus[2]);
      for (int i = 0; i < 3; ++i) view.camera_target[i] = view.ball_focus[i];
      if (shot.shot_state == 1) shot.shot_state = 0;
      hole_grid.tee_state = 0;
      if (shot.camera_mode == 3) shot.camera_mode = 0;
      break;
    case CameraRule::aiming:
      // While aiming, x and y come from camera_target but the height comes from the ball.
      glTranslatef(view.camera_target[0], view.camera_target[1], view.ball_focus[2]);
      break;
    case CameraRule::free:
      glTranslatef(view.camera_target[0], view.camera_target[1], view.camera_target[2]);
      // The translation above uses the value before easing, so the ease shows in the next frame.
      view.camera_target[2] = ease_toward_zero(view.camera_target[2]);
      break;
  }
}

// OpenGL takes column-major matrices and the rotation is row-major (R[4*r+c]), so GL column c is
// R[c], R[4+c], R[8+c]. For example, column 0 is R[0], R[4], R[8]. R[3], R[7] and R[11] are never
// read, and the position fills elements 12 to 14. Every call needs a matching glPopMatrix.
void push_body_pose(const float position[3], const float R[12]) {
  const GLfloat matrix[16] = {R[0], R[4], R[8],  0, R[1],        R[5],        R[9],        0,
                              R[2], R[6], R[10], 0, position[0], position[1], position[2], 1};
  glPushMatrix();
  glMultMatrixf(matrix);
}

// GL windows count rows from the bottom and the mouse counts from the top. With window_height 600,
// mouse_y 0 becomes row 599. The depth comes from the back buffer, so this must run before the
// buffers are swapped and with the matrices the frame was drawn with.
bool pick_world_point(float* x, float* y) {
  const int px = mouse.mouse_x;
  const int py = settings.window_height - mouse.mouse_y - 1;
  GLfloat depth = 0;
  glReadBuffer(GL_BACK);
  glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);

  GLint viewport[4];
  GLdouble modelview[16], projection[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  GLdouble wx = 0, wy = 0, wz = 0;
  // gluUnProject fails when the combined matrix cannot be inverted. The returned z is not used.
  if (gluUnProject(px, py, depth, modelview, projection, viewport, &wx, &wy, &wz) != GL_TRUE) return false;
  // A degenerate matrix can still give infinities; the editor turns the point into cells.
  if (!std::isfinite(wx) || !std::isfinite(wy) || std::fabs(wx) > 1e7 || std::fabs(wy) > 1e7) return false;
  *x = static_cast<float>(wx);
  *y = static_cast<float>(wy);
  return true;
}
