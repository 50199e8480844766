// When the frame loop draws a picture again.
#include "core/redraw_rule.h"

RedrawState redraw_state;

void request_redraw(RedrawState& state) { state.requested = true; }

bool frame_needs_drawing(RedrawState& state, bool always, std::uint64_t signature) {
  const bool draw = !state.drawn_once || state.requested || always || signature != state.last_signature ||
                    state.frames_since_drawn + 1 >= REFRESH_FRAMES;
  if (draw) {
    state.drawn_once = true;
    state.requested = false;
    state.last_signature = signature;
    state.frames_since_drawn = 0;
  } else {
    ++state.frames_since_drawn;
  }
  return draw;
}
