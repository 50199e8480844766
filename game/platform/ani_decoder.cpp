// Decodes animated cursors (RIFF "ACON", .ani) and their ICO/CUR frames into ARGB pictures.
// Every length and offset comes from the file, so each is checked against the bytes that are
// really there before it is used.
#include "platform/ani_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ani {
namespace {

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t i32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }

constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24);
}

struct Span {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool present = false;
};

// Pixel values as the X server wants them: alpha-premultiplied.
std::uint32_t premultiplied(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

bool mask_bit(const std::uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// A BITMAPINFOHEADER picture as stored in icons: the colour rows, then a 1-bit AND mask,
// both bottom-up, the header's height counting both.
bool decode_dib(const std::uint8_t* d, std::size_t n, CursorFrame& out) {
  if (n < 40) return false;
  const std::uint32_t header_size = u32(d);
  if (header_size < 40 || header_size > n) return false;
  const std::int32_t width = i32(d + 4);
  const std::int32_t double_height = i32(d + 8);
  const std::uint16_t bits = u16(d + 14);
  const std::uint32_t compression = u32(d + 16);
  const std::uint32_t colours_used = u32(d + 32);
  if (width < 1 || width > MAX_CURSOR_SIDE) return false;
  if (double_height < 2 || double_height > 2 * MAX_CURSOR_SIDE) return false;
  if (compression != 0) return false;  // only uncompressed RGB
  const int height = double_height / 2;

  std::size_t palette_count = 0;
  if (bits == 1 || bits == 4 || bits == 8) {
    const std::size_t largest = std::size_t{1} << bits;
    palette_count = colours_used ? colours_used : largest;
    if (palette_count > largest) return false;
  } else if (bits != 24 && bits != 32) {
    return false;
  }

  std::size_t pos = header_size;
  if (palette_count * 4 > n - pos) return false;
  const std::uint8_t* palette = d + pos;
  pos += palette_count * 4;

  const std::size_t colour_stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  const std::size_t mask_stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  if (colour_stride * height > n - pos) return false;
  const std::uint8_t* colours = d + pos;
  pos += colour_stride * height;
  // 32-bit pictures carry their own alpha and may leave the mask out.
  const bool has_mask = mask_stride * height <= n - pos;
  if (!has_mask && bits != 32) return false;
  const std::uint8_t* mask = has_mask ? d + pos : nullptr;

  bool any_alpha = false;
  if (bits == 32) {
    for (int y = 0; y < height && !any_alpha; ++y)
      for (int x = 0; x < width; ++x)
        if (colours[y * colour_stride + x * 4 + 3] != 0) {
          any_alpha = true;
          break;
        }
  }

  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const int source_row = height - 1 - y;
    const std::uint8_t* row = colours + source_row * colour_stride;
    const std::uint8_t* mask_row = mask ? mask + source_row * mask_stride : nullptr;
    for (int x = 0; x < width; ++x) {
      std::uint32_t r = 0, g = 0, b = 0, a = 255;
      if (bits == 32) {
        b = row[x * 4];
        g = row[x * 4 + 1];
        r = row[x * 4 + 2];
        if (any_alpha)
          a = row[x * 4 + 3];
        else if (mask_row && mask_bit(mask_row, x))
          a = 0;
      } else {
        std::size_t index = 0;
        if (bits == 24) {
          b = row[x * 3];
          g = row[x * 3 + 1];
          r = row[x * 3 + 2];
        } else {
          const int per_byte = 8 / bits;
          const std::uint8_t byte = row[x / per_byte];
          const int shift = (per_byte - 1 - x % per_byte) * bits;
          index = (byte >> shift) & ((1u << bits) - 1);
          if (index < palette_count) {
            b = palette[index * 4];
            g = palette[index * 4 + 1];
            r = palette[index * 4 + 2];
          }
        }
        if (mask_bit(mask_row, x)) {
          // A set mask bit with a colour would invert the screen, which ARGB cannot do;
          // black keeps the shape visible, as on a light background.
          if (r | g | b) r = g = b = 0;
          else a = 0;
        }
      }
      out.pixels[static_cast<std::size_t>(y) * width + x] = premultiplied(r, g, b, a);
    }
  }
  return true;
}

// Walks the chunks of a RIFF container's body. False when a chunk claims more bytes than
// there are or `visit` refuses one. A final pad byte may be missing; a trailing fragment
// shorter than a chunk header is ignored.
template <class Visit>
bool walk_chunks(const std::uint8_t* d, std::size_t n, Visit&& visit) {
  std::size_t pos = 0;
  while (n - pos >= 8) {
    const std::uint32_t id = u32(d + pos);
    const std::uint32_t length = u32(d + pos + 4);
    if (length > n - pos - 8) return false;
    if (!visit(id, Span{d + pos + 8, length, true})) return false;
    pos += 8 + static_cast<std::size_t>(length);
    if ((length & 1) && pos < n) ++pos;
  }
  return true;
}

}  // namespace

