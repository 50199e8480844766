// Shared cell pictures, parameterised by each tile set's palette.
#include "tile_features.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float TAU = 6.28318530718f;
constexpr float PI = 3.14159265359f;
}

Image water_surface(int n, Rgb deep, Rgb light, std::uint32_t seed) {
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Pixel centres map u and v into (0, 1). The three sines have integer wave numbers in u and
      // v, so their stripes meet up across opposite edges of the tile.
      float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      float n1 = periodic_fbm(u, v, 2, 4, seed), n2 = periodic_fbm(u, v, 3, 3, seed + 1);
      float s = std::sin(TAU * (2 * u + v) + 5 * n1) + std::sin(TAU * (-u + 2 * v) + 5 * n2) +
                0.6f * std::sin(TAU * (3 * u - 2 * v) + 4 * n1);
      // Caustic lines sit where the wave sum crosses zero: |s| = 0 gives 1 and |s| ≥ 0.9 gives 0.
      // The fourth power narrows them, e.g. |s| = 0.45 gives 0.5^4 ≈ 0.06.
      float caustic = std::pow(clamp01(1.0f - std::fabs(s) / 0.9f), 4.0f);
      float depth = periodic_fbm(u, v, 2, 3, seed + 5);
      // Depth shifts the base between deep and 1.3 × deep; light is then blended in at up to 80%
      // where caustics are strongest.
      Rgb c = mix(deep, deep * 1.3f, depth);
      img.at(x, y) = mix(c, light, clamp01(0.8f * caustic));
    }
  clamp_image(img);
  return img;
}

Image sand_surface(int n, Rgb base, std::uint32_t seed) {
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      float f = periodic_fbm(u, v, 3, 4, seed);
      // Ripple bands run along 4v + u, which repeats exactly across the tile, and the noise f
      // bends them.
      float ripple = 0.5f + 0.5f * std::sin(TAU * (4 * v + u) + 4 * f);
      float grain = hash_unit(x, y, seed + 2);
      // Pixels whose hash exceeds 0.985 are darkened to 55% as specks.
      float speck = hash_unit(x, y, seed + 3) > 0.985f ? 0.55f : 1.0f;
      // For f and grain between 0 and 1, the brightness factor spans 0.69 to 1.17 before specks.
      img.at(x, y) = base * ((0.78f + 0.14f * ripple + 0.18f * (f - 0.5f) + 0.16f * grain) * speck);
    }
  clamp_image(img);
  return img;
}

Image warp_vortex(int n, Rgb dark, Rgb bright, std::uint32_t seed) {
  Image img(n, n);
  float c = n / 2.0f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float dx = x + 0.5f - c, dy = y + 0.5f - c;
      // r is 1 at the middle of each tile edge and about 1.41 at the corners; a is the angle
      // around the centre.
      float r = std::sqrt(dx * dx + dy * dy) / c;
      float a = std::atan2(dy, dx);
      // sin(4a) gives four arms, and the 14r term winds them into spirals. 4a changes by a
      // multiple of 2π across atan2's ±π cut, so no seam shows there.
      float arms = 0.5f + 0.5f * std::sin(4 * a + 14 * r + 2 * periodic_noise(x / float(n), y / float(n), 6, seed));
      // The core falls to exp(-9) ≈ 0.0001 at r = 1 and is also added as white light.
      float core = std::exp(-r * r * 9);
      Rgb col = mix(dark, bright, clamp01(arms * (1.1f - r) + core));
      col = col + Rgb{1, 1, 1} * (core * 0.6f);
      // Metal rim around the vortex.
      float rim = smoothstep(0.82f, 0.86f, r);
      Rgb metal = Rgb{0.55f, 0.57f, 0.62f} * (0.75f + 0.35f * (dy / c));
      img.at(x, y) = mix(col, metal, rim);
    }
  for (int k = 0; k < 8; ++k) {
    float a = k * TAU / 8;
    // Eight bolts sit at 93% of the half-width, inside the rim band.
    fill_disc(img, c + std::cos(a) * c * 0.93f, c + std::sin(a) * c * 0.93f, 2.2f, Rgb{0.2f, 0.2f, 0.25f});
  }
  clamp_image(img);
  return img;
}

