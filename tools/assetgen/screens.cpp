// The 2-D pictures: title and splash screens, score card, winner banner and the eleven
// stroke-result banners. Each is shown stretched over a fixed screen box, so it is drawn
// in that box's own proportions and text is rendered pre-stretched to match.
#include <cmath>
#include <functional>
#include <string>

#include "materials.h"
#include "output.h"
#include "text_render.h"

namespace {

constexpr float TAU = 6.28318530718f;

// A picture of tw x th pixels that appears on screen as a box of lw x lh units.
struct Canvas {
  Image img;
  float lw, lh;
  Canvas(int tw, int th, float w, float h) : img(tw, th), lw(w), lh(h) {}
  float sx() const { return img.width / lw; }
  float sy() const { return img.height / lh; }
  void shade(const std::function<Rgb(float, float)>& f) {
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) img.at(x, y) = f((x + 0.5f) / sx(), (y + 0.5f) / sy());
  }
  // Text of `size` screen units centred on (cx, baseline) in screen units.
  Mask text(Typeface face, float size, float cx, float baseline, const std::string& s) const {
    return text_mask(img.width, img.height, face, size * sx(), size * sy(), cx * sx(), baseline * sy(), s);
  }
  // Largest size up to `size` at which the text fits in `width` screen units.
  float fit(Typeface face, float size, float width, const std::string& s) const {
    FontFace f(face);
    f.set_size(size * sx(), size * sy());
    float w = f.measure(s) / sx();
    return w > width ? size * width / w : size;
  }
  void disc(float cx, float cy, float r, Rgb c, float a = 1) {
    // An ellipse in pixels that looks round on screen.
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        float dx = ((x + 0.5f) / sx() - cx), dy = ((y + 0.5f) / sy() - cy);
        float d = std::sqrt(dx * dx + dy * dy) - r;
        img.blend(x, y, c, clamp01(0.5f - d * sx()) * a);
      }
  }
};

// Bold title lettering: a drop shadow, a dark outline and a vertical gradient.
void title_lettering(Canvas& cv, Typeface face, float size, float cx, float baseline, const std::string& s,
                     Rgb top, Rgb bottom, Rgb outline, float outline_px) {
  Mask m = cv.text(face, size, cx, baseline, s);
  Mask shadow = blurred(dilate(m, outline_px), 3);
  Image& img = cv.img;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      int sx = x - int(outline_px), sy = y + int(outline_px);
      if (sx >= 0 && sy < img.height) img.blend(x, y, Rgb{0, 0, 0}, shadow.at(sx, sy) * 0.6f);
    }
  paint(img, dilate(m, outline_px), outline);
  float y0 = baseline * cv.sy(), y1 = (baseline + size * 0.75f) * cv.sy();
  paint_shaded(img, m, [&](int, int y) { return mix(bottom, top, clamp01((y - y0) / (y1 - y0))); });
}

void golf_ball(Canvas& cv, float cx, float cy, float r, bool shadow = true) {
  if (shadow) cv.disc(cx + r * 0.25f, cy - r * 0.9f, r * 0.9f, Rgb{0, 0, 0}, 0.3f);
  Image& img = cv.img;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float dx = ((x + 0.5f) / cv.sx() - cx) / r, dy = ((y + 0.5f) / cv.sy() - cy) / r;
      float d2 = dx * dx + dy * dy;
      if (d2 > 1.02f) continue;
      float nz = std::sqrt(std::max(0.0f, 1 - d2));
      float light = clamp01(0.35f + 0.65f * (-0.45f * dx + 0.55f * dy + 0.7f * nz));
      float dimple = 0.5f + 0.5f * std::sin(dx * 40) * std::sin(dy * 40);
      Rgb c = Rgb{1, 1, 0.97f} * (light * (0.93f + 0.07f * dimple));
      float spec = std::pow(clamp01(-0.3f * dx + 0.45f * dy + 0.85f * nz), 40.0f);
      c = c + Rgb{1, 1, 1} * (spec * 0.5f);
      img.blend(x, y, c, clamp01((1.02f - d2) * r * cv.sx() * 0.5f));
    }
}

