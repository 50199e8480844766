// What the next picture is made of, for deciding whether it must be drawn again.
#pragma once

#include <cstdint>

// True while something on screen moves or counts down by itself: the title pictures, the
// score card, banners and boards, the course's end, a swing, a view drag, an editor tool
// under the pointer, or a hole with belts, oscillating blocks, bumpers or warps.
bool picture_moves_by_itself();

// A hash of everything a still picture is drawn from: the camera, the hole, the balls, the
// shot, the editor, the flow and score records, the pointer, the window and every widget.
std::uint64_t picture_signature();
