// 24-bit BMP writer: 14-byte file header, 40-byte information header, BGR rows bottom-up.
#include "bmp_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Writes little-endian, low byte first, as BMP headers need; put32 does the same with four bytes.
void put16(std::vector<unsigned char>& out, std::uint16_t v) {
  out.push_back(v & 0xff);
  out.push_back(v >> 8);
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xff);
}

unsigned char to_byte(float v) {
  long b = std::lround(v * 255.0f);
  return static_cast<unsigned char>(b < 0 ? 0 : (b > 255 ? 255 : b));
}

}  // namespace

bool write_bmp(const std::string& path, const Image& img) {
  // Rows are written without padding, so width 4 (12 bytes) is accepted and width 5 (15 bytes) is
  // refused.
  if ((img.width * 3) % 4 != 0 || img.width <= 0 || img.height <= 0) return false;
  const std::uint32_t data_size = std::uint32_t(img.width) * img.height * 3;
  std::vector<unsigned char> out;
  out.reserve(54 + data_size);
  out.push_back('B');
  out.push_back('M');
  put32(out, 54 + data_size);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, std::uint32_t(img.width));
  put32(out, std::uint32_t(img.height));  // positive: bottom-up
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // no compression
  put32(out, data_size);
  // 2835 pixels per metre, the usual BMP resolution of about 72 per inch.
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  // Image row 0 is written first; because the height is positive, that row becomes the bottom of
  // the displayed picture.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Rgb& p = img.at(x, y);
      out.push_back(to_byte(p.b));
      out.push_back(to_byte(p.g));
      out.push_back(to_byte(p.r));
    }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // A failed close also counts as a failure, because buffered bytes may not have reached the file.
  return std::fclose(f) == 0 && ok;
}
