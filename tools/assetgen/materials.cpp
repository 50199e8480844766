// Tileable materials. Every pattern is periodic over the picture (noise lattices wrap,
// shapes are drawn wrapping, stripes come in whole numbers), so neighbouring cells meet
// without seams.
#include "materials.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Because sin(TAU * k * u) with a whole number k repeats exactly over u = 0..1, the stripe and
// band patterns below meet their own edges.
constexpr float TAU = 6.28318530718f;

// Value noise with separate periods across and up, for stretched patterns like grain.
float noise_xy(float u, float v, int px, int py, std::uint32_t seed) {
  // The point is moved onto a lattice of px cells across and py cells up; ix, iy is its lower-left
  // lattice corner.
  float x = u * px, y = v * py;
  float fx = std::floor(x), fy = std::floor(y);
  int ix = int(fx), iy = int(fy);
  float tx = x - fx, ty = y - fy;
  // The fade weights 3t² − 2t³ have zero slope at the corners, so no creases show along the cell
  // lines.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  // Indices wrap modulo the period, with the extra + px so that negatives wrap too. For example, i
  // = -1 with px = 4 gives 3, and i = 4 gives 0, so u = 1 repeats u = 0.
  auto at = [&](int i, int j) {
    i = ((i % px) + px) % px;
    j = ((j % py) + py) % py;
    return hash_unit(std::uint32_t(i), std::uint32_t(j), seed);
  };
  // Bilinear blend of the four corner hashes: first along x in both rows, then between the rows by
  // ty.
  float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
  float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

// Nearest and second-nearest distances to a set of points on a torus of w x h.
struct Voronoi {
  // f1 and f2 are the nearest and second-nearest distances, and id is the index in pts of the
  // nearest point. f2 − f1 falls to zero on the border between two cells.
  float f1, f2;
  int id;
};
Voronoi voronoi(float x, float y, const std::vector<std::pair<float, float>>& pts, int w, int h) {
  // The huge start values make the first point always become the nearest. With a single point, f2
  // stays at 1e9.
  Voronoi r{1e9f, 1e9f, 0};
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // Torus distance: each axis takes the shorter way round. With w = 64, x = 2 and a point at 62,
    // dx is min(60, 4) = 4. This holds only for coordinates inside 0..w and 0..h.
    float dx = std::fabs(x - pts[i].first), dy = std::fabs(y - pts[i].second);
    dx = std::min(dx, w - dx);
    dy = std::min(dy, h - dy);
    float d = std::sqrt(dx * dx + dy * dy);
    // A new nearest point pushes the old nearest down to second place.
    if (d < r.f1) {
      r.f2 = r.f1;
      r.f1 = d;
      r.id = int(i);
    } else if (d < r.f2) {
      r.f2 = d;
    }
  }
  return r;
}

std::vector<std::pair<float, float>> jittered_points(int w, int h, int cells, float jitter, std::uint32_t seed) {
  std::vector<std::pair<float, float>> pts;
  // One point per cell of a cells × cells grid, each kept inside the picture, so voronoi's torus
  // distance holds.
  float cw = float(w) / cells, ch = float(h) / cells;
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      // The offset is at most ±jitter/2 of a cell. With jitter 0.8 a point lies between 0.1 and
      // 0.9 of its cell. The y offset uses seed + 1 so it does not copy the x offset.
      float jx = (hash_unit(i, j, seed) - 0.5f) * jitter;
      float jy = (hash_unit(i, j, seed + 1) - 0.5f) * jitter;
      pts.push_back({(i + 0.5f + jx) * cw, (j + 0.5f + jy) * ch});
    }
  return pts;
}

}  // namespace

