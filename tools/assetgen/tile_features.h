// The cell pictures every tile set has (water, sand, warp pads, moving block, belt, tee,
// half-grass corner), drawn with each set's own colours.
#pragma once

#include <cstdint>

#include "image.h"

Image water_surface(int n, Rgb deep, Rgb light, std::uint32_t seed);
Image sand_surface(int n, Rgb base, std::uint32_t seed);
// Warp entry: a vortex; warp exit ("zone"): a landing pad with rings.
Image warp_vortex(int n, Rgb dark, Rgb bright, std::uint32_t seed);
Image warp_zone(int n, Rgb dark, Rgb bright);
Image hazard_block(int n, Rgb stripe, Rgb dark);
Image crate_block(int n, Rgb dark, Rgb light, std::uint32_t seed);
Image chip_block(int n);
// A face picture set in a bevelled frame with a diamond inlay in the middle.
Image inlaid_block(const Image& face, Rgb frame, Rgb inlay);
Image energy_block(int n, Rgb glow);
// Belt with ribs across its travel (s = x), mirror-symmetric so it reads the same both ways.
Image conveyor_belt(int n, Rgb belt, Rgb trim);
Image tee_mat(const Image& surface, Rgb mat, Rgb marker);
// Grass triangle with its right angle at pixel (0, 0), the rest showing `other`.
Image half_grass(const Image& grass, const Image& other, Rgb seam);
