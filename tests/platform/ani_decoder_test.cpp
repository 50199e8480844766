// Decoding animated cursors and their ICO/CUR frames, including damaged and hostile files.
#include "platform/ani_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "ani_fixtures.h"

using namespace fixture;

namespace {

// Adapts a byte buffer to the decoder's pointer-and-length call; the result says whether the whole
// file was accepted, and `out` is filled for the checks that follow.
bool decode(const Bytes& b, ani::AnimatedCursor& out) { return ani::decode_animated_cursor(b.data(), b.size(), out); }
// Used by the refusal checks: the decoded cursor is thrown away and only the accept or refuse
// answer is kept.
bool decode(const Bytes& b) {
  ani::AnimatedCursor out;
  return decode(b, out);
}
bool decode_icon(const Bytes& b, ani::CursorFrame& out) { return ani::decode_icon_file(b.data(), b.size(), out); }

}  // namespace

TEST(AniDecoder, TwoFrame32BitFile) {
  ani::AnimatedCursor c;
  // Frame and step counts are left at the fixture's default, so each step names its own frame in
  // order.
  ASSERT_TRUE(decode(two_frame_file(), c));
  ASSERT_EQ(c.frames.size(), 2u);
  ASSERT_EQ(c.steps.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const ani::CursorFrame& f = c.frames[i];
    EXPECT_EQ(f.width, 4);
    EXPECT_EQ(f.height, 4);
    EXPECT_EQ(f.hotspot_x, 1);
    EXPECT_EQ(f.hotspot_y, 2);
    ASSERT_EQ(f.pixels.size(), 16u);
    for (std::uint32_t p : f.pixels) EXPECT_EQ(p, i == 0 ? 0xffff0000u : 0xff0000ffu);
    EXPECT_EQ(c.steps[i].frame, static_cast<std::uint32_t>(i));
    // A jiffy is a sixtieth of a second: 6 × 1000 / 60 = 100 ms.
    EXPECT_EQ(c.steps[i].delay_ms, 100u);  // 6 jiffies
  }
}

// Rows are stored bottom-up; the result is top-down and premultiplied.
TEST(AniDecoder, ThirtyTwoBitOrientationAlphaAndMask) {
  // In a 3 × 2 picture, index 0 is top-left and index 5 bottom-right, because the fixture writes
  // these top-down values into bottom-up rows.
  Dib d = solid(3, 2, 0xff000000);
  d.values[0] = 0x80ff0000;  // top-left: half-transparent red
  d.values[5] = 0xff00ff00;  // bottom-right: green
  ani::CursorFrame f;
  ASSERT_TRUE(decode_icon(cursor_file(d), f));
  // Premultiplying scales red 0xff by alpha 0x80: 255 × 128 / 255 = 128 = 0x80, so
  // half-transparent red becomes 0x80800000.
  EXPECT_EQ(f.pixels[0], 0x80800000u);
  EXPECT_EQ(f.pixels[5], 0xff00ff00u);
  EXPECT_EQ(f.pixels[1], 0xff000000u);

  // No alpha at all: the AND mask gives transparency, the rest is opaque.
  Dib legacy = solid(2, 2, 0x00123456);
  // Every alpha byte is zero, so transparency comes from the mask: masked pixel 0 must be fully
  // transparent, and pixel 1 opaque with its colour kept.
  legacy.mask = {1, 0, 0, 0};
  ASSERT_TRUE(decode_icon(cursor_file(legacy), f));
  EXPECT_EQ(f.pixels[0], 0u);
  EXPECT_EQ(f.pixels[1], 0xff123456u);

  // 32-bit pictures may leave the mask out.
  Dib no_mask = solid(2, 2, 0xff445566);
  no_mask.with_mask = false;
  ASSERT_TRUE(decode_icon(cursor_file(no_mask), f));
  EXPECT_EQ(f.pixels[3], 0xff445566u);
}

TEST(AniDecoder, TwentyFourBitWithMask) {
  Dib d;
  d.width = 3;  // rows of 9 bytes, padded to 12
  d.height = 2;
  d.bits = 24;
  // Read top-down, pixels 1, 2 and 5 are masked; 1 and 5 are black, and 2 is green.
  d.values = {0xff0000, 0x000000, 0x00ff00, 0x0000ff, 0xabcdef, 0x000000};
  d.mask = {0, 1, 1, 0, 0, 1};
  ani::CursorFrame f;
  ASSERT_TRUE(decode_icon(cursor_file(d), f));
  EXPECT_EQ(f.pixels, (std::vector<std::uint32_t>{0xffff0000, 0, 0xff000000, 0xff0000ff, 0xffabcdef, 0}))
      << "masked black is transparent; masked colour (screen inversion) is drawn black";
}

