// A GLUT window with a current GL context for in-process drawing tests (needs an X display;
// test.sh provides one under Xvfb).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class GlWindow {
 public:
  // Initialises GLUT once per process, opens a double-buffered RGB window with a depth
  // buffer, makes it current and sets the game's window size settings to match.
  explicit GlWindow(int width = 600, int height = 450, const char* title = "test");
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int id() const { return id_; }
  // RGB of the pixel at (x, y) of the back buffer, y counted from the bottom (OpenGL's rows).
  std::array<std::uint8_t, 3> pixel(int x, int y) const;
  // The whole back buffer, bottom row first, 3 bytes per pixel.
  std::vector<std::uint8_t> read_back_buffer() const;
  // Writes the back buffer as a PNG (through ImageMagick's convert) for a person to look at.
  bool save_png(const std::string& path) const;
  // Runs the GLUT event loop once, so callbacks such as reshape are delivered.
  static void pump_events();

 private:
  int id_ = 0;
  int width_, height_;
};
