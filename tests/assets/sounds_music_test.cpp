// The sound effects and tunes: the WAV layout the game's reader and the sound device take,
// clean sample data, and MIDI files that loop without hanging notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "asset_files.h"
#include "core/sound/sound.h"
#include "core/sound/wave_reader.h"

using namespace assets;

// Checks the header at fixed offsets, which assumes a 16-byte fmt chunk so that the data chunk
// header sits at byte 36 and the samples start at 44. It then opens the same file with the game's
// WaveReader.
TEST(Sounds, EverySlotFileIsMono16BitPcmAt22050Hz) {
  for (const auto& name : SOUNDS) {
    SCOPED_TRACE(name);
    std::string path = RUN + "/sounds/" + name + ".wav";
    std::vector<std::uint8_t> b = read_file(path);
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(tag(b, 0), "RIFF");
    // The RIFF size counts every byte after the first 8.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1) << "PCM";
    // The sample rate is at byte 24 and the bits per sample at byte 34.
    EXPECT_EQ(le32(b, 24), 22050u);
    EXPECT_EQ(le16(b, 34), 16);
    // The byte rate at byte 28 must equal the rate times the block align at byte 32. A block align
    // of 2 gives 44100.
    EXPECT_EQ(le32(b, 28), 22050u * le16(b, 32));
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le32(b, 40), b.size() - 44);

    WaveReader reader;
    ASSERT_EQ(reader.open(path.c_str()), SOUND_OK);
    ASSERT_NE(reader.format(), nullptr);
    EXPECT_EQ(reader.format()->format_tag, 1);
    EXPECT_EQ(reader.format()->samples_per_sec, 22050u);
    EXPECT_EQ(reader.format()->bits_per_sample, 16);
    // The game's reader must find the same data length as the raw header.
    EXPECT_EQ(reader.data_size(), b.size() - 44);
  }
}

TEST(Sounds, SamplesAreShortCleanAndDistinct) {
  std::set<std::vector<std::uint8_t>> seen;
  for (const auto& name : SOUNDS) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> b = read_file(RUN + "/sounds/" + name + ".wav");
    ASSERT_GT(b.size(), 44u);
    // Each 16-bit sample takes two bytes after the 44-byte header.
    std::size_t n = (b.size() - 44) / 2;
    // Reads each sample as signed, so bytes FF FF give -1.
    auto sample = [&](std::size_t i) { return int(std::int16_t(le16(b, 44 + 2 * i))); };
    int peak = 0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(sample(i)));
    // The limits of 0.05 s and 2.5 s mean about 1103 to 55125 samples. For example, 11025 samples
    // last 0.5 s.
    double seconds = double(n) / 22050;
    EXPECT_GT(seconds, 0.05);
    EXPECT_LT(seconds, 2.5) << "effects and jingles stay short";
    // A peak of 32767 would reach full scale. The peak must stay below that and still rise above
    // 10000.
    EXPECT_LT(peak, 32767) << "clipped";
    EXPECT_GT(peak, 10000) << "too quiet";
    // Silent ends: no click when a sound starts or stops.
    EXPECT_LT(std::abs(sample(0)), 100);
    EXPECT_LT(std::abs(sample(n - 1)), 100);
    // Byte-identical files fail here, since the second insert finds the first.
    EXPECT_TRUE(seen.insert(b).second) << "the same as another sound";
  }
}

