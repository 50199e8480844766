// Reading 24-bit uncompressed Windows bitmap files: the header checks and the pixel rows.
// Pictures can come from anywhere a tile set is copied from, so every size read from the
// file is checked against the file itself before anything is allocated or read.
#include "scene/bmp_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint32_t BI_RGB = 0;

}  // namespace

std::vector<std::uint8_t> read_bmp_file(const char* path, BitmapInfo* info) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return {};

  if (std::fseek(file.get(), 0, SEEK_END) != 0) return {};
  long file_size = std::ftell(file.get());
  if (file_size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return {};

  std::uint8_t header[BMP_FILE_HEADER_SIZE];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return {};
  if (header[0] != 'B' || header[1] != 'M') return {};
  std::uint32_t data_offset = read_u32(header + 10);
  // The information header must be there whole, and the pixel data must start inside the file.
  if (data_offset < BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE ||
      data_offset > static_cast<std::uint64_t>(file_size))
    return {};

  BitmapInfo block;
  block.block.resize(data_offset - BMP_FILE_HEADER_SIZE);
  if (std::fread(block.block.data(), 1, block.block.size(), file.get()) != block.block.size()) return {};
  if (read_u32(block.block.data()) < BMP_INFO_HEADER_SIZE) return {};

  std::int64_t width = block.width();
  std::int64_t height = block.height();
  if (width <= 0 || height <= 0) return {};
  if (block.bits_per_pixel() != 24 || block.compression() != BI_RGB) return {};
  std::uint64_t row_bytes = static_cast<std::uint64_t>(width) * 3;
  if (row_bytes % 4 != 0) return {};  // padded rows: the loaders walk packed pixels

  std::uint64_t needed = row_bytes * static_cast<std::uint64_t>(height);
  std::uint64_t stored = block.image_size();
  if (stored == 0) stored = (static_cast<std::uint64_t>(width) * 24 + 7) / 8 * height;
  if (stored < needed) return {};
  // The stored size is what the file says follows the offset: all of it must be there.
  if (stored > static_cast<std::uint64_t>(file_size) - data_offset) return {};

  std::vector<std::uint8_t> pixels(needed);
  if (std::fseek(file.get(), static_cast<long>(data_offset), SEEK_SET) != 0) return {};
  if (std::fread(pixels.data(), 1, needed, file.get()) != needed) return {};

  if (block.stored_height() < 0) {
    // Top-down rows: turn them so the first row is the bottom one, as the loaders expect.
    std::vector<std::uint8_t> row(row_bytes);
    for (std::uint64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      std::uint8_t* a = pixels.data() + top * row_bytes;
      std::uint8_t* b = pixels.data() + bottom * row_bytes;
      std::memcpy(row.data(), a, row_bytes);
      std::memcpy(a, b, row_bytes);
      std::memcpy(b, row.data(), row_bytes);
    }
  }
  *info = std::move(block);
  return pixels;
}
