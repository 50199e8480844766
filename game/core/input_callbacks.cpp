// The GLUT keyboard, mouse and window callbacks: every event goes to PUI first.
#include <GL/glut.h>
#include <plib/pu.h>

#include "core/input.h"
#include "core/settings.h"

MouseState mouse;
bool shot_clicked = false;

void handle_keyboard(unsigned char key, int, int) {
  puKeyboard(key, PU_DOWN);
  glutPostRedisplay();
}

void handle_special_key(int key, int, int) { puKeyboard(key + PU_KEY_GLUT_SPECIAL_OFFSET, PU_DOWN); }

void handle_mouse_motion(int x, int y) {
  puMouse(x, y);
  mouse.raw_mouse_x = mouse.mouse_x = x;
  mouse.raw_mouse_y = mouse.mouse_y = y;
}

void handle_mouse_button(int button, int state, int x, int y) { puMouse(button, state, x, y); }

void handle_reshape(int width, int height) {
  if (settings.full_screen == 0) {
    settings.window_width = width < 600 ? 600 : (width > 1600 ? 1600 : width);
    settings.window_height = height < 450 ? 450 : (height > 1200 ? 1200 : height);
  } else {
    // A full-screen window is as large as the screen: the picture, the widgets and the
    // hit zones all use that size.
    settings.window_width = width;
    settings.window_height = height;
  }
  int w = settings.window_width, h = settings.window_height;
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-(w / 2 - 1), w / 2 - 1, -(h / 2 - 1), h / 2 - 1, 2500.0, -2500.0);
  glMatrixMode(GL_MODELVIEW);
}

void accumulate_mouse_delta(int, int) {}