// Paletted pictures of odd widths, so that rows are padded and pixels share bytes.
TEST(AniDecoder, PalettedPictures) {
  // Five pixels make 5, 20 or 40 bits per row, so each row is padded to four bytes and, at 1 and 4
  // bits, several pixels share a byte.
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    Dib d;
    d.width = 5;
    d.height = 3;
    d.bits = bits;
    d.palette = {0x000000, 0xffffff};
    // One bit addresses only two colours, so the grey entries are added only at 4 and 8 bits,
    // giving six colours.
    if (bits > 1)
      for (std::uint32_t c = 2; c < 6; ++c) d.palette.push_back(c * 0x111111);
    const std::uint32_t colours = static_cast<std::uint32_t>(d.palette.size());
    d.mask.assign(15, 0);
    // With two colours (i × 7 + 3) % 2 alternates 1, 0, 1…; with six it walks 3, 4, 5, 0, 1, 2, so
    // every palette entry is used.
    for (int i = 0; i < 15; ++i) d.values.push_back((i * 7 + 3) % colours);
    // The last pixel is masked with index 0, black, so it must decode to fully transparent rather
    // than to a palette colour.
    d.mask[14] = 1;
    d.values[14] = 0;
    ani::CursorFrame f;
    ASSERT_TRUE(decode_icon(cursor_file(d), f));
    ASSERT_EQ(f.pixels.size(), 15u);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(f.pixels[i], 0xff000000u | d.palette[d.values[i]]) << i;
    EXPECT_EQ(f.pixels[14], 0u);
  }
}

TEST(AniDecoder, IconsAndEntryChoice) {
  // An icon (not a cursor) points with its centre.
  ani::CursorFrame f;
  const Dib big = solid(8, 6, 0xff112233);
  // An icon directory has no hotspot fields, so the 8 × 6 picture points at its centre, (8 / 2, 6
  // / 2) = (4, 3).
  ASSERT_TRUE(decode_icon(icon_file(1, {Entry{encode_dib(big), 8, 6}}), f));
  EXPECT_EQ(f.hotspot_x, 4);
  EXPECT_EQ(f.hotspot_y, 3);

  // Of 16, 48 and 32 pixels the 32-pixel entry is taken.
  const Dib s16 = solid(16, 16, 0xff000001), s48 = solid(48, 48, 0xff000002), s32 = solid(32, 32, 0xff000003);
  // Only the 32-pixel entry has a hotspot, (5, 6), so hotspot_x = 5 also shows that the chosen
  // directory entry and picture agree.
  ASSERT_TRUE(decode_icon(icon_file(2, {Entry{encode_dib(s16), 16, 16}, Entry{encode_dib(s48), 48, 48},
                                        Entry{encode_dib(s32), 32, 32, 5, 6}}),
                          f));
  EXPECT_EQ(f.width, 32);
  EXPECT_EQ(f.pixels[0], 0xff000003u);
  EXPECT_EQ(f.hotspot_x, 5);

  // A hotspot outside the picture is moved to its edge.
  ASSERT_TRUE(decode_icon(cursor_file(solid(4, 4, 0xff000000), 900, 2), f));
  EXPECT_EQ(f.hotspot_x, 3);
  EXPECT_EQ(f.hotspot_y, 2);
}

TEST(AniDecoder, RateAndSequence) {
  Ani a;
  a.icons = {cursor_file(solid(2, 2, 0xff000001)), cursor_file(solid(2, 2, 0xff000002))};
  a.steps = 3;
  a.seq = {1, 0, 1};
  // Rates are per step in jiffies: 3, 6 and 12 give 50, 100 and 200 ms, while the sequence picks
  // frames 1, 0, 1.
  a.rate = {3, 6, 12};
  ani::AnimatedCursor c;
  ASSERT_TRUE(decode(ani_file(a), c));
  ASSERT_EQ(c.steps.size(), 3u);
  const std::uint32_t frames[] = {1, 0, 1}, delays[] = {50, 100, 200};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.steps[i].frame, frames[i]);
    EXPECT_EQ(c.steps[i].delay_ms, delays[i]);
  }

  // Rate without a sequence applies per frame; a zero delay becomes one jiffy.
  Ani r;
  r.icons = a.icons;
  // Rate 0 is raised to one jiffy, 1000 / 60 = 16 ms in integer division; 60 jiffies give 1000 ms.
  r.rate = {0, 60};
  ASSERT_TRUE(decode(ani_file(r), c));
  EXPECT_EQ(c.steps[0].delay_ms, 16u);
  EXPECT_EQ(c.steps[1].delay_ms, 1000u);
}

