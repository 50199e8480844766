// The solid body of a grid cell: column walls, surfaces by kind, ramp wedges and belts, built
// into the static hole's batches.
#pragma once

struct HoleGrid;
class MeshBuilder;

// Walls of `levels` stacked levels from z 0 of cell (i, j), and with draw_top 1 the kind's
// surface on top. A wall against a level that the neighbour fills solidly is left out.
void add_cell_column(MeshBuilder& out, const HoleGrid& grid, int i, int j, int levels, int draw_top, int kind);
// A ramp whose high edge is at level `height`: the column under it, then the wedge.
void add_ramp_cell(MeshBuilder& out, const HoleGrid& grid, int i, int j, int height, int kind);
// The wedge from 32 x base_level up one level; kinds outside 0..3 add nothing.
void add_ramp_wedge(MeshBuilder& out, float x, float y, int base_level, int kind);
// The belt surface at height z; its texture slides with the belt when drawn.
void add_conveyor_top(MeshBuilder& out, float x, float y, float z, int direction);
