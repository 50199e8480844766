// The run-time files the game opens by name, and small readers for checking their bytes.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace assets {

// Taken from a build-time macro, so every path below is rooted in the built run directory and not
// in the working directory.
inline const std::string RUN = ZEMBROOK_RUN_DIR;

inline const std::vector<std::string> TILE_SETS = {"Default", "Marble", "Wood", "Electronics", "Space"};
inline const std::vector<std::string> PER_SET_TEXTURES = {
    "bottom_grass", "edge", "half_grass", "grass", "warp", "zone", "water", "sand", "block_moving", "mud",
    "conveyor", "tee"};
inline const std::vector<std::string> FIXED_TEXTURES = {
    "title_screen", "pelko", "line_texture", "default", "wood", "marble", "electronics", "space", "score_card",
    "winner", "Condor", "Albatross", "Eagle", "Birdie", "Par", "Bogey", "Double_Bogey", "Triple_Bogey",
    "Quadruple_Bogey", "Pitiful_Bogey", "Hole_In_One"};
inline const std::vector<std::string> RESULT_BANNERS = {
    "Condor", "Albatross", "Eagle", "Birdie", "Par", "Bogey", "Double_Bogey", "Triple_Bogey", "Quadruple_Bogey",
    "Pitiful_Bogey", "Hole_In_One"};
inline const std::vector<std::string> BALLS = {
    "white_ball", "red_ball", "orange_ball", "yellow_ball", "green_ball", "blue_ball", "purple_ball",
    "red_sun_ball", "turtle_ball", "purple_stripe_ball", "sky_blue_ball"};
// Slots 0 to 21 in order, then the intro sound.
inline const std::vector<std::string> SOUNDS = {
    "ball_hit_wood", "putter_hit_ball", "ball_in_cup", "ball_in_water", "warp", "sand", "block_moving", "bumper",
    "conveyor", "ball_hit_ball", "ball_hit_edge", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11",
    "zembrook"};
inline const std::vector<std::string> CURSORS = {"pink", "metallic", "marine", "moon", "cwazy", "bouncin"};
inline const std::vector<std::string> FONTS = {"helvetica_bold", "cupid", "default"};

// Builds the path of a texture, with the set name as a subfolder when one is given. For example,
// ("grass", "Wood") gives RUN + "/textures/Wood/grass.bmp", and ("title_screen") gives RUN +
// "/textures/title_screen.bmp".
inline std::string texture_path(const std::string& stem, const std::string& set = "") {
  return RUN + "/textures/" + (set.empty() ? "" : set + "/") + stem + ".bmp";
}

// Opens the file in binary mode so no bytes are translated. A file that cannot be opened yields an
// empty vector, which the tests catch with their size assertions.
inline std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nothing checks bounds here, so the caller must know that at + 3 is inside b. The top byte is
// widened to 32 bits before the shift so the shift works on an unsigned value. Bytes 24 00 00 00
// give 36.
inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
// Reads two bytes with the low byte first. Bytes 02 00 give 2.
inline std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// Reads with the high byte first, the order that MIDI headers use. The first byte is widened to 32
// bits before its 24-bit shift.
inline std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
inline std::uint16_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
// Gives an empty string when fewer than four bytes remain. A chunk-name comparison near the end of
// a file then just fails instead of reading past it.
inline std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) {
  return at + 4 <= b.size() ? std::string(b.begin() + at, b.begin() + at + 4) : std::string();
}

}  // namespace assets