Image turf(int w, int h, Rgb dark, Rgb light, std::uint32_t seed, float blade_density) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float broad = periodic_fbm(u, v, 3, 4, seed);
      float grain = hash_unit(x, y, seed + 11);
      // The broad noise is stretched about its middle and per-pixel grain is added. For example,
      // broad 0.5 and grain 0.5 give t = 0.425.
      float t = clamp01(0.2f + (broad - 0.5f) * 1.4f + 0.45f * grain);
      img.at(x, y) = mix(dark, light, t);
    }
  Random rnd(seed);
  // The count is divided before the density is applied. A 64 × 64 picture at density 1 gets 4096 /
  // 5 = 819 blades.
  int blades = int(w * h / 5 * blade_density);
  for (int i = 0; i < blades; ++i) {
    float x = rnd.range(0, w), y = rnd.range(0, h);
    // Angles lie within ±0.9 rad of straight up; adding π flips half the blades to point down.
    // With sin for x and cos for y, a = 0 points along +y.
    float a = rnd.range(-0.9f, 0.9f) + (rnd.unit() < 0.5f ? 0.0f : 3.14159f);
    float len = rnd.range(2.0f, 5.0f);
    bool bright = rnd.unit() < 0.55f;
    Rgb c = bright ? light * 1.12f : dark * 0.75f;
    draw_line(img, x, y, x + std::sin(a) * len, y + std::cos(a) * len, 0.9f, c, 0.45f, true);
  }
  // Bright blades use light × 1.12, which can go above 1, hence the clamp.
  clamp_image(img);
  return img;
}

Image cobblestone(int w, int h, Rgb stone, Rgb mortar, int cells, std::uint32_t seed) {
  auto pts = jittered_points(w, h, cells, 0.8f, seed);
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Voronoi vo = voronoi(x + 0.5f, y + 0.5f, pts, w, h);
      // edge is the distance-to-border measure: 0 on the line between two stones and growing
      // toward a stone's middle.
      float edge = vo.f2 - vo.f1;
      float tone = 0.75f + 0.4f * hash_unit(vo.id, 3, seed);
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float grit = periodic_fbm(u, v, 8, 3, seed + 5) * 0.35f + hash_unit(x, y, seed + 9) * 0.15f;
      // Stones darken over their outer 6 px, which gives a rounded look.
      float bevel = smoothstep(1.0f, 6.0f, edge);
      Rgb c = stone * (tone * (0.72f + grit) * (0.7f + 0.3f * bevel));
      // Pixels with edge up to 0.8 are pure mortar, pixels from 2.2 up are pure stone, and those
      // between blend.
      float m = 1.0f - smoothstep(0.8f, 2.2f, edge);
      img.at(x, y) = mix(c, mortar * (0.8f + grit), m);
    }
  clamp_image(img);
  return img;
}

// The picture is built in two passes: warped horizontal strata first, then scattered pebbles drawn
// over them.
Image soil(int w, int h, Rgb dark, Rgb light, std::uint32_t seed) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float n = periodic_fbm(u, v, 4, 4, seed);
      // Three whole sine bands over v keep the strata tileable, and the noise bends them.
      float strata = 0.5f + 0.5f * std::sin(TAU * (3 * v) + 5.0f * (n - 0.5f));
      float grain = hash_unit(x, y, seed + 3);
      img.at(x, y) = mix(dark, light, clamp01(0.25f + 0.35f * strata + 0.3f * (n - 0.5f) + 0.25f * grain));
    }
  Random rnd(seed + 17);
  for (int i = 0; i < w * h / 180; ++i) {
    // About one pebble per 180 pixels, each drawn as a shadow offset down-right (y is up), the
    // stone itself, then a faint highlight up-left.
    float x = rnd.range(0, w), y = rnd.range(0, h), r = rnd.range(0.8f, 2.4f);
    fill_disc(img, x + 0.6f, y - 0.6f, r, dark * 0.6f, 0.6f, true);
    fill_disc(img, x, y, r, mix(light, Rgb{0.75f, 0.72f, 0.66f}, rnd.unit() * 0.6f), 0.9f, true);
    fill_disc(img, x - r * 0.3f, y + r * 0.3f, r * 0.4f, Rgb{1, 1, 1}, 0.25f, true);
  }
  clamp_image(img);
  return img;
}