Image title_screen() {
  Canvas cv(1024, 512, 800, 600);
  // Evening sky, far hills, the green; all as functions of the screen position.
  cv.shade([](float x, float y) {
    float t = y / 600;
    Rgb sky = mix(rgb8(255, 170, 90), rgb8(40, 60, 150), std::pow(t, 0.8f));
    float sun = std::exp(-((x - 560) * (x - 560) + (y - 330) * (y - 330)) / 9000.0f);
    sky = sky + rgb8(255, 230, 150) * (sun * 0.8f);
    float hill1 = 300 + 35 * std::sin(x * 0.008f + 1) + 15 * std::sin(x * 0.021f);
    float hill2 = 250 + 30 * std::sin(x * 0.011f + 3) + 10 * std::sin(x * 0.03f + 2);
    float green = 170 + 20 * std::sin(x * 0.006f);
    if (y < green) {
      float stripe = std::fmod(x * 0.9f + (170 - y) * 1.6f, 80.0f) < 40 ? 1.0f : 0.9f;
      return mix(rgb8(60, 150, 50), rgb8(110, 200, 70), y / 200) * stripe;
    }
    if (y < hill2) return mix(rgb8(40, 110, 60), rgb8(80, 150, 80), (y - green) / 100);
    if (y < hill1) return mix(rgb8(70, 100, 110), rgb8(110, 130, 140), (y - hill2) / 80);
    return sky;
  });
  // Flag and cup on the green.
  cv.disc(600, 120, 24, rgb8(20, 40, 15));
  Image& img = cv.img;
  fill_rect(img, 598 * cv.sx(), 120 * cv.sy(), 602 * cv.sx(), 300 * cv.sy(), rgb8(240, 240, 240));
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float lx = (x + 0.5f) / cv.sx(), ly = (y + 0.5f) / cv.sy();
      float wave = 6 * std::sin((lx - 602) * 0.08f);
      if (lx > 602 && lx < 680 && ly > 240 + wave + (lx - 602) * 0.2f && ly < 298 + wave - (lx - 602) * 0.2f)
        img.at(x, y) = mix(rgb8(230, 30, 40), rgb8(180, 10, 30), (lx - 602) / 78);
    }
  golf_ball(cv, 250, 95, 34);
  title_lettering(cv, Typeface::SansBold, 150, 400, 410, "Zembrook", rgb8(255, 240, 120), rgb8(255, 150, 20),
                  rgb8(60, 20, 10), 5);
  Mask sub = cv.text(Typeface::Script, 62, 400, 340, "3-D Minigolf");
  paint(img, blurred(dilate(sub, 3), 2), Rgb{0, 0, 0}, 0.6f);
  paint(img, sub, rgb8(255, 255, 250));
  Mask hint = cv.text(Typeface::Sans, 20, 400, 22, "click to continue");
  paint(img, hint, rgb8(240, 255, 230), 0.85f);
  clamp_image(img);
  return img;
}

Image splash_screen() {
  Canvas cv(1024, 512, 800, 600);
  Image stars = starfield(256, 256, rgb8(40, 20, 90), rgb8(10, 50, 110), 0.8f, 160, 701);
  cv.shade([&](float x, float y) {
    Rgb s = stars.at(int(x * 0.9f) % 256, int(y * 0.9f) % 256);
    float glow = std::exp(-((x - 400) * (x - 400) + (y - 330) * (y - 330)) / 30000.0f);
    return s + rgb8(60, 80, 160) * glow;
  });
  // A ball on a tee, lit from the upper left, under the name.
  Image& img = cv.img;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float lx = (x + 0.5f) / cv.sx(), ly = (y + 0.5f) / cv.sy();
      // The peg narrows to a point below the cup that holds the ball.
      float w = 4 + (ly - 150) * 0.12f;
      if (ly > 150 && ly < 250 && std::fabs(lx - 400) < w * 0.5f)
        img.at(x, y) = mix(rgb8(200, 60, 40), rgb8(255, 120, 90), (lx - 400 + w / 2) / w);
      float cup = std::fabs(lx - 400) / 30 + std::fabs(ly - 248) / 8;
      if (cup < 1) img.at(x, y) = mix(rgb8(255, 130, 100), rgb8(190, 50, 35), (lx - 370) / 60);
    }
  golf_ball(cv, 400, 305, 60, false);
  title_lettering(cv, Typeface::Script, 150, 400, 430, "Zembrook", rgb8(255, 250, 200), rgb8(255, 190, 60),
                  rgb8(40, 10, 60), 4);
  Mask line = cv.text(Typeface::SansBold, 30, 400, 95, "Putt  \xb7  Build  \xb7  Play Online");
  paint(img, line, rgb8(190, 220, 255));
  Mask note = cv.text(Typeface::Sans, 20, 400, 50, "Courses, hole editor and two-player games");
  paint(img, note, rgb8(160, 170, 210), 0.9f);
  clamp_image(img);
  return img;
}

