// Builds small ICO/CUR and .ani files in memory for the cursor tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of v little-endian, the byte order of every ICO, CUR and RIFF field built
// here.
inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}
inline void put_tag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Overwrites four bytes in place, little-endian, so tests can damage an already built file; at + 4
// must not pass b's end.
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xff;
}

// An icon picture. `values` are top-down: ARGB for 24 and 32 bits, palette indices below.
// `mask` is top-down, 1 = transparent (empty: all 0). `palette` entries are 0xRRGGBB.
struct Dib {
  // The defaults make a 2 × 2 32-bit picture; values must hold width × height entries, since
  // encode_dib reads that many.
  int width = 2, height = 2, bits = 32;
  std::vector<std::uint32_t> values;
  std::vector<std::uint8_t> mask;
  std::vector<std::uint32_t> palette;
  bool with_mask = true;
  std::int32_t header_width = 0, header_height = 0;  // non-zero: written instead of the real ones
};

inline Bytes encode_dib(const Dib& d) {
  Bytes b;
  put32(b, 40);
  put32(b, static_cast<std::uint32_t>(d.header_width ? d.header_width : d.width));
  // The header height covers the colour rows and the mask rows together, so it is twice the
  // picture height: a 4 × 4 picture writes 8.
  put32(b, static_cast<std::uint32_t>(d.header_height ? d.header_height : d.height * 2));
  put16(b, 1);
  put16(b, d.bits);
  for (int i = 0; i < 4; ++i) put32(b, 0);  // compression, image size, resolution
  // The palette length goes into the colours-used field as it is, even when it does not fit the
  // depth.
  put32(b, static_cast<std::uint32_t>(d.palette.size()));
  put32(b, 0);
  for (std::uint32_t c : d.palette) put32(b, c);  // B, G, R, 0 in file order
  // Rows are padded to four bytes: a 3-pixel 24-bit row is (72 + 31) / 32 × 4 = 12 bytes.
  const std::size_t stride = (static_cast<std::size_t>(d.width) * d.bits + 31) / 32 * 4;
  // Bottom row first, as the format stores it, while values are read top-down.
  for (int y = d.height - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < d.width; ++x) {
      const std::uint32_t v = d.values[static_cast<std::size_t>(y) * d.width + x];
      if (d.bits == 32) {
        for (int i = 0; i < 4; ++i) row[x * 4 + i] = (v >> (8 * i)) & 0xff;
      } else if (d.bits == 24) {
        for (int i = 0; i < 3; ++i) row[x * 3 + i] = (v >> (8 * i)) & 0xff;
      } else if (d.bits == 16) {
        for (int i = 0; i < 2; ++i) row[x * 2 + i] = (v >> (8 * i)) & 0xff;
      } else {
        const int per_byte = 8 / d.bits;
        // The first pixel goes in the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0
        // within the same byte.
        row[x / per_byte] |= static_cast<std::uint8_t>(v << ((per_byte - 1 - x % per_byte) * d.bits));
      }
    }
    append(b, row);
  }
  if (d.with_mask) {
    // One bit per pixel, padded to four bytes: a 5-wide mask row is (5 + 31) / 32 × 4 = 4 bytes,
    // most significant bit first.
    const std::size_t mask_stride = (static_cast<std::size_t>(d.width) + 31) / 32 * 4;
    for (int y = d.height - 1; y >= 0; --y) {
      Bytes row(mask_stride, 0);
      for (int x = 0; x < d.width; ++x)
        if (!d.mask.empty() && d.mask[static_cast<std::size_t>(y) * d.width + x]) row[x / 8] |= 0x80 >> (x % 8);
      append(b, row);
    }
  }
  return b;
}

// A solid 32-bit picture.
inline Dib solid(int width, int height, std::uint32_t argb) {
  Dib d;
  d.width = width;
  d.height = height;
  d.values.assign(static_cast<std::size_t>(width) * height, argb);
  return d;
}

struct Entry {
  Bytes image;
  int width = 0, height = 0;  // as written in the directory (256 is written as 0)
  int hot_x = 0, hot_y = 0;   // cursors only
};