Image marble(int w, int h, Rgb base, Rgb vein, std::uint32_t seed, float vein_sharpness) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float t = periodic_fbm(u, v, 3, 5, seed);
      float t2 = periodic_fbm(u, v, 4, 4, seed + 77);
      // pow(1 − |sin|, k) is near 1 only where the sine crosses zero, so a larger vein_sharpness
      // gives thinner veins. The whole coefficients on u and v keep the diagonals tileable.
      float main_vein = std::pow(1.0f - std::fabs(std::sin(TAU * (u + v) + t * 9.0f)), 14.0f * vein_sharpness);
      float fine_vein = std::pow(1.0f - std::fabs(std::sin(TAU * (2 * u - v) + t2 * 12.0f)), 30.0f * vein_sharpness);
      float cloud = periodic_fbm(u, v, 2, 4, seed + 5);
      // The factor works out to 1.0 ± 0.15 with the cloud noise.
      Rgb c = base * (0.85f + 0.3f * (cloud - 0.5f) + 0.15f);
      c = mix(c, vein, clamp01(main_vein * 0.9f + fine_vein * 0.5f));
      img.at(x, y) = c;
    }
  clamp_image(img);
  return img;
}

// Each plank is a band of height ph. The grain, tone and joint of a plank come from hashes of its
// index p.
Image wood_planks(int w, int h, Rgb dark, Rgb light, int planks, std::uint32_t seed) {
  Image img(w, h);
  float ph = float(h) / planks;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // p is the plank index and local is the position inside the plank, from 0 at its bottom to 1
      // at its top.
      int p = int(y / ph);
      float local = (y + 0.5f - p * ph) / ph;
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float off = hash_unit(p, 1, seed);
      // Shifting u by a per-plank offset leaves the lattice period across at 2, so the picture
      // still tiles while neighbouring planks differ.
      float warp = noise_xy(u + off, v, 2, planks * 4, seed + 3);
      float rings = 0.5f + 0.5f * std::sin(TAU * (local * 2.5f + 2.2f * warp + off * 3));
      float streak = noise_xy(u + off, v, 3, planks * 24, seed + 9);
      float tone = 0.85f + 0.3f * hash_unit(p, 2, seed);
      Rgb c = mix(dark, light, clamp01(0.25f + 0.45f * rings * rings + 0.3f * streak)) * tone;
      // Seam under each plank and a butt joint somewhere along it.
      if (local * ph < 1.0f) c = c * 0.45f;
      // A hashed x position for the butt joint; the wrapped distance lets a joint near one edge
      // also show at the other.
      float joint = hash_unit(p, 4, seed) * w;
      float dj = std::fabs(x + 0.5f - joint);
      dj = std::min(dj, w - dj);
      if (dj < 0.7f) c = c * 0.5f;
      img.at(x, y) = c;
    }
  clamp_image(img);
  return img;
}

// The picture is an n × n grid of blocks. Each block holds three slats, and the grain runs across
// in one block and up in the next.
Image parquet(int w, int h, Rgb dark, Rgb light, int n, std::uint32_t seed) {
  Image img(w, h);
  float bw = float(w) / n, bh = float(h) / n;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int bi = int(x / bw), bj = int(y / bh);
      float lx = (x + 0.5f - bi * bw) / bw, ly = (y + 0.5f - bj * bh) / bh;
      // Blocks alternate orientation by the parity of bi + bj.
      bool across = (bi + bj) % 2 == 0;
      float along = across ? lx : ly, side = across ? ly : lx;
      // min keeps the slat index at 2 even when side reaches 1 at a block's last pixel column or
      // row.
      int slat = std::min(2, int(side * 3));
      float slat_local = side * 3 - slat;
      std::uint32_t id = std::uint32_t(bi * 31 + bj * 7 + slat);
      float grain = noise_xy(along + hash_unit(id, 1, seed), slat_local, 2, 6, seed + id);
      float rings = 0.5f + 0.5f * std::sin(TAU * (slat_local * 1.5f + grain * 2.0f));
      float tone = 0.8f + 0.35f * hash_unit(id, 2, seed);
      Rgb c = mix(dark, light, clamp01(0.3f + 0.5f * rings * rings)) * tone;
      // The distance to the slat's nearest border in pixels takes slat width as bh / 3 and length
      // as bw, which suits both orientations when blocks are square.
      float edge = std::min(std::min(slat_local, 1 - slat_local) * bh / 3, std::min(along, 1 - along) * bw);
      if (edge < 0.8f) c = c * 0.5f;
      img.at(x, y) = c;
    }
  clamp_image(img);
  return img;
}

