// The RIFF/WAVE reader: formats and data of valid files, chunk walking, and clean refusal of
// cut-off, oversized and odd files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/sound/sound.h"
#include "core/sound/wave_reader.h"
#include "sound_fixtures.h"

using namespace sound_test;

namespace {

// Gathers the data by calling read with the same piece size until a call delivers zero bytes,
// which the loop treats as the end. Every call, including the last empty one, is expected to
// report SOUND_OK, so a failing read shows up as a test failure.
std::string read_all(WaveReader& reader, std::size_t piece) {
  std::string out;
  std::vector<char> buffer(piece);
  for (;;) {
    std::size_t got = 0;
    EXPECT_EQ(reader.read(piece, buffer.data(), &got), SOUND_OK);
    if (got == 0) return out;
    out.append(buffer.data(), got);
  }
}

// before_data holds raw chunks placed between the fmt chunk and the data chunk, so the reader must
// walk past them to find the data.
struct ValidCase {
  const char* name;
  unsigned channels, rate, bits;
  std::string before_data;
};

// Each case builds RIFF(fmt chunk + before_data + data chunk). The reader must report the fmt
// fields and the data size, and hand back exactly the bytes that were written. For example,
// block_align is 1 * 16 / 8 = 2 for 16-bit mono and 2 * 8 / 8 = 2 for 8-bit stereo.
TEST(WaveReader, ReadsFormatAndEveryDataByteOfValidFiles) {
  const ValidCase cases[] = {
      {"16-bit mono", 1, 22050, 16, ""},
      {"16-bit stereo", 2, 22050, 16, ""},
      {"8-bit mono", 1, 11025, 8, ""},
      {"fact and LIST before data", 1, 22050, 16, chunk("fact", le32(1234)) + chunk("LIST", "INFOISFT\x03\0\0\0abc")},
      {"odd-sized chunk padded before data", 2, 22050, 8, chunk("junk", "odd")},
  };
  TempFolder folder;
  for (const ValidCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = pcm_tone(c.channels, c.rate, c.bits, 0.01);
    std::string path = folder.write("valid.wav", riff(chunk("fmt ", fmt_body(c.channels, c.rate, c.bits)) +
                                                      c.before_data + chunk("data", data)));
    WaveReader reader;
    ASSERT_EQ(reader.open(path.c_str()), SOUND_OK);
    const WaveFormat* format = reader.format();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->format_tag, 1);
    EXPECT_EQ(format->channels, c.channels);
    EXPECT_EQ(format->samples_per_sec, c.rate);
    EXPECT_EQ(format->bits_per_sample, c.bits);
    EXPECT_EQ(format->block_align, c.channels * c.bits / 8);
    EXPECT_EQ(format->extra_size, 0);
    EXPECT_EQ(reader.data_size(), data.size());
    // Odd piece sizes cross every boundary; after a reset all of it reads again.
    EXPECT_EQ(read_all(reader, 7), data);
    // Once everything has been read nothing is left, and reset must bring back the whole data
    // size.
    EXPECT_EQ(reader.bytes_left(), 0u);
    ASSERT_EQ(reader.reset(), SOUND_OK);
    EXPECT_EQ(reader.bytes_left(), data.size());
    EXPECT_EQ(read_all(reader, 4096), data);
  }
}

// The fmt body carries format tag 2 (checked below), then a 16-bit extra size of 4 and four bytes.
// The reader must keep those bytes in extra rather than dropping them as it does for plain PCM.
TEST(WaveReader, OtherFormatsKeepTheirExtraBytes) {
  TempFolder folder;
  std::string adpcm = fmt_body(1, 22050, 4, 2) + le16(4) + "\x01\x02\x03\x04";
  std::string path = folder.write("adpcm.wav", riff(chunk("fmt ", adpcm) + chunk("data", "abcd")));
  WaveReader reader;
  ASSERT_EQ(reader.open(path.c_str()), SOUND_OK);
  ASSERT_NE(reader.format(), nullptr);
  EXPECT_EQ(reader.format()->format_tag, 2);
  EXPECT_EQ(reader.format()->extra_size, 4);
  EXPECT_EQ(reader.format()->extra, (std::vector<unsigned char>{1, 2, 3, 4}));
  EXPECT_EQ(read_all(reader, 16), "abcd");
}

