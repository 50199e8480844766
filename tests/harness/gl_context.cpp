// A GLUT window with a current GL context for in-process drawing tests.
#include "gl_context.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/settings.h"

namespace {

// Runs GLUT set-up only the first time: the static flag makes every later GlWindow in the same
// process skip glutInit and go straight to opening its window.
void ensure_glut() {
  static bool initialised = false;
  if (initialised) return;
  // glutInit takes argc and argv by address and may change them, so it gets a writable one-entry
  // argv holding only a program name.
  int argc = 1;
  char name[] = "zembrook-test";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  // Closing a window then leaves the event loop running instead of ending the process, so a test
  // can go on after its window goes.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  initialised = true;
}

// freeglut refuses to process events for a window without a display callback.
void draw_nothing() {}

}  // namespace

GlWindow::GlWindow(int width, int height, const char* title) : width_(width), height_(height) {
  ensure_glut();
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(width, height);
  id_ = glutCreateWindow(title);
  glutSetWindow(id_);
  glutDisplayFunc(draw_nothing);
  settings.window_width = width;
  settings.window_height = height;
  glViewport(0, 0, width, height);
  glReadBuffer(GL_BACK);
  // Runs the event loop once so the new window's first events are handled before a test draws or
  // reads pixels.
  pump_events();
}

GlWindow::~GlWindow() {
  if (id_) {
    // The game's close callback ends the process; a test's window just goes away.
    glutSetWindow(id_);
    glutCloseFunc(nullptr);
    glutDestroyWindow(id_);
  }
  // Runs the event loop once more so freeglut handles the destroyed window's events.
  pump_events();
}

void GlWindow::pump_events() { glutMainLoopEvent(); }

std::array<std::uint8_t, 3> GlWindow::pixel(int x, int y) const {
  std::array<std::uint8_t, 3> rgb{};
  // Packing alignment 1 keeps rows at exactly width * 3 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

std::vector<std::uint8_t> GlWindow::read_back_buffer() const {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(width_) * height_ * 3);
  // Without alignment 1, GL pads each row to a multiple of 4 bytes: a 601-pixel row is 1803 bytes,
  // padded to 1804, and the sized vector would overflow.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, data.data());
  return data;
}

bool GlWindow::save_png(const std::string& path) const {
  std::vector<std::uint8_t> data = read_back_buffer();
  std::string ppm = path + ".ppm";
  FILE* f = std::fopen(ppm.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
  // PPM lists the top row first and GL's buffer starts at the bottom, so the rows are written last
  // to first.
  for (int row = height_ - 1; row >= 0; --row)
    std::fwrite(&data[static_cast<std::size_t>(row) * width_ * 3], 1, static_cast<std::size_t>(width_) * 3, f);
  std::fclose(f);
  std::string command = "convert '" + ppm + "' '" + path + "' 2>/dev/null";
  // Success only when convert exits with 0; its error output is discarded.
  bool ok = std::system(command.c_str()) == 0;
  ::unlink(ppm.c_str());
  return ok;
}
