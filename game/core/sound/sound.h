// Sound effects in numbered slots, and the background and per-hole music.
#pragma once

// Status codes as the callers expect them: 0 success, negative failure.
constexpr long SOUND_OK = 0;
constexpr long SOUND_FAIL = -2147467259L;          // the general failure code
constexpr long SOUND_OUT_OF_MEMORY = -2147024882L;  // a slot's data could not be held
constexpr int SOUND_SLOTS = 30;

// Effects (OpenAL): one buffer and one source per slot. Without a device every call fails
// at once (or does nothing) and the game runs silent.
long open_sound_device();
long close_sound_device();
void load_sound_slot(const char* path, int slot);
long play_sound_slot(int loop, int slot);
void stop_sound_slot(int rewind, int slot);
long is_sound_slot_playing(int slot);
long restore_sound_buffers();
// The device that open_sound_device opens: null (the default) for the system's default
// device. Tests name one that does not exist to stand for a machine without a sound card.
void use_sound_device_named(const char* name);

// Music (FluidSynth): one tune at a time, repeated until stopped.
long play_music_file(const char* path);
long stop_music();
// 1 while a tune is playing, else 0.
int is_music_playing();
// The synthesizer with its loaded soundfont, made by the first tune and kept for the run
// (null before); for checking that a new tune does not load the soundfont again.
const void* music_synthesizer();

// Loads the slots from the "sounds" folder and starts the current hole's music.
void load_sounds_and_music();
