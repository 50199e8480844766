// Animated mouse cursors: RIFF "ACON" files whose frames are 32 x 32 32-bit .CUR images,
// an arrow with its hotspot at the tip, one look per cursor name.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"
#include "output.h"

namespace {

constexpr int SIZE = 32;
constexpr int FRAMES = 8;
constexpr int JIFFIES_PER_FRAME = 7;  // 1/60 s each

struct Rgba {
  float r, g, b, a;
};
using Frame = std::vector<Rgba>;  // row 0 at the top, as the hotspot counts

// Appends the low `bytes` bytes of v in little-endian order.
void put(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back((v >> (8 * i)) & 0xff);
}
void tag(std::vector<unsigned char>& out, const char* t) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(t[i]));
}

// The arrow outline, tip at (0, 0), y down.
const float ARROW[][2] = {{0.5f, 0.5f}, {0.5f, 23}, {6, 18}, {10, 27}, {13.5f, 25.5f}, {9.5f, 17}, {16.5f, 17}};
// Must match the seven pairs in ARROW; the polygon closes by joining the last point back to the
// first.
constexpr int ARROW_POINTS = 7;

// Signed distance to the arrow: negative inside.
float arrow_distance(float x, float y) {
  // Each edge does two jobs. It toggles `inside` when a ray going right from (x, y) crosses it
  // (even-odd rule). It also gives the distance to the nearest point on the segment, found by
  // projecting onto the edge and clamping t to [0, 1].
  float best = 1e9f;
  bool inside = false;
  for (int i = 0, j = ARROW_POINTS - 1; i < ARROW_POINTS; j = i++) {
    float xi = ARROW[i][0], yi = ARROW[i][1], xj = ARROW[j][0], yj = ARROW[j][1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    float dx = xj - xi, dy = yj - yi;
    float t = clamp01(((x - xi) * dx + (y - yi) * dy) / (dx * dx + dy * dy));
    best = std::min(best, std::hypot(x - (xi + t * dx), y - (yi + t * dy)));
  }
  return inside ? -best : best;
}

// Draws the arrow with a black outline; `fill` colours the inside by position and frame.
Frame arrow_frame(const std::function<Rgb(float, float)>& fill) {
  // Every pixel starts fully transparent; only the arrow and its outline get alpha 1.
  Frame f(SIZE * SIZE, Rgba{0, 0, 0, 0});
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      float d = arrow_distance(x + 0.5f, y + 0.5f);
      // Pixels more than one unit inside take the fill colour. Those from one unit inside to 0.6
      // outside become the black outline, about 1.6 pixels straddling the edge.
      if (d < -1.0f) {
        Rgb c = fill(x + 0.5f, y + 0.5f);
        f[y * SIZE + x] = {c.r, c.g, c.b, 1};
      } else if (d < 0.6f) {
        f[y * SIZE + x] = {0, 0, 0, 1};
      }
    }
  return f;
}

// Draws a filled disc, then a one-pixel black rim only where pixels are still transparent, so the
// rim never covers the arrow.
void dot(Frame& f, float cx, float cy, float r, Rgb c) {
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      if (d < r) f[y * SIZE + x] = {c.r, c.g, c.b, 1};
      else if (d < r + 1 && f[y * SIZE + x].a == 0) f[y * SIZE + x] = {0, 0, 0, 1};
    }
}

// Maps h, wrapped into [0, 1), around the colour wheel. For example, h = 0 gives (1, 0, 0), and h
// = 1/3 gives h*6 = 2, so r = 0, g = 1, b = 0.
Rgb hue(float h) {
  h = h - std::floor(h);
  float r = clamp01(std::fabs(h * 6 - 3) - 1), g = clamp01(2 - std::fabs(h * 6 - 2)),
        b = clamp01(2 - std::fabs(h * 6 - 4));
  return {r, g, b};
}