Image warp_zone(int n, Rgb dark, Rgb bright) {
  Image img(n, n);
  float c = n / 2.0f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float dx = x + 0.5f - c, dy = y + 0.5f - c;
      float r = std::sqrt(dx * dx + dy * dy) / c;
      // Rings sit where cos(2π·4r) peaks, at r = 0, 0.25, 0.5 and 0.75; the sixth power thins
      // them.
      float rings = std::pow(0.5f + 0.5f * std::cos(TAU * r * 4), 6.0f);
      float glow = std::exp(-r * r * 4);
      Rgb col = mix(dark, bright, clamp01(rings * (1.05f - r) + glow * 0.5f));
      // Chebyshev distance gives a square frame rather than a round rim.
      float square = std::max(std::fabs(dx), std::fabs(dy)) / c;
      float frame = smoothstep(0.86f, 0.9f, square);
      img.at(x, y) = mix(col, Rgb{0.3f, 0.3f, 0.35f} * (0.8f + 0.3f * (dy / c)), frame);
    }
  // Four arrows pointing out: the ball leaves from here.
  for (int k = 0; k < 4; ++k) {
    // The arrows point along the diagonals (45°, 135°, ...). For n = 128 (c = 64), each chevron
    // tip is 46 px from the centre, and its two strokes start 35 px out, 7 px to either side.
    float a = k * PI / 2 + PI / 4;
    float ux = std::cos(a), uy = std::sin(a);
    float tx = c + ux * c * 0.72f, ty = c + uy * c * 0.72f;
    float bx = c + ux * c * 0.55f, by = c + uy * c * 0.55f;
    float px = -uy, py = ux;
    draw_line(img, bx + px * 7, by + py * 7, tx, ty, 2.5f, bright * 1.2f);
    draw_line(img, bx - px * 7, by - py * 7, tx, ty, 2.5f, bright * 1.2f);
  }
  clamp_image(img);
  return img;
}

Image hazard_block(int n, Rgb stripe, Rgb dark) {
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // (x + y) / n × 4 gives four periods along the diagonal, half stripe and half dark. At n =
      // 128 each period spans 32 in x + y, so the bands run at 45°.
      float s = std::fmod((x + y) / float(n) * 4.0f, 1.0f);
      Rgb c = s < 0.5f ? stripe : dark;
      // edge is the distance from the pixel centre to the nearest border. Below 12 it is metal
      // frame, below 2 a bevel brightened where x < y and dimmed elsewhere, and from 12 to 14 a
      // dark line inside the frame.
      float edge = std::min(std::min(x + 0.5f, n - x - 0.5f), std::min(y + 0.5f, n - y - 0.5f));
      if (edge < 12) {
        Rgb metal = Rgb{0.6f, 0.62f, 0.66f} * (0.85f + 0.1f * hash_unit(x, y, 4));
        if (edge < 2) metal = metal * (x < y ? 1.3f : 0.55f);
        c = metal;
      } else if (edge < 14) {
        c = c * 0.45f;
      }
      img.at(x, y) = c;
    }
  for (int k = 0; k < 4; ++k) {
    // The two low bits of k pick the corner; each rivet sits 6 px in, over a slightly offset dark
    // disc.
    float rx = (k & 1) ? n - 6.0f : 6.0f, ry = (k & 2) ? n - 6.0f : 6.0f;
    fill_disc(img, rx + 0.6f, ry - 0.6f, 2.5f, Rgb{0.1f, 0.1f, 0.1f}, 0.7f);
    fill_disc(img, rx, ry, 2.2f, Rgb{0.85f, 0.86f, 0.9f});
  }
  clamp_image(img);
  return img;
}

Image crate_block(int n, Rgb dark, Rgb light, std::uint32_t seed) {
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      // Four horizontal planks along v. The plank index offsets the noise input, so neighbouring
      // planks get different grain.
      int plank = int(v * 4);
      float grain = periodic_noise(u * 0.25f + plank * 0.3f, v * 4, 16, seed);
      float rings = 0.5f + 0.5f * std::sin(TAU * (v * 10 + grain * 2));
      Rgb c = mix(dark, light, 0.3f + 0.5f * rings);
      // A gap line is drawn where the position within the plank is under 3%, about one row per
      // 32-row plank at n = 128.
      if (std::fmod(v * 4, 1.0f) < 0.03f) c = c * 0.5f;
      img.at(x, y) = c;
    }
  Rgb frame = dark * 0.85f;
  // The frame border is 10% of n (12.8 px at 128) on every side, with a brace from corner to
  // corner and a thin lighter line beside it.
  float b = n * 0.1f;
  fill_rect(img, 0, 0, n, b, frame);
  fill_rect(img, 0, n - b, n, n, frame);
  fill_rect(img, 0, 0, b, n, frame);
  fill_rect(img, n - b, 0, n, n, frame);
  draw_line(img, b, b, n - b, n - b, b * 0.9f, frame);
  draw_line(img, b * 0.5f, b, n - b, n - b * 0.5f, 1.0f, light, 0.5f);
  for (int k = 0; k < 4; ++k)
    fill_disc(img, (k & 1) ? n - b / 2 : b / 2, (k & 2) ? n - b / 2 : b / 2, 2.0f, Rgb{0.3f, 0.3f, 0.32f});
  clamp_image(img);
  return img;
}

