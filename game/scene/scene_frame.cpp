// The per-frame step of the 3-D hole: clear, draw, apply editor clicks, run the physics.
#include "scene/view_state.h"

#include <GL/gl.h>

ViewState view;
int animation_tick = 1;
float conveyor_scroll = 0;

void update_and_draw_frame() {
  glClearColor(0, 0, 0, 0);
  glClearDepth(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
