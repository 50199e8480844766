// Tileable surface materials (turf, stone, soil, marble, wood, circuit board, metal, stars)
// from which the tile sets and backgrounds are assembled.
#pragma once

#include <cstdint>

#include "image.h"

Image turf(int w, int h, Rgb dark, Rgb light, std::uint32_t seed, float blade_density = 1.0f);
Image cobblestone(int w, int h, Rgb stone, Rgb mortar, int cells, std::uint32_t seed);
Image soil(int w, int h, Rgb dark, Rgb light, std::uint32_t seed);
Image marble(int w, int h, Rgb base, Rgb vein, std::uint32_t seed, float vein_sharpness = 1.0f);
// Planks running along x; `planks` rows per picture.
Image wood_planks(int w, int h, Rgb dark, Rgb light, int planks, std::uint32_t seed);
// Blocks of grain turned alternately, n x n per picture.
Image parquet(int w, int h, Rgb dark, Rgb light, int n, std::uint32_t seed);
Image circuit_board(int w, int h, Rgb board, Rgb trace, Rgb pad, int grid, std::uint32_t seed);
Image board_layers(int w, int h, std::uint32_t seed);
Image heatsink(int w, int h, int fins, std::uint32_t seed);
Image hull_plates(int w, int h, Rgb base, int plates, std::uint32_t seed);
Image starfield(int w, int h, Rgb nebula_a, Rgb nebula_b, float nebula, int stars, std::uint32_t seed);
Image hex_deck(int w, int h, Rgb base, Rgb glow, std::uint32_t seed);
Image checker_tiles(int w, int h, Rgb a, Rgb b, int n, std::uint32_t seed);
