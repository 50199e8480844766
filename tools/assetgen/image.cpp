// Noise, random numbers and antialiased shapes for the generated pictures.
#include "image.h"

#include <algorithm>
#include <cmath>

// Mixes three words into 32 bits with wrapping unsigned multiplies; the same inputs always give
// the same output.
std::uint32_t hash3(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  std::uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ c * 0xcb1ab31fu;
  h ^= h >> 16; h *= 0x7feb352du;
  h ^= h >> 15; h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// Uses the top 24 bits, which a float holds exactly, divided by 2^24, so the result lies in [0, 1)
// and never reaches 1.
float hash_unit(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return float(hash3(a, b, c) >> 8) / 16777216.0f;
}

// A xorshift step on the 64-bit state with shifts 13, 7 and 17; it returns the high half.
std::uint32_t Random::next() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return std::uint32_t(state >> 32);
}

float Random::unit() { return float(next() >> 8) / 16777216.0f; }

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float smoothstep(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Value noise that tiles: lattice indices wrap modulo period, so u and u + 1 give the same value.
// For example, with period 4, u = 1.1 gives x = 4.4, and index 4 wraps to 0, the same as for u =
// 0.1.
float periodic_noise(float u, float v, int period, std::uint32_t seed) {
  float x = u * period, y = v * period;
  float fx = std::floor(x), fy = std::floor(y);
  int ix = int(fx), iy = int(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto lattice = [&](int i, int j) {
    i %= period; j %= period;
    if (i < 0) i += period;
    if (j < 0) j += period;
    return hash_unit(std::uint32_t(i), std::uint32_t(j), seed);
  };
  float a = lattice(ix, iy), b = lattice(ix + 1, iy);
  float c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
  // Bilinear blend of the four corners, using smoothstep-shaped weights so the cell edges do not
  // show creases.
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octave o doubles the period o times and offsets the seed by 7919*o. Amplitudes are 1, gain,
// gain², and so on; dividing by their sum keeps the result in [0, 1). For example, gain 0.5 over 3
// octaves gives norm 1.75.
float periodic_fbm(float u, float v, int period, int octaves, std::uint32_t seed, float gain) {
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * periodic_noise(u, v, period << o, seed + 7919u * std::uint32_t(o));
    norm += amp;
    amp *= gain;
  }
  return sum / norm;
}

namespace {

// Calls f(px, py, coverage) for pixels near a shape given by its signed distance.
template <class Dist>
void raster(Image& img, float x0, float y0, float x1, float y1, bool wrap, Rgb c, float alpha, Dist dist) {
  // The box grows by one pixel on each side so that partly covered edge pixels are reached.
  int ix0 = int(std::floor(x0)) - 1, iy0 = int(std::floor(y0)) - 1;
  int ix1 = int(std::ceil(x1)) + 1, iy1 = int(std::ceil(y1)) + 1;
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      float d = dist(x + 0.5f, y + 0.5f);
      // A pixel centre on the edge gets 0.5 coverage, half a pixel inside gets 1, and half a pixel
      // outside gets 0.
      float cover = clamp01(0.5f - d);
      if (cover <= 0) continue;
      if (wrap) img.blend_wrap(x, y, c, cover * alpha);
      else img.blend(x, y, c, cover * alpha);
    }
}

}  // namespace

void fill_disc(Image& img, float cx, float cy, float r, Rgb c, float alpha, bool wrap) {
  raster(img, cx - r, cy - r, cx + r, cy + r, wrap, c, alpha,
         [&](float x, float y) { return std::hypot(x - cx, y - cy) - r; });
}

void draw_ring(Image& img, float cx, float cy, float r, float width, Rgb c, float alpha, bool wrap) {
  // The distance to the circle of radius r, minus half the width, gives a band; the box reaches
  // out to r + width/2.
  float o = r + width / 2;
  raster(img, cx - o, cy - o, cx + o, cy + o, wrap, c, alpha,
         [&](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; });
}

void draw_line(Image& img, float x0, float y0, float x1, float y1, float width, Rgb c, float alpha, bool wrap) {
  float dx = x1 - x0, dy = y1 - y0;
  float len2 = dx * dx + dy * dy;
  float h = width / 2;
  raster(img, std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h, wrap, c,
         alpha, [&](float x, float y) {
           // Projects onto the segment and clamps to its ends; a zero-length segment is treated as
           // a point at (x0, y0).
           float t = len2 > 0 ? clamp01(((x - x0) * dx + (y - y0) * dy) / len2) : 0;
           return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - h;
         });
}

void fill_rect(Image& img, float x0, float y0, float x1, float y1, Rgb c, float alpha) {
  fill_round_rect(img, x0, y0, x1, y1, 0, c, alpha);
}

// The half extents shrink by radius, so the rounded-box distance adds the corner arc back on.
// Radius 0 gives sharp corners, as fill_rect uses.
void fill_round_rect(Image& img, float x0, float y0, float x1, float y1, float radius, Rgb c, float alpha) {
  float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
  raster(img, x0, y0, x1, y1, false, c, alpha, [&](float x, float y) {
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  });
}

// A separable box blur with 2r + 1 equal taps: a horizontal pass into tmp, then a vertical pass
// back into img. For example, r = 1 weights three pixels by 1/3 each.
void blur(Image& img, int r, bool wrap) {
  if (r <= 0) return;
  Image tmp = img;
  auto pass = [&](Image& src, Image& dst, bool horizontal) {
    int n = horizontal ? src.width : src.height;
    int m = horizontal ? src.height : src.width;
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < n; ++i) {
        Rgb sum{};
        for (int k = -r; k <= r; ++k) {
          int t = i + k;
          // The double modulo also wraps negatives: t = -1 with n = 128 becomes 127. Without wrap,
          // edge pixels repeat instead.
          if (wrap) t = ((t % n) + n) % n;
          else t = std::clamp(t, 0, n - 1);
          sum = sum + (horizontal ? src.at(t, j) : src.at(j, t));
        }
        (horizontal ? dst.at(i, j) : dst.at(j, i)) = sum * (1.0f / (2 * r + 1));
      }
  };
  pass(img, tmp, true);
  pass(tmp, img, false);
}

// Drawing and blending can push channels outside [0, 1]; this clamps them back before writing.
void clamp_image(Image& img) {
  for (Rgb& p : img.pixels) p = {clamp01(p.r), clamp01(p.g), clamp01(p.b)};
}