// Every prefix of a valid file, from 0 bytes up to one byte short, must fail and leave format
// null. The same reader is reused, and the final full-length open must still succeed, so a failure
// must not stick.
TEST(WaveReader, RefusesEveryCutOffCopyOfAValidFile) {
  TempFolder folder;
  std::string whole = wav_file(1, 22050, 16, 0.001, chunk("LIST", "INFOx"));
  WaveReader reader;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    std::string path = folder.write("cut.wav", whole.substr(0, length));
    EXPECT_EQ(reader.open(path.c_str()), SOUND_FAIL) << "cut at " << length;
    EXPECT_EQ(reader.format(), nullptr);
  }
  std::string path = folder.write("cut.wav", whole);
  EXPECT_EQ(reader.open(path.c_str()), SOUND_OK);
}

// Each input must fail to open, leave format null, and make a later read fail with zero bytes
// delivered. For the RIFF-size case, le32(2) declares fewer bytes than the four-byte "WAVE" form
// type. The near-4 GiB and 0xffffffff sizes check sizes that would wrap around if added to a file
// offset.
TEST(WaveReader, RefusesMalformedFiles) {
  std::string fmt = chunk("fmt ", fmt_body(1, 22050, 16));
  std::string data = chunk("data", std::string(100, 'x'));
  std::string short_fmt = chunk("fmt ", fmt_body(1, 22050, 16).substr(0, 14));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"bad RIFF magic", "RIFX" + riff(fmt + data).substr(4)},
      {"bad WAVE magic", riff(fmt + data).replace(8, 4, "AVI ")},
      {"RIFF size below the form type", "RIFF" + le32(2) + "WAVE" + fmt + data},
      {"no fmt chunk", riff(data)},
      {"fmt shorter than 16 bytes", riff(short_fmt + data)},
      {"no data chunk", riff(fmt + chunk("LIST", "INFO"))},
      {"data larger than the file", riff(fmt + "data" + le32(1000) + std::string(100, 'x'))},
      {"data size near 4 GiB", riff(fmt + "data" + le32(0xfffffff0u) + std::string(100, 'x'))},
      {"skipped chunk larger than the file", riff(fmt + "LIST" + le32(0xffffffffu) + data)},
      {"fmt larger than the file", riff("fmt " + le32(0x7fffffff) + fmt_body(1, 22050, 16))},
      {"non-PCM fmt without its extra-size field", riff(chunk("fmt ", fmt_body(1, 22050, 32, 3)) + data)},
      {"extra size beyond the fmt chunk",
       riff(chunk("fmt ", fmt_body(1, 22050, 4, 2) + le16(40) + "ab") + data)},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    std::string path = folder.write("bad.wav", c.bytes);
    WaveReader reader;
    EXPECT_EQ(reader.open(path.c_str()), SOUND_FAIL) << c.name;
    EXPECT_EQ(reader.format(), nullptr) << c.name;
    // 99 is set before the read so that a reader which leaves got untouched is caught by the check
    // below.
    std::size_t got = 99;
    char byte;
    EXPECT_EQ(reader.read(1, &byte, &got), SOUND_FAIL) << c.name;
    EXPECT_EQ(got, 0u) << c.name;
  }
  WaveReader reader;
  // A missing file, a folder and a null path must all be refused.
  EXPECT_EQ(reader.open(folder.file("missing.wav").c_str()), SOUND_FAIL);
  EXPECT_EQ(reader.open(folder.path().c_str()), SOUND_FAIL);  // a folder
  EXPECT_EQ(reader.open(nullptr), SOUND_FAIL);
}

TEST(WaveReader, FileCutShortAfterOpeningFailsTheRead) {
  TempFolder folder;
  std::string whole = wav_file(1, 22050, 16, 1.0);  // larger than any read-ahead
  std::string path = folder.write("shrinks.wav", whole);
  WaveReader reader;
  ASSERT_EQ(reader.open(path.c_str()), SOUND_OK);
  // The file loses its last 50 bytes after the header has already been accepted, so only the later
  // read can notice.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(whole.size() - 50)), 0);
  std::vector<char> buffer(reader.data_size());
  std::size_t got = 0;
  // A read asking for the whole data size must fail and deliver fewer bytes than requested. After
  // close, format is gone and reset must refuse.
  EXPECT_EQ(reader.read(buffer.size(), buffer.data(), &got), SOUND_FAIL);
  EXPECT_LT(got, buffer.size());
  reader.close();
  EXPECT_EQ(reader.format(), nullptr);
  EXPECT_EQ(reader.reset(), SOUND_FAIL);
}

}  // namespace
