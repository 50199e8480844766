// The generated pictures: bitmap rules the game's reader relies on, and the looks the
// drawing code expects (tiling, symmetric belts, half-grass orientation, banners, balls).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "asset_files.h"
#include "scene/bmp_file.h"

namespace {

using namespace assets;

struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> bgr;  // bottom row first
  // Channel c (0 blue, 1 green, 2 red) of pixel (x, y), y from the bottom.
  int at(int x, int y, int c) const { return bgr[(std::size_t(y) * w + x) * 3 + c]; }
  int lum(int x, int y) const { return (at(x, y, 0) + at(x, y, 1) + at(x, y, 2)) / 3; }
  double diff(int x0, int y0, int x1, int y1) const {
    return (std::abs(at(x0, y0, 0) - at(x1, y1, 0)) + std::abs(at(x0, y0, 1) - at(x1, y1, 1)) +
            std::abs(at(x0, y0, 2) - at(x1, y1, 2))) / 3.0;
  }
};

Picture load(const std::string& path) {
  BitmapInfo info;
  Picture p;
  p.bgr = read_bmp_file(path.c_str(), &info);
  if (!p.bgr.empty()) {
    p.w = info.width();
    p.h = int(info.height());
  }
  return p;
}

std::vector<std::string> every_texture() {
  std::vector<std::string> all;
  for (const auto& set : TILE_SETS)
    for (const auto& t : PER_SET_TEXTURES) all.push_back(texture_path(t, set));
  for (const auto& t : FIXED_TEXTURES) all.push_back(texture_path(t));
  for (const auto& t : BALLS) all.push_back(texture_path(t));
  return all;
}

bool power_of_two(std::uint32_t v) { return v && !(v & (v - 1)); }

// Mean difference across each boundary between neighbouring rows (or columns), the
// boundary across the wrap last.
std::vector<double> boundary_differences(const Picture& p, bool rows) {
  std::vector<double> d;
  int n = rows ? p.h : p.w, m = rows ? p.w : p.h;
  for (int k = 0; k < n; ++k) {
    int next = (k + 1) % n;
    double sum = 0;
    for (int i = 0; i < m; ++i) sum += rows ? p.diff(i, k, i, next) : p.diff(k, i, next, i);
    d.push_back(sum / m);
  }
  std::rotate(d.begin(), d.begin() + 1, d.end());  // the wrap (n-1 to 0) now last
  std::rotate(d.rbegin(), d.rbegin() + 1, d.rend());
  return d;
}

// A picture tiles when the step across its wrap is no bigger than the steps inside it
// (with room for a pattern line, such as a plank seam, that falls on the wrap). A picture
// that does not tile jumps across the wrap by several times its largest inner step.
void expect_tiles(const Picture& p, bool across, bool up, const std::string& name) {
  for (bool rows : {false, true}) {
    if ((rows && !up) || (!rows && !across)) continue;
    std::vector<double> d = boundary_differences(p, rows);
    double wrap = d.back();
    double inside = *std::max_element(d.begin(), d.end() - 1);
    EXPECT_LE(wrap, inside * 1.5 + 2) << name << (rows ? " top and bottom" : " left and right") << " do not meet";
  }
}

}  // namespace

TEST(Textures, EveryPictureIsAnUnpaddedBottomUp24BitBitmapWithPowerOfTwoSides) {
  std::vector<std::string> all = every_texture();
  ASSERT_EQ(all.size(), 5u * 12 + 32);  // the tile sets and the 32 fixed pictures
  for (const auto& path : all) {
    SCOPED_TRACE(path);
    std::vector<std::uint8_t> b = read_file(path);
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    std::uint32_t offset = le32(b, 10), w = le32(b, 18);
    std::int32_t h = std::int32_t(le32(b, 22));
    EXPECT_EQ(le32(b, 2), b.size());
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le16(b, 26), 1);
    EXPECT_EQ(le16(b, 28), 24);
    EXPECT_EQ(le32(b, 30), 0u) << "compressed";
    EXPECT_GT(h, 0) << "rows must be stored bottom-up";
    EXPECT_TRUE(power_of_two(w) && power_of_two(std::uint32_t(h))) << w << " x " << h;
    EXPECT_EQ(w * 3 % 4, 0u) << "rows would need padding";
    EXPECT_EQ(b.size(), offset + std::size_t(w) * h * 3);
    Picture p = load(path);
    EXPECT_EQ(p.w, int(w));
    EXPECT_EQ(p.h, h);
  }
}

TEST(Textures, BallPicturesAre128WideEquirectangularWithTheTopAtPlusZ) {
  for (const auto& ball : BALLS) {
    SCOPED_TRACE(ball);
    Picture p = load(texture_path(ball));
    ASSERT_EQ(p.w, 128);
    ASSERT_LE(p.h, 128);
  }
  // Plain balls: each pole row is one point of the sphere, so nearly one colour, and
  // the upper pole is lit a little more than the lower.
  for (const std::string ball : {"white_ball", "red_ball", "blue_ball", "sky_blue_ball"}) {
    SCOPED_TRACE(ball);
    Picture p = load(texture_path(ball));
    for (int y : {0, p.h - 1}) {
      int lo = 255, hi = 0;
      for (int x = 0; x < p.w; ++x) {
        lo = std::min(lo, p.lum(x, y));
        hi = std::max(hi, p.lum(x, y));
      }
      EXPECT_LE(hi - lo, 12) << "row " << y;
    }
    EXPECT_GT(p.lum(0, p.h - 1), p.lum(0, 0));
  }
  // The striped ball: purple round the equator, white at the poles.
  Picture s = load(texture_path("purple_stripe_ball"));
  EXPECT_GT(s.at(10, s.h / 2, 0), s.at(10, s.h / 2, 1) + 60);  // blue over green: purple
  EXPECT_GT(s.lum(10, s.h - 1), 220);
  EXPECT_GT(s.lum(10, 0), 220);
}

