// Pure rules of the scene: the aiming angle from the pointer, the camera's translation
// rule, the animation counters, the waiting-ball rule and the fixed shades of faces.
#pragma once

// The aiming values that the pointer gives, relative to the ball projected on the screen.
struct AimResult {
  float aim_angle;
  float aim_box_x;  // always the divisor of the case that applied
  float aim_box_y;  // the other difference
};

// mx, my: the pointer, my counted down from the top of the window and used unturned;
// bx, by: the projected ball, by counted up from the bottom. azimuth: 45, 135, 225 or 315.
AimResult aim_from_pointer(float mx, float my, float bx, float by, float azimuth);

// Which translation the camera takes this frame, by the first rule that applies.
enum class CameraRule { follow_ball, aiming, free };
CameraRule choose_camera_rule(int shot_state, int tee_state, int camera_mode);

// The free camera's target z eases back to 0 by 0.5 per frame.
float ease_toward_zero(float z);

// One frame's advance of the belt texture offset and the oscillation tick; during online
// play the tick is held at 1 so the blocks stand still on both machines.
void advance_animation_counters(float& conveyor_scroll, int& animation_tick, bool online_thread);

// A ball waits on the shelf above the hole when its z is above this.
bool is_parked(float z);

// Whether the frame puts the waiting ball of `player` (2..4) on the tee: only when the hole
// has a tee; without one the ball stays on its shelf.
bool should_place_waiting_ball(int player, int tee_level);

// A valid player number for indexing the four-player arrays.
bool is_valid_player(int player);

// The colour index a ball is drawn with: its player's colour, white for the editor's test
// ball (no players) and for any colour outside 1..11.
int ball_colour_index(int slot, int player_count, const int ball_colours[4]);

// Grey of a vertical face by the way it faces and the view azimuth.
float wall_brightness(bool x_facing, float azimuth);

// Grey of a ramp's sloped surface: 1.0 at the two azimuths that look onto it, else 0.5.
float ramp_surface_brightness(int kind, float azimuth);

// Top of an oscillating block on a cell of `level` at `tick` (1..480).
float drawn_block_top(int level, int tick);

// Green of power bar i (red 255, blue 0): yellow for the first bar, red for the last.
int power_bar_green(int i);
