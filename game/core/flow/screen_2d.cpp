// Helpers of the 2-D screens drawn over the hole.
#include "core/flow/screen_2d.h"

#include <GL/glut.h>

void begin_2d_screen() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // GLUT's current window size is used rather than the settings, so x and y are window pixels with
  // (0, 0) at the bottom left.
  gluOrtho2D(0, glutGet(GLUT_WINDOW_WIDTH), 0, glutGet(GLUT_WINDOW_HEIGHT));
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void end_2d_screen() {
  glMatrixMode(GL_PROJECTION);
  // Both stacks are popped in the modes they were pushed in, so the matrix mode ends on modelview.
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void draw_textured_quad(GLuint texture, int x0, int y0, int x1, int y1) {
  // Whether the picture shows depends on the caller having enabled GL_TEXTURE_2D.
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2i(x0, y0);
  glTexCoord2f(1, 0);
  glVertex2i(x1, y0);
  glTexCoord2f(1, 1);
  glVertex2i(x1, y1);
  glTexCoord2f(0, 1);
  glVertex2i(x0, y1);
  glEnd();
}
