// When the frame loop draws a picture again: only when something that shows has changed.
// The loop runs 60 times a second either way; a frame whose picture would come out the same
// as the one on screen is not drawn or swapped, so a still hole or a menu costs next to nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Frames a still picture is kept at most before it is drawn again anyway, so a window
// uncovered without any notice shows the picture again within half a second.
constexpr int REFRESH_FRAMES = 30;

// Lives for the whole run; the first frame is always drawn.
struct RedrawState {
  bool drawn_once = false;
  bool requested = false;  // input or a window change since the last drawn frame
  std::uint64_t last_signature = 0;
  int frames_since_drawn = 0;
};

extern RedrawState redraw_state;

// A 64-bit FNV-1a hash of everything a picture is made from.
class SignatureHash {
 public:
  void add_bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(const T& v) {
    add_bytes(&v, sizeof v);
  }
  void add_text(const char* text) {
    if (text) add_bytes(text, std::strlen(text));
    add(text != nullptr);
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 14695981039346656037ull;
};

// Input, a reshape or a change of the window's visibility: the next frame is drawn.
void request_redraw(RedrawState& state = redraw_state);

// Decides one frame: true when it must be drawn, because it is the first, because it was
// requested, because `always` (something on screen moves by itself), because the
// signature differs from that of the last drawn frame, or because the picture is due for
// its refresh. A drawn frame becomes the one later frames are compared with.
bool frame_needs_drawing(RedrawState& state, bool always, std::uint64_t signature);
