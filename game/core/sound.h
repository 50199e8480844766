// Sound effects in numbered slots, and the background and per-hole music.
#pragma once

// Status codes as the callers expect them: 0 success, negative failure.
constexpr long SOUND_OK = 0;
constexpr long SOUND_FAIL = -2147467259L;  // the general failure code
constexpr int SOUND_SLOTS = 30;

long open_sound_device();
long close_sound_device();
void load_sound_slot(const char* path, int slot);
long play_sound_slot(int loop, int slot);
void stop_sound_slot(int rewind, int slot);
long is_sound_slot_playing(int slot);
long play_music_file(const char* path);
long stop_music();
void load_sounds_and_music();
