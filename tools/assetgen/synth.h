// A tiny offline synthesiser for the sound effects: tones with envelopes, filtered noise,
// and the WAV writer (PCM, 16-bit, mono, 22050 Hz).
#pragma once

#include <cstdint>
#include <vector>

constexpr int SAMPLE_RATE = 22050;

struct Sound {
  std::vector<float> samples;
  explicit Sound(float seconds) : samples(std::size_t(seconds * SAMPLE_RATE), 0.0f) {}
  float seconds() const { return float(samples.size()) / SAMPLE_RATE; }
};

// Percussive tone: instant attack (a few ms), exponential decay with time constant `decay`.
// `partials` are frequency ratios with their own amplitude, each decaying faster by `damp`.
struct Partial {
  float ratio, amplitude;
};
void add_strike(Sound& s, float start, float freq, float amp, float decay,
                const std::vector<Partial>& partials = {{1, 1}}, float damp = 1.5f);
// Sustained tone with attack, hold and release; optional vibrato; `bright` adds harmonics.
void add_note(Sound& s, float start, float length, float freq, float amp, float attack = 0.01f,
              float release = 0.08f, float bright = 0.3f, float vibrato = 0.0f);
// Tone whose frequency slides from f0 to f1 (exponentially) over its length.
void add_sweep(Sound& s, float start, float length, float f0, float f1, float amp, float vibrato_hz = 0,
               float vibrato_depth = 0);
// Noise through a band (one-pole high-pass then low-pass), with an attack/decay envelope.
void add_noise(Sound& s, float start, float length, float amp, float low_hz, float high_hz, float attack,
               float decay, std::uint32_t seed);
// Fades both ends, scales the peak to `peak` and writes the WAV file bytes.
std::vector<unsigned char> finish_wav(Sound& s, float peak = 0.8f);
float note_hz(int midi_note);
