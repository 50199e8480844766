// The bitmap reader: what it accepts, how it lays out the pixels, and every file it refuses.
#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "scene/bmp_file.h"

namespace {

// Writes the bytes under one fixed name in the test's folder and reads that path back, so each
// call overwrites the file of the call before it and the loops below reuse one file.
std::vector<std::uint8_t> read(const TempDir& dir, const std::vector<std::uint8_t>& bytes, BitmapInfo* info) {
  return read_bmp_file(dir.write("picture.bmp", bytes).c_str(), info);
}

TEST(BmpReader, ReadsA24BitPictureBottomRowFirst) {
  TempDir dir;
  BmpLayout layout;  // 4 x 2
  BitmapInfo info;
  std::vector<std::uint8_t> pixels = read(dir, make_bmp(layout), &info);
  // 4 columns by 2 rows by 3 bytes gives 24; 12-byte rows are already a multiple of 4, so no
  // padding is involved.
  ASSERT_EQ(pixels.size(), 24u);
  EXPECT_EQ(info.width(), 4);
  EXPECT_EQ(info.height(), 2);
  EXPECT_EQ(info.bits_per_pixel(), 24);
  // Result row r is compared with stored row r, so a bottom-up file comes back in the order it was
  // stored.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c)
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(pixels[(r * 4 + c) * 3 + ch], test_byte(c, r, ch));
}

TEST(BmpReader, AStoredImageSizeOfZeroIsComputed) {
  TempDir dir;
  BmpLayout layout;
  layout.width = 64;
  layout.height = 64;
  layout.image_size = 0;
  BitmapInfo info;
  // The header's size field is 0, so the count must come from the dimensions: 64 by 64 by 3 =
  // 12288.
  EXPECT_EQ(read(dir, make_bmp(layout), &info).size(), 12288u);
}

TEST(BmpReader, TopDownRowsComeBackBottomRowFirst) {
  TempDir dir;
  BmpLayout layout;
  layout.height = -3;
  BitmapInfo info;
  std::vector<std::uint8_t> pixels = read(dir, make_bmp(layout), &info);
  // 4 by 3 by 3 = 36 bytes, while the reported height is the absolute value 3.
  ASSERT_EQ(pixels.size(), 36u);
  EXPECT_EQ(info.height(), 3);
  // Stored row 0 is the top one, so it must come last.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(pixels[(r * 4 + c) * 3], test_byte(c, 2 - r, 0)) << r << "," << c;
}

TEST(BmpReader, SkipsWhatLiesBetweenTheHeaderAndThePixels) {
  TempDir dir;
  BmpLayout layout;
  layout.extra_after_header = 12;  // colour masks
  BitmapInfo info;
  std::vector<std::uint8_t> pixels = read(dir, make_bmp(layout), &info);
  ASSERT_EQ(pixels.size(), 24u);
  // The 40-byte information header plus the 12 extra bytes gives 52.
  EXPECT_EQ(info.block.size(), 52u);
  // The first pixel is still the fixture's first byte, so the 12 extra bytes were stepped over by
  // the offset.
  EXPECT_EQ(pixels[0], test_byte(0, 0, 0));
}

// A label printed when the case fails, and the layout make_bmp builds for it.
struct Refused {
  const char* what;
  BmpLayout layout;
};

std::vector<Refused> refused_cases() {
  std::vector<Refused> cases;
  // Each case starts from the default 4 by 2, 24-bit layout and changes one thing, so a refusal
  // can come only from that change.
  auto add = [&](const char* what, auto change) {
    BmpLayout s;
    change(s);
    cases.push_back({what, s});
  };
  add("bad magic", [](BmpLayout& s) { s.magic[0] = 'X'; });
  add("offset inside the information header", [](BmpLayout& s) { s.offset_override = 40; });
  add("offset inside the file header", [](BmpLayout& s) { s.offset_override = 4; });
  add("offset beyond the end of the file", [](BmpLayout& s) { s.offset_override = 1000; });
  add("8 bits per pixel", [](BmpLayout& s) { s.bits = 8; });
  add("32 bits per pixel", [](BmpLayout& s) { s.bits = 32; });
  add("run-length compressed", [](BmpLayout& s) { s.compression = 1; });
  // Width 3 gives 9-byte rows, not a multiple of 4; the case expects such a file to be refused.
  add("padded rows", [](BmpLayout& s) { s.width = 3; });
  add("zero width", [](BmpLayout& s) { s.width = 0; });
  add("negative width", [](BmpLayout& s) { s.width = -4; });
  add("zero height", [](BmpLayout& s) { s.height = 0; });
  // 20 is less than the 24 bytes the 4 by 2 pixels take.
  add("stored size smaller than the pixels", [](BmpLayout& s) { s.image_size = 20; });
  add("stored size beyond the file", [](BmpLayout& s) { s.image_size = 0x7FFFFFF0; });
  // Width times 3 times height exceeds 32 bits, so make_bmp writes only 16 pixel bytes after the
  // headers.
  add("dimensions far beyond the file", [](BmpLayout& s) {
    s.width = 0x7FFFFFFC;
    s.height = 0x7FFFFFFF;
    s.image_size = 0;
  });
  // INT32_MIN has no positive int32 counterpart; make_bmp negates it in 64 bits to 2^31 rows,
  // which also leaves only 16 pixel bytes.
  add("most negative height", [](BmpLayout& s) { s.height = INT32_MIN; });
  return cases;
}

TEST(BmpReader, RefusesWhatTheLoadersCannotWalk) {
  TempDir dir;
  for (const Refused& c : refused_cases()) {
    BitmapInfo info;
    EXPECT_TRUE(read(dir, make_bmp(c.layout), &info).empty()) << c.what;
  }
}

TEST(BmpReader, RefusesAFileCutShortAnywhere) {
  TempDir dir;
  BmpLayout layout;
  layout.extra_after_header = 8;
  const std::vector<std::uint8_t> whole = make_bmp(layout);
  // Inside the file header, the information header, the extra block and the pixels.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    // Every prefix from 0 bytes up to one short of the whole file; the cast is for the iterator
    // arithmetic.
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
    BitmapInfo info;
    EXPECT_TRUE(read(dir, cut, &info).empty()) << "cut at " << length;
  }
}

TEST(BmpReader, AMissingFileGivesNothing) {
  TempDir dir;
  BitmapInfo info;
  // Nothing was written under this name, so the open itself fails.
  EXPECT_TRUE(read_bmp_file((dir.path() + "/none.bmp").c_str(), &info).empty());
}

}  // namespace
