// Animated cursors (RIFF "ACON" with .CUR frames) and the texture font files' layout.
#include <gtest/gtest.h>

#include <set>

#include "asset_files.h"
#include "platform/ani_decoder.h"

using namespace assets;

// Walks each cursor file by fixed offsets, then decodes it with the game's decoder. The first
// frame's pixels go into a set so that two cursors drawn alike are caught.
TEST(Cursors, EachNameIsAnAnimatedArrowWithItsHotspotAtTheTip) {
  std::set<std::vector<std::uint32_t>> looks;
  for (const auto& name : CURSORS) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> b = read_file(RUN + "/cursors/" + name + ".ani");
    ASSERT_GT(b.size(), 12u);
    EXPECT_EQ(tag(b, 0), "RIFF");
    // The RIFF size counts every byte after its own 8-byte chunk header.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "ACON");
    ASSERT_EQ(tag(b, 12), "anih");
    // The anih chunk's length field and the header's own size field are both 36. Its data
    // therefore runs from byte 20 to byte 56, which is where the LIST chunk must begin.
    ASSERT_EQ(le32(b, 16), 36u);
    EXPECT_EQ(le32(b, 20), 36u);
    std::uint32_t frames = le32(b, 24);
    EXPECT_GE(frames, 2u);
    // The flags word sits 32 bytes into the anih data. Its lowest bit must be set.
    EXPECT_EQ(le32(b, 52) & 1, 1u) << "frames are icon resources";
    // The frame list: every "icon" chunk a cursor file of one 32 x 32 32-bit image.
    ASSERT_EQ(tag(b, 56), "LIST");
    // The LIST size runs to the end of the file, so the frame list has to be the last chunk.
    EXPECT_EQ(le32(b, 60), b.size() - 64);
    ASSERT_EQ(tag(b, 64), "fram");
    std::size_t pos = 68, icons = 0;
    // Each frame is an "icon" chunk that holds a whole cursor file. That file has a type of 2 at
    // byte 2, an image count of 1 at byte 4, and a directory entry at byte 6 with width, height,
    // hotspot at bytes 10 and 12, and the image offset at byte 18.
    while (pos + 8 <= b.size()) {
      ASSERT_EQ(tag(b, pos), "icon");
      std::uint32_t size = le32(b, pos + 4);
      std::size_t cur = pos + 8;
      EXPECT_EQ(le16(b, cur + 2), 2) << "a cursor, not an icon";
      EXPECT_EQ(le16(b, cur + 4), 1);
      EXPECT_EQ(b[cur + 6], 32);
      EXPECT_EQ(b[cur + 7], 32);
      EXPECT_EQ(le16(b, cur + 10), 0);  // hotspot x
      EXPECT_EQ(le16(b, cur + 12), 0);  // hotspot y
      std::size_t bmp = cur + le32(b, cur + 18);
      EXPECT_EQ(le32(b, bmp), 40u);
      // The bitmap height is 64, twice 32, because the colour rows and the mask rows are stacked.
      EXPECT_EQ(le32(b, bmp + 8), 64u) << "colour image and mask";
      EXPECT_EQ(le16(b, bmp + 14), 32);
      // 22 bytes of header and directory, plus a 40-byte bitmap header, plus 4096 bytes of colour
      // (32 × 32 × 4), plus 128 bytes of mask (32 rows of 4 bytes). That totals 4286 bytes.
      EXPECT_EQ(size, 22u + 40 + 32 * 32 * 4 + 32 * 4);
      // RIFF chunks are padded to an even length. Since 4286 is even, no pad byte follows.
      pos = cur + size + (size & 1);
      ++icons;
    }
    EXPECT_EQ(icons, frames);

    ani::AnimatedCursor decoded;
    ASSERT_TRUE(ani::decode_animated_cursor(b.data(), b.size(), decoded));
    ASSERT_EQ(decoded.frames.size(), frames);
    for (const auto& f : decoded.frames) {
      EXPECT_EQ(f.width, 32);
      EXPECT_EQ(f.hotspot_x, 0);
      EXPECT_EQ(f.hotspot_y, 0);
      // The alpha channel is the top byte of each 32-bit pixel. Index 0 must be opaque and index
      // 31 × 32 + 2 must be transparent.
      EXPECT_EQ(f.pixels[0] >> 24, 255u) << "the tip itself is drawn";
      EXPECT_EQ(f.pixels[31 * 32 + 2] >> 24, 0u) << "the bottom left corner is clear";
    }
    // Compares the first frame with the middle one. With two frames, frames / 2 is 1.
    EXPECT_NE(decoded.frames.front().pixels, decoded.frames[frames / 2].pixels) << "not animated";
    EXPECT_TRUE(looks.insert(decoded.frames.front().pixels).second) << "looks like another cursor";
  }
}

// Reads the 32-byte header: width at 12, height at 16, and the glyph count at 28. It then checks
// every glyph record against the texture bounds.
TEST(Fonts, TxfFilesHoldEveryPrintableCharacterInsideTheirTexture) {
  for (const auto& name : FONTS) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> b = read_file(RUN + "/fonts/" + name + ".txf");
    ASSERT_GT(b.size(), 32u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(tag(b, 0).substr(1), "txf");
    // Read little-endian, this value must come back exactly as written.
    EXPECT_EQ(le32(b, 4), 0x12345678u);
    EXPECT_EQ(le32(b, 8), 0u) << "byte format";
    std::uint32_t w = le32(b, 12), h = le32(b, 16), glyphs = le32(b, 28);
    EXPECT_GT(le32(b, 20), 0u);
    // Byte format stores one byte per texel. For example, 95 glyphs on a 256 × 256 texture give 32
    // + 1140 + 65536 = 66708 bytes.
    ASSERT_EQ(b.size(), 32 + glyphs * 12 + std::size_t(w) * h);
    std::set<int> codes;
    for (std::uint32_t g = 0; g < glyphs; ++g) {
      // Each 12-byte record holds the code at byte 0, width and height at bytes 2 and 3, a signed
      // advance at byte 6, and the x and y position at bytes 8 and 10.
      std::size_t at = 32 + g * 12;
      codes.insert(le16(b, at));
      EXPECT_LE(le16(b, at + 8) + b[at + 2], w);
      EXPECT_LE(le16(b, at + 10) + b[at + 3], h);
      EXPECT_GT(std::int8_t(b[at + 6]), 0) << "advance of '" << char(le16(b, at)) << "'";
    }
    // Codes 32 to 126 are the printable ASCII characters.
    for (int c = 32; c < 127; ++c) EXPECT_TRUE(codes.count(c)) << "missing '" << char(c) << "'";
  }
}
