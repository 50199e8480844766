// A strict reader of Standard MIDI File structure: header, track chunks and every event in
// them, within each chunk's bounds; it keeps only tick positions and tempo changes.
#include "core/sound/midi_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t DEFAULT_TEMPO = 500000;  // microseconds per quarter note

struct Cursor {
  const unsigned char* data;
  std::size_t size;
  std::size_t at = 0;

  bool byte(unsigned* out) {
    if (at >= size) return false;
    *out = data[at++];
    return true;
  }
  // A variable-length quantity of at most four bytes.
  bool varlen(std::uint32_t* out) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      unsigned b;
      if (!byte(&b)) return false;
      value = value << 7 | (b & 0x7f);
      if ((b & 0x80) == 0) {
        *out = value;
        return true;
      }
    }
    return false;
  }
  bool skip(std::uint32_t count) {
    if (count > size - at) return false;
    at += count;
    return true;
  }
};

std::uint32_t big32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Reads one track's events; adds its tempo changes and returns its length in ticks.
bool read_track(Cursor track, std::vector<std::pair<std::uint64_t, std::uint32_t>>* tempos,
                std::uint64_t* ticks) {
  std::uint64_t tick = 0;
  unsigned running = 0;
  while (track.at < track.size) {
    std::uint32_t delta;
    unsigned first;
    if (!track.varlen(&delta) || !track.byte(&first)) return false;
    tick += delta;
    unsigned status = first;
    if (first < 0x80) {
      // Running status: the byte read is the first data byte of a repeated channel message.
      if (running == 0) return false;
      status = running;
      --track.at;
    }
    if (status < 0xf0) {
      running = status;
      unsigned kind = status & 0xf0;
      if (!track.skip(kind == 0xc0 || kind == 0xd0 ? 1 : 2)) return false;
    } else if (status == 0xf0 || status == 0xf7) {
      running = 0;
      std::uint32_t length;
      if (!track.varlen(&length) || !track.skip(length)) return false;
    } else if (status == 0xff) {
      running = 0;
      unsigned type;
      std::uint32_t length;
      if (!track.byte(&type) || !track.varlen(&length) || length > track.size - track.at) return false;
      if (type == 0x51) {
        if (length != 3) return false;
        const unsigned char* p = track.data + track.at;
        std::uint32_t tempo = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        if (tempo == 0) return false;
        tempos->emplace_back(tick, tempo);
      }
      track.at += length;
      if (type == 0x2f) break;  // end of track
    } else {
      return false;  // no other status belongs in a file
    }
  }
  *ticks = tick;
  return true;
}

}  // namespace

long long midi_song_length_us(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) return -1;
  std::uint32_t header_size = big32(data + 4);
  if (header_size < 6 || header_size > size - 8) return -1;
  unsigned format = data[8] << 8 | data[9];
  unsigned track_count = data[10] << 8 | data[11];
  unsigned division = data[12] << 8 | data[13];
  // Time-code division (top bit set) is not metrical timing; 0 ticks per quarter is none.
  if (format > 2 || track_count == 0 || division == 0 || (division & 0x8000) != 0) return -1;

  std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;
  std::uint64_t end_tick = 0;
  unsigned tracks_read = 0;
  std::size_t at = 8 + static_cast<std::size_t>(header_size);
  while (tracks_read < track_count) {
    if (size - at < 8) return -1;  // fewer tracks than the header announces
    std::uint32_t length = big32(data + at + 4);
    if (length > size - at - 8) return -1;
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      std::uint64_t ticks = 0;
      if (!read_track(Cursor{data + at + 8, length}, &tempos, &ticks)) return -1;
      // The synthesizer's player plays all tracks together, whatever the format.
      end_tick = std::max(end_tick, ticks);
      ++tracks_read;
    }
    at += 8 + static_cast<std::size_t>(length);
  }

  // Tempo changes of every track apply from their tick on.
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  long double microseconds = 0;
  std::uint64_t tick = 0;
  std::uint32_t tempo = DEFAULT_TEMPO;
  for (const auto& change : tempos) {
    if (change.first >= end_tick) break;
    microseconds += static_cast<long double>(change.first - tick) * tempo / division;
    tick = change.first;
    tempo = change.second;
  }
  microseconds += static_cast<long double>(end_tick - tick) * tempo / division;
  return microseconds > 9.0e18L ? 9000000000000000000LL : static_cast<long long>(microseconds);
}