// Builds a one-image .CUR: a 6-byte header (reserved, type 2, count 1), a 16-byte directory entry
// with the hotspot, then a 40-byte bitmap header. The image starts at offset 22 = 6 + 16.
std::vector<unsigned char> cur_image(const Frame& f) {
  std::vector<unsigned char> out;
  put(out, 0, 2);
  put(out, 2, 2);  // a cursor
  put(out, 1, 2);
  // 32 * 32 * 4 = 4096 colour bytes; the one-bit mask needs 32 bits, which is 4 bytes per row, so
  // 128 bytes.
  const std::uint32_t pixels = SIZE * SIZE * 4, mask = SIZE * 4;
  out.push_back(SIZE);
  out.push_back(SIZE);
  out.push_back(0);
  out.push_back(0);
  put(out, 0, 2);  // hotspot x: the tip
  put(out, 0, 2);  // hotspot y
  put(out, 40 + pixels + mask, 4);
  put(out, 22, 4);
  put(out, 40, 4);
  put(out, SIZE, 4);
  // The height is doubled because the colour image and the mask are stacked in one bitmap.
  put(out, SIZE * 2, 4);  // colour image and mask stacked
  put(out, 1, 2);
  put(out, 32, 2);
  put(out, 0, 4);
  put(out, pixels + mask, 4);
  for (int i = 0; i < 4; ++i) put(out, 0, 4);
  // Rows go bottom-up as BGRA, with colour multiplied by alpha.
  for (int y = SIZE - 1; y >= 0; --y)
    for (int x = 0; x < SIZE; ++x) {
      const Rgba& p = f[y * SIZE + x];
      auto b = [](float v) { return std::uint8_t(std::lround(clamp01(v) * 255)); };
      out.push_back(b(p.b * p.a));
      out.push_back(b(p.g * p.a));
      out.push_back(b(p.r * p.a));
      out.push_back(b(p.a));
    }
  // Mask bits are most significant first; a set bit marks a transparent pixel.
  for (int y = SIZE - 1; y >= 0; --y)
    for (int byte = 0; byte < SIZE / 8; ++byte) {
      std::uint8_t bits = 0;
      for (int k = 0; k < 8; ++k)
        if (f[y * SIZE + byte * 8 + k].a == 0) bits |= 0x80 >> k;  // transparent
      out.push_back(bits);
    }
  return out;
}

