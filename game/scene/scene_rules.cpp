// Pure rules of the scene: aiming, camera, counters, waiting balls and face shades.
#include "scene/scene_rules.h"

#include <cmath>

#include "scene/view_state.h"

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// atan of single precision, the quotient formed in single precision.
double degrees_of(float numerator, float divisor) {
  // A zero divisor is replaced so that 0/0 gives 0 degrees instead of NaN; any other numerator
  // over 1e-7 gives a huge quotient and an angle near ±90.
  if (divisor == 0.0f) divisor = 1e-7f;
  float q = numerator / divisor;
  return std::atan(q) * DEGREES_PER_RADIAN;
}

// At these two azimuths the two diagonal quadrants below take off a further half turn.
bool is_odd_quarter(float azimuth) { return azimuth == 135.0f || azimuth == 315.0f; }

}  // namespace

AimResult aim_from_pointer(float mx, float my, float bx, float by, float az) {
  // Every pointer position meets at least one case below, so these zeros are always overwritten.
  AimResult r{0, 0, 0};
  // Tested in order, each overwriting the last: only cases 1 and 2 can both hold.
  if (mx >= bx && my <= by) {
    float u = mx - bx, v = by - my;
    // Example: pointer 10 right of and 10 above the ball in raw numbers (u = 10, v = 10) at
    // azimuth 45 gives atan(1) = 45, plus 135, so 180.
    r.aim_angle = static_cast<float>(degrees_of(v, u) + (180.0f - az));
    r.aim_box_x = u;
    r.aim_box_y = v;
  }
  if (mx <= bx && my >= by) {
    float u = bx - mx, v = my - by;
    r.aim_angle = static_cast<float>(degrees_of(v, u) - az);
    r.aim_box_x = u;
    r.aim_box_y = v;
  }
  if (mx < bx && my < by) {
    float u = bx - mx, v = by - my;
    // Here v is the divisor, so the box fields swap. Example: u = 10, v = 20 at azimuth 135 gives
    // 26.57 - 45 = -18.43, then -198.43 after the half turn.
    double angle = degrees_of(u, v) + (az - 180.0f);
    if (is_odd_quarter(az)) angle -= 180.0;
    r.aim_angle = static_cast<float>(angle);
    r.aim_box_x = v;
    r.aim_box_y = u;
  }
  if (mx > bx && my > by) {
    float u = mx - bx, v = my - by;
    double angle = degrees_of(u, v) + az;
    if (is_odd_quarter(az)) angle -= 180.0;
    r.aim_angle = static_cast<float>(angle);
    r.aim_box_x = v;
    r.aim_box_y = u;
  }
  // A divisor of 0 stood in as 1e-7 in the quotient only; the box keeps the real difference.
  return r;
}

CameraRule choose_camera_rule(int shot_state, int tee_state, int camera_mode) {
  if (shot_state == 1 || shot_state == 2 || tee_state == 3 || camera_mode == 3) return CameraRule::follow_ball;
  if (camera_mode == 1) return CameraRule::aiming;
  return CameraRule::free;
}

float ease_toward_zero(float z) {
  // Example: 1.2, then 0.7, then 0.2, then 0; the last step snaps rather than overshooting past
  // zero.
  if (z > 0.5f) return z - 0.5f;
  if (z < -0.5f) return z + 0.5f;
  return 0.0f;
}

void advance_animation_counters(float& conveyor_scroll, int& animation_tick, bool online_thread) {
  conveyor_scroll += 0.0247f;
  // One wrap keeps the offset at or below 1, e.g. 1.0123 becomes 0.0123.
  if (conveyor_scroll > 1.0f) conveyor_scroll -= 1.0f;
  animation_tick += 1;
  if (animation_tick > ANIMATION_CYCLE) animation_tick = 1;
  // Applied after the increment, so online play always leaves the tick at 1.
  if (online_thread) animation_tick = 1;
}

bool is_parked(float z) { return z > PARK_HEIGHT; }

bool should_place_waiting_ball(int player, int tee_level) {
  return player >= 2 && player <= 4 && tee_level != -1;
}

bool is_valid_player(int player) { return player >= 1 && player <= 4; }

int ball_colour_index(int slot, int player_count, const int ball_colours[4]) {
  if (slot == 3 && player_count == 0) return 1;
  if (slot < 3 || slot > 6) return 1;
  // Slots 3 to 6 read ball_colours[0] to [3]; slot 5 reads ball_colours[2].
  int colour = ball_colours[slot - 3];
  return colour >= 1 && colour <= 11 ? colour : 1;
}

float wall_brightness(bool x_facing, float azimuth) {
  // Every azimuth outside this pair swaps the shades: x-facing 0.5, y-facing 1.0.
  bool first_pair = azimuth == 45.0f || azimuth == 225.0f;
  if (x_facing) return first_pair ? 1.0f : 0.5f;
  return first_pair ? 0.5f : 1.0f;
}

float ramp_surface_brightness(int kind, float az) {
  switch (kind) {
    case 0: return az == 225.0f || az == 315.0f ? 1.0f : 0.5f;
    case 1: return az == 135.0f || az == 225.0f ? 1.0f : 0.5f;
    case 2: return az == 45.0f || az == 135.0f ? 1.0f : 0.5f;
    case 3: return az == 315.0f || az == 45.0f ? 1.0f : 0.5f;
    default: return 0.5f;
  }
}

float drawn_block_top(int level, int tick) {
  float base = static_cast<float>(level * 32);
  // Rises 32/60 per tick, holds from 61 to 240, falls until 300, then rests at the base; level 2
  // at tick 30 gives 64 + 16 = 80.
  if (tick >= 1 && tick <= 60) return base + static_cast<float>(tick) / 60.0f * 32.0f;
  if (tick >= 61 && tick <= 240) return base + 32.0f;
  if (tick >= 241 && tick <= 300) return base + static_cast<float>(300 - tick) / 60.0f * 32.0f;
  return base;
}

// Integer division: i = 0 gives 255, i = 27 gives 127, i = 54 gives 0.
int power_bar_green(int i) { return (54 - i) * 255 / 54; }
