// The eleven ball pictures: 128 x 64, longitude across and latitude down from the +z pole
// at the top, patterns worked out on the sphere itself so the poles are not smeared.
#include <cmath>
#include <functional>
#include <vector>

#include "output.h"

namespace {

constexpr float PI = 3.14159265359f;

struct Vec3 {
  float x, y, z;
};
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Points spread evenly over the sphere: the dimples.
std::vector<Vec3> fibonacci_points(int n) {
  std::vector<Vec3> pts;
  float golden = PI * (3 - std::sqrt(5.0f));
  for (int i = 0; i < n; ++i) {
    float z = 1 - 2 * (i + 0.5f) / n, r = std::sqrt(1 - z * z), a = golden * i;
    pts.push_back({r * std::cos(a), r * std::sin(a), z});
  }
  return pts;
}

using Pattern = std::function<Rgb(Vec3)>;

Image ball_picture(const Pattern& pattern) {
  static const std::vector<Vec3> dimples = fibonacci_points(140);
  Image img(128, 64);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float lon = (x + 0.5f) / img.width * 2 * PI;
      float lat = (img.height - 1 - y + 0.5f) / img.height * PI;  // 0 at the top row
      Vec3 p{std::sin(lat) * std::cos(lon), std::sin(lat) * std::sin(lon), std::cos(lat)};
      Rgb c = pattern(p);
      float best = -1;
      for (const Vec3& d : dimples) best = std::max(best, dot(p, d));
      float angle = std::acos(std::min(1.0f, best));
      if (angle < 0.085f) c = c * (0.8f + 0.12f * angle / 0.085f);
      img.at(x, y) = c;
    }
  clamp_image(img);
  return img;
}

// A small round mark on the side of the ball, so its roll shows.
Pattern with_mark(Rgb base, Rgb mark) {
  return [=](Vec3 p) {
    float a = std::acos(std::max(-1.0f, std::min(1.0f, p.x)));
    float b = std::acos(std::max(-1.0f, std::min(1.0f, -p.x)));
    if (a < 0.32f || b < 0.32f) return mark;
    if (a < 0.38f || b < 0.38f) return base * 0.75f;
    return base;
  };
}

Rgb solid_shade(Rgb base, Vec3 p) { return base * (0.9f + 0.1f * p.z); }

}  // namespace

void write_balls(Output& out) {
  struct Ball {
    const char* file;
    Pattern pattern;
  };
  auto plain = [](Rgb base, Rgb mark) {
    Pattern m = with_mark(base, mark);
    return Pattern([=](Vec3 p) { return solid_shade(m(p), p); });
  };
  Rgb white{0.97f, 0.97f, 0.95f};
  Ball balls[] = {
      {"white_ball.bmp", plain(white, rgb8(220, 40, 40))},
      {"red_ball.bmp", plain(rgb8(225, 30, 30), white)},
      {"orange_ball.bmp", plain(rgb8(255, 140, 20), white)},
      {"yellow_ball.bmp", plain(rgb8(255, 225, 30), rgb8(40, 40, 40))},
      {"green_ball.bmp", plain(rgb8(40, 190, 60), white)},
      {"blue_ball.bmp", plain(rgb8(30, 70, 220), white)},
      {"purple_ball.bmp", plain(rgb8(140, 40, 200), white)},
      {"red_sun_ball.bmp",
       [](Vec3 p) {
         // A yellow sun with rays on a red ball, one on each side.
         Rgb red = rgb8(210, 25, 25), sun = rgb8(255, 215, 40);
         float a = std::acos(std::fabs(p.y));
         if (a < 0.45f) return mix(sun, rgb8(255, 150, 20), a / 0.45f);
         float ray_angle = std::atan2(p.z, p.x);
         float rays = std::fabs(std::sin(ray_angle * 6));
         if (a < 0.8f && rays > 0.85f - (0.8f - a)) return rgb8(255, 120, 30);
         return red * (0.9f + 0.1f * p.z);
       }},
      {"turtle_ball.bmp",
       [](Vec3 p) {
         // Shell plates: cells around the points of a coarse spread, with dark seams.
         static const std::vector<Vec3> plates = fibonacci_points(14);
         float best = -2, second = -2;
         for (const Vec3& c : plates) {
           float d = dot(p, c);
           if (d > best) {
             second = best;
             best = d;
           } else if (d > second) {
             second = d;
           }
         }
         float seam = std::acos(std::min(1.0f, second)) - std::acos(std::min(1.0f, best));
         Rgb plate = mix(rgb8(70, 140, 40), rgb8(170, 200, 70), std::max(0.0f, best - 0.8f) * 5);
         if (seam < 0.05f) return rgb8(35, 55, 20);
         if (seam < 0.11f) return plate * 0.75f;
         return plate;
       }},
      {"purple_stripe_ball.bmp",
       [](Vec3 p) {
         Rgb white{0.97f, 0.97f, 0.95f};
         if (std::fabs(p.z) < 0.42f) return rgb8(130, 40, 190);
         if (std::fabs(p.z) < 0.47f) return rgb8(80, 20, 120);
         return white;
       }},
      {"sky_blue_ball.bmp", plain(rgb8(100, 190, 250), white)},
  };
  for (const Ball& b : balls) out.picture(std::string("textures/") + b.file, ball_picture(b.pattern));
}