TEST(Textures, ResultBannersAreBrightLetteringOnBlack) {
  for (const auto& name : RESULT_BANNERS) {
    SCOPED_TRACE(name);
    Picture p = load(texture_path(name));
    ASSERT_GT(p.w, 0);
    for (auto [x, y] : {std::pair{0, 0}, {p.w - 1, 0}, {0, p.h - 1}, {p.w - 1, p.h - 1}}) EXPECT_EQ(p.lum(x, y), 0);
    int bright = 0, black = 0;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        bright += p.lum(x, y) > 200;
        black += p.lum(x, y) < 8;
      }
    double n = double(p.w) * p.h;
    EXPECT_GT(bright / n, 0.02) << "too little lettering";
    EXPECT_GT(black / n, 0.4) << "the background must be black to turn transparent";
  }
}

TEST(Textures, LineTextureIsPlainWhite) {
  Picture p = load(texture_path("line_texture"));
  ASSERT_GT(p.w, 0);
  for (std::uint8_t v : p.bgr) ASSERT_EQ(v, 255);
}

TEST(Textures, FloorWallWaterSandAndBackgroundPicturesTileSeamlessly) {
  for (const auto& set : TILE_SETS)
    for (const std::string t : {"bottom_grass", "edge", "grass", "water", "sand", "mud"})
      expect_tiles(load(texture_path(t, set)), true, true, set + "/" + t);
  for (const std::string t : {"default", "wood", "marble", "electronics", "space"})
    expect_tiles(load(texture_path(t)), true, true, t);
  // Belts scroll along s, so they must join along it.
  for (const auto& set : TILE_SETS) expect_tiles(load(texture_path("conveyor", set)), true, false, set + "/conveyor");
}

TEST(Textures, ConveyorPatternReadsTheSameInBothDirections) {
  for (const auto& set : TILE_SETS) {
    SCOPED_TRACE(set);
    Picture p = load(texture_path("conveyor", set));
    double mirrored = 0, shifted = 0;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        mirrored += p.diff(x, y, p.w - 1 - x, y);
        shifted += p.diff(x, y, (x + p.w / 16) % p.w, y);
      }
    double n = double(p.w) * p.h;
    EXPECT_LT(mirrored / n, 8.0);
    EXPECT_GT(shifted / n, 10.0) << "the belt needs a pattern along its travel to show it moving";
  }
}

TEST(Textures, HalfGrassHasTheGrassTriangleAtTheFirstStoredPixel) {
  for (const auto& set : TILE_SETS) {
    SCOPED_TRACE(set);
    Picture half = load(texture_path("half_grass", set)), grass = load(texture_path("grass", set));
    ASSERT_EQ(half.w, grass.w);
    double near_corner = 0, far_corner = 0;
    int n_near = 0, n_far = 0;
    for (int y = 0; y < half.h; ++y)
      for (int x = 0; x < half.w; ++x) {
        double d = std::abs(half.lum(x, y) - grass.lum(x, y));
        if (x + y < half.w * 3 / 4) {
          near_corner += d;
          ++n_near;
        } else if (x + y > half.w * 5 / 4) {
          far_corner += d;
          ++n_far;
        }
      }
    EXPECT_LT(near_corner / n_near, 3.0) << "the corner at the first pixel should be the grass";
    EXPECT_GT(far_corner / n_far, 12.0) << "the opposite corner should not be grass";
  }
}

TEST(Textures, EachTileSetHasItsOwnLook) {
  for (const auto& t : PER_SET_TEXTURES)
    for (std::size_t a = 0; a < TILE_SETS.size(); ++a)
      for (std::size_t b = a + 1; b < TILE_SETS.size(); ++b) {
        Picture pa = load(texture_path(t, TILE_SETS[a])), pb = load(texture_path(t, TILE_SETS[b]));
        EXPECT_NE(pa.bgr, pb.bgr) << t << " is the same in " << TILE_SETS[a] << " and " << TILE_SETS[b];
      }
  // The playing surfaces differ plainly, not by a few pixels.
  for (std::size_t a = 0; a < TILE_SETS.size(); ++a)
    for (std::size_t b = a + 1; b < TILE_SETS.size(); ++b) {
      Picture pa = load(texture_path("grass", TILE_SETS[a])), pb = load(texture_path("grass", TILE_SETS[b]));
      double d = 0;
      for (int y = 0; y < pa.h; ++y)
        for (int x = 0; x < pa.w; ++x)
          d += std::abs(pa.at(x, y, 0) - pb.at(x, y, 0)) + std::abs(pa.at(x, y, 1) - pb.at(x, y, 1)) +
               std::abs(pa.at(x, y, 2) - pb.at(x, y, 2));
      EXPECT_GT(d / (3.0 * pa.w * pa.h), 20.0) << TILE_SETS[a] << " and " << TILE_SETS[b];
    }
}
