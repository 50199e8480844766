// Reads the PCM (or other) sample data of a RIFF/WAVE file, chunk by chunk, within bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// The "fmt " chunk: its first 16 bytes, then the extra-size field and extra bytes
// (always 0 and none for PCM, tag 1).
struct WaveFormat {
  std::uint16_t format_tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samples_per_sec = 0;
  std::uint32_t avg_bytes_per_sec = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
  std::uint16_t extra_size = 0;
  std::vector<unsigned char> extra;
};

// One WAV file at a time. Every call returns SOUND_OK or SOUND_FAIL (core/sound.h); a file
// whose chunks do not fit inside it, or that has no "fmt " or "data" chunk, fails to open.
class WaveReader {
 public:
  WaveReader() = default;
  WaveReader(const WaveReader&) = delete;
  WaveReader& operator=(const WaveReader&) = delete;
  ~WaveReader() { close(); }

  // Opens `path`, reads its format and positions at the start of the data (reset).
  long open(const char* path);
  // Back to the start of the "data" chunk; all of it is left to read again.
  long reset();
  // Copies up to `count` bytes of the data into `destination`; `bytes_read` gets the count
  // copied. A file that ends before the data chunk does fails.
  long read(std::size_t count, void* destination, std::size_t* bytes_read);
  // Closes the file and forgets the format.
  void close();

  // The format of the open file; null when none is open.
  const WaveFormat* format() const { return format_.get(); }
  // Size in bytes of the whole "data" chunk, and how much of it is left to read.
  std::uint32_t data_size() const { return data_size_; }
  std::uint32_t bytes_left() const { return bytes_left_; }

 private:
  // Finds chunk `id` among the chunks from `from` to `end`; fills its data offset and size.
  bool find_chunk(const char* id, std::uint64_t from, std::uint64_t end, std::uint64_t* offset,
                  std::uint32_t* size);
  bool read_at(std::uint64_t offset, void* destination, std::size_t count);
  long fail();

  std::FILE* file_ = nullptr;
  std::unique_ptr<WaveFormat> format_;
  std::uint64_t file_size_ = 0;
  std::uint64_t riff_data_offset_ = 0;  // just past the "RIFF" chunk header
  std::uint64_t riff_end_ = 0;          // end of the RIFF chunk, never past the end of the file
  std::uint64_t data_offset_ = 0;
  std::uint32_t data_size_ = 0;
  std::uint32_t bytes_left_ = 0;
};
