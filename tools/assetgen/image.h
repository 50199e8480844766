// Float RGB canvas with the small toolbox every generated picture is drawn with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
// Colour from 0..255 components.
inline Rgb rgb8(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

// Pixels are addressed (x, y) with y = 0 the bottom row, as the textures use them.
struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;

  Image() = default;
  Image(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  Rgb& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  // Wrapping access, for pictures that tile.
  Rgb& wrap(int x, int y) {
    x %= width; y %= height;
    if (x < 0) x += width;
    if (y < 0) y += height;
    return at(x, y);
  }
  // Blends colour c into pixel (x, y) with coverage a; out-of-range pixels are ignored.
  void blend(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
    Rgb& p = at(x, y);
    p = mix(p, c, a > 1 ? 1 : a);
  }
  void blend_wrap(int x, int y, Rgb c, float a) {
    if (a <= 0) return;
    Rgb& p = wrap(x, y);
    p = mix(p, c, a > 1 ? 1 : a);
  }
};

// Deterministic hashing and noise: same seed, same picture on every machine.
std::uint32_t hash3(std::uint32_t a, std::uint32_t b, std::uint32_t c);
float hash_unit(std::uint32_t a, std::uint32_t b, std::uint32_t c);  // 0..1

// A small PRNG (xorshift) for scattering things.
struct Random {
  std::uint64_t state;
  explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next();
  float unit();                      // 0..1
  float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
  int below(int n) { return int(next() % std::uint32_t(n)); }
};

// Value noise on a lattice of `period` cells per unit that wraps, so u, v in 0..1 tile.
float periodic_noise(float u, float v, int period, std::uint32_t seed);
// Sum of octaves of periodic noise, result roughly 0..1.
float periodic_fbm(float u, float v, int period, int octaves, std::uint32_t seed, float gain = 0.5f);

// Antialiased drawing, coordinates in pixels with y upward; `wrap` draws across the edges.
void fill_disc(Image& img, float cx, float cy, float r, Rgb c, float alpha = 1, bool wrap = false);
void draw_ring(Image& img, float cx, float cy, float r, float width, Rgb c, float alpha = 1, bool wrap = false);
void draw_line(Image& img, float x0, float y0, float x1, float y1, float width, Rgb c, float alpha = 1,
               bool wrap = false);
void fill_rect(Image& img, float x0, float y0, float x1, float y1, Rgb c, float alpha = 1);
// Rounded rectangle with soft edge.
void fill_round_rect(Image& img, float x0, float y0, float x1, float y1, float radius, Rgb c, float alpha = 1);

// Box blur of radius r, wrapping or clamping at the edges.
void blur(Image& img, int r, bool wrap);
// Clamps every component to 0..1.
void clamp_image(Image& img);

// Smooth step and clamp helpers.
float clamp01(float v);
float smoothstep(float e0, float e1, float x);
