// The texture fonts load with PLIB's FNT, in a real GL context, and draw text.
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <plib/fnt.h>

#include "asset_files.h"

namespace {

// A small GLUT window for the whole program. The display callback is registered before
// any event is processed: GLUT stops the program when it finds a window without one.
struct FontWindow {
  // These sizes set both the window and the area read back, so the two always match.
  int width = 320, height = 120;
  FontWindow() {
    // glutInit needs a writable argc and argv, so the program name lives in a local array.
    int argc = 1;
    char name[] = "font-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutInitWindowSize(width, height);
    glutCreateWindow("font test");
    glutDisplayFunc([] {});
    // Handles the pending events once, so the window and its GL context exist before any drawing
    // starts.
    glutMainLoopEvent();
  }
  // Reads the back buffer because the window is double-buffered and never swapped. Pack alignment
  // 1 keeps each row at exactly width × 3 bytes.
  std::vector<std::uint8_t> read_back_buffer() const {
    std::vector<std::uint8_t> data(std::size_t(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, data.data());
    return data;
  }
};

// Created on first use and never deleted, so GLUT is set up only once for the whole test program.
FontWindow& the_window() {
  static FontWindow* w = new FontWindow;
  return *w;
}

}  // namespace

TEST(FontsGl, EachFontLoadsAndDrawsText) {
  FontWindow& window = the_window();
  for (const auto& name : assets::FONTS) {
    SCOPED_TRACE(name);
    fntTexFont font;
    std::string path = assets::RUN + "/fonts/" + name + ".txf";
    // The texture is magnified with nearest sampling and minified with mipmaps. Loading must
    // succeed before any drawing is tried.
    ASSERT_EQ(font.load(path.c_str(), GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR), FNT_TRUE);

    glViewport(0, 0, window.width, window.height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps one unit to one pixel with the origin at the bottom left. The y of the text then
    // matches the row index of the read-back pixels.
    glOrtho(0, window.width, 0, window.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    fntRenderer text;
    text.setFont(&font);
    text.setPointSize(24);
    text.begin();
    glColor3f(1, 1, 1);
    // Starts the text with its baseline at y = 50, 10 pixels in from the left edge.
    text.start2f(10, 50);
    text.puts("Hole In One 18");
    text.end();
    glFinish();

    std::vector<std::uint8_t> pixels = window.read_back_buffer();
    int lit = 0, lit_left = 0, lit_right = 0;
    for (int y = 0; y < window.height; ++y)
      for (int x = 0; x < window.width; ++x) {
        // Looks only at the red channel of each 3-byte pixel. Since the text is white on black, a
        // value above 128 counts as ink.
        bool on = pixels[(std::size_t(y) * window.width + x) * 3] > 128;
        lit += on;
        if (on && x < 60) ++lit_left;
        if (on && x > 120) ++lit_right;
        if (on) {
          // At 24 points on a baseline of 50, all ink has to fall between rows 36 and 89.
          EXPECT_TRUE(y > 35 && y < 90) << "ink at row " << y << " is off the line";
        }
      }
    EXPECT_GT(lit, 150) << "the text drew too little";
    // Ink must appear both left of x = 60 and right of x = 120, which shows the string was drawn
    // across its width and not as one glyph.
    EXPECT_GT(lit_left, 20);
    EXPECT_GT(lit_right, 20) << "the line of text is too short";
    glDisable(GL_BLEND);
  }
}
