// Railings along a cell's edges, diagonals and ramp sides, and the cup, built into the static
// hole's batches.
#pragma once

struct HoleGrid;
class MeshBuilder;

// The railings and the cup that `rails` puts on cell (i, j) of height h. Railing boxes are
// moved into place here, once, and join one batch of flat-coloured triangles.
void add_railings(MeshBuilder& out, const HoleGrid& grid, int i, int j, int h, int kind, int rails);
