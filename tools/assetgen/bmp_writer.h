// Writes pictures as 24-bit uncompressed bottom-up BMP files, the only kind the game reads.
#pragma once

#include <string>

#include "image.h"

// The width times 3 must be a multiple of 4 (the game reads rows without padding);
// returns false when the file cannot be written or the width breaks that rule.
bool write_bmp(const std::string& path, const Image& img);
