// Shot control: aiming, taking the shot, the Putt button and the play menu's dialogs.
#include "core/shot_control.h"

ShotControl shot;

void control_shot(int) {}
void press_putt_button(puObject*) {}
void start_aiming() {}
void take_shot() {}
void cancel_shot() {}
void update_putt_button() {}
void show_pick_up_dialog(puObject*) {}
void show_goto_hole_dialog(puObject*) {}
