// The camera of the 3-D view and the per-frame step that draws the hole.
#pragma once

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

// One frame of the hole. Without `draw` the frame does everything but draw: the camera, the
// editor, aiming, the network's requests and the physics all still run.
void update_and_draw_frame(bool draw = true);