Image chip_block(int n) {
  Image img(n, n, Rgb{0.15f, 0.42f, 0.18f});
  // m is the margin the pins occupy, 23 px at n = 128.
  float m = n * 0.18f;
  // Gold pins on all four sides.
  for (int k = 0; k < 8; ++k) {
    // Eight pins per side, each centred in one eighth of the span between the margins. Each is 5
    // px wide and runs from 2 px inside the tile edge to the margin.
    float p = m + (n - 2 * m) * (k + 0.5f) / 8;
    Rgb gold{0.95f, 0.78f, 0.3f};
    fill_rect(img, p - 2.5f, 2, p + 2.5f, m, gold);
    fill_rect(img, p - 2.5f, n - m, p + 2.5f, n - 2, gold);
    fill_rect(img, 2, p - 2.5f, m, p + 2.5f, gold);
    fill_rect(img, n - m, p - 2.5f, n - 2, p + 2.5f, gold);
  }
  // The body extends 2 px past the margin and covers the pins' inner ends.
  fill_round_rect(img, m - 2, m - 2, n - m + 2, n - m + 2, 3, Rgb{0.08f, 0.08f, 0.09f});
  // Grain applies only strictly inside the margins, so the pins keep a flat gold.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (x > m && x < n - m && y > m && y < n - m) img.at(x, y) = img.at(x, y) * (0.9f + 0.25f * hash_unit(x, y, 8));
  draw_ring(img, m + 10, n - m - 10, 4, 1.5f, Rgb{0.35f, 0.35f, 0.38f});
  fill_rect(img, n * 0.35f, n * 0.47f, n * 0.65f, n * 0.5f, Rgb{0.7f, 0.7f, 0.72f}, 0.8f);
  fill_rect(img, n * 0.4f, n * 0.41f, n * 0.6f, n * 0.435f, Rgb{0.7f, 0.7f, 0.72f}, 0.6f);
  clamp_image(img);
  return img;
}

Image inlaid_block(const Image& face, Rgb frame, Rgb inlay) {
  // The size comes from face.width alone, so the face is treated as square.
  int n = face.width;
  Image img = face;
  float c = n / 2.0f, b = n * 0.09f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // edge is the distance to the nearest border; the frame band is b = 9% of n (11.5 px at
      // 128).
      float edge = std::min(std::min(x + 0.5f, n - x - 0.5f), std::min(y + 0.5f, n - y - 0.5f));
      if (edge < b) {
        // Lit from the upper left: the frame's top and left faces are brighter.
        bool lit = (y + 0.5f > n - edge - 0.5f) || (x + 0.5f < edge + 0.5f);
        // lit holds where the nearest border is the high-y side or the low-x side. The rest of the
        // frame is dimmed to 70%, with slight hash texture throughout.
        img.at(x, y) = frame * (lit ? 1.15f : 0.7f) * (0.9f + 0.1f * hash_unit(x, y, 3));
      }
      // A diamond is drawn from the L1 distance to the centre. Below 0.22n it is inlay,
      // brightening from 0.85 at its edge to 1.15 at the centre; from 0.22n to 0.25n it is a
      // frame-coloured outline.
      float d = std::fabs(x + 0.5f - c) + std::fabs(y + 0.5f - c);
      if (d < n * 0.22f) img.at(x, y) = inlay * (0.85f + 0.3f * (1 - d / (n * 0.22f)));
      else if (d < n * 0.25f) img.at(x, y) = frame;
    }
  clamp_image(img);
  return img;
}

Image energy_block(int n, Rgb glow) {
  Image img(n, n);
  float c = n / 2.0f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float dx = std::fabs(x + 0.5f - c) / c, dy = std::fabs(y + 0.5f - c) / c;
      // The Chebyshev distance is normalised so the square's edge is at 1. The bands peak at sq =
      // 0, 2/7, 4/7 and 6/7, and the eighth power keeps them thin.
      float sq = std::max(dx, dy);
      float bands = std::pow(0.5f + 0.5f * std::cos(TAU * sq * 3.5f), 8.0f);
      Rgb col = Rgb{0.05f, 0.05f, 0.12f} + glow * (bands * (1.1f - sq) + 0.25f * std::exp(-sq * sq * 6));
      // Beyond 0.9 lies a metal border that brightens with y.
      if (sq > 0.9f) col = Rgb{0.45f, 0.47f, 0.55f} * (0.8f + 0.4f * (y / float(n)));
      img.at(x, y) = col;
    }
  clamp_image(img);
  return img;
}

