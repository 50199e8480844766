// The camera of the 3-D view and the per-frame step that draws the hole.
#pragma once

#include "core/redraw_rule.h"

constexpr int ANIMATION_CYCLE = 480;
constexpr float PARK_HEIGHT = 2999.0f;

// Lives for the whole run.
struct ViewState {
  float view_azimuth = 45;  // 45, 135, 225 or 315
  float view_zoom = 1.0f;
  int zoom_level = 0;       // -3..3
  float camera_target[3] = {0, 0, 0};
  float ball_focus[3] = {0, 0, 0};
  int drag_rotation = 0;
  int drag_started = 0;
  float drag_angle_x = 0, drag_angle_y = 0;
};

extern ViewState view;
extern int animation_tick;     // 1..480, one step per frame
extern float conveyor_scroll;  // 0..1

// The rectangle a frame drew into when it drew only a part of the window (x, y from the
// bottom left); `part` false when it drew the whole window or nothing.
struct DrawnArea {
  bool part = false;
  int x = 0, y = 0, w = 0, h = 0;
};

// One frame of the hole. Drawing none, the frame does everything but draw: the camera, the
// editor, aiming, the network's requests and the physics all still run. Drawing the aim's
// area, it draws within that rectangle alone and leaves the scissor test on for the rest of
// the frame; where the area cannot be found it draws whole.
DrawnArea update_and_draw_frame(FrameDrawing drawing = FrameDrawing::whole);
