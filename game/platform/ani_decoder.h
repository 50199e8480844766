// Decodes animated cursors (RIFF "ACON", .ani) and their ICO/CUR frames into ARGB pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ani {

// Limits for files from strangers: anything larger is refused.
constexpr int MAX_CURSOR_SIDE = 256;
constexpr std::uint32_t MAX_FRAMES = 1024;
constexpr std::uint32_t MAX_STEPS = 1024;
// Pixels over all steps together (each step becomes its own picture for the X server).
constexpr std::uint64_t MAX_TOTAL_PIXELS = 1u << 24;

// One picture: premultiplied ARGB (0xAARRGGBB), rows from the top, width × height pixels.
struct CursorFrame {
  int width = 0;
  int height = 0;
  int hotspot_x = 0;
  int hotspot_y = 0;
  std::vector<std::uint32_t> pixels;
};

// One step of the animation: which frame to show and for how long.
struct AnimationStep {
  std::uint32_t frame = 0;
  std::uint32_t delay_ms = 0;
};

struct AnimatedCursor {
  std::vector<CursorFrame> frames;
  std::vector<AnimationStep> steps;
};

// Decodes one ICO or CUR file (the entry nearest 32 pixels). PNG-compressed entries are
// refused. Icons get their centre as hotspot. False, with `out` unspecified, on any fault.
bool decode_icon_file(const std::uint8_t* data, std::size_t size, CursorFrame& out);

// Decodes a whole .ani file. Delays are jiffies (1/60 s) in milliseconds, from "rate" when
// present, else from the header; the order comes from "seq " when present, else frame order.
// False, with `out` unspecified, on any fault.
bool decode_animated_cursor(const std::uint8_t* data, std::size_t size, AnimatedCursor& out);

}  // namespace ani