// The board is drawn in three passes: a woven board base, then traces laid as random walks between
// grid nodes, then chip outlines. All three share one Random, so their order fixes the picture.
Image circuit_board(int w, int h, Rgb board, Rgb trace, Rgb pad, int grid, std::uint32_t seed) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float weave = 0.5f + 0.25f * (std::sin(TAU * 16 * u) * std::sin(TAU * 16 * v));
      float n = periodic_fbm(u, v, 4, 3, seed);
      img.at(x, y) = board * (0.82f + 0.12f * weave + 0.2f * (n - 0.5f) + 0.05f * hash_unit(x, y, seed));
    }
  Random rnd(seed);
  // nodes_x and nodes_y are used as moduli in below, so grid must not exceed w or h. For 256 × 256
  // with grid 16, there are 256 nodes and 85 traces.
  int nodes_x = w / grid, nodes_y = h / grid;
  const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  int traces = nodes_x * nodes_y / 3;
  for (int t = 0; t < traces; ++t) {
    int cx = rnd.below(nodes_x), cy = rnd.below(nodes_y);
    // Even directions in dx and dy are straight; odd ones are diagonal. Each trace starts
    // straight.
    int dir = rnd.below(4) * 2;
    int steps = 2 + rnd.below(6);
    float px = (cx + 0.5f) * grid, py = (cy + 0.5f) * grid;
    draw_ring(img, px, py, 2.6f, 1.6f, pad, 1, true);
    for (int s = 0; s < steps; ++s) {
      // A 30% chance of turning 45° either way; adding 7 mod 8 is a turn of −1.
      if (rnd.unit() < 0.3f) dir = (dir + (rnd.unit() < 0.5f ? 1 : 7)) % 8;
      float qx = px + dx[dir] * grid, qy = py + dy[dir] * grid;
      draw_line(img, px, py, qx, qy, 2.0f, trace, 1, true);
      px = qx;
      py = qy;
      // After a diagonal step, the trace usually turns again by 45°, so diagonals stay short.
      if (dir % 2 == 1 && rnd.unit() < 0.6f) dir = (dir + (rnd.unit() < 0.5f ? 1 : 7)) % 8;
    }
    // The trace ends either in a pad with a dark hole or in a solid pad.
    if (rnd.unit() < 0.5f) {
      fill_disc(img, px, py, 3.0f, pad, 1, true);
      fill_disc(img, px, py, 1.1f, board * 0.3f, 1, true);
    } else {
      for (int k = -1; k <= 1; k += 2)
        fill_disc(img, px + k * 0.01f, py, 2.2f, pad, 1, true);
    }
  }
  // A few chip outlines in white silk-screen.
  for (int c = 0; c < nodes_x * nodes_y / 24 + 1; ++c) {
    // Always at least one outline. Corners may pass an edge, and the wrap carries them round.
    float x0 = rnd.range(0, w), y0 = rnd.range(0, h);
    float cw = grid * rnd.range(1.2f, 2.5f), ch = grid * rnd.range(0.8f, 1.4f);
    Rgb silk{0.92f, 0.95f, 0.9f};
    draw_line(img, x0, y0, x0 + cw, y0, 0.8f, silk, 0.8f, true);
    draw_line(img, x0 + cw, y0, x0 + cw, y0 + ch, 0.8f, silk, 0.8f, true);
    draw_line(img, x0 + cw, y0 + ch, x0, y0 + ch, 0.8f, silk, 0.8f, true);
    draw_line(img, x0, y0 + ch, x0, y0, 0.8f, silk, 0.8f, true);
  }
  clamp_image(img);
  return img;
}

