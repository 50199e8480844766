// Game flow: the main menu, the title sequence, hole transitions and the confirmation dialog.
#pragma once

class puObject;
class puDialogBox;

// Lives for the whole run.
struct GameFlow {
  int main_menu_state = 0;
  int title_frame = 1;
  int title_skip_request = 0;
  int next_hole_counter = 0;
  int goto_state = 0;            // 0 normal, 1 Go To Hole open, 2 a hole was chosen with it
  int pending_confirmation = 0;  // 0 none, 1 new hole, 2 restart, 3 exit
  int score_card_open = 0, leader_board_open = 0;
  int pick_up_open = 0, goto_open = 0;
  bool editor_chosen = false;
  int intro_sound_pending = 1;
  int sounds_pending = 1;
};

extern GameFlow game_flow;

void step_main_menu();
void advance_title_sequence();
void show_confirm_dialog(const char* message, int ok_only);
void confirm_yes(puObject*);
void confirm_no(puObject*);
// Menu callbacks.
void confirm_restart(puObject*);
// Back to the main menu with the course, the players and the hole cleared.
void restart_game();
void confirm_exit(puObject*);
void load_course_menu(puObject*);
// A course was just loaded: its leader board, hole 1 next, no strokes, banners or shot left from before.
void begin_loaded_course();
void open_help_file(puObject*);
void start_designer(puObject*);

// Title sequence pictures, one full window each.
void draw_title_picture();
void draw_splash_picture();
// Main-menu dialog buttons (PUI callbacks; the widget is not used).
void choose_play_course(puObject*);
void choose_hole_editor(puObject*);
void confirm_players(puObject*);
void cancel_players(puObject*);
void choose_play_online(puObject*);
void choose_play_locally(puObject*);
// Removes blanks around the four player names.
void trim_player_names();
// 0 when a course was chosen and loaded, 1 when the file dialog was cancelled.
int choose_course_file();