namespace {

// Format stays -1 until a header is read. When no time signature appears, 4/4 is assumed.
struct MidiSummary {
  int format = -1, tracks_declared = 0, tracks_found = 0, division = 0;
  int beats_per_bar = 4, beat_unit = 4;
  std::vector<long> track_end;
  long notes = 0;
  long hanging = 0;  // notes still on at the end of their track
  long notes_at_end = 0;
  bool ok = true;
};

// Walks the header and each MTrk chunk. In each track it decodes delta times, running status,
// meta, sysex and channel events, and it counts note-ons against note-offs per channel and key.
MidiSummary read_midi(const std::vector<std::uint8_t>& b) {
  MidiSummary s;
  // The header length must be 6. The comma expression marks the summary as bad and returns it.
  if (tag(b, 0) != "MThd" || be32(b, 4) != 6) return s.ok = false, s;
  s.format = be16(b, 8);
  s.tracks_declared = be16(b, 10);
  s.division = be16(b, 12);
  std::size_t pos = 14;
  while (pos + 8 <= b.size()) {
    if (tag(b, pos) != "MTrk") return s.ok = false, s;
    std::size_t len = be32(b, pos + 4), p = pos + 8, end = p + len;
    // A track that claims more bytes than the file holds stops the walk.
    if (end > b.size()) return s.ok = false, s;
    ++s.tracks_found;
    long tick = 0;
    int status = 0;
    bool ended = false;
    std::map<int, int> on;  // channel * 128 + key -> count
    std::vector<long> on_ticks;
    while (p < end && !ended) {
      long delta = 0;
      // Variable-length quantity: each byte adds 7 bits, and a set top bit means another byte
      // follows. Bytes 81 00 give 128.
      do delta = (delta << 7) | (b[p] & 0x7f);
      while (b[p++] & 0x80);
      tick += delta;
      // A data byte in the status position keeps the previous status, which is running status.
      if (b[p] & 0x80) status = b[p++];
      if (status == 0xFF) {
        int type = b[p++];
        long l = 0;
        do l = (l << 7) | (b[p] & 0x7f);
        while (b[p++] & 0x80);
        // Meta type 0x2F ends the track. In type 0x58 the second byte is a power of two, so 2
        // gives a beat unit of 4.
        if (type == 0x2F) ended = true;
        if (type == 0x58) {
          s.beats_per_bar = b[p];
          s.beat_unit = 1 << b[p + 1];
        }
        p += std::size_t(l);
      } else if (status == 0xF0 || status == 0xF7) {
        long l = 0;
        do l = (l << 7) | (b[p] & 0x7f);
        while (b[p++] & 0x80);
        p += std::size_t(l);
      } else {
        int kind = status & 0xF0, ch = status & 0x0F;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, and every other
        // channel event carries two.
        int d1 = b[p++], d2 = (kind == 0xC0 || kind == 0xD0) ? 0 : b[p++];
        // A note-on with velocity 0 is counted as a note-off.
        if (kind == 0x90 && d2 > 0) {
          ++on[ch * 128 + d1];
          ++s.notes;
          on_ticks.push_back(tick);
        } else if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
          --on[ch * 128 + d1];
        }
      }
    }
    // The end-of-track event must close the chunk exactly at its last byte.
    if (!ended || p != end) s.ok = false;
    // Each channel and key whose on and off counts differ adds one hanging note.
    for (auto& [key, count] : on) s.hanging += count != 0;
    // Counts the notes that start at or after the track's final tick.
    for (long t : on_ticks) s.notes_at_end += t >= tick;
    s.track_end.push_back(tick);
    pos = end;
  }
  return s;
}

}  // namespace

TEST(Music, TunesAreStandardMidiFilesThatLoopOnABarLine) {
  for (const std::string name : {"Background", "meadow_waltz", "circuit_groove", "starlight"}) {
    SCOPED_TRACE(name);
    MidiSummary s = read_midi(read_file(RUN + "/sounds/" + name + ".mid"));
    ASSERT_TRUE(s.ok) << "malformed";
    EXPECT_TRUE(s.format == 0 || s.format == 1);
    EXPECT_EQ(s.tracks_found, s.tracks_declared);
    ASSERT_GT(s.division, 0);
    // A division with the top bit clear counts ticks per quarter note.
    EXPECT_LT(s.division, 0x8000) << "ticks per quarter note, not frames";
    EXPECT_GT(s.notes, 50);
    EXPECT_EQ(s.hanging, 0) << "a note would sound on into the next loop";
    EXPECT_EQ(s.notes_at_end, 0);
    // Ticks per beat times beats per bar. Division 480 in 3/4 gives 480 × 4 / 4 × 3 = 1440 ticks.
    long bar = long(s.division) * 4 / s.beat_unit * s.beats_per_bar;
    for (long end : s.track_end) {
      EXPECT_EQ(end, s.track_end.front()) << "tracks of different lengths drift apart when looped";
      EXPECT_EQ(end % bar, 0) << "the loop would not start on a bar line";
      // Each loop must be at least four bars long.
      EXPECT_GE(end, 4 * bar);
    }
  }
}