TEST(AniDecoder, RefusesInconsistentHeaders) {
  const Bytes icon = cursor_file(solid(2, 2, 0xff000000));
  struct Case {
    const char* what;
    Ani ani;
  };
  std::vector<Case> cases;
  // Each case starts from a valid two-icon file and changes one thing, so a refusal can only come
  // from that change.
  auto add = [&](const char* what, auto change) {
    Ani a;
    a.icons = {icon, icon};
    change(a);
    cases.push_back({what, a});
  };
  add("more frames than icons", [](Ani& a) { a.frames = 3; });
  add("too many frames", [](Ani& a) { a.frames = 5000; });
  // Clears the flag value 1 that the fixture otherwise writes for frames stored as icon files.
  add("raw bitmap frames", [](Ani& a) { a.flags = 0; });
  add("sequence names a missing frame", [](Ani& a) { a.seq = {0, 2}; });
  add("sequence shorter than the steps", [](Ani& a) {
    a.steps = 3;
    a.seq = {0, 1};
  });
  add("rate shorter than the steps", [](Ani& a) { a.rate = {6}; });
  add("too many steps", [](Ani& a) {
    a.steps = 2000;
    a.seq.assign(2000, 0);
  });
  for (const Case& c : cases) EXPECT_FALSE(decode(ani_file(c.ani))) << c.what;

  Ani sequenced;
  sequenced.icons = {icon, icon};
  sequenced.seq = {0, 1};
  Bytes zero_steps = ani_file(sequenced);
  // The anih body starts at 20 (RIFF tag and length 8, ACON 4, anih tag and length 8): size at 20,
  // frame count at 24, step count at 28.
  set32(zero_steps, 28, 0);  // anih's step count
  EXPECT_FALSE(decode(zero_steps)) << "sequence with zero steps";
  EXPECT_FALSE(decode(Bytes{})) << "empty";
  Bytes wrong_form = two_frame_file();
  wrong_form[8] = 'X';
  EXPECT_FALSE(decode(wrong_form)) << "not ACON";
  Bytes header_size = two_frame_file();
  // The fixture always writes 36 here.
  set32(header_size, 20, 40);  // anih's own size field
  EXPECT_FALSE(decode(header_size)) << "anih size field not 36";
}

TEST(AniDecoder, RefusesBadPictures) {
  ani::CursorFrame f;
  struct Case {
    const char* what;
    Dib dib;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change) {
    Dib d = solid(4, 4, 0xff000000);
    change(d);
    cases.push_back({what, d});
  };
  // Each header value replaces the real one while the pixel data stays 4 × 4, so only the declared
  // size is wrong.
  add("absurd width", [](Dib& d) { d.header_width = 100000; });
  add("negative width", [](Dib& d) { d.header_width = -4; });
  add("absurd height", [](Dib& d) { d.header_height = 0x7fffffff; });
  add("top-down height", [](Dib& d) { d.header_height = -8; });
  add("wider than the data", [](Dib& d) { d.header_width = 256; });
  add("unsupported depth", [](Dib& d) {
    d.bits = 16;
    d.values.assign(16, 0);
  });
  add("paletted without mask", [](Dib& d) {
    d.bits = 8;
    d.palette = {0};
    d.values.assign(16, 0);
    d.with_mask = false;
  });
  for (const Case& c : cases) EXPECT_FALSE(decode_icon(cursor_file(c.dib), f)) << c.what;

  Dib large_palette;
  large_palette.bits = 1;
  large_palette.values.assign(4, 0);
  // One bit can index only two colours, so a three-entry palette does not fit.
  large_palette.palette = {0, 0, 0};  // three colours for one bit
  EXPECT_FALSE(decode_icon(cursor_file(large_palette), f)) << "palette too large";

  Bytes png = cursor_file(solid(4, 4, 0xff000000));
  const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Offset 22 is where the only image starts (6-byte directory header plus one 16-byte entry), so
  // this entry begins like a PNG.
  std::copy(signature, signature + 8, png.begin() + 22);
  EXPECT_FALSE(decode_icon(png, f)) << "PNG entry";

  const Bytes good = cursor_file(solid(4, 4, 0xff000000));
  Bytes offset = good, bytes = good, count = good, reserved = good;
  // In a one-entry directory, byte 18 is the image offset, 14 the image size, 4 the low byte of
  // the entry count and 0 the reserved field.
  set32(offset, 18, 0xfffffff0);
  set32(bytes, 14, 0xfffffff0);
  count[4] = 0xff;  // 255 entries in a one-entry directory
  reserved[0] = 1;
  EXPECT_FALSE(decode_icon(offset, f)) << "offset past the end";
  EXPECT_FALSE(decode_icon(bytes, f)) << "size past the end";
  EXPECT_FALSE(decode_icon(count, f)) << "entry count past the end";
  EXPECT_FALSE(decode_icon(reserved, f)) << "not an icon directory";
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(ani::decode_icon_file(good.data(), n, f)) << "icon cut to " << n << " bytes";
}

