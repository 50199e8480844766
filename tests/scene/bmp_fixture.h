// Builds bitmap files in memory for the tests: headers with any field set as a test needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

struct BmpLayout {
  std::int32_t width = 4;
  std::int32_t height = 2;  // negative: rows stored top-down
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0xFFFFFFFF;  // 0xFFFFFFFF: the true size of the pixel data
  std::uint32_t extra_after_header = 0;   // bytes (a palette, masks) between header and pixels
  std::int64_t offset_override = -1;      // pixel data offset; -1: computed
  char magic[2] = {'B', 'M'};
};

// Pixel (column c, stored row r) of a test picture: blue, green, red.
inline std::uint8_t test_byte(int c, int r, int channel) { return static_cast<std::uint8_t>(c * 40 + r * 7 + channel); }

inline std::vector<std::uint8_t> make_bmp(const BmpLayout& s) {
  const std::int64_t signed_rows = s.height;
  const std::uint32_t rows = static_cast<std::uint32_t>(signed_rows < 0 ? -signed_rows : signed_rows);
  const std::uint32_t row_bytes = static_cast<std::uint32_t>(s.width < 0 ? 0 : s.width) * 3;
  std::vector<std::uint8_t> pixels;
  // Dimensions far beyond any real picture get a few bytes only: the file is then short.
  if (static_cast<std::uint64_t>(row_bytes) * rows > (1u << 24)) pixels.resize(16);
  else for (std::uint32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < s.width; ++c)
      for (int ch = 0; ch < 3; ++ch) pixels.push_back(test_byte(c, static_cast<int>(r), ch));
  const std::uint32_t offset = s.offset_override >= 0 ? static_cast<std::uint32_t>(s.offset_override)
                                                      : 54 + s.extra_after_header;
  std::vector<std::uint8_t> f(54 + s.extra_after_header, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = static_cast<std::uint8_t>(s.magic[0]);
  f[1] = static_cast<std::uint8_t>(s.magic[1]);
  put32(2, static_cast<std::uint32_t>(54 + s.extra_after_header + pixels.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(s.width));
  put32(22, static_cast<std::uint32_t>(s.height));
  f[26] = 1;
  f[28] = static_cast<std::uint8_t>(s.bits);
  f[29] = static_cast<std::uint8_t>(s.bits >> 8);
  put32(30, s.compression);
  put32(34, s.image_size == 0xFFFFFFFF ? row_bytes * rows : s.image_size);
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// A solid-colour 24-bit picture (red, green, blue given as a person reads them).
inline std::vector<std::uint8_t> make_solid_bmp(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  BmpLayout s;
  s.width = width;
  s.height = height;
  std::vector<std::uint8_t> f = make_bmp(s);
  for (std::size_t p = 54; p + 2 < f.size(); p += 3) {
    f[p] = b;
    f[p + 1] = g;
    f[p + 2] = r;
  }
  return f;
}

// A temporary folder of its own per test, removed with its files.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zembrook-scene-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
  }
  ~TempDir() {
    std::string command = "rm -rf '" + path_ + "'";
    if (path_ != "/tmp") (void)std::system(command.c_str());
  }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::string file = path_ + "/" + name;
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
