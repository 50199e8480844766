// Sound synthesis primitives and the WAV encoder.
#include "synth.h"

#include <algorithm>
#include <cmath>

#include "image.h"  // Random

namespace {
// TAU is 2π, so sin(TAU · frequency · seconds) completes one cycle per period.
constexpr float TAU = 6.28318530718f;

// Appends the low `bytes` bytes of v, least significant first, which is the little-endian order of
// WAV header fields and samples; callers here pass 2 or 4.
void put(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back((v >> (8 * i)) & 0xff);
}
// Copies exactly four characters with no terminator, since each RIFF chunk identifier is four
// bytes.
void tag(std::vector<unsigned char>& out, const char* t) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(t[i]));
}
}  // namespace

// Equal-tempered pitch with MIDI note 69 at 440 Hz, twelve notes per doubling: note 81 gives 880
// Hz and note 60 about 261.6 Hz.
float note_hz(int midi_note) { return 440.0f * std::pow(2.0f, (midi_note - 69) / 12.0f); }

void add_strike(Sound& s, float start, float freq, float amp, float decay, const std::vector<Partial>& partials,
                float damp) {
  std::size_t i0 = std::size_t(start * SAMPLE_RATE);
  // Rendering stops after eight time constants, where exp(-8) leaves about 0.03% of the starting
  // level; the loop test drops any samples past the end of the sound.
  std::size_t n = std::size_t(decay * 8 * SAMPLE_RATE);
  for (std::size_t k = 0; k < n && i0 + k < s.samples.size(); ++k) {
    float t = float(k) / SAMPLE_RATE;
    // A 2 ms linear ramp (44 samples at 22050 Hz) softens the onset.
    float attack = std::min(1.0f, t / 0.002f);
    float v = 0;
    for (std::size_t p = 0; p < partials.size(); ++p) {
      // Only partials with a ratio above 1 are damped, and later indices more: with decay 0.4 and
      // damp 1.5, the partial at index 2 decays with 0.4 / (1 + 3) = 0.1 s, while index 0 keeps
      // 0.4 s.
      float d = decay / (1 + damp * float(p) * (partials[p].ratio > 1 ? 1 : 0));
      v += partials[p].amplitude * std::exp(-t / d) * std::sin(TAU * freq * partials[p].ratio * t);
    }
    s.samples[i0 + k] += amp * attack * v;
  }
}

void add_note(Sound& s, float start, float length, float freq, float amp, float attack, float release, float bright,
              float vibrato) {
  std::size_t i0 = std::size_t(start * SAMPLE_RATE);
  std::size_t n = std::size_t((length + release) * SAMPLE_RATE);
  float phase = 0;
  for (std::size_t k = 0; k < n && i0 + k < s.samples.size(); ++k) {
    float t = float(k) / SAMPLE_RATE;
    // A linear attack reaches full level at t = attack. After `length`, a linear release
    // multiplies in and reaches zero at length + release, which is where n ends.
    float env = std::min(1.0f, t / attack);
    if (t > length) env *= std::max(0.0f, 1 - (t - length) / release);
    // This extra shape starts at 1 and settles toward 0.75 with a 0.25 s time constant, which
    // accents the start of the note.
    env *= 0.75f + 0.25f * std::exp(-t * 4);
    // Vibrato runs at 5.5 Hz, and its depth grows linearly over the first third of a second. Phase
    // accumulates from the instantaneous frequency, so pitch changes never make the waveform jump.
    float f = freq * (1 + vibrato * std::min(1.0f, t * 3) * std::sin(TAU * 5.5f * t));
    phase += TAU * f / SAMPLE_RATE;
    // Harmonics 2 to 4 are scaled by bright with weights 0.5, 0.3 and 0.15; bright 0 gives a pure
    // sine.
    float v = std::sin(phase) + bright * 0.5f * std::sin(2 * phase) + bright * 0.3f * std::sin(3 * phase) +
              bright * 0.15f * std::sin(4 * phase);
    s.samples[i0 + k] += amp * env * v;
  }
}