// Looks like a board cut open: four repeating bands up the picture, each with copper foils and a
// hatched layer set in glass-fibre resin.
Image board_layers(int w, int h, std::uint32_t seed) {
  Image img(w, h);
  Rgb glass{0.55f, 0.6f, 0.35f}, resin{0.12f, 0.3f, 0.15f}, copper{0.85f, 0.55f, 0.25f};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float n = periodic_fbm(u, v, 4, 3, seed);
      // layer is the position inside one of the four bands. Copper takes the bottom 6% and a thin
      // strip around its middle.
      float layer = std::fmod(v * 4, 1.0f);
      Rgb c = mix(resin, glass, 0.35f + 0.4f * n + 0.1f * std::sin(TAU * 32 * u));
      if (layer < 0.06f || std::fabs(layer - 0.5f) < 0.03f) c = copper * (0.8f + 0.4f * n);
      // The hatched band at a quarter height darkens every other 1/16 of the width.
      if (std::fabs(layer - 0.25f) < 0.05f && std::fmod(u * 16, 1.0f) < 0.5f) c = c * 0.7f;
      img.at(x, y) = c * (0.9f + 0.1f * hash_unit(x, y, seed));
    }
  clamp_image(img);
  return img;
}

// Each fin is a slope lit over 70% of its width, ramping 0.55 to 1.0, then a shadowed face over
// the rest, ramping 0.25 to 0.45.
Image heatsink(int w, int h, int fins, std::uint32_t seed) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float f = std::fmod(u * fins, 1.0f);
      // f is the position across one fin, from 0 to 1.
      float shade = f < 0.7f ? 0.55f + 0.45f * (f / 0.7f) : 0.25f + 0.2f * ((f - 0.7f) / 0.3f);
      // With w / 2 lattice cells across and only 4 up, the noise forms thin vertical streaks, like
      // brushed metal.
      float brushed = noise_xy(u, v, w / 2, 4, seed);
      Rgb c = Rgb{0.68f, 0.72f, 0.78f} * (shade * (0.88f + 0.2f * brushed));
      img.at(x, y) = c;
    }
  clamp_image(img);
  return img;
}

// plates × plates panels, each with a lit bevel on its left and top edges, a dark bevel on its
// right and bottom edges, and a rivet near each corner.
Image hull_plates(int w, int h, Rgb base, int plates, std::uint32_t seed) {
  Image img(w, h);
  float pw = float(w) / plates, ph = float(h) / plates;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int i = int(x / pw), j = int(y / ph);
      float lx = x + 0.5f - i * pw, ly = y + 0.5f - j * ph;
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float tone = 0.85f + 0.25f * hash_unit(i, j, seed);
      float brushed = noise_xy(u, v, 4, h, seed + 1);
      Rgb c = base * (tone * (0.9f + 0.15f * brushed));
      // With y upward, ly > ph − 1.5 is the panel's top edge.
      if (lx < 1.5f || ly > ph - 1.5f) c = c * 1.35f;       // lit bevel
      if (lx > pw - 1.5f || ly < 1.5f) c = c * 0.45f;       // shadowed bevel
      img.at(x, y) = c;
    }
  for (int j = 0; j < plates; ++j)
    for (int i = 0; i < plates; ++i)
      for (int k = 0; k < 4; ++k) {
        // Bit 0 of k selects the right or left rivet and bit 1 the top or bottom rivet, each 5 px
        // in from the panel corner.
        float rx = i * pw + ((k & 1) ? pw - 5 : 5), ry = j * ph + ((k & 2) ? ph - 5 : 5);
        fill_disc(img, rx + 0.5f, ry - 0.5f, 1.6f, base * 0.3f, 0.8f, true);
        fill_disc(img, rx, ry, 1.4f, base * 1.5f, 1, true);
      }
  clamp_image(img);
  return img;
}

