// Railings along a cell's edges, diagonals and ramp sides, and the cup.
#pragma once

// The railings and the cup that `rails` puts on the cell with low corner (x, y) and height h.
// Leaves texturing on and the shade model flat.
void draw_railings(float x, float y, int h, int kind, int rails);
// A box of full edge lengths `sides` centred on the origin; long sides bright, ends dark.
void draw_box_x_shaded(const float sides[3], const int colour[3]);
void draw_box_y_shaded(const float sides[3], const int colour[3]);
