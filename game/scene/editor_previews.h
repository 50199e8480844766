// The hole editor's tool previews: each finds the cell under the picked point, writes what a
// click there would do and outlines it in white on the cell.
#pragma once

// Every preview: the cell's column and row (as floats, also off the grid), the choice and the
// cell's low corner go to the outputs; returns 1 when the point is off the grid (choice -1,
// nothing drawn), 0 when it lies on a cell. Azimuth and zoom are not used.
using ToolPreview = int (*)(float* cell_x, float* cell_y, float picked_x, float picked_y, float view_azimuth,
                            float view_zoom, int* choice, float* corner_x, float* corner_y);

int preview_block_tool(float*, float*, float, float, float, float, int*, float*, float*);
int preview_railing_tool(float*, float*, float, float, float, float, int*, float*, float*);
int preview_conveyor_tool(float*, float*, float, float, float, float, int*, float*, float*);
int preview_oscillating_block_tool(float*, float*, float, float, float, float, int*, float*, float*);
int preview_place_ball_tool(float*, float*, float, float, float, float, int*, float*, float*);
int preview_warp_tool(float*, float*, float, float, float, float, int*, float*, float*);
int preview_water_tool(float*, float*, float, float, float, float, int*, float*, float*);
int preview_sand_tool(float*, float*, float, float, float, float, int*, float*, float*);
int preview_bumper_tool(float*, float*, float, float, float, float, int*, float*, float*);

// The preview of tool 0..8, or null for any other tool.
ToolPreview tool_preview(int tool);
