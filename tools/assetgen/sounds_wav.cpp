// The sound effects of play, the eleven stroke-result jingles and the intro sound.
#include <cmath>
#include <string>

#include "image.h"
#include "output.h"
#include "synth.h"

namespace {

// Several effects share these partial lists (CLACK alone feeds six of them), so a change to one
// alters every sound that passes it to add_strike.
const std::vector<Partial> WOOD = {{1, 1}, {2.3f, 0.5f}, {4.1f, 0.2f}};
const std::vector<Partial> CLACK = {{1, 1}, {1.62f, 0.7f}, {2.9f, 0.3f}};
const std::vector<Partial> BELL = {{1, 1}, {2.0f, 0.45f}, {2.76f, 0.3f}, {5.4f, 0.12f}};
const std::vector<Partial> MARIMBA = {{1, 1}, {4.0f, 0.35f}, {9.9f, 0.08f}};

// intro layers this sound at its start, so changing it also changes zembrook.wav.
Sound putter_hit_ball() {
  Sound s(0.18f);
  add_noise(s, 0, 0.02f, 0.5f, 1500, 8000, 0.0005f, 0.004f, 11);
  add_strike(s, 0, 1750, 0.7f, 0.018f, CLACK);
  add_strike(s, 0, 620, 0.5f, 0.03f, WOOD);
  return s;
}

Sound ball_hit_wood() {
  Sound s(0.22f);
  add_noise(s, 0, 0.03f, 0.4f, 300, 4000, 0.0005f, 0.006f, 12);
  add_strike(s, 0, 410, 0.9f, 0.035f, WOOD);
  add_strike(s, 0, 960, 0.4f, 0.02f, WOOD);
  return s;
}

// Four clacks at 0, 0.09, 0.16 and 0.21 s, each quieter and 60 Hz higher (720, 780, 840, 900),
// then one low strike at 0.25 s.
Sound ball_in_cup() {
  Sound s(0.55f);
  const float times[] = {0.0f, 0.09f, 0.16f, 0.21f};
  const float amps[] = {1.0f, 0.7f, 0.5f, 0.35f};
  for (int i = 0; i < 4; ++i) {
    add_strike(s, times[i], 720 + 60 * i, amps[i] * 0.6f, 0.025f, CLACK);
    add_noise(s, times[i], 0.02f, amps[i] * 0.3f, 800, 6000, 0.0005f, 0.005f, 20 + i);
  }
  add_strike(s, 0.25f, 140, 0.9f, 0.07f, {{1, 1}, {2, 0.3f}});
  return s;
}

Sound ball_in_water() {
  Sound s(0.75f);
  add_noise(s, 0, 0.5f, 0.9f, 300, 3500, 0.006f, 0.11f, 31);
  add_noise(s, 0, 0.15f, 0.5f, 60, 600, 0.002f, 0.05f, 32);
  Random rnd(33);
  // Each bubble starts at 0.12 s plus a random share of 0.5 s, and its level is 0.25 × (1 − t), so
  // later bubbles are quieter; the fixed seed gives the same pattern on each run.
  for (int i = 0; i < 7; ++i) {
    float t = 0.12f + rnd.unit() * 0.5f, f = rnd.range(500, 900);
    add_sweep(s, t, 0.05f, f, f * 2.2f, 0.25f * (1 - t));
  }
  return s;
}

Sound warp() {
  Sound s(0.75f);
  add_sweep(s, 0, 0.7f, 220, 1760, 0.5f, 14, 0.04f);
  add_sweep(s, 0.03f, 0.67f, 330, 2640, 0.25f, 11, 0.05f);
  add_noise(s, 0, 0.7f, 0.12f, 2000, 8000, 0.3f, 0.4f, 41);
  return s;
}

Sound sand() {
  Sound s(0.32f);
  Random rnd(51);
  add_noise(s, 0, 0.3f, 0.35f, 200, 2500, 0.01f, 0.1f, 52);
  for (int i = 0; i < 18; ++i) {
    float t = rnd.unit() * 0.25f;
    add_noise(s, t, 0.015f, 0.3f * (1 - t * 3), 1200, 4500, 0.001f, 0.004f, 60 + i);
  }
  return s;
}

Sound block_moving() {
  Sound s(0.6f);
  // Six harmonics of 65 Hz with level 0.5 / h: for h = 3 that is 195 Hz at about 0.167.
  for (int h = 1; h <= 6; ++h) add_note(s, 0, 0.45f, 65.0f * h, 0.5f / h, 0.12f, 0.14f, 0.0f);
  add_noise(s, 0, 0.58f, 0.25f, 80, 700, 0.15f, 0.4f, 61);
  return s;
}

Sound bumper() {
  Sound s(0.45f);
  std::size_t n = s.samples.size();
  float phase = 0;
  // The frequency is built by hand. At t = 0 the wobble term is zero and the last factor is 1.4,
  // so the pitch starts near 294 Hz. It settles toward 210 Hz as both exponentials die away.
  // Summing the phase step by step lets the frequency change without jumps in the wave.
  for (std::size_t k = 0; k < n; ++k) {
    float t = float(k) / SAMPLE_RATE;
    float f = 210 * (1 + 0.35f * std::exp(-t * 9) * std::sin(6.2832f * 17 * t)) * (1 + 0.4f * std::exp(-t * 30));
    phase += 6.2832f * f / SAMPLE_RATE;
    // The envelope rises linearly over the first 2 ms, then decays with a 0.12 s time constant.
    float env = std::min(1.0f, t / 0.002f) * std::exp(-t / 0.12f);
    s.samples[k] += env * (std::sin(phase) + 0.3f * std::sin(2 * phase));
  }
  add_strike(s, 0, 1200, 0.3f, 0.01f, CLACK);
  return s;
}

Sound conveyor() {
  Sound s(0.45f);
  // Ten clacks 42 ms apart, so the last one starts at 0.378 s, inside the 0.45 s sound.
  for (int i = 0; i < 10; ++i) {
    float t = i * 0.042f;
    add_strike(s, t, 2300, 0.25f, 0.006f, CLACK);
    add_noise(s, t, 0.012f, 0.2f, 1000, 5000, 0.0005f, 0.003f, 70 + i);
  }
  for (int h = 1; h <= 3; ++h) add_note(s, 0, 0.36f, 98.0f * h, 0.2f / h, 0.04f, 0.06f, 0.0f);
  return s;
}

Sound ball_hit_ball() {
  Sound s(0.14f);
  add_strike(s, 0, 2150, 0.8f, 0.014f, CLACK);
  add_strike(s, 0.003f, 3350, 0.4f, 0.01f, CLACK);
  add_noise(s, 0, 0.01f, 0.4f, 2000, 9000, 0.0003f, 0.002f, 81);
  return s;
}

Sound ball_hit_edge() {
  Sound s(0.25f);
  add_strike(s, 0, 118, 1.0f, 0.06f, {{1, 1}, {2.1f, 0.4f}});
  add_noise(s, 0, 0.06f, 0.5f, 60, 900, 0.001f, 0.015f, 91);
  return s;
}

// Jingles: notes given as MIDI numbers with their start and length in seconds.
struct Note {
  // The brace initialisers below rely on this field order: {0.2f, 0.4f, 79} means start 0.2 s,
  // length 0.4 s, pitch 79.
  float start, length;
  int pitch;
};

Sound bells(const std::vector<Note>& notes, float total, float decay = 0.35f) {
  Sound s(total);
  // Longer notes ring longer. With the default decay of 0.35, a 0.3 s note gets 0.35 × 0.8 = 0.28.
  for (const Note& n : notes) add_strike(s, n.start, note_hz(n.pitch), 0.5f, decay * (0.5f + n.length), BELL, 1.2f);
  return s;
}

Sound brass(const std::vector<Note>& notes, float total, float vibrato = 0.004f) {
  Sound s(total);
  for (const Note& n : notes) add_note(s, n.start, n.length, note_hz(n.pitch), 0.4f, 0.03f, 0.12f, 0.8f, vibrato);
  return s;
}

void layer(Sound& into, const Sound& other, float gain) {
  // Mixing stops at the shorter of the two sounds, so any part of `other` past the end of `into`
  // is dropped.
  for (std::size_t i = 0; i < into.samples.size() && i < other.samples.size(); ++i)
    into.samples[i] += gain * other.samples[i];
}

Sound fanfare(const std::vector<int>& climb, const std::vector<int>& chord, float step, float total) {
  std::vector<Note> up, held;
  // Climb notes start `step` apart. The chord starts when the climb ends and is held until 0.25 s
  // before the end. For the condor, 6 × 0.09 = 0.54 s, so the chord is held 2.0 − 0.54 − 0.25 =
  // 1.21 s.
  for (std::size_t i = 0; i < climb.size(); ++i) up.push_back({i * step, step, climb[i]});
  float t = climb.size() * step;
  for (int p : chord) held.push_back({t, total - t - 0.25f, p});
  Sound s = bells(up, total, 0.3f);
  layer(s, brass(held, total, 0.006f), 0.8f);
  // One bell an octave above the chord's last pitch starts with the chord, so `chord` must not be
  // empty.
  layer(s, bells(std::vector<Note>{{t, 1, chord.back() + 12}}, total, 0.5f), 0.6f);
  return s;
}

Sound marimba(const std::vector<Note>& notes, float total) {
  Sound s(total);
  // Decay grows with length: the par jingle's 0.4 s note gets 0.12 + 0.04 = 0.16.
  for (const Note& n : notes) add_strike(s, n.start, note_hz(n.pitch), 0.6f, 0.12f + 0.1f * n.length, MARIMBA, 3);
  return s;
}

Sound intro() {
  // A putt, the ball rolling, the cup, and a bright chord.
  Sound s(2.3f);
  Sound putt = putter_hit_ball();
  layer(s, putt, 0.9f);
  add_noise(s, 0.05f, 0.7f, 0.18f, 60, 500, 0.1f, 0.5f, 101);
  Sound cup = ball_in_cup();
  // The cup sound is added from the sample at 0.75 s. The offset plus the cup's 0.55 s, 1.3 s in
  // all, has to stay within the intro's 2.3 s.
  for (std::size_t i = 0; i < cup.samples.size(); ++i) s.samples[std::size_t(0.75f * SAMPLE_RATE) + i] += cup.samples[i];
  const int chord[] = {72, 76, 79, 84, 88};
  // Five chord notes 70 ms apart, from 1.05 s to 1.33 s.
  for (int i = 0; i < 5; ++i) add_strike(s, 1.05f + i * 0.07f, note_hz(chord[i]), 0.35f, 0.45f, BELL, 1.2f);
  return s;
}

}  // namespace