Image score_card() {
  // On screen 480 x 305; black text goes into the cells at fixed places.
  Canvas cv(512, 256, 480, 305);
  auto row_y = [](int r) { return 243 - int((r - 1) * 21.3f); };
  cv.shade([&](float x, float y) {
    Rgb paper = rgb8(250, 247, 232) * (0.96f + 0.04f * hash_unit(int(x), int(y), 9));
    if (x < 4 || x > 476 || y < 4 || y > 301) return rgb8(30, 110, 50);
    if (y > 262) return mix(paper, rgb8(255, 255, 255), 0.5f);
    for (int r = 1; r <= 12; ++r) {
      float lo = row_y(r) - 6.0f, hi = lo + 21.3f;
      if (y >= lo && y < hi) {
        if (r == 1 || r == 7) paper = rgb8(180, 225, 170);
        else if (r == 2 || r == 8) paper = rgb8(250, 235, 170);
        else if (r % 2 == 0) paper = paper * 0.96f;
        if (y - lo < 0.8f) paper = rgb8(60, 90, 60);
      }
    }
    if (y < row_y(12) - 6.0f) return paper;
    for (int c = 2; c <= 12; ++c) {
      float bx = 34 * c + 20 - 5.0f;
      if (std::fabs(x - bx) < 0.55f) return rgb8(90, 120, 90);
    }
    return paper;
  });
  Image& img = cv.img;
  fill_rect(img, 0, 260 * cv.sy(), img.width, 261.5f * cv.sy(), rgb8(30, 110, 50));
  // A small flag at the top corners, away from the title text.
  for (float fx : {22.0f, 446.0f}) {
    fill_rect(img, fx * cv.sx(), 268 * cv.sy(), (fx + 2) * cv.sx(), 296 * cv.sy(), rgb8(80, 80, 80));
    fill_rect(img, (fx + 2) * cv.sx(), 284 * cv.sy(), (fx + 16) * cv.sx(), 296 * cv.sy(), rgb8(220, 40, 40));
  }
  clamp_image(img);
  return img;
}

Image winner_banner() {
  // Tinted purple by the game; white text on the middle band from the left.
  Canvas cv(512, 128, 340, 72);
  cv.shade([](float x, float y) {
    float band = 0.32f + 0.1f * std::sin(y / 72 * 3.14159f);
    float edge = std::min(std::min(x, 340 - x), std::min(y, 72 - y));
    if (edge < 2) return Rgb{1, 1, 1};
    if (edge < 4) return Rgb{0.15f, 0.15f, 0.15f};
    if (edge < 5.5f) return Rgb{0.85f, 0.85f, 0.85f};
    return Rgb{band, band, band};
  });
  Image& img = cv.img;
  Random rnd(801);
  for (int i = 0; i < 40; ++i) {
    float x = rnd.range(8, 332), y = rnd.range(8, 64);
    if (y > 20 && y < 56) continue;  // keep the text band clear
    cv.disc(x, y, rnd.range(0.6f, 1.6f), Rgb{1, 1, 1}, 0.8f);
  }
  clamp_image(img);
  return img;
}

Image result_banner(const std::string& text, bool great) {
  // Bright lettering on black: the game turns black transparent and tints the rest.
  Canvas cv(512, 128, 500, 75);
  float size = cv.fit(Typeface::SansBold, 58, 470, text);
  float baseline = 37.5f - size * 0.36f;
  Mask m = cv.text(Typeface::SansBold, size, 250, baseline, text);
  Image& img = cv.img;
  paint(img, blurred(dilate(m, 4), 4), Rgb{0.45f, 0.45f, 0.45f});
  float y0 = baseline * cv.sy(), y1 = (baseline + size * 0.72f) * cv.sy();
  paint_shaded(img, m, [&](int, int y) {
    return mix(Rgb{0.72f, 0.72f, 0.72f}, Rgb{1, 1, 1}, clamp01((y - y0) / (y1 - y0)));
  });
  if (great) {
    Random rnd(901);
    for (int i = 0; i < 14; ++i) {
      float x = rnd.range(6, 494), y = rnd.range(6, 69), r = rnd.range(3, 7);
      if (m.at(int(x * cv.sx()), int(y * cv.sy())) > 0.1f) continue;
      fill_disc(img, x * cv.sx(), y * cv.sy(), r * 0.45f * cv.sx(), Rgb{1, 1, 1}, 0.9f);
      draw_line(img, (x - r) * cv.sx(), y * cv.sy(), (x + r) * cv.sx(), y * cv.sy(), 1.2f, Rgb{1, 1, 1}, 0.8f);
      draw_line(img, x * cv.sx(), (y - r) * cv.sy(), x * cv.sx(), (y + r) * cv.sy(), 1.2f, Rgb{1, 1, 1}, 0.8f);
    }
  }
  clamp_image(img);
  return img;
}

}  // namespace

void write_screens(Output& out) {
  out.picture("textures/title_screen.bmp", title_screen());
  out.picture("textures/pelko.bmp", splash_screen());
  out.picture("textures/score_card.bmp", score_card());
  out.picture("textures/winner.bmp", winner_banner());
  struct Result {
    const char* file;
    const char* text;
    bool great;
  };
  const Result results[] = {
      {"Condor.bmp", "Condor!", true},          {"Albatross.bmp", "Albatross!", true},
      {"Eagle.bmp", "Eagle!", true},            {"Birdie.bmp", "Birdie!", false},
      {"Par.bmp", "Par", false},                {"Bogey.bmp", "Bogey", false},
      {"Double_Bogey.bmp", "Double Bogey", false}, {"Triple_Bogey.bmp", "Triple Bogey", false},
      {"Quadruple_Bogey.bmp", "Quadruple Bogey", false}, {"Pitiful_Bogey.bmp", "Pitiful Bogey", false},
      {"Hole_In_One.bmp", "Hole In One!", true},
  };
  for (const Result& r : results) out.picture(std::string("textures/") + r.file, result_banner(r.text, r.great));
}
