// When the frame loop draws a picture again: only when something that shows has changed.
// The loop runs 60 times a second either way; a frame whose picture would come out the same
// as the one on screen is not drawn or swapped, so a still hole or a menu costs next to
// nothing. While only the aim changes, only the part of the window it can reach is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Frames a picture is kept at most before it is drawn whole again anyway, so a window
// uncovered without any notice shows the picture again within half a second.
constexpr int REFRESH_FRAMES = 30;

enum class FrameDrawing {
  none,      // the picture on screen stays
  aim_area,  // only the rectangle the putter and the power meter can reach is drawn
  whole,
};

// Lives for the whole run; the first frame is always drawn whole.
struct RedrawState {
  bool drawn_once = false;
  bool requested = false;        // input since the last drawn frame
  bool whole_requested = false;  // the window was uncovered, shown or resized
  std::uint64_t last_scene_signature = 0;
  std::uint64_t last_aim_signature = 0;
  int frames_since_whole = 0;
  FrameDrawing last_drawing = FrameDrawing::none;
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

// Input: the next frame is drawn (only the aim's area while that is allowed).
void request_redraw(RedrawState& state = redraw_state);
// The window was uncovered, shown again or resized: the next frame is drawn whole.
void request_whole_redraw(RedrawState& state = redraw_state);

// Decides one frame from two signatures: the scene's (all that shows but the aim) and the
// aim's (the shot record and the pointer). Whole: the first frame, a whole request,
// `always` (something moves by itself), a changed scene, a due refresh, or a changed aim or
// a request while the aim's area may not be drawn alone. Aim area: a changed aim or a
// request while it may. None otherwise.
FrameDrawing decide_frame_drawing(RedrawState& state, bool always, bool aim_area_allowed,
                                  std::uint64_t scene_signature, std::uint64_t aim_signature);
