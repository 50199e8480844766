// Texture fonts in the SGI TXF layout that PLIB's FNT reads: glyphs rendered with
// FreeType into one luminance texture, with a table of glyph boxes and advances.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "output.h"
#include "text_render.h"

namespace {

constexpr int EM = 32;        // pixels per em in the texture
constexpr int PADDING = 4;    // around each glyph, so mipmaps do not bleed
// FNT adds a gap of 0.1 em after every character; the advances leave room for it.
constexpr int FNT_GAP_PIXELS = 4;

struct Glyph {
  int code = 0, w = 0, h = 0, xoff = 0, yoff = 0, advance = 0, x = 0, y = 0;
  std::vector<unsigned char> rows;  // top row first, as FreeType gives them
};

void put(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back((v >> (8 * i)) & 0xff);
}

// Shelf packing; false when the glyphs do not fit the texture.
bool pack(std::vector<Glyph>& glyphs, int tw, int th) {
  int x = PADDING, y = PADDING, shelf = 0;
  for (Glyph& g : glyphs) {
    if (x + g.w + PADDING > tw) {
      x = PADDING;
      y += shelf + PADDING;
      shelf = 0;
    }
    if (y + g.h + PADDING > th) return false;
    g.x = x;
    g.y = y;
    x += g.w + PADDING;
    shelf = std::max(shelf, g.h);
  }
  return true;
}

std::vector<unsigned char> build_txf(Typeface face) {
  FontFace font(face);
  if (!font.ok()) return {};
  FT_Face f = static_cast<FT_Face>(font.raw());
  FT_Set_Pixel_Sizes(f, 0, EM);
  std::vector<Glyph> glyphs;
  for (int c = 32; c < 127; ++c) {
    if (FT_Load_Char(f, c, FT_LOAD_RENDER) != 0) continue;
    const FT_Bitmap& bm = f->glyph->bitmap;
    Glyph g;
    g.code = c;
    g.w = int(bm.width);
    g.h = int(bm.rows);
    g.xoff = f->glyph->bitmap_left;
    g.yoff = f->glyph->bitmap_top - int(bm.rows);
    g.advance = std::max(1, int(std::lround(f->glyph->advance.x / 64.0)) - FNT_GAP_PIXELS);
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned col = 0; col < bm.width; ++col) g.rows.push_back(bm.buffer[r * bm.pitch + col]);
    glyphs.push_back(std::move(g));
  }
  int tw = 256, th = 256;
  while (!pack(glyphs, tw, th)) (tw <= th ? tw : th) *= 2;
  std::vector<unsigned char> texture(std::size_t(tw) * th, 0);
  for (const Glyph& g : glyphs)
    for (int r = 0; r < g.h; ++r)
      for (int c = 0; c < g.w; ++c)
        // Texture rows run upward, so the glyph's top row goes highest.
        texture[std::size_t(g.y + g.h - 1 - r) * tw + g.x + c] = g.rows[std::size_t(r) * g.w + c];

  int descent = int(std::lround(-f->size->metrics.descender / 64.0));
  std::vector<unsigned char> out = {0xff, 't', 'x', 'f'};
  put(out, 0x12345678u, 4);  // written little-endian; readers detect the byte order from it
  put(out, 0, 4);            // format: one byte of luminance per texel
  put(out, std::uint32_t(tw), 4);
  put(out, std::uint32_t(th), 4);
  // FNT scales every glyph by this first height; the em keeps point sizes honest.
  put(out, std::uint32_t(EM), 4);
  put(out, std::uint32_t(descent), 4);
  put(out, std::uint32_t(glyphs.size()), 4);
  for (const Glyph& g : glyphs) {
    put(out, std::uint32_t(g.code), 2);
    out.push_back(std::uint8_t(g.w));
    out.push_back(std::uint8_t(g.h));
    out.push_back(std::uint8_t(std::int8_t(g.xoff)));
    out.push_back(std::uint8_t(std::int8_t(g.yoff)));
    out.push_back(std::uint8_t(std::int8_t(g.advance)));
    out.push_back(0);
    put(out, std::uint32_t(g.x), 2);
    put(out, std::uint32_t(g.y), 2);
  }
  out.insert(out.end(), texture.begin(), texture.end());
  return out;
}

}  // namespace

void write_fonts(Output& out) {
  struct Font {
    const char* file;
    Typeface face;
  };
  const Font fonts[] = {{"fonts/helvetica_bold.txf", Typeface::SansBold},
                        {"fonts/cupid.txf", Typeface::Script},
                        {"fonts/default.txf", Typeface::Sans}};
  for (const Font& f : fonts) {
    std::vector<unsigned char> bytes = build_txf(f.face);
    if (bytes.empty()) {
      std::fprintf(stderr, "assetgen: no font for %s\n", f.file);
      ++out.failures;
      continue;
    }
    out.file(f.file, bytes);
  }
}
