// Text through FreeType: glyph coverage masks for titles, banners and the texture fonts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image.h"

// The three type faces the assets use; paths are the Debian font packages' files.
enum class Typeface { SansBold, Script, Sans };
std::string typeface_path(Typeface face);

// One loaded face; pixel sizes may differ across and up, for pictures shown stretched.
class FontFace {
 public:
  explicit FontFace(Typeface face);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  bool ok() const { return face_ != nullptr; }
  void set_size(float width_px, float height_px);
  // Advance of the text in pixels at the current size.
  float measure(const std::string& text) const;
  // Adds the coverage of the text (0..1 per pixel) into mask (w x h, y up), baseline at y.
  void render(std::vector<float>& mask, int w, int h, float x, float baseline, const std::string& text) const;
  void* raw() const { return face_; }  // FT_Face, for the font writer

 private:
  void* library_ = nullptr;
  void* face_ = nullptr;
};

// A coverage mask the size of an image, and the effects the pictures build from it.
struct Mask {
  int width, height;
  std::vector<float> value;
  Mask(int w, int h) : width(w), height(h), value(std::size_t(w) * h, 0.0f) {}
  float at(int x, int y) const { return value[std::size_t(y) * width + x]; }
};
// Grows the mask by r pixels (a round outline).
Mask dilate(const Mask& m, float r);
Mask blurred(const Mask& m, int r);
// Paints colour c through the mask; `shade` gives a colour per pixel instead when set.
void paint(Image& img, const Mask& m, Rgb c, float alpha = 1);
template <class Shade>
void paint_shaded(Image& img, const Mask& m, Shade shade, float alpha = 1) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.blend(x, y, shade(x, y), m.at(x, y) * alpha);
}
// Renders a line of text centred on cx into a new mask.
Mask text_mask(int w, int h, Typeface face, float size_w, float size_h, float cx, float baseline,
               const std::string& text);
