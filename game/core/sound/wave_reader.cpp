// RIFF/WAVE parsing for the sound slots: finds "fmt " and "data" inside the RIFF chunk,
// reading only what each chunk's size allows and never past the end of the file.
#include "core/sound/wave_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/sound/sound.h"

namespace {

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
constexpr std::uint64_t CHUNK_HEADER_SIZE = 8;

std::uint16_t little16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t little32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

long WaveReader::fail() {
  close();
  return SOUND_FAIL;
}

bool WaveReader::read_at(std::uint64_t offset, void* destination, std::size_t count) {
  if (offset > file_size_ || count > file_size_ - offset) return false;
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(destination, 1, count, file_) == count;
}

bool WaveReader::find_chunk(const char* id, std::uint64_t from, std::uint64_t end, std::uint64_t* offset,
                            std::uint32_t* size) {
  std::uint64_t position = from;
  while (position + CHUNK_HEADER_SIZE <= end) {
    unsigned char header[CHUNK_HEADER_SIZE];
    if (!read_at(position, header, sizeof header)) return false;
    std::uint32_t chunk_size = little32(header + 4);
    std::uint64_t chunk_data = position + CHUNK_HEADER_SIZE;
    if (std::memcmp(header, id, 4) == 0) {
      // The chunk wanted must lie wholly inside its parent.
      if (chunk_size > end - chunk_data) return false;
      *offset = chunk_data;
      *size = chunk_size;
      return true;
    }
    // Chunks of odd size are followed by one pad byte.
    position = chunk_data + chunk_size + (chunk_size & 1u);
  }
  return false;
}

long WaveReader::open(const char* path) {
  close();
  if (path == nullptr || (file_ = std::fopen(path, "rb")) == nullptr) return SOUND_FAIL;
  struct stat info;
  if (::fstat(::fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) return fail();
  file_size_ = static_cast<std::uint64_t>(info.st_size);

  unsigned char riff[12];
  if (!read_at(0, riff, sizeof riff)) return fail();
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return fail();
  std::uint32_t riff_size = little32(riff + 4);
  if (riff_size < 4) return fail();
  riff_data_offset_ = CHUNK_HEADER_SIZE;
  // Writers disagree by a few bytes on the RIFF size; the file's end is the hard limit.
  riff_end_ = std::min<std::uint64_t>(riff_data_offset_ + riff_size, file_size_);

  std::uint64_t fmt_offset = 0;
  std::uint32_t fmt_size = 0;
  if (!find_chunk("fmt ", riff_data_offset_ + 4, riff_end_, &fmt_offset, &fmt_size) || fmt_size < 16)
    return fail();
  unsigned char head[16];
  if (!read_at(fmt_offset, head, sizeof head)) return fail();
  auto format = std::make_unique<WaveFormat>();
  format->format_tag = little16(head);
  format->channels = little16(head + 2);
  format->samples_per_sec = little32(head + 4);
  format->avg_bytes_per_sec = little32(head + 8);
  format->block_align = little16(head + 12);
  format->bits_per_sample = little16(head + 14);
  if (format->format_tag != WAVE_FORMAT_PCM) {
    // Other formats carry an extra-size field and that many bytes, inside the chunk.
    unsigned char extra_size[2];
    if (fmt_size < 18 || !read_at(fmt_offset + 16, extra_size, sizeof extra_size)) return fail();
    format->extra_size = little16(extra_size);
    if (format->extra_size > fmt_size - 18u) return fail();
    format->extra.resize(format->extra_size);
    if (format->extra_size > 0 && !read_at(fmt_offset + 18, format->extra.data(), format->extra_size))
      return fail();
  }
  format_ = std::move(format);
  if (reset() != SOUND_OK) return fail();
  return SOUND_OK;
}

long WaveReader::reset() {
  if (file_ == nullptr) return SOUND_FAIL;
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  // The data must be in the file in full (a data size beyond its end means a cut-off file),
  // and its chunk must start inside the RIFF chunk; a RIFF size a few bytes short is forgiven.
  if (!find_chunk("data", riff_data_offset_ + 4, file_size_, &offset, &size)) return SOUND_FAIL;
  if (offset - CHUNK_HEADER_SIZE >= riff_end_) return SOUND_FAIL;
  data_offset_ = offset;
  data_size_ = size;
  bytes_left_ = size;
  return SOUND_OK;
}

long WaveReader::read(std::size_t count, void* destination, std::size_t* bytes_read) {
  if (bytes_read != nullptr) *bytes_read = 0;
  if (file_ == nullptr || (destination == nullptr && count > 0)) return SOUND_FAIL;
  std::size_t take = std::min<std::size_t>(count, bytes_left_);
  std::uint64_t position = data_offset_ + (data_size_ - bytes_left_);
  bytes_left_ -= static_cast<std::uint32_t>(take);
  if (take == 0) return SOUND_OK;
  if (::fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) return SOUND_FAIL;
  std::size_t copied = std::fread(destination, 1, take, file_);
  if (bytes_read != nullptr) *bytes_read = copied;
  return copied == take ? SOUND_OK : SOUND_FAIL;
}

void WaveReader::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  format_.reset();
  file_size_ = riff_data_offset_ = riff_end_ = data_offset_ = 0;
  data_size_ = bytes_left_ = 0;
}