// Nebula shows only where the fbm rises above 0.45; elsewhere the base is near black.
Image starfield(int w, int h, Rgb nebula_a, Rgb nebula_b, float nebula, int stars, std::uint32_t seed) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float n = periodic_fbm(u, v, 2, 5, seed);
      float m = periodic_fbm(u, v, 3, 4, seed + 9);
      float cloud = smoothstep(0.45f, 0.8f, n) * nebula;
      img.at(x, y) = Rgb{0.01f, 0.01f, 0.04f} + mix(nebula_a, nebula_b, m) * cloud;
    }
  Random rnd(seed + 1);
  for (int i = 0; i < stars; ++i) {
    float x = rnd.range(0, w), y = rnd.range(0, h);
    // Cubing a uniform value skews most stars faint. Only about 16% get b above 0.6, which adds
    // spikes and a glow.
    float b = std::pow(rnd.unit(), 3.0f);
    Rgb tint = mix(Rgb{0.75f, 0.85f, 1.0f}, Rgb{1.0f, 0.9f, 0.75f}, rnd.unit());
    fill_disc(img, x, y, 0.5f + 1.1f * b, tint, 0.5f + 0.5f * b, true);
    if (b > 0.6f) {
      draw_line(img, x - 4, y, x + 4, y, 0.6f, tint, 0.5f, true);
      draw_line(img, x, y - 4, x, y + 4, 0.6f, tint, 0.5f, true);
      fill_disc(img, x, y, 3.0f, tint, 0.15f, true);
    }
  }
  clamp_image(img);
  return img;
}

// Voronoi cells around the two offset lattices form the deck plates, and a glow is laid along
// their borders.
Image hex_deck(int w, int h, Rgb base, Rgb glow, std::uint32_t seed) {
  // Two offset rectangular lattices give the centres of a hexagonal tiling.
  std::vector<std::pair<float, float>> pts;
  int cols = 4, rows = 2;
  float sx = float(w) / cols, sy = float(h) / rows;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      pts.push_back({(i + 0.25f) * sx, (j + 0.25f) * sy});
      pts.push_back({(i + 0.75f) * sx, (j + 0.75f) * sy});
    }
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Voronoi vo = voronoi(x + 0.5f, y + 0.5f, pts, w, h);
      float edge = vo.f2 - vo.f1;
      float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      float n = periodic_fbm(u, v, 4, 3, seed);
      float tone = 0.8f + 0.35f * hash_unit(vo.id, 1, seed);
      // Each plate dims toward its rim by up to 35% of its centre brightness, measured against 0.6
      // of a column width.
      Rgb c = base * (tone * (0.85f + 0.3f * n) * (1.0f - 0.35f * (vo.f1 / (sx * 0.6f))));
      float line = 1.0f - smoothstep(0.6f, 2.0f, edge);
      float halo = 1.0f - smoothstep(1.0f, 6.0f, edge);
      // halo brightens a band up to 6 px from each border, and line then covers the innermost 2 px
      // with glow.
      c = c + glow * (halo * 0.35f);
      img.at(x, y) = mix(c, glow, line * 0.85f);
    }
  clamp_image(img);
  return img;
}

// The checkerboard tiles are cut from two whole marble pictures, so each tile shows the part of
// its marble that lies under it. A grout line and a lighter rim are added at tile edges.
Image checker_tiles(int w, int h, Rgb a, Rgb b, int n, std::uint32_t seed) {
  Image light = marble(w, h, a, a * 0.55f, seed, 0.7f);
  Image dark = marble(w, h, b, mix(b, Rgb{0.9f, 0.85f, 0.7f}, 0.6f), seed + 1, 1.2f);
  Image img(w, h);
  float tw = float(w) / n, th = float(h) / n;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int i = int(x / tw), j = int(y / th);
      float lx = x + 0.5f - i * tw, ly = y + 0.5f - j * th;
      // Tiles alternate by the parity of i + j.
      Rgb c = ((i + j) % 2 == 0) ? light.at(x, y) : dark.at(x, y);
      float edge = std::min(std::min(lx, tw - lx), std::min(ly, th - ly));
      // The outer 0.9 px of each tile becomes grout, and the next band up to 2 px is brightened by
      // 8%.
      if (edge < 0.9f) c = Rgb{0.25f, 0.23f, 0.2f};
      else if (edge < 2.0f) c = c * 1.08f;
      img.at(x, y) = c;
    }
  clamp_image(img);
  return img;
}
