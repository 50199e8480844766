// What the next picture is made of, for deciding whether it must be drawn again.
#pragma once

#include <cstdint>

// True while something on screen moves or counts down by itself: the title pictures, the
// score card, banners and boards, the course's end, a swing, a view drag, an editor tool
// under the pointer, or a hole with belts, oscillating blocks, bumpers or warps.
bool picture_moves_by_itself();

// A hash of everything a still picture is drawn from but the aim: the camera, the hole, the
// balls, the editor, the flow and score records, the window and every widget.
std::uint64_t scene_signature();

// A hash of what the putter and the power meter are drawn from: the shot and the pointer.
std::uint64_t aim_signature();

// True while the player aims with the camera at rest, so that a change of the aim changes
// only the area around the ball, and the display can show that area alone.
bool aim_area_may_be_drawn_alone();