// The order is RIFF, then "ACON", then the 36-byte "anih" header, then LIST "fram" with one "icon"
// chunk per frame.
std::vector<unsigned char> ani_file(const std::vector<Frame>& frames) {
  std::vector<unsigned char> fram;
  tag(fram, "fram");
  for (const Frame& f : frames) {
    std::vector<unsigned char> icon = cur_image(f);
    tag(fram, "icon");
    put(fram, std::uint32_t(icon.size()), 4);
    fram.insert(fram.end(), icon.begin(), icon.end());
    // Chunks are padded to an even length. Each icon here is 6 + 16 + 40 + 4096 + 128 = 4286
    // bytes, which is already even.
    if (icon.size() % 2) fram.push_back(0);
  }
  std::vector<unsigned char> body;
  tag(body, "ACON");
  tag(body, "anih");
  // The first 36 is the chunk size and the second is the header's own size field. Then come frame
  // and step counts, width, height, bit count, planes, display rate in jiffies, and flags.
  put(body, 36, 4);
  put(body, 36, 4);
  put(body, std::uint32_t(frames.size()), 4);
  put(body, std::uint32_t(frames.size()), 4);
  put(body, SIZE, 4);
  put(body, SIZE, 4);
  put(body, 32, 4);
  put(body, 1, 4);
  put(body, JIFFIES_PER_FRAME, 4);
  put(body, 1, 4);  // frames are icon resources
  tag(body, "LIST");
  // Counts the "fram" tag plus every icon chunk, including any pad bytes.
  put(body, std::uint32_t(fram.size()), 4);
  body.insert(body.end(), fram.begin(), fram.end());
  std::vector<unsigned char> out;
  tag(out, "RIFF");
  // Covers everything after this field, starting from "ACON".
  put(out, std::uint32_t(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

using Look = std::function<Frame(int)>;

// A diagonal band of period 30 along x + y moves by 1/8 of a cycle per frame, so the eight frames
// loop seamlessly. Cubing keeps the sign, so the clamp leaves the negative half of the wave at the
// base colour.
Look shimmer(Rgb base, Rgb light) {
  return [=](int k) {
    float phase = float(k) / FRAMES;
    return arrow_frame([&](float x, float y) {
      float w = std::sin(((x + y) / 30.0f - phase) * 6.2832f);
      return mix(base, light, clamp01(w * w * w));
    });
  };
}

}  // namespace

void write_cursors(Output& out) {
  struct Cursor {
    const char* file;
    Look look;
  };
  Cursor cursors[] = {
      {"pink.ani", shimmer(rgb8(245, 110, 180), rgb8(255, 220, 240))},
      {"metallic.ani", shimmer(rgb8(130, 135, 150), rgb8(250, 250, 255))},
      {"marine.ani",
       [](int k) {
         return arrow_frame([&](float x, float y) {
           // The wave shifts by 2π/8 per frame, so a ninth frame would match the first.
           float wave = std::sin(y * 0.7f + std::sin(x * 0.5f) - k * 6.2832f / FRAMES);
           return mix(rgb8(10, 70, 140), rgb8(60, 200, 220), 0.5f + 0.5f * wave);
         });
       }},
      {"moon.ani",
       [](int k) {
         Frame f = arrow_frame([](float x, float y) { return mix(rgb8(255, 250, 210), rgb8(200, 190, 120), y / 28); });
         // A moon beside the arrow waxing and waning through the frames.
         float phase = std::cos(k * 6.2832f / FRAMES);
         for (int y = 0; y < SIZE; ++y)
           for (int x = 0; x < SIZE; ++x) {
             // The moon is centred at (24, 8) with radius 6.5, plus a one-pixel dark rim.
             float dx = x + 0.5f - 24, dy = y + 0.5f - 8, r = 6.5f;
             float d = std::hypot(dx, dy);
             if (d >= r + 1) continue;
             if (d >= r) {
               f[y * SIZE + x] = {0.1f, 0.1f, 0.2f, 1};
               continue;
             }
             // The terminator on each row is phase times half the chord. At phase 1 no dx exceeds
             // it, giving a dark moon; at -1 the whole disc is lit; at 0 the right half is lit.
             float lit_edge = phase * std::sqrt(std::max(0.0f, r * r - dy * dy));
             bool lit = dx > lit_edge;
             f[y * SIZE + x] = lit ? Rgba{1.0f, 0.97f, 0.75f, 1} : Rgba{0.2f, 0.22f, 0.35f, 1};
           }
         return f;
       }},
      {"cwazy.ani",
       [](int k) {
         // Hue advances 1/8 of the wheel per frame.
         return arrow_frame([&](float x, float y) { return hue((x + y) / 36.0f + float(k) / FRAMES); });
       }},
      {"bouncin.ani",
       [](int k) {
         Frame f = arrow_frame([](float x, float y) { return mix(rgb8(255, 255, 255), rgb8(190, 200, 215), y / 28); });
         // h is |sin(kπ/8)|, so it is 0 at frame 0 and 1 at frame 4. The ball's centre y goes from
         // 27.5 at rest up to 11.5.
         float h = std::fabs(std::sin(k * 3.14159f / FRAMES));
         dot(f, 24, 29.5f - 2 - h * 16, 3.5f, rgb8(255, 255, 255));
         return f;
       }},
  };
  for (const Cursor& c : cursors) {
    std::vector<Frame> frames;
    // Each look is sampled at k = 0 to 7.
    for (int k = 0; k < FRAMES; ++k) frames.push_back(c.look(k));
    out.file(std::string("cursors/") + c.file, ani_file(frames));
  }
}