Image conveyor_belt(int n, Rgb belt, Rgb trim) {
  Image img(n, n);
  const int ribs = 8;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float s = (x + 0.5f) / n, t = (y + 0.5f) / n;
      // phase is the position within one of eight rib periods across x. The rib's cosine is
      // positive while |phase - 0.5| < 1/4.4 ≈ 0.23, so each rib covers about 45% of its period
      // and the clamp leaves the rest flat.
      float phase = std::fmod(s * ribs, 1.0f);
      // A rib centred in each period: its profile is the same read forwards or backwards.
      float rib = std::pow(std::max(0.0f, std::cos(PI * (phase - 0.5f) * 2.2f)), 3.0f);
      Rgb c = belt * (0.55f + 0.7f * rib) * (0.92f + 0.12f * hash_unit(x, y, 6));
      // edge is the distance in t from the nearer of the top and bottom. The outer 10% is trim,
      // split into plates at twice the rib frequency with dark joints; the outer 2% is darker
      // still, and 10% to 12% is a shadow line.
      float edge = std::min(t, 1 - t);
      if (edge < 0.1f) {
        float plate = std::fmod(s * ribs * 2, 1.0f);
        c = trim * (plate > 0.15f && plate < 0.85f ? 1.0f : 0.45f);
        if (edge < 0.02f) c = c * 0.5f;
      } else if (edge < 0.12f) {
        c = c * 0.35f;
      }
      img.at(x, y) = c;
    }
  clamp_image(img);
  return img;
}

Image tee_mat(const Image& surface, Rgb mat, Rgb marker) {
  int n = surface.width;
  Image img = surface;
  // b is 12% of n (15.4 px at 128).
  float b = n * 0.12f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float edge = std::min(std::min(x + 0.5f, n - x - 0.5f), std::min(y + 0.5f, n - y - 0.5f));
      Rgb turf = surface.at(x, y);
      float lum = (turf.r + turf.g + turf.b) / 3;
      // The mat takes on the surface's brightness variation through its mean luminance.
      Rgb c = mat * (0.7f + 0.6f * lum);
      // Outside the mat the surface stays but is blended 85% toward darkened mat. The marker line
      // about 2 px wide then follows the distance b.
      if (edge < b) c = mix(surface.at(x, y), mat * 0.55f, 0.85f);
      if (std::fabs(edge - b) < 1.0f) c = marker * 0.9f;
      img.at(x, y) = c;
    }
  float c = n / 2.0f;
  draw_ring(img, c, c, n * 0.16f, 3.0f, marker);
  fill_disc(img, c, c, n * 0.05f, marker);
  for (int k = -1; k <= 1; k += 2) {
    // For k = -1 and 1 this draws a shadow disc offset by (+1, -1), the marker at ±0.3n, and a
    // small highlight offset the other way.
    fill_disc(img, c + k * n * 0.3f + 1, c - 1, n * 0.045f, mat * 0.3f, 0.6f);
    fill_disc(img, c + k * n * 0.3f, c, n * 0.045f, Rgb{0.95f, 0.3f, 0.2f});
    fill_disc(img, c + k * n * 0.3f - 1.5f, c + 1.5f, n * 0.015f, Rgb{1, 1, 1}, 0.7f);
  }
  clamp_image(img);
  return img;
}

// other must be at least n × n, where n comes from grass.width.
Image half_grass(const Image& grass, const Image& other, Rgb seam) {
  int n = grass.width;
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Distance from the diagonal between (n, 0) and (0, n); negative on the grass side.
      float d = ((x + 0.5f) + (y + 0.5f) - n) / 1.41421356f;
      // The grass-to-other change is a one-pixel antialiased step: d ≤ -0.5 is all grass and d ≥
      // 0.5 all other, darkened to 80%.
      float g = clamp01(0.5f - d);
      Rgb c = mix(other.at(x, y) * 0.8f, grass.at(x, y), g);
      // The seam is centred 1.5 px inside the grass side, at full strength within 0.6 px of that
      // and fading to zero 1.6 px away.
      float line = clamp01(1.6f - std::fabs(d + 1.5f));
      c = mix(c, seam, line * 0.85f);
      if (d > 0 && d < 4) c = c * (0.55f + 0.45f * d / 4);  // shadow cast by the grass edge
      img.at(x, y) = c;
    }
  clamp_image(img);
  return img;
}
