// The hole editor's tools, its File menu and the per-frame click rules.
#include "scene/editor_state.h"

EditorState editor;

void apply_editor_click() {}
void on_file_new(puObject*) {}
void on_file_open(puObject*) {}
void on_file_save(puObject*) {}
void on_file_save_as(puObject*) {}
void on_tool_nothing(puObject*) {}
void on_tool_place_ball(puObject*) {}
void on_tool_railings(puObject*) {}
void on_tool_bumpers(puObject*) {}
void on_tool_sand(puObject*) {}
void on_tool_water(puObject*) {}
void on_tool_warp_zones(puObject*) {}
void on_tool_oscillating_blocks(puObject*) {}
void on_tool_conveyor_belts(puObject*) {}
void on_tool_blocks(puObject*) {}