void write_sounds(Output& out) {
  // Each Effect holds its Sound by value, so all 23 sounds are built with the array, before any
  // file is written.
  struct Effect {
    const char* file;
    Sound sound;
  };
  Effect effects[] = {
      {"ball_hit_wood.wav", ball_hit_wood()},
      {"putter_hit_ball.wav", putter_hit_ball()},
      {"ball_in_cup.wav", ball_in_cup()},
      {"ball_in_water.wav", ball_in_water()},
      {"warp.wav", warp()},
      {"sand.wav", sand()},
      {"block_moving.wav", block_moving()},
      {"bumper.wav", bumper()},
      {"conveyor.wav", conveyor()},
      {"ball_hit_ball.wav", ball_hit_ball()},
      {"ball_hit_edge.wav", ball_hit_edge()},
      // Stroke results, best to worst, then the hole in one.
      {"01.wav", fanfare({60, 64, 67, 72, 76, 79}, {72, 76, 79, 84}, 0.09f, 2.0f)},  // condor
      {"02.wav", fanfare({60, 64, 67, 72, 76}, {72, 76, 79}, 0.1f, 1.7f)},          // albatross
      {"03.wav", fanfare({67, 72, 76, 79}, {67, 72, 76}, 0.11f, 1.4f)},             // eagle
      {"04.wav", bells({{0, 0.1f, 88}, {0.1f, 0.1f, 91}, {0.2f, 0.06f, 88}, {0.26f, 0.06f, 91},
                        {0.32f, 0.3f, 96}}, 0.9f, 0.25f)},                           // birdie
      {"05.wav", marimba({{0, 0.2f, 72}, {0.2f, 0.4f, 79}}, 0.8f)},                  // par
      {"06.wav", marimba({{0, 0.2f, 67}, {0.22f, 0.4f, 64}}, 0.8f)},                 // bogey
      {"07.wav", marimba({{0, 0.2f, 67}, {0.2f, 0.2f, 63}, {0.4f, 0.5f, 60}}, 1.0f)},  // double bogey
      {"08.wav", brass({{0, 0.18f, 65}, {0.2f, 0.18f, 62}, {0.4f, 0.18f, 58}, {0.6f, 0.45f, 55}}, 1.25f)},
      {"09.wav", brass({{0, 0.2f, 60}, {0.24f, 0.2f, 59}, {0.48f, 0.2f, 58}, {0.72f, 0.6f, 57}}, 1.5f, 0.01f)},
      {"10.wav", brass({{0, 0.3f, 58}, {0.36f, 0.3f, 57}, {0.72f, 0.3f, 56}, {1.08f, 0.8f, 55}}, 2.0f, 0.025f)},
      {"11.wav", fanfare({60, 64, 67, 72, 76, 79, 84}, {72, 76, 79, 84, 88}, 0.07f, 2.2f)},  // hole in one
      {"zembrook.wav", intro()},
  };
  // The level passed to finish_wav depends on the file name's first character. The numbered
  // jingles 01–11 start with '0' or '1' and get 0.7; the named effects and zembrook.wav get 0.8.
  for (Effect& e : effects) out.file(std::string("sounds/") + e.file, finish_wav(e.sound, e.file[0] == '0' || e.file[0] == '1' ? 0.7f : 0.8f));
}
