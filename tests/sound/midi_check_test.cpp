// The check a MIDI file passes before the player repeats it: structure and song length.
#include <gtest/gtest.h>

#include <string>

#include "core/sound/midi_check.h"
#include "sound_fixtures.h"

using namespace sound_test;

namespace {

// Passes the string's bytes and size to the check, which answers with microseconds or -1.
long long length_of(const std::string& bytes) {
  return midi_song_length_us(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Builds raw bytes from ints, so 0x00 and bytes above 0x7f need no escapes in string literals.
std::string ev(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

TEST(MidiCheck, MeasuresWellFormedSongs) {
  // Note on at delta 0, then note off after 0x30 = 48 ticks. At 96 ticks a beat and the default
  // 500000 µs a beat, that is 48/96 × 500000 = 250000 µs.
  std::string note = ev({0x00, 0x90, 0x3c, 0x60, 0x30, 0x80, 0x3c, 0x00});
  // Format 1 with two tracks and 96 ticks a beat.
  std::string two_tracks = "MThd" + be32(6) + be16(1) + be16(2) + be16(96);
  std::string tempo_track = ev({0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x00, 0xff, 0x2f, 0x00});  // 1 s a beat
  // The tempo track sets one second a beat, and this track's 48 ticks are then worth 500000 µs. A
  // tempo in one track therefore governs the timing of another.
  std::string note_track = note + ev({0x00, 0xff, 0x2f, 0x00});
  two_tracks += "MTrk" + be32(tempo_track.size()) + tempo_track + "MTrk" + be32(note_track.size()) + note_track;
  // Traces: program change, then running-status note off after 0x60 = 96 ticks = 500000. Half-way
  // tempo: 48 ticks at the default (250000), then 48 ticks at one second a beat (500000), for
  // 750000. Sysex and text add no time. substr(14) drops short_tune's 14-byte header so that its
  // track follows the unknown chunk, which is skipped.
  struct Case {
    const char* name;
    std::string bytes;
    long long microseconds;
  } cases[] = {
      {"one note of 48 ticks at the default tempo", short_tune(), 250000},
      {"running status and a program change", midi_file(ev({0x00, 0xc0, 0x05, 0x00, 0x90, 0x3c, 0x60, 0x60, 0x3c, 0x00})), 500000},
      {"tempo change half-way", midi_file(note + ev({0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x30, 0x90, 0x3c, 0x00})), 750000},
      {"tempo in another track", two_tracks, 500000},
      {"system exclusive and text", midi_file(ev({0x00, 0xf0, 0x02, 0x7e, 0xf7, 0x00, 0xff, 0x01, 0x02, 'h', 'i'}) + note), 250000},
      {"only an end of track", midi_file(""), 0},
      {"unknown chunk before the track",
       "MThd" + be32(6) + be16(0) + be16(1) + be16(96) + "XTRA" + be32(3) + "abc" + short_tune().substr(14), 250000},
  };
  for (const Case& c : cases) EXPECT_EQ(length_of(c.bytes), c.microseconds) << c.name;
}

TEST(MidiCheck, RefusesMalformedFiles) {
  std::string tune = short_tune();
  // 0xe728 sets the division's top bit, which selects time-code timing. Four 0x81 continuation
  // bytes make a delta longer than four bytes. 0xf8 is a real-time status. The meta length 0x7f
  // runs past the track. A meta event ends running status.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a MIDI file", "RIFF" + std::string(30, '\0')},
      {"time-code division", midi_file(ev({0x00, 0x90, 0x3c, 0x60}), 0xe728)},
      {"zero division", midi_file(ev({0x00, 0x90, 0x3c, 0x60}), 0)},
      {"more tracks than the file holds", midi_file(ev({0x00, 0x90, 0x3c, 0x60}), 96, 2)},
      {"tempo of zero", midi_file(ev({0x00, 0xff, 0x51, 0x03, 0x00, 0x00, 0x00, 0x60, 0x90, 0x3c, 0x00}))},
      {"running status without a status", midi_file(ev({0x00, 0x3c, 0x60}))},
      {"running status after a meta event",
       midi_file(ev({0x00, 0x90, 0x3c, 0x60, 0x00, 0xff, 0x01, 0x00, 0x10, 0x3c, 0x00}))},
      {"delta time of five bytes", midi_file(ev({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3c, 0x60}))},
      {"status that has no place in a file", midi_file(ev({0x00, 0xf8}))},
      {"meta event longer than its track", midi_file(ev({0x00, 0xff, 0x01, 0x7f, 'a'}))},
      {"header length beyond the file", "MThd" + be32(100) + tune.substr(8)},
  };
  // Every malformed case gives -1, not a partial length.
  for (const Case& c : cases) EXPECT_EQ(length_of(c.bytes), -1) << c.name;
  // Cut anywhere, the track chunk no longer fits.
  for (std::size_t length = 0; length < tune.size(); ++length)
    EXPECT_EQ(length_of(tune.substr(0, length)), -1) << "cut at " << length;
  // A null pointer with size zero is refused like any other file too short to hold a header.
  EXPECT_EQ(midi_song_length_us(nullptr, 0), -1);
}

}  // namespace
