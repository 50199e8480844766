// Objects drawn on the hole: balls, the power meter, the putter, bumpers, warp pads and moving blocks.
#pragma once

constexpr int BUMPER_FLASH_FRAMES = 7;

// The bumper that was hit last; the contact callback sets it, the bumper drawer counts down.
struct BumperFlash {
  int count = 0;
  float x = 0, y = 0;  // low corner of the bumper cell
};
extern BumperFlash bumper_flash;

void draw_ball(int slot, const float position[3], const double rotation[12], double radius);
void draw_power_meter(float power);
void draw_putter(const float position[3], const double rotation[12], const float size[3]);
void draw_bumper(float x, float y, int level);
void draw_warp_cell(float x, float y, int level, int kind);
void draw_oscillating_block(float x, float y, int level);

// The textured sphere of a ball, as one triangle strip.
void draw_sphere(double slices, double stacks, double cx, double cy, double cz, double radius);
// One vertex of the sphere with its normal and texture coordinate, on whole-degree angles.
void sphere_point(double longitude, double latitude, double cx, double cy, double cz, double radius);
// A cylinder along z with flat caps, centred `z_offset` above the current origin.
void draw_capped_cylinder(float length, float radius, float z_offset, const int colour[3]);
// Text in GLUT's stroke font lying on the x-y plane, 20 units high.
void draw_text_3d(int x, int y, int z, const int colour[3], const char* format, ...);
