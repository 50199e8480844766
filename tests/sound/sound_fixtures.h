// Builders for the WAV and MIDI files the sound tests read, a message-box recorder, and a
// private temporary folder per test.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"

namespace sound_test {

inline std::string le16(unsigned v) { return {char(v & 0xff), char(v >> 8 & 0xff)}; }
inline std::string le32(std::uint32_t v) {
  return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}
inline std::string be16(unsigned v) { return {char(v >> 8 & 0xff), char(v & 0xff)}; }
inline std::string be32(std::uint32_t v) {
  return {char(v >> 24 & 0xff), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
}

// A chunk with its header; odd-sized bodies get their pad byte.
inline std::string chunk(const std::string& id, const std::string& body) {
  std::string out = id + le32(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2) out += '\0';
  return out;
}

// The 16-byte PCM format body (tag 1 unless given).
inline std::string fmt_body(unsigned channels, unsigned rate, unsigned bits, unsigned tag = 1) {
  unsigned align = channels * bits / 8;
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

inline std::string riff(const std::string& chunks) {
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// A soft tone of `seconds` in the given PCM layout; every byte depends on its position.
inline std::string pcm_tone(unsigned channels, unsigned rate, unsigned bits, double seconds) {
  std::string data;
  unsigned frames = static_cast<unsigned>(rate * seconds);
  for (unsigned i = 0; i < frames; ++i) {
    double v = 0.3 * std::sin(i * 2 * M_PI * 440.0 / rate);
    for (unsigned c = 0; c < channels; ++c) {
      if (bits == 8) data += char(static_cast<unsigned char>(128 + v * 127));
      else data += le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)));
    }
  }
  return data;
}

// A whole PCM WAV file: "fmt ", then `before_data` chunks, then "data".
inline std::string wav_file(unsigned channels, unsigned rate, unsigned bits, double seconds,
                            const std::string& before_data = "") {
  return riff(chunk("fmt ", fmt_body(channels, rate, bits)) + before_data +
              chunk("data", pcm_tone(channels, rate, bits, seconds)));
}

// A Standard MIDI File of one track: `events` is the track's event bytes without the end.
inline std::string midi_file(const std::string& events, unsigned division = 96, unsigned tracks = 1) {
  std::string track = events + std::string("\x00\xff\x2f\x00", 4);
  std::string out = "MThd" + be32(6) + be16(0) + be16(tracks) + be16(division);
  return out + "MTrk" + be32(static_cast<std::uint32_t>(track.size())) + track;
}

// One note of 48 ticks: a quarter of a second at the default tempo and 96 ticks a beat.
inline std::string short_tune() { return midi_file(std::string("\x00\x90\x3c\x60\x30\x80\x3c\x00", 8)); }

struct MessageRecorder : MessageBoxService {
  std::vector<std::pair<std::string, std::string>> shown;
  void show(const char* text, const char* caption) override { shown.emplace_back(text, caption); }
};

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/zembrook-soundXXXXXX";
    path_ = ::mkdtemp(pattern) ? pattern : "";
  }
  ~TempFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(file(name), std::ios::binary) << content;
    return file(name);
  }

 private:
  std::string path_;
};

}  // namespace sound_test
