// The static hole and the floor drawn from buffer objects: built when the grid changes, so a
// frame draws a handful of batches and only what moves is sent again.
#pragma once

// The floor's top, and its underside only while a drag can turn the view below it.
void draw_floor(bool with_underside);
// Every cell's column, surface, railings and cup from the batches, the moving objects
// (oscillating blocks, warp pads, bumpers) at their place in the cell order, then the tee.
// Rebuilds the batches first when the grid or the tee differs from what they were built from.
void draw_hole_cells();
