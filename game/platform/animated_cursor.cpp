// The game window's animated mouse cursor: an .ani file decoded by our own reader and handed
// to the X server through Xcursor, on the game window only.
#include "platform/animated_cursor.h"

#include <GL/glx.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ani_decoder.h"
#include "platform/paths.h"

namespace {

// Cursor files are small; anything larger is not one.
constexpr long MAX_FILE_SIZE = 16L << 20;

// The cursor lives on a connection of our own: GLUT may close its display before the exit
// handler runs, and our connection stays valid until the process ends.
Display* cursor_display = nullptr;
Window cursor_window = 0;
Cursor animated_cursor = 0;

bool x_error_seen = false;
int note_x_error(Display*, XErrorEvent*) {
  x_error_seen = true;
  return 0;
}

// Runs `calls` on our connection with X errors caught instead of fatal: the game window may
// already be gone (closed at exit), which must not end the program inside the exit handler.
// True when the calls all succeeded.
template <class Calls>
bool without_x_errors(Calls&& calls) {
  XSync(cursor_display, False);
  x_error_seen = false;
  auto previous = XSetErrorHandler(note_x_error);
  calls();
  XSync(cursor_display, False);
  XSetErrorHandler(previous);
  return !x_error_seen;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size > 0 && size <= MAX_FILE_SIZE && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  std::fclose(f);
  return ok;
}

// One X cursor with a picture per animation step.
Cursor make_cursor(Display* display, const ani::AnimatedCursor& decoded) {
  XcursorImages* images = XcursorImagesCreate(static_cast<int>(decoded.steps.size()));
  if (!images) return 0;
  for (const ani::AnimationStep& step : decoded.steps) {
    const ani::CursorFrame& frame = decoded.frames[step.frame];
    XcursorImage* image = XcursorImageCreate(frame.width, frame.height);
    if (!image) {
      XcursorImagesDestroy(images);
      return 0;
    }
    image->xhot = static_cast<XcursorDim>(frame.hotspot_x);
    image->yhot = static_cast<XcursorDim>(frame.hotspot_y);
    image->delay = step.delay_ms;
    std::copy(frame.pixels.begin(), frame.pixels.end(), image->pixels);
    images->images[images->nimage++] = image;
  }
  Cursor cursor = XcursorImagesLoadCursor(display, images);
  XcursorImagesDestroy(images);
  return cursor;
}

}  // namespace

bool set_window_cursor_from_file(const char* path) {
  // Whatever happens below, the previous animated cursor goes: a failed load leaves the arrow.
  restore_window_cursor();
  if (!path || !*path) return false;

  std::vector<std::uint8_t> bytes;
  ani::AnimatedCursor decoded;
  if (!read_file(resolve_path(path), bytes) || !ani::decode_animated_cursor(bytes.data(), bytes.size(), decoded))
    return false;

  // The game window is the current GLX drawable (the GLUT window).
  Display* game_display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!game_display || !drawable) return false;
  if (!cursor_display) {
    cursor_display = XOpenDisplay(DisplayString(game_display));
    if (!cursor_display) return false;
  }

  const Cursor cursor = make_cursor(cursor_display, decoded);
  if (!cursor) return false;
  const Window window = static_cast<Window>(drawable);
  if (!without_x_errors([&] { XDefineCursor(cursor_display, window, cursor); })) {
    without_x_errors([&] { XFreeCursor(cursor_display, cursor); });
    return false;
  }
  cursor_window = window;
  animated_cursor = cursor;
  return true;
}

void restore_window_cursor() {
  if (!cursor_display || !animated_cursor) return;
  without_x_errors([] {
    XUndefineCursor(cursor_display, cursor_window);
    XFreeCursor(cursor_display, animated_cursor);
  });
  XFlush(cursor_display);
  animated_cursor = 0;
  cursor_window = 0;
}
