// Sound effects and music. Until a sound back end exists every call reports failure,
// so the game runs silent.
#include "core/sound.h"

long open_sound_device() { return SOUND_FAIL; }
long close_sound_device() { return SOUND_OK; }
void load_sound_slot(const char*, int) {}
long play_sound_slot(int, int) { return SOUND_FAIL; }
void stop_sound_slot(int, int) {}
long is_sound_slot_playing(int) { return SOUND_FAIL; }
long play_music_file(const char*) { return SOUND_FAIL; }
long stop_music() { return SOUND_OK; }
void load_sounds_and_music() {}
