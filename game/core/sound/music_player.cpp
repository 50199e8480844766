// Music: a MIDI file played by FluidSynth with a General MIDI soundfont, repeated without end
// until stop_music. Without a usable audio output the game goes on without music.
#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/sound/audio_quiet.h"
#include "core/sound/midi_check.h"
#include "core/sound/sound.h"
#include "platform/message_box.h"
#include "platform/paths.h"

namespace {

// Music files are small; anything larger is not one.
constexpr long MAX_MIDI_FILE = 8L << 20;
// A tune shorter than this, repeated without end, would keep the synthesizer restarting it.
constexpr long long SHORTEST_TUNE_US = 10000;

// Debian's General MIDI soundfonts: timgm6mb-soundfont's own file, then the system's choice.
const char* const SOUNDFONTS[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"};

// The synthesizer with its soundfont: loading the soundfont takes a tenth of a second or more,
// too long for a hole change, so it is made on the first tune and kept for the whole run.
struct Synthesizer {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
};

// One tune: its output and player; made by play_music_file, released by stop_music.
struct MusicPlayer {
  fluid_player_t* player = nullptr;
  fluid_audio_driver_t* driver = nullptr;
};

Synthesizer synthesizer;
MusicPlayer music;

// The audio output, from ZEMBROOK_AUDIO_DRIVER (read here only): empty for FluidSynth's
// default, a FluidSynth driver name, or "file:PATH" to render into a WAV file (tests).
struct AudioOutput {
  std::string driver;
  std::string file;
};

AudioOutput audio_output() {
  AudioOutput output;
  const char* value = std::getenv("ZEMBROOK_AUDIO_DRIVER");
  if (value == nullptr || *value == '\0') return output;
  std::string text = value;
  if (text.rfind("file:", 0) == 0) {
    output.driver = "file";
    output.file = text.substr(5);
  } else {
    output.driver = text;
  }
  return output;
}

void ignore_fluid_message(int, const char*, void*) {}

// FluidSynth reports a missing sound card and the like itself; the game stays quiet about
// them and shows its own boxes for the failures the player should hear of.
void quiet_fluidsynth() {
  static std::once_flag once;
  std::call_once(once, [] {
    quiet_audio_back_ends();
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, ignore_fluid_message, nullptr);
  });
}

long report(const char* text) {
  stop_music();
  show_message_box(text, "PlayPri");
  return SOUND_FAIL;
}

// The whole file, or false when it cannot be read or is too large to be music.
bool read_music_file(const std::string& path, std::vector<unsigned char>* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(file) : -1;
  ok = ok && size > 0 && size <= MAX_MIDI_FILE && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<std::size_t>(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
  }
  std::fclose(file);
  return ok;
}

bool load_soundfont(fluid_synth_t* synth) {
  for (const char* path : SOUNDFONTS)
    if (fluid_synth_sfload(synth, path, 1) != FLUID_FAILED) return true;
  return false;
}

// FluidSynth's own choice of output, as a fresh settings object has it.
std::string default_audio_driver(fluid_settings_t* settings) {
  char* value = nullptr;
  std::string name;
  if (fluid_settings_getstr_default(settings, "audio.driver", &value) == FLUID_OK && value != nullptr) name = value;
  return name;
}

void release_synthesizer() {
  if (synthesizer.synth != nullptr) delete_fluid_synth(synthesizer.synth);
  if (synthesizer.settings != nullptr) delete_fluid_settings(synthesizer.settings);
  synthesizer = Synthesizer{};
}

// The run's synthesizer, made on first use; null with the failure's text when it cannot be.
fluid_synth_t* the_synthesizer(const char** failure) {
  if (synthesizer.synth != nullptr) return synthesizer.synth;
  synthesizer.settings = new_fluid_settings();
  if (synthesizer.settings != nullptr) synthesizer.synth = new_fluid_synth(synthesizer.settings);
  if (synthesizer.synth == nullptr) {
    release_synthesizer();
    *failure = "Could not create the music synthesizer";
    return nullptr;
  }
  if (!load_soundfont(synthesizer.synth)) {
    release_synthesizer();  // tried again at the next tune
    *failure = "Could not load the General MIDI soundfont";
    return nullptr;
  }
  return synthesizer.synth;
}

}  // namespace

long play_music_file(const char* path) {
  // One tune at a time: whatever plays now gives way.
  stop_music();
  quiet_fluidsynth();

  const char* failure = nullptr;
  fluid_synth_t* synth = the_synthesizer(&failure);
  if (synth == nullptr) return report(failure);
  // The output is chosen anew for each tune, so a changed setting takes effect; the file
  // output reads its name from the synthesizer's settings.
  AudioOutput output = audio_output();
  fluid_settings_t* settings = synthesizer.settings;
  if (!output.driver.empty()) fluid_settings_setstr(settings, "audio.driver", output.driver.c_str());
  else fluid_settings_setstr(settings, "audio.driver", default_audio_driver(settings).c_str());
  if (!output.file.empty()) fluid_settings_setstr(settings, "audio.file.name", output.file.c_str());

  // Game paths may use '\' and any case; a bare name is looked up in the current directory.
  std::string file = path ? path : "";
  std::replace(file.begin(), file.end(), '\\', '/');
  std::vector<unsigned char> song;
  if (!read_music_file(resolve_path(file), &song) ||
      midi_song_length_us(song.data(), song.size()) < SHORTEST_TUNE_US)
    return report("Could not load segment");
  music.player = new_fluid_player(synth);
  // The player gets the bytes just checked, not the file again.
  if (music.player == nullptr || fluid_player_add_mem(music.player, song.data(), song.size()) != FLUID_OK)
    return report("Could not load segment");
  fluid_player_set_loop(music.player, -1);

  music.driver = new_fluid_audio_driver(settings, synth);
  if (music.driver == nullptr) {
    // No audio output (no sound card): the game goes on without music, unannounced.
    stop_music();
    return SOUND_FAIL;
  }
  if (fluid_player_play(music.player) != FLUID_OK) {
    stop_music();
    return SOUND_FAIL;
  }
  return SOUND_OK;
}

long stop_music() {
  const bool had_tune = music.player != nullptr;
  if (music.player != nullptr) fluid_player_stop(music.player);
  // The output goes first: it drives the synthesizer and, through it, the player.
  if (music.driver != nullptr) delete_fluid_audio_driver(music.driver);
  if (music.player != nullptr) delete_fluid_player(music.player);
  // The kept synthesizer forgets the tune's notes and controllers before the next one.
  if (had_tune && synthesizer.synth != nullptr) fluid_synth_system_reset(synthesizer.synth);
  music = MusicPlayer{};
  return SOUND_OK;
}

const void* music_synthesizer() { return synthesizer.synth; }

int is_music_playing() {
  return music.player != nullptr && fluid_player_get_status(music.player) == FLUID_PLAYER_PLAYING ? 1 : 0;
}
