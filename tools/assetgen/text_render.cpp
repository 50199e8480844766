// FreeType glyph rendering into coverage masks.
#include "text_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

bool file_exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

}  // namespace

// Returns the first candidate that exists on disk. If none exists, the first path is still
// returned, so the later open fails and its message names that path.
std::string typeface_path(Typeface face) {
  std::vector<std::string> candidates;
  switch (face) {
    case Typeface::SansBold:
      candidates = {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf",
                    "/usr/share/fonts/type1/urw-base35/NimbusSans-Bold.t1"};
      break;
    case Typeface::Script:
      candidates = {"/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf",
                    "/usr/share/fonts/type1/urw-base35/Z003-MediumItalic.t1"};
      break;
    case Typeface::Sans:
      candidates = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
      break;
  }
  for (const auto& c : candidates)
    if (file_exists(c)) return c;
  return candidates.front();
}

// On any failure face_ stays null and ok() is false. library_ is stored before the face is opened,
// so the destructor still releases it when only the face fails.
FontFace::FontFace(Typeface face) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return;
  library_ = lib;
  FT_Face f = nullptr;
  std::string path = typeface_path(face);
  if (FT_New_Face(lib, path.c_str(), 0, &f) != 0) {
    std::fprintf(stderr, "assetgen: cannot open font %s\n", path.c_str());
    return;
  }
  face_ = f;
}

FontFace::~FontFace() {
  // The face is released before the library that created it.
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

void FontFace::set_size(float width_px, float height_px) {
  // FreeType takes sizes in 26.6 fixed point (1/64 pixel). At 72 dpi one point is one pixel, and
  // separate width and height let glyphs be stretched.
  FT_Set_Char_Size(static_cast<FT_Face>(face_), FT_F26Dot6(width_px * 64), FT_F26Dot6(height_px * 64), 72, 72);
}

float FontFace::measure(const std::string& text) const {
  FT_Face f = static_cast<FT_Face>(face_);
  float w = 0;
  FT_UInt prev = 0;
  // Each byte is looked up as its own character code. Kerning against the previous glyph is added
  // before the current advance, and a glyph that fails to load adds no advance.
  for (unsigned char ch : text) {
    FT_UInt gi = FT_Get_Char_Index(f, ch);
    if (prev && gi && FT_HAS_KERNING(f)) {
      FT_Vector k;
      FT_Get_Kerning(f, prev, gi, FT_KERNING_DEFAULT, &k);
      w += k.x / 64.0f;
    }
    if (FT_Load_Glyph(f, gi, FT_LOAD_DEFAULT) == 0) w += f->glyph->advance.x / 64.0f;
    prev = gi;
  }
  return w;
}

void FontFace::render(std::vector<float>& mask, int w, int h, float x, float baseline,
                      const std::string& text) const {
  FT_Face f = static_cast<FT_Face>(face_);
  FT_UInt prev = 0;
  for (unsigned char ch : text) {
    FT_UInt gi = FT_Get_Char_Index(f, ch);
    if (prev && gi && FT_HAS_KERNING(f)) {
      FT_Vector k;
      FT_Get_Kerning(f, prev, gi, FT_KERNING_DEFAULT, &k);
      x += k.x / 64.0f;
    }
    prev = gi;
    // Place the glyph at its fractional pen position so spacing stays even.
    FT_Vector shift{FT_Pos((x - std::floor(x)) * 64), 0};
    FT_Set_Transform(f, nullptr, &shift);
    if (FT_Load_Glyph(f, gi, FT_LOAD_RENDER) != 0) continue;
    // Resets the transform so the shift does not carry into other loads on this face.
    FT_Set_Transform(f, nullptr, nullptr);
    const FT_Bitmap& bm = f->glyph->bitmap;
    int left = int(std::floor(x)) + f->glyph->bitmap_left;
    // bitmap_top is how far the first row sits above the baseline, and rows run downward, so row r
    // lands at y = top - 1 - r.
    int top = int(std::lround(baseline)) + f->glyph->bitmap_top;  // y up: top row is highest
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c) {
        int px = left + int(c), py = top - 1 - int(r);
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        // Coverage bytes 0 to 255 become 0 to 1; overlapping glyphs add and are capped at 1.
        float v = bm.buffer[r * bm.pitch + c] / 255.0f;
        float& m = mask[std::size_t(py) * w + px];
        m = std::min(1.0f, m + v);
      }
    x += f->glyph->advance.x / 64.0f;
  }
}

// Each output pixel takes the largest neighbour coverage times a radial falloff, over a square of
// half-size ceil(r). The cost per pixel grows with (2·ceil(r) + 1)².
Mask dilate(const Mask& m, float r) {
  Mask out(m.width, m.height);
  int ri = int(std::ceil(r));
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      float best = 0;
      for (int dy = -ri; dy <= ri; ++dy)
        for (int dx = -ri; dx <= ri; ++dx) {
          int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= m.width || sy >= m.height) continue;
          float d = std::sqrt(float(dx * dx + dy * dy));
          // Falloff is 1 up to distance r - 0.5 and 0 from r + 0.5. With r = 2, a neighbour at
          // distance 2 counts half, and one at (2, 2), distance 2.83, counts not at all.
          float fall = clamp01(r + 0.5f - d);
          best = std::max(best, m.at(sx, sy) * fall);
        }
      out.value[std::size_t(y) * m.width + x] = best;
    }
  return out;
}

Mask blurred(const Mask& m, int r) {
  // The mask goes through the image blur by riding in the red channel and being read back from
  // red.
  Image tmp(m.width, m.height);
  for (std::size_t i = 0; i < m.value.size(); ++i) tmp.pixels[i] = {m.value[i], 0, 0};
  blur(tmp, r, false);
  Mask out(m.width, m.height);
  for (std::size_t i = 0; i < m.value.size(); ++i) out.value[i] = tmp.pixels[i].r;
  return out;
}

// m must be at least as wide and tall as img, because at() indexes with the mask's own width.
void paint(Image& img, const Mask& m, Rgb c, float alpha) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.blend(x, y, c, m.at(x, y) * alpha);
}

Mask text_mask(int w, int h, Typeface face, float size_w, float size_h, float cx, float baseline,
               const std::string& text) {
  Mask m(w, h);
  FontFace f(face);
  // An unopened font yields an empty mask instead of an error.
  if (!f.ok()) return m;
  f.set_size(size_w, size_h);
  // The start x is cx minus half the measured advance, which centres the line on cx.
  float width = f.measure(text);
  f.render(m.value, w, h, cx - width / 2, baseline, text);
  return m;
}