// type 1 = icon, 2 = cursor.
inline Bytes icon_file(int type, const std::vector<Entry>& entries) {
  Bytes b;
  put16(b, 0);
  put16(b, type);
  put16(b, static_cast<std::uint32_t>(entries.size()));
  // Images start after the 6-byte header and one 16-byte entry each; every entry's offset is where
  // its image is appended below.
  std::size_t offset = 6 + 16 * entries.size();
  for (const Entry& e : entries) {
    b.push_back(e.width & 0xff);
    b.push_back(e.height & 0xff);
    b.push_back(0);
    b.push_back(0);
    // For icons these two fields get 1 and 32, planes and bit count in the ICO layout, instead of
    // a hotspot.
    put16(b, type == 2 ? e.hot_x : 1);
    put16(b, type == 2 ? e.hot_y : 32);
    put32(b, static_cast<std::uint32_t>(e.image.size()));
    put32(b, static_cast<std::uint32_t>(offset));
    offset += e.image.size();
  }
  for (const Entry& e : entries) append(b, e.image);
  return b;
}

inline Bytes cursor_file(const Dib& d, int hot_x = 0, int hot_y = 0) {
  return icon_file(2, {Entry{encode_dib(d), d.width, d.height, hot_x, hot_y}});
}

struct Ani {
  std::vector<Bytes> icons;
  std::uint32_t frames = 0;  // 0: the number of icons
  std::uint32_t steps = 0;   // 0: the number of icons
  std::uint32_t jiffies = 6;
  std::uint32_t flags = 1;
  std::vector<std::uint32_t> rate, seq;
};

inline Bytes chunk(const char* tag, const Bytes& data) {
  Bytes b;
  put_tag(b, tag);
  put32(b, static_cast<std::uint32_t>(data.size()));
  append(b, data);
  // Odd-sized data gets one zero pad byte after it, while the length field keeps the unpadded
  // size.
  if (data.size() & 1) b.push_back(0);
  return b;
}

// RIFF "ACON": anih, rate, seq, then LIST "fram" last.
inline Bytes ani_file(const Ani& a) {
  Bytes header;
  const std::uint32_t count = static_cast<std::uint32_t>(a.icons.size());
  // The 36-byte anih body: size, frames, steps, four zeros, jiffies per step and flags; zero frame
  // or step counts become the icon count.
  for (std::uint32_t v : {36u, a.frames ? a.frames : count, a.steps ? a.steps : count, 0u, 0u, 0u, 0u, a.jiffies, a.flags})
    put32(header, v);
  Bytes body;
  put_tag(body, "ACON");
  append(body, chunk("anih", header));
  if (!a.rate.empty()) {
    Bytes r;
    for (std::uint32_t v : a.rate) put32(r, v);
    append(body, chunk("rate", r));
  }
  if (!a.seq.empty()) {
    Bytes s;
    for (std::uint32_t v : a.seq) put32(s, v);
    append(body, chunk("seq ", s));
  }
  Bytes frames;
  put_tag(frames, "fram");
  for (const Bytes& icon : a.icons) append(frames, chunk("icon", icon));
  append(body, chunk("LIST", frames));
  Bytes file;
  put_tag(file, "RIFF");
  // The RIFF length counts everything after itself: the ACON tag and all the chunks.
  put32(file, static_cast<std::uint32_t>(body.size()));
  append(file, body);
  return file;
}

// One 4 × 4 opaque red frame, hotspot (1, 2).
inline Bytes one_frame_file() {
  Ani a;
  a.icons = {cursor_file(solid(4, 4, 0xffff0000), 1, 2)};
  return ani_file(a);
}

// Two 4 × 4 opaque frames, red then blue, hotspot (1, 2).
inline Bytes two_frame_file() {
  Ani a;
  a.icons = {cursor_file(solid(4, 4, 0xffff0000), 1, 2), cursor_file(solid(4, 4, 0xff0000ff), 1, 2)};
  return ani_file(a);
}

}  // namespace fixture
