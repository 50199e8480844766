// Helpers of the 2-D screens drawn over the hole: the window-sized projection and a picture quad.
#pragma once

#include <GL/gl.h>

// Saves both matrices and sets (0, 0) at the bottom left and GLUT's window size at the top right.
void begin_2d_screen();
// Restores both matrices.
void end_2d_screen();
// `texture` on the quad (x0, y0)-(x1, y1), texture corners (0, 0) bottom left to (1, 1) top right.
void draw_textured_quad(GLuint texture, int x0, int y0, int x1, int y1);
