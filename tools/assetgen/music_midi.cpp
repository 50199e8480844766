// Standard MIDI files: the background tune and three tunes for holes of the sample course.
// Every track ends exactly on the last bar line with every note released, so the player
// can loop the file without a hanging note or a gap.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "output.h"
#include "sample_course.h"

namespace {

constexpr int PPQ = 480;  // ticks per quarter note

struct Event {
  int tick;
  int order;  // note-offs before note-ons at the same tick
  std::vector<unsigned char> bytes;
};

struct Track {
  std::vector<Event> events;
  void note(int channel, int tick, int length, int pitch, int velocity) {
    events.push_back({tick, 1, {std::uint8_t(0x90 | channel), std::uint8_t(pitch), std::uint8_t(velocity)}});
    events.push_back({tick + length, 0, {std::uint8_t(0x80 | channel), std::uint8_t(pitch), 0}});
  }
  void program(int channel, int program) {
    events.push_back({0, -1, {std::uint8_t(0xC0 | channel), std::uint8_t(program)}});
  }
  void volume(int channel, int value) {
    events.push_back({0, -1, {std::uint8_t(0xB0 | channel), 7, std::uint8_t(value)}});
  }
};

void put_var(std::vector<unsigned char>& out, std::uint32_t v) {
  unsigned char buf[4];
  int n = 0;
  buf[n++] = v & 0x7f;
  while (v >>= 7) buf[n++] = 0x80 | (v & 0x7f);
  while (n) out.push_back(buf[--n]);
}
void put_be(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back((v >> (8 * i)) & 0xff);
}

std::vector<unsigned char> track_chunk(Track t, int end_tick, const std::vector<unsigned char>& head = {}) {
  std::stable_sort(t.events.begin(), t.events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::vector<unsigned char> body = head;
  int now = 0;
  for (const Event& e : t.events) {
    put_var(body, std::uint32_t(e.tick - now));
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    now = e.tick;
  }
  put_var(body, std::uint32_t(end_tick - now));
  body.push_back(0xFF);
  body.push_back(0x2F);
  body.push_back(0x00);
  std::vector<unsigned char> chunk = {'M', 'T', 'r', 'k'};
  put_be(chunk, std::uint32_t(body.size()), 4);
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

struct Tune {
  int bpm, beats_per_bar, bars;
  std::vector<Track> tracks;
};

std::vector<unsigned char> midi_file(const Tune& tune) {
  int end_tick = tune.bars * tune.beats_per_bar * PPQ;
  std::vector<unsigned char> out = {'M', 'T', 'h', 'd'};
  put_be(out, 6, 4);
  put_be(out, 1, 2);  // several tracks played together
  put_be(out, std::uint32_t(tune.tracks.size() + 1), 2);
  put_be(out, PPQ, 2);
  // Tempo track: tempo and time signature only.
  std::vector<unsigned char> head;
  std::uint32_t usec = 60000000u / std::uint32_t(tune.bpm);
  head.insert(head.end(), {0x00, 0xFF, 0x51, 0x03});
  put_be(head, usec, 3);
  head.insert(head.end(), {0x00, 0xFF, 0x58, 0x04, std::uint8_t(tune.beats_per_bar), 0x02, 24, 8});
  auto tempo = track_chunk(Track{}, end_tick, head);
  out.insert(out.end(), tempo.begin(), tempo.end());
  for (const Track& t : tune.tracks) {
    auto chunk = track_chunk(t, end_tick);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// A tune from a chord progression: one chord per bar (root as MIDI note, minor or major),
// a melody walking over the chord tones, broken chords and a bass line.
struct Style {
  int bpm, beats, melody_program, chord_program, bass_program;
  bool drums;
  std::uint32_t seed;
};

Tune compose(const std::vector<std::pair<int, bool>>& chords, const Style& st) {
  Tune tune{st.bpm, st.beats, int(chords.size()), {}};
  Track melody, harmony, bass, drums;
  melody.program(0, st.melody_program);
  melody.volume(0, 100);
  harmony.program(1, st.chord_program);
  harmony.volume(1, 70);
  bass.program(2, st.bass_program);
  bass.volume(2, 90);
  Random rnd(st.seed);
  const int bar = st.beats * PPQ;
  int last = 0;
  for (std::size_t b = 0; b < chords.size(); ++b) {
    int root = chords[b].first, third = root + (chords[b].second ? 3 : 4), fifth = root + 7;
    int t0 = int(b) * bar;
    const int tones[] = {root + 12, third + 12, fifth + 12, root + 24, third + 24};
    // Melody: quarter and eighth notes on chord tones, stepping near the last note;
    // the last bar resolves on the root for a clean return to the top.
    int t = t0;
    while (t < t0 + bar) {
      int len = (rnd.unit() < 0.35f && t + PPQ / 2 <= t0 + bar) ? PPQ / 2 : PPQ;
      if (b + 1 == chords.size() && t >= t0 + bar - 2 * PPQ) len = t0 + bar - t;
      int pick = tones[rnd.below(5)];
      if (last && std::abs(pick - last) > 7) pick = tones[rnd.below(3)];
      if (b + 1 == chords.size() && len >= 2 * PPQ) pick = root + 12;
      if (rnd.unit() < 0.12f && len == PPQ && b + 1 != chords.size()) {
        t += len;  // a breath
        continue;
      }
      melody.note(0, t, len - 30, pick, 84 + rnd.below(20));
      last = pick;
      t += len;
    }
    // Harmony: the chord broken across the bar.
    for (int beat = 0; beat < st.beats; ++beat) {
      const int broken[] = {root, third, fifth};
      harmony.note(1, t0 + beat * PPQ, PPQ - 20, broken[beat % 3], 60);
    }
    // Bass: root on the first beat, fifth halfway.
    bass.note(2, t0, bar / 2 - 20, root - 12, 90);
    bass.note(2, t0 + bar / 2, bar / 2 - 20, (st.beats == 3 ? root : fifth) - 12, 80);
    if (st.drums)
      for (int beat = 0; beat < st.beats; ++beat) {
        int bt = t0 + beat * PPQ;
        drums.note(9, bt, PPQ / 4, beat % 2 == 0 ? 36 : 38, beat % 2 == 0 ? 80 : 60);
        drums.note(9, bt, PPQ / 4, 42, 50);
        drums.note(9, bt + PPQ / 2, PPQ / 4, 42, 40);
      }
  }
  tune.tracks = {melody, harmony, bass};
  if (st.drums) tune.tracks.push_back(drums);
  return tune;
}

}  // namespace

void write_music(Output& out) {
  // C - Am - F - G, twice, ending on C-G so the loop leads home.
  Tune background = compose({{60, false}, {57, true}, {53, false}, {55, false},
                             {60, false}, {57, true}, {53, false}, {55, false}},
                            {112, 4, 11, 0, 32, true, 1001});
  out.file("sounds/Background.mid", midi_file(background));
  Tune waltz = compose({{53, false}, {58, false}, {60, false}, {53, false}, {50, true}, {58, false}, {60, false},
                        {53, false}},
                       {132, 3, 73, 46, 43, false, 1002});
  out.file(std::string("sounds/") + TUNE_MEADOW, midi_file(waltz));
  Tune groove = compose({{57, true}, {53, false}, {55, false}, {52, true}, {57, true}, {53, false}, {52, false},
                         {57, true}},
                        {120, 4, 80, 88, 38, true, 1003});
  out.file(std::string("sounds/") + TUNE_CIRCUIT, midi_file(groove));
  Tune stars = compose({{62, false}, {59, true}, {55, false}, {57, false}, {62, false}, {59, true}, {55, false},
                        {62, false}},
                       {84, 4, 8, 89, 33, false, 1004});
  out.file(std::string("sounds/") + TUNE_STARLIGHT, midi_file(stars));
}
