// Shot control: aiming, taking the shot, the Putt button and the play menu's dialogs.
#pragma once

class puObject;

// Lives for the whole run; the aim values are shared with the network thread.
struct ShotControl {
  float aim_angle = 0;       // degrees
  float aim_power = 0;       // 1..54 while aiming
  int aim_toggle_count = 0;  // 1 while aiming
  int shot_state = 0;        // 0 idle, 1 aiming just began, 2 shot under way
  int camera_mode = 0;       // 0 free, 1 aiming, 3 recentre once
  float stroke_power = 0;
  int swing_active = 0;
  float swing_strength = 0;
  float swing_follow_steps = 0;
  int putt_pressed = 0;
  int ball_ready = 0;
  float aim_box_x = 0, aim_box_y = 0;
  int mouse_putt_mode = 0;
  float shot_angle = 0;
  unsigned char putt_in_progress = 1;
};

extern ShotControl shot;

// Modes of control_shot.
constexpr int SHOT_TOGGLE_AIM = 101;
constexpr int SHOT_TAKE = 32;
constexpr float MAX_AIM_POWER = 54.0f;

void control_shot(int mode);
void press_putt_button(puObject*);
void start_aiming();
void take_shot();
void cancel_shot();
// Ends the turn's aim exchange: no aim or shot is sent or awaited, the opponent may go on.
void clear_turn_exchange_flags();
// The same, and the opponent is told that this player stopped putting.
void announce_stopped_putting();
void update_putt_button();
void show_pick_up_dialog(puObject*);
void confirm_pick_up(puObject*);
void cancel_pick_up(puObject*);
void show_goto_hole_dialog(puObject*);
void confirm_goto_hole(puObject*);
void cancel_goto_hole(puObject*);

// Pure rules of the shot (no window needed).

// Brings an angle in degrees into [-180, 180]; a value that is not a number becomes 0.
float wrap_aim_angle(float angle);
// Holds a power in [0, 54]; a value that is not a number becomes 0.
float hold_aim_power(float power);

// What the Putt button rule reads each frame.
struct PuttButtonInputs {
  int online_game = 0;
  int putt_in_progress = 0;
  int shot_state = 0;
  int ball_ready = 0;
  int putt_pressed = 0;
  // Online only.
  int current_player = 1;
  const char* session_role = "";
  int ready_with_course_received = 0;
  int ready_to_go_received = 0;
  int players_known = 0;
};

// Whether the Putt button should be visible after this frame, given whether it is now.
bool putt_button_wanted(const PuttButtonInputs& in, bool visible);

// The Go To Hole list for a course of `count` holes: "1" .. "count" and a null end, or null
// when no list exists for that count (only 1 to 18 have one).
char** goto_hole_list(int count);
