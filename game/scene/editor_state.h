// The hole editor's tools and the click rules that change the hole grid.
#pragma once

class puObject;

constexpr int CHOICE_TEE = -300;

// Lives for the whole run; touched only by the GLUT thread.
struct EditorState {
  int tool = -1;             // -1 none, 0..8
  float editor_click = -1.0f;  // -1 none, 1 left, 2 right
  int cursor_cell[2] = {0, 0};
  int cursor_choice = -1;
  int cursor_choice_tool = -1;  // the tool whose preview made cursor_choice
  int cursor_off_grid = 1;
  float cursor_corner[2] = {0, 0};
  float picked_point[2] = {0, 0};
  int menu_click_guard = 0;
};

extern EditorState editor;

void apply_editor_click();
// Menu callbacks of the editor bar.
void on_file_new(puObject*);
void on_file_open(puObject*);
void on_file_save(puObject*);
void on_file_save_as(puObject*);
void on_tool_nothing(puObject*);
void on_tool_place_ball(puObject*);
void on_tool_railings(puObject*);
void on_tool_bumpers(puObject*);
void on_tool_sand(puObject*);
void on_tool_water(puObject*);
void on_tool_warp_zones(puObject*);
void on_tool_oscillating_blocks(puObject*);
void on_tool_conveyor_belts(puObject*);
void on_tool_blocks(puObject*);

// The file name of current_file_path (after its last '/' or '\'), in a static buffer that the
// next call overwrites; with keep_title 0 it also becomes the window title.
char* current_file_title(int keep_title);

// The notice shown when Oscillating Blocks is chosen, and its OK button.
void show_online_blocks_notice();
void close_online_blocks_notice(puObject* = nullptr);
bool online_blocks_notice_open();
// The Save As dialog: 1 when a file was written, 0 when cancelled or the write failed.
int show_save_hole_dialog();
// The Open dialog: 0 when a hole was read, 1 when cancelled or the file could not be read.
int show_load_hole_dialog();
