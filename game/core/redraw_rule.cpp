// When the frame loop draws a picture again, and how much of it.
#include "core/redraw_rule.h"

RedrawState redraw_state;

void request_redraw(RedrawState& state) { state.requested = true; }

void request_whole_redraw(RedrawState& state) { state.whole_requested = true; }

FrameDrawing decide_frame_drawing(RedrawState& state, bool always, bool aim_area_allowed,
                                  std::uint64_t scene_signature, std::uint64_t aim_signature) {
  // A pending request counts as a changed aim even when the aim's signature is the same.
  const bool aim_changed = aim_signature != state.last_aim_signature || state.requested;
  FrameDrawing drawing = FrameDrawing::none;
  // After a whole frame, frames 1 to 29 can be partial or none, and the 30th is drawn whole
  // whatever happens.
  if (!state.drawn_once || state.whole_requested || always || scene_signature != state.last_scene_signature ||
      state.frames_since_whole + 1 >= REFRESH_FRAMES || (aim_changed && !aim_area_allowed))
    drawing = FrameDrawing::whole;
  else if (aim_changed)
    drawing = FrameDrawing::aim_area;

  if (drawing == FrameDrawing::whole) {
    state.drawn_once = true;
    state.whole_requested = false;
    state.last_scene_signature = scene_signature;
    state.frames_since_whole = 0;
  } else {
    // Frames with no drawing count towards the refresh as well.
    ++state.frames_since_whole;
  }
  if (drawing != FrameDrawing::none) {
    state.requested = false;
    // The aim signature moves on only when something is drawn, so a change stays pending until it
    // reaches the screen.
    state.last_aim_signature = aim_signature;
  }
  state.last_drawing = drawing;
  return drawing;
}
