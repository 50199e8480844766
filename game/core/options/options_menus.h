// The two menu bars, the view buttons, the Config menu's options, the mouse cursor and the exit handler.
#pragma once

class puObject;

// The menu bars' item lists, bottom item first, with their callbacks; static for the whole
// run because PUI keeps pointers to them.
void create_menu_bars();
// "Sound On " or "Sound Off": the shared Config list's writable item.
extern char sound_item_text[10];

void toggle_menu_bar(puObject*);
void zoom_in(puObject*);
void zoom_out(puObject*);
void rotate_view_left(puObject*);
void rotate_view_right(puObject*);
void toggle_sound(puObject*);
void show_tile_scheme_dialog(puObject*);
void show_colour_scheme_dialog(puObject*);
void show_mouse_cursor_dialog(puObject*);

// Loads cursor number n (0 pink .. 5 bouncin) from the cursors folder; returns n.
int load_mouse_cursor(int n);
// The cursor number of a cursor name, compared without regard to case; 0 when unknown.
int cursor_number(const char* name);
// The exit handler: ends an online session, then saves what save_at_exit saves.
void clean_up_at_exit();
// What every way out must keep, also one that cannot wait for a stuck network thread: the
// window's cursor back, the settings file written, the temporary course files gone.
void save_at_exit();

// The Config list's online item: "Online Game...      ", "End Online Game..." or dashes while
// online play is not offered (at most 20 characters).
void set_online_item_text(const char* text);
const char* online_item_label();
// The play bar's File item: "Restart", or "-------" during online play (at most 7 characters).
void set_restart_item_text(const char* text);
const char* restart_item_label();
