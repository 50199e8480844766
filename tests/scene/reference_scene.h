// A straightforward immediate-mode drawing of the hole, for comparing with the game's batches.
#pragma once

namespace reference {

void draw_cell_column(float x, float y, int levels, int draw_top, int kind);
void draw_ramp_cell(float x, float y, int height, int kind);
void draw_ramp_wedge(float x, float y, int base_level, int kind);
void draw_conveyor_top(float x, float y, float z, int direction);
void draw_tee(int x, int y, int level);
void draw_box_x_shaded(const float sides[3], const int colour[3]);
void draw_box_y_shaded(const float sides[3], const int colour[3]);
void draw_railings(float x, float y, int h, int kind, int rails);

// The drawing steps of a frame, in the frame's order: clear, the 2,401 background tiles, the
// floor's two passes, every cell with its moving objects, the tee. Leaves the picture in the
// back buffer and the GL state as the frame leaves it.
void draw_frame();

}  // namespace reference
