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

void control_shot(int mode);
void press_putt_button(puObject*);
void start_aiming();
void take_shot();
void cancel_shot();
void update_putt_button();
void show_pick_up_dialog(puObject*);
void show_goto_hole_dialog(puObject*);