bool decode_icon_file(const std::uint8_t* d, std::size_t size, CursorFrame& out) {
  if (!d || size < 6) return false;
  const std::uint16_t type = u16(d + 2);
  const std::uint16_t count = u16(d + 4);
  if (u16(d) != 0 || (type != 1 && type != 2) || count == 0) return false;
  if ((size - 6) / 16 < count) return false;

  // The entry nearest the usual pointer size of 32; between equals the larger one.
  const std::uint8_t* best = nullptr;
  int best_distance = 0, best_side = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = d + 6 + 16 * i;
    const int side = std::max(e[0] ? e[0] : 256, e[1] ? e[1] : 256);
    const int distance = std::abs(side - 32);
    if (!best || distance < best_distance || (distance == best_distance && side > best_side)) {
      best = e;
      best_distance = distance;
      best_side = side;
    }
  }
  const std::uint32_t bytes = u32(best + 8);
  const std::uint32_t offset = u32(best + 12);
  if (offset > size || bytes > size - offset) return false;
  const std::uint8_t* image = d + offset;
  static const std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes >= 8 && std::memcmp(image, png_signature, 8) == 0) return false;
  if (!decode_dib(image, bytes, out)) return false;

  if (type == 2) {
    out.hotspot_x = std::min<int>(u16(best + 4), out.width - 1);
    out.hotspot_y = std::min<int>(u16(best + 6), out.height - 1);
  } else {
    out.hotspot_x = out.width / 2;
    out.hotspot_y = out.height / 2;
  }
  return true;
}

bool decode_animated_cursor(const std::uint8_t* d, std::size_t size, AnimatedCursor& out) {
  if (!d || size < 12 || u32(d) != fourcc("RIFF") || u32(d + 8) != fourcc("ACON")) return false;
  const std::uint32_t riff_length = u32(d + 4);
  if (riff_length < 4 || riff_length > size - 8) return false;

  Span header, rates, sequence;
  bool have_frame_list = false;
  std::vector<Span> icons;
  auto take_once = [](Span& slot, const Span& chunk) {
    if (slot.present) return false;  // a second copy is ambiguous
    slot = chunk;
    return true;
  };
  const bool walked = walk_chunks(d + 12, riff_length - 4, [&](std::uint32_t id, const Span& chunk) {
    if (id == fourcc("anih")) return take_once(header, chunk);
    if (id == fourcc("rate")) return take_once(rates, chunk);
    if (id == fourcc("seq ")) return take_once(sequence, chunk);
    if (id == fourcc("LIST") && chunk.size >= 4 && u32(chunk.data) == fourcc("fram")) {
      if (have_frame_list) return false;
      have_frame_list = true;
      return walk_chunks(chunk.data + 4, chunk.size - 4, [&](std::uint32_t inner, const Span& icon) {
        if (inner != fourcc("icon")) return true;
        if (icons.size() >= MAX_FRAMES) return false;
        icons.push_back(icon);
        return true;
      });
    }
    return true;  // other chunks (names, artist) are of no use here
  });
  if (!walked || !header.present || header.size < 36 || u32(header.data) != 36) return false;

  const std::uint32_t frame_count = u32(header.data + 4);
  const std::uint32_t declared_steps = u32(header.data + 8);
  const std::uint32_t default_jiffies = u32(header.data + 28);
  const std::uint32_t flags = u32(header.data + 32);
  if (!(flags & 1)) return false;  // frames as raw bitmaps instead of icons: not supported
  if (frame_count == 0 || frame_count > MAX_FRAMES || icons.size() < frame_count) return false;

  const std::uint32_t step_count = sequence.present ? declared_steps : frame_count;
  if (step_count == 0 || step_count > MAX_STEPS) return false;
  if (sequence.present && sequence.size / 4 < step_count) return false;
  if (rates.present && rates.size / 4 < step_count) return false;

  out.frames.assign(frame_count, CursorFrame{});
  std::uint64_t decoded_pixels = 0;
  for (std::uint32_t i = 0; i < frame_count; ++i) {
    if (!decode_icon_file(icons[i].data, icons[i].size, out.frames[i])) return false;
    decoded_pixels += out.frames[i].pixels.size();
    if (decoded_pixels > MAX_TOTAL_PIXELS) return false;
  }

  out.steps.clear();
  out.steps.reserve(step_count);
  std::uint64_t shown_pixels = 0;
  for (std::uint32_t i = 0; i < step_count; ++i) {
    const std::uint32_t frame = sequence.present ? u32(sequence.data + 4 * i) : i;
    if (frame >= frame_count) return false;
    shown_pixels += out.frames[frame].pixels.size();
    if (shown_pixels > MAX_TOTAL_PIXELS) return false;
    std::uint32_t jiffies = rates.present ? u32(rates.data + 4 * i) : default_jiffies;
    if (jiffies == 0) jiffies = 1;  // a zero delay would spin the animation as fast as possible
    const std::uint64_t ms = static_cast<std::uint64_t>(jiffies) * 1000 / 60;
    out.steps.push_back({frame, static_cast<std::uint32_t>(
                                    std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()))});
  }
  return true;
}

}  // namespace ani