// Cut anywhere, with or without the RIFF length corrected to match, the file is refused.
TEST(AniDecoder, TruncatedFilesAreRefused) {
  Ani a;
  a.icons = {cursor_file(solid(2, 2, 0xff000001)), cursor_file(solid(2, 2, 0xff000002))};
  a.rate = {6, 6};
  a.seq = {0, 1};
  const Bytes full = ani_file(a);
  ASSERT_TRUE(decode(full));
  for (std::size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + n);
    EXPECT_FALSE(decode(cut)) << "cut to " << n;
    // From 12 bytes on, the RIFF length at offset 4 is set to n − 8, the bytes after the RIFF
    // header, so the outer length agrees with the cut and only the inner damage remains.
    if (n >= 12) {
      set32(cut, 4, static_cast<std::uint32_t>(n - 8));
      EXPECT_FALSE(decode(cut)) << "cut to " << n << " with matching RIFF length";
    }
  }
}

TEST(AniDecoder, OversizedChunkLengthsAreRefused) {
  const Bytes full = two_frame_file();
  // Positions of the length fields: RIFF, anih, LIST, first icon.
  const std::size_t anih = 16, list = 12 + 8 + 36 + 4, first_icon = list + 4 + 4 + 4;
  for (std::size_t at : {std::size_t{4}, anih, list, first_icon}) {
    // All ones, a value that wraps to 0 when 8 is added, and the largest signed value, each
    // written into every length field.
    for (std::uint32_t length : {0xffffffffu, 0xfffffff8u, 0x7fffffffu}) {
      Bytes b = full;
      set32(b, at, length);
      EXPECT_FALSE(decode(b)) << "length at " << at;
    }
  }
}

// Many frames shown many times would make an enormous cursor: refused.
TEST(AniDecoder, PixelBudget) {
  Dib d;
  d.width = 256;
  d.height = 256;
  d.bits = 1;
  d.palette = {0, 0xffffff};
  d.values.assign(256 * 256, 1);
  Ani a;
  // Directory width and height 0 stand for 256, matching the 256 × 256 picture.
  a.icons = {icon_file(2, {Entry{encode_dib(d), 0, 0}})};
  // 1024 steps showing one 256 × 256 frame must be refused, while 4 such steps are accepted below.
  a.steps = 1024;
  a.seq.assign(1024, 0);
  EXPECT_FALSE(decode(ani_file(a)));
  a.steps = 4;
  a.seq.assign(4, 0);
  ani::AnimatedCursor c;
  ASSERT_TRUE(decode(ani_file(a), c));
  EXPECT_EQ(c.frames[0].width, 256);
}

// Random damage never makes the decoder read outside the file (the sanitizer watches).
TEST(AniDecoder, SurvivesRandomDamage) {
  Ani a;
  Dib paletted;
  paletted.width = 3;
  paletted.height = 3;
  paletted.bits = 4;
  paletted.palette = {0, 0xff0000, 0x00ff00};
  paletted.values.assign(9, 2);
  a.icons = {cursor_file(solid(3, 3, 0xff000001)), cursor_file(paletted)};
  a.rate = {6, 6};
  a.seq = {1, 0};
  const Bytes full = ani_file(a);
  // The fixed seed gives the same 20000 damaged files on every run.
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    Bytes b = full;
    const int changes = 1 + random() % 4;
    for (int i = 0; i < changes; ++i) b[random() % b.size()] = static_cast<std::uint8_t>(random());
    ani::AnimatedCursor c;
    if (decode(b, c)) {
      // Anything accepted must still be usable: each step names an existing frame, and each frame
      // holds exactly width × height pixels.
      for (const auto& step : c.steps) ASSERT_LT(step.frame, c.frames.size());
      for (const auto& f : c.frames) ASSERT_EQ(f.pixels.size(), static_cast<std::size_t>(f.width) * f.height);
    }
  }
}
