// The one GL window and PUI set-up that the editor's window tests share.
#pragma once

#include <GL/gl.h>
#include <plib/pu.h>

#include "core/play/input.h"
#include "gl_context.h"

namespace editor_test {

constexpr int W = 600, H = 450;

// One window for the whole program: GLUT keeps a single display connection.
inline GlWindow& window() {
  static GlWindow* w = [] {
    auto* made = new GlWindow(W, H);
    puInit();
    handle_reshape(W, H);
    return made;
  }();
  return *w;
}

// An 8 x 8 texture of one colour.
inline GLuint solid_texture(unsigned char r, unsigned char g, unsigned char b) {
  unsigned char texels[8 * 8 * 3];
  for (int n = 0; n < 64; ++n) {
    texels[3 * n] = r;
    texels[3 * n + 1] = g;
    texels[3 * n + 2] = b;
  }
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  return id;
}

}  // namespace editor_test
