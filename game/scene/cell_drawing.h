// The solid body of a grid cell: column walls, surfaces by kind, ramp wedges, belts and the tee.
#pragma once

// Walls of `levels` stacked levels from z 0, and with draw_top 1 the kind's surface on top.
void draw_cell_column(float x, float y, int levels, int draw_top, int kind);
// A ramp whose high edge is at level `height`: the column under it, then the wedge.
void draw_ramp_cell(float x, float y, int height, int kind);
// The wedge from 32 x base_level up one level; kinds outside 0..3 draw nothing.
void draw_ramp_wedge(float x, float y, int base_level, int kind);
// The belt surface at height z; binds no texture and sets no colour.
void draw_conveyor_top(float x, float y, float z, int direction);
void draw_tee(int x, int y, int level);
