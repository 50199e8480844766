// Textures of the hole and the 2-D screens, loaded from 24-bit BMP files.
#pragma once

#include <GL/gl.h>

constexpr int BALL_TEXTURE_SIZE = 128;

// Lives for the whole run; filled at start-up and again on a tile-set change.
struct TextureSet {
  GLuint title_screen = 0, splash = 0;
  GLuint bottom_grass = 0, edge = 0, half_grass = 0, grass = 0, warp = 0, zone = 0;
  GLuint water = 0, sand = 0, block_moving = 0;
  GLuint line_texture = 0;
  GLuint background_default = 0, background_wood = 0, background_marble = 0;
  GLuint background_electronics = 0, background_space = 0;
  GLuint mud = 0, conveyor = 0;
  GLuint score_card = 0, winner = 0;
  GLuint condor = 0, albatross = 0, eagle = 0, birdie = 0, par = 0, bogey = 0;
  GLuint double_bogey = 0, triple_bogey = 0, quadruple_bogey = 0, pitiful_bogey = 0;
  GLuint result_hole_in_one = 0;
  GLuint tee = 0;
  GLuint ball[12] = {};  // by colour 1..11
};

extern TextureSet textures;

// 0 when the file cannot be read as a supported bitmap.
GLuint load_texture(const char* path, bool alpha, GLint min_filter, GLint mag_filter, GLint wrap);
GLuint load_ball_texture(const char* path);
