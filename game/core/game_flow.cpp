// Game flow: main menu, title sequence, confirmation dialog and the menu items that start things.
#include "core/game_flow.h"

GameFlow game_flow;

void step_main_menu() {}
void advance_title_sequence() {}
void show_confirm_dialog(const char*, int) {}
void confirm_yes(puObject*) {}
void confirm_no(puObject*) {}
void confirm_restart(puObject*) {}
void confirm_exit(puObject*) {}
void load_course_menu(puObject*) {}
void open_help_file(puObject*) {}
void start_designer(puObject*) {}
