// One GL window per test program, with PUI, the start-up widgets and the menu bars made as
// the game makes them, and helpers for solid-colour textures, course archives and the chooser.
#pragma once

#include <GL/glut.h>
#include <plib/pu.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/frame_loop.h"
#include "core/options/options_menus.h"
#include "core/physics/physics_world.h"
#include "gl_context.h"
#include "platform/file_dialog.h"
#include "zip_fixture.h"

constexpr int WINDOW_W = 600, WINDOW_H = 450;

inline GlWindow& flow_window() {
  static GlWindow* window = [] {
    auto* made = new GlWindow(WINDOW_W, WINDOW_H);
    puInit();
    create_startup_widgets();
    create_menu_bars();
    create_physics_world();
    return made;
  }();
  return *window;
}

// A 4 x 4 texture of one colour, fully opaque.
inline GLuint solid_texture(unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> texels(4 * 4 * 4);
  for (std::size_t i = 0; i < texels.size(); i += 4) {
    texels[i] = r;
    texels[i + 1] = g;
    texels[i + 2] = b;
    texels[i + 3] = 255;
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return name;
}

inline void clear_window() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A two-hole course archive: par 3 and par 4, no music.
inline bool write_two_hole_course(const std::string& path) {
  return write_fixture_archive(path, {{"course_description_file.cdf", "2*3*a.top*NOMIDIFILEPRESENT*4*b.top*NOMIDIFILEPRESENT*"},
                                      {"a.top", "hole a"},
                                      {"b.top", "hole b"}});
}

// A chooser that answers at once and remembers how it was asked.
struct ScriptedChooser : FileDialogService {
  std::string answer;  // empty: cancel
  int calls = 0;
  std::string title, folder, pattern;
  bool choose(bool, const char* t, const char* f, const char* p, char* out, std::size_t size) override {
    ++calls;
    title = t;
    folder = f;
    pattern = p;
    if (answer.empty() || answer.size() >= size) return false;
    std::strcpy(out, answer.c_str());
    return true;
  }
};
