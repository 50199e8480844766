// The animated cursor on a real GLUT window under Xvfb, read back through XFixes.
#include "platform/animated_cursor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "ani_fixtures.h"
#include "failing_test.h"
#include "game_driver.h"
#include "gl_context.h"

// X11 last: its macros (None, Bool) clash with names inside GoogleTest.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

// The pointer belongs to the display, and other tests running at the same time move it:
// this process gets an X server of its own, which ends with the process.
void use_private_display() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string display;
  if (start_private_xvfb(display) > 0) setenv("DISPLAY", display.c_str(), 1);  // else: the shared one
}

struct ShownCursor {
  int width = 0, height = 0, hot_x = 0, hot_y = 0;
  unsigned long first_pixel = 0;
  // Our fixtures: 4 × 4, hotspot (1, 2), red or blue.
  bool is_fixture() const {
    return width == 4 && height == 4 && hot_x == 1 && hot_y == 2 &&
           ((first_pixel & 0xffffffff) == 0xffff0000 || (first_pixel & 0xffffffff) == 0xff0000ff);
  }
};

std::ostream& operator<<(std::ostream& out, const ShownCursor& c) {
  return out << c.width << "x" << c.height << " hotspot " << c.hot_x << "," << c.hot_y << " first pixel " << std::hex
             << c.first_pixel << std::dec;
}

class AnimatedCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zembrook-cursor-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    use_private_display();
    window_ = std::make_unique<GlWindow>(200, 150, "cursor test");
    game_window_ = glXGetCurrentDrawable();
    ASSERT_NE(game_window_, 0u);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    int event_base = 0, error_base = 0;
    ASSERT_TRUE(XFixesQueryExtension(display_, &event_base, &error_base));
    wait_until_viewable();
  }

  void TearDown() override {
    restore_window_cursor();
    if (display_) XCloseDisplay(display_);
    window_.reset();
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  void wait_until_viewable() {
    for (int i = 0; i < 200; ++i) {
      GlWindow::pump_events();
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, game_window_, &attributes) && attributes.map_state == IsViewable) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the window never became viewable";
  }

  std::string write_file(const char* name, const fixture::Bytes& bytes) {
    const std::string path = folder_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }

  ShownCursor cursor_with_pointer_at(Window relative_to, int x, int y) {
    XWarpPointer(display_, None, relative_to, 0, 0, 0, 0, x, y);
    XSync(display_, False);
    ShownCursor shown;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display_)) {
      shown = {image->width, image->height, image->xhot, image->yhot, image->pixels ? image->pixels[0] : 0};
      XFree(image);
    }
    return shown;
  }
  ShownCursor cursor_over_window() { return cursor_with_pointer_at(game_window_, 100, 75); }
  // A point of the root window well away from the game window.
  ShownCursor cursor_outside_window() {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display_, game_window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    const int screen_width = DisplayWidth(display_, DefaultScreen(display_));
    const int outside_x = x + 200 + 100 < screen_width ? x + 300 : x - 100;
    return cursor_with_pointer_at(DefaultRootWindow(display_), outside_x, y + 20);
  }

  std::string folder_;
  std::unique_ptr<GlWindow> window_;
  GLXDrawable game_window_ = 0;
  Display* display_ = nullptr;
};

TEST_F(AnimatedCursor, ShownOnTheGameWindowOnlyUntilRestored) {
  const std::string path = write_file("pink.ani", fixture::one_frame_file());
  ASSERT_TRUE(set_window_cursor_from_file(path.c_str()));
  const ShownCursor over = cursor_over_window(), outside = cursor_outside_window();
  EXPECT_TRUE(over.is_fixture()) << over;
  EXPECT_FALSE(outside.is_fixture()) << "the root window must keep its own cursor";

  restore_window_cursor();
  const ShownCursor normal = cursor_over_window();
  EXPECT_FALSE(normal.is_fixture()) << normal;
  EXPECT_GT(normal.width, 1);
  restore_window_cursor();  // a second restore changes nothing and does not fail
  EXPECT_FALSE(cursor_over_window().is_fixture());

  // The name is found without regard to case, as the game's folders are.
  ASSERT_TRUE(set_window_cursor_from_file((folder_ + "/PINK.ANI").c_str()));
  const ShownCursor again = cursor_over_window();
  EXPECT_TRUE(again.is_fixture()) << again;
}

// The X server plays the frames itself; both must come round, with their size and hotspot.
TEST_F(AnimatedCursor, FramesAnimate) {
  const std::string path = write_file("cwazy.ani", fixture::two_frame_file());
  ASSERT_TRUE(set_window_cursor_from_file(path.c_str()));
  std::set<unsigned long> colours;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (colours.size() < 2 && std::chrono::steady_clock::now() < give_up) {
    const ShownCursor shown = cursor_over_window();
    // The server's animation holder shows as a blank 1 × 1 cursor until the first frame.
    if (shown.width > 1) {
      ASSERT_TRUE(shown.is_fixture()) << shown;
      colours.insert(shown.first_pixel & 0xffffffff);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(colours.size(), 2u) << "frames seen: " << colours.size();
}

TEST_F(AnimatedCursor, FailedLoadLeavesTheNormalArrow) {
  const std::string good = write_file("good.ani", fixture::one_frame_file());
  const std::string garbage = write_file("garbage.ani", fixture::Bytes(300, 0x5a));
  fixture::Bytes cut = fixture::two_frame_file();
  cut.resize(cut.size() / 2);
  const std::string truncated = write_file("cut.ani", cut);
  const std::string empty = write_file("empty.ani", {});

  for (const std::string& bad : {folder_ + "/missing.ani", garbage, truncated, empty, folder_}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(set_window_cursor_from_file(good.c_str()));
    const ShownCursor before = cursor_over_window();
    ASSERT_TRUE(before.is_fixture()) << before;
    // The cursor dialog loads the new file over the old one: a failure must not keep
    // the old cursor nor leave the pointer invisible.
    EXPECT_FALSE(set_window_cursor_from_file(bad.c_str()));
    const ShownCursor shown = cursor_over_window();
    EXPECT_FALSE(shown.is_fixture()) << shown;
    EXPECT_GT(shown.width, 1) << "not an invisible pointer";
  }
  EXPECT_FALSE(set_window_cursor_from_file(nullptr));
  restore_window_cursor();
}

// The exit handler may run after the game window is gone.
TEST_F(AnimatedCursor, RestoreAfterTheWindowIsDestroyed) {
  const std::string path = write_file("pink.ani", fixture::two_frame_file());
  ASSERT_TRUE(set_window_cursor_from_file(path.c_str()));
  window_.reset();
  restore_window_cursor();
  restore_window_cursor();
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(AnimatedCursor)