void add_sweep(Sound& s, float start, float length, float f0, float f1, float amp, float vibrato_hz,
               float vibrato_depth) {
  std::size_t i0 = std::size_t(start * SAMPLE_RATE);
  std::size_t n = std::size_t(length * SAMPLE_RATE);
  float phase = 0;
  for (std::size_t k = 0; k < n && i0 + k < s.samples.size(); ++k) {
    float t = float(k) / SAMPLE_RATE, u = t / length;
    // The glide is exponential. With f0 = 200 and f1 = 800, u = 0.5 gives 200 · 4^0.5 = 400 Hz, so
    // equal times cover equal musical intervals.
    float f = f0 * std::pow(f1 / f0, u) * (1 + vibrato_depth * std::sin(TAU * vibrato_hz * t));
    phase += TAU * f / SAMPLE_RATE;
    // Fades in over 10 ms and out over the last 80 ms before length.
    float env = std::min(1.0f, t / 0.01f) * std::min(1.0f, (length - t) / 0.08f);
    s.samples[i0 + k] += amp * env * (std::sin(phase) + 0.25f * std::sin(2 * phase));
  }
}

void add_noise(Sound& s, float start, float length, float amp, float low_hz, float high_hz, float attack, float decay,
               std::uint32_t seed) {
  Random rnd(seed);
  std::size_t i0 = std::size_t(start * SAMPLE_RATE);
  std::size_t n = std::size_t(length * SAMPLE_RATE);
  // One-pole coefficient a = exp(-2π·fc / SAMPLE_RATE): a higher cutoff gives a smaller a and a
  // faster-responding stage.
  float hp_a = std::exp(-TAU * low_hz / SAMPLE_RATE);
  float lp_a = std::exp(-TAU * high_hz / SAMPLE_RATE);
  float hp_prev_in = 0, hp_out = 0, lp = 0, lp2 = 0;
  for (std::size_t k = 0; k < n && i0 + k < s.samples.size(); ++k) {
    float t = float(k) / SAMPLE_RATE;
    float x = rnd.unit() * 2 - 1;
    // The high-pass follows changes in the input and decays toward zero by hp_a each sample, which
    // removes content below low_hz.
    hp_out = hp_a * (hp_out + x - hp_prev_in);
    hp_prev_in = x;
    // Two low-pass stages: one alone leaves a harsh hiss near the top of the band.
    lp = (1 - lp_a) * hp_out + lp_a * lp;
    lp2 = (1 - lp_a) * lp + lp_a * lp2;
    // Attack is floored at 0.5 ms so that attack 0 never divides by zero; decay is the exponential
    // time constant.
    float env = std::min(1.0f, t / std::max(attack, 0.0005f)) * std::exp(-t / decay);
    // The last 10 ms ramps to zero at `length`.
    env *= std::min(1.0f, (length - t) / 0.01f);
    s.samples[i0 + k] += amp * env * lp2 * 4;
  }
}

std::vector<unsigned char> finish_wav(Sound& s, float peak) {
  // Short fades at both ends so nothing clicks when the sound starts or is cut.
  std::size_t fade = SAMPLE_RATE / 500, n = s.samples.size();
  // fade is 22050 / 500 = 44 samples; each pass scales one sample at each end by the same ramp
  // value.
  for (std::size_t k = 0; k < fade && k < n; ++k) {
    s.samples[k] *= float(k) / fade;
    s.samples[n - 1 - k] *= float(k) / fade;
  }
  float max = 0;
  for (float v : s.samples) max = std::max(max, std::fabs(v));
  // Normalises so the loudest sample lands at peak; an all-silent sound gets gain 0 instead of a
  // division by zero.
  float gain = max > 0 ? peak / max : 0;
  std::vector<unsigned char> out;
  std::uint32_t data = std::uint32_t(n * 2);
  tag(out, "RIFF");
  // The RIFF size counts everything after this field: 4 bytes for WAVE, 24 for the fmt chunk with
  // its header and 8 for the data header make 36, plus the sample bytes.
  put(out, 36 + data, 4);
  tag(out, "WAVE");
  tag(out, "fmt ");
  // The fmt chunk body is 16 bytes: format, channels, rate, byte rate (22050 × 2 = 44100), block
  // align 2 and 16 bits per sample.
  put(out, 16, 4);
  put(out, 1, 2);  // PCM
  put(out, 1, 2);  // mono
  put(out, SAMPLE_RATE, 4);
  put(out, SAMPLE_RATE * 2, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  tag(out, "data");
  put(out, data, 4);
  for (float v : s.samples) {
    long q = std::lround(v * gain * 32767.0f);
    // Clamped to ±32767. Casting to int16 and masking keeps the two's-complement pattern, so -1 is
    // written as 0xffff.
    q = std::clamp(q, -32767L, 32767L);
    put(out, std::uint32_t(std::int16_t(q)) & 0xffff, 2);
  }
  return out;
}
