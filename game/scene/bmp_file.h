// Reading 24-bit uncompressed Windows bitmap files into tightly packed pixel rows.
#pragma once

#include <cstdint>
#include <vector>

constexpr int BMP_FILE_HEADER_SIZE = 14;
constexpr int BMP_INFO_HEADER_SIZE = 40;

// The information block of a bitmap file as stored: the 40-byte information header and
// whatever the file holds after it before the pixel data.
struct BitmapInfo {
  std::vector<std::uint8_t> block;

  std::int32_t width() const { return read_i32(4); }
  // As stored: positive for rows stored bottom-up, negative for top-down.
  std::int32_t stored_height() const { return read_i32(8); }
  // The picture's height in rows.
  std::int64_t height() const {
    std::int64_t h = stored_height();
    return h < 0 ? -h : h;
  }
  std::uint16_t bits_per_pixel() const { return static_cast<std::uint16_t>(block[14] | block[15] << 8); }
  std::uint32_t compression() const { return static_cast<std::uint32_t>(read_i32(16)); }
  std::uint32_t image_size() const { return static_cast<std::uint32_t>(read_i32(20)); }

 private:
  std::int32_t read_i32(int at) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(block[at]) | block[at + 1] << 8 |
                                     block[at + 2] << 16 | static_cast<std::uint32_t>(block[at + 3]) << 24);
  }
};

// Reads a bitmap whose pixels the loaders can walk: 24 bits per pixel, uncompressed, rows
// without padding (width x 3 a multiple of 4), at least width x height x 3 pixel bytes
// inside the file. The pixels come back as width x height blue-green-red triples, the
// bottom row first, whichever way the file stores its rows. Anything else, or a file
// that is cut short, gives an empty vector (and `info` is not to be used).
std::vector<std::uint8_t> read_bmp_file(const char* path, BitmapInfo* info);
