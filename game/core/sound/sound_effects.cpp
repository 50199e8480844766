// Sound effects: a bank of 30 slots, each one OpenAL buffer filled once from a WAV file and
// one source that plays it; and the loading of the whole bank with the hole's music.
#include <AL/al.h>
#include <AL/alc.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/sound/audio_quiet.h"
#include "core/hole/course_table.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/sound/sound.h"
#include "core/sound/wave_reader.h"
#include "platform/message_box.h"
#include "platform/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Effects are short: data beyond 256 MiB is refused rather than held in memory.
constexpr std::uint32_t MAX_SLOT_DATA = 0x0FFFFFFF;
// How long past its own length a one-shot sound may still claim to be playing.
constexpr auto PLAY_SLACK = std::chrono::seconds(2);

struct SoundSlot {
  ALuint buffer = 0;
  ALuint source = 0;
  ALenum al_format = 0;
  ALsizei frequency = 0;
  double seconds = 0;  // length of the data
  bool looping = false;
  Clock::time_point deadline{};  // a one-shot play has surely ended by then
};

struct SoundBank {
  ALCdevice* sound_device = nullptr;
  ALCcontext* sound_context = nullptr;
  SoundSlot sound_buffers[SOUND_SLOTS];
  int sound_count = 0;
  int last_buffer_size = 0;
  std::unique_ptr<WaveReader> wave_reader;
};

SoundBank bank;
std::string device_name;
bool device_named = false;

// Slots 0 to 21, in the order they load; 11 to 21 are the stroke results.
const char* const SLOT_FILES[] = {
    "ball_hit_wood.wav", "putter_hit_ball.wav", "ball_in_cup.wav", "ball_in_water.wav",
    "warp.wav", "sand.wav", "block_moving.wav", "bumper.wav", "conveyor.wav",
    "ball_hit_ball.wav", "ball_hit_edge.wav", "01.wav", "02.wav", "03.wav", "04.wav",
    "05.wav", "06.wav", "07.wav", "08.wav", "09.wav", "10.wav", "11.wav"};
constexpr int LOADED_SLOTS = sizeof SLOT_FILES / sizeof SLOT_FILES[0];

bool valid_slot(int slot) { return slot >= 0 && slot < SOUND_SLOTS; }

bool slot_loaded(int slot) { return valid_slot(slot) && bank.sound_buffers[slot].source != 0; }

// Game paths may use '\' and any case; on disk they are '/' and one exact case.
std::string file_on_disk(const char* path) {
  std::string text = path ? path : "";
  std::replace(text.begin(), text.end(), '\\', '/');
  return resolve_path(text);
}

// The OpenAL format for 8- or 16-bit PCM in one or two channels; 0 for anything else.
ALenum al_format_of(const WaveFormat* format) {
  if (format == nullptr || format->format_tag != 1 || format->samples_per_sec == 0) return 0;
  if (format->block_align != format->channels * (format->bits_per_sample / 8)) return 0;
  if (format->channels == 1 && format->bits_per_sample == 8) return AL_FORMAT_MONO8;
  if (format->channels == 1 && format->bits_per_sample == 16) return AL_FORMAT_MONO16;
  if (format->channels == 2 && format->bits_per_sample == 8) return AL_FORMAT_STEREO8;
  if (format->channels == 2 && format->bits_per_sample == 16) return AL_FORMAT_STEREO16;
  return 0;
}

void release_slot(int slot) {
  SoundSlot& entry = bank.sound_buffers[slot];
  if (entry.source != 0) {
    alSourceStop(entry.source);
    alDeleteSources(1, &entry.source);
  }
  if (entry.buffer != 0) alDeleteBuffers(1, &entry.buffer);
  entry = SoundSlot{};
}

// Makes the slot's buffer and source for the reader's format and data size.
bool create_slot_buffer(int slot) {
  const WaveFormat* format = bank.wave_reader->format();
  ALenum al_format = al_format_of(format);
  std::uint32_t size = bank.wave_reader->data_size();
  if (al_format == 0 || size < format->block_align || size > MAX_SLOT_DATA) return false;
  SoundSlot& entry = bank.sound_buffers[slot];
  alGetError();
  alGenBuffers(1, &entry.buffer);
  if (alGetError() != AL_NO_ERROR) {
    entry = SoundSlot{};
    return false;
  }
  alGenSources(1, &entry.source);
  if (alGetError() != AL_NO_ERROR) {
    entry.source = 0;
    release_slot(slot);
    return false;
  }
  entry.al_format = al_format;
  entry.frequency = static_cast<ALsizei>(format->samples_per_sec);
  return true;
}

// Copies the reader's whole data into the slot's buffer and rewinds the reader.
long fill_slot(int slot) {
  SoundSlot& entry = bank.sound_buffers[slot];
  std::size_t size = static_cast<std::size_t>(bank.last_buffer_size);
  std::vector<unsigned char> data;
  try {
    data.resize(size);
  } catch (const std::bad_alloc&) {
    return SOUND_OUT_OF_MEMORY;
  }
  std::size_t got = 0;
  if (bank.wave_reader->read(size, data.data(), &got) != SOUND_OK || got != size) return SOUND_FAIL;
  bank.wave_reader->reset();
  // OpenAL takes whole sample frames only.
  std::size_t frame = bank.wave_reader->format()->block_align;
  std::size_t whole = size - size % frame;
  alGetError();
  alBufferData(entry.buffer, entry.al_format, data.data(), static_cast<ALsizei>(whole), entry.frequency);
  alSourcei(entry.source, AL_BUFFER, static_cast<ALint>(entry.buffer));
  if (alGetError() != AL_NO_ERROR) return SOUND_FAIL;
  entry.seconds = static_cast<double>(whole / frame) / entry.frequency;
  return SOUND_OK;
}

}  // namespace

void use_sound_device_named(const char* name) {
  device_named = name != nullptr;
  device_name = name ? name : "";
}

long open_sound_device() {
  if (bank.sound_device != nullptr) return SOUND_OK;
  quiet_audio_back_ends();
  ALCdevice* device = alcOpenDevice(device_named ? device_name.c_str() : nullptr);
  if (device == nullptr) return SOUND_FAIL;
  // The mix runs at the effects' own rate: 22050 samples per second.
  const ALCint attributes[] = {ALC_FREQUENCY, 22050, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    return SOUND_FAIL;
  }
  bank.sound_device = device;
  bank.sound_context = context;
  bank.sound_count = 0;
  return SOUND_OK;
}

long close_sound_device() {
  bank.wave_reader.reset();
  if (bank.sound_device != nullptr) {
    for (int slot = 0; slot < SOUND_SLOTS; ++slot) release_slot(slot);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(bank.sound_context);
    alcCloseDevice(bank.sound_device);
  }
  bank.sound_context = nullptr;
  bank.sound_device = nullptr;
  bank.sound_count = 0;
  return SOUND_OK;
}

void load_sound_slot(const char* path, int slot) {
  // Without a device the game is silent: nothing to load onto, and nothing to tell.
  if (bank.sound_device == nullptr || !valid_slot(slot)) return;
  if (!bank.wave_reader) bank.wave_reader = std::make_unique<WaveReader>();
  if (bank.wave_reader->open(file_on_disk(path).c_str()) != SOUND_OK)
    show_message_box("Bad wave file", "Bad wave file");
  // A slot loaded again takes the new file.
  release_slot(slot);
  ++bank.sound_count;
  if (!create_slot_buffer(slot)) {
    show_message_box("Load file failed", "load file failed");
    return;
  }
  bank.last_buffer_size = static_cast<int>(bank.wave_reader->data_size());
  // A slot that cannot be filled is left empty rather than playing silence for its length.
  if (fill_slot(slot) != SOUND_OK) release_slot(slot);
}

long play_sound_slot(int loop, int slot) {
  if (!slot_loaded(slot)) return SOUND_FAIL;
  SoundSlot& entry = bank.sound_buffers[slot];
  ALint state = AL_STOPPED;
  alGetSourcei(entry.source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) {
    alSourceStop(entry.source);
    alSourceRewind(entry.source);
  }
  long restored = restore_sound_buffers();
  if (restored < 0) return restored;
  alGetError();
  alSourcei(entry.source, AL_LOOPING, loop != 0 ? AL_TRUE : AL_FALSE);
  alSourcePlay(entry.source);
  if (alGetError() != AL_NO_ERROR) return SOUND_FAIL;
  entry.looping = loop != 0;
  entry.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(entry.seconds)) + PLAY_SLACK;
  return SOUND_OK;
}

void stop_sound_slot(int rewind, int slot) {
  if (!slot_loaded(slot)) return;
  ALuint source = bank.sound_buffers[slot].source;
  if (rewind != 0) {
    alSourceStop(source);
    alSourceRewind(source);
  } else {
    // Paused keeps the position, so the next play goes on from there.
    alSourcePause(source);
  }
}

long is_sound_slot_playing(int slot) {
  if (!slot_loaded(slot)) return SOUND_FAIL;
  SoundSlot& entry = bank.sound_buffers[slot];
  ALint state = AL_STOPPED;
  alGetSourcei(entry.source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) return 0;
  // Callers wait for a one-shot sound to end; a stalled or lost device must not keep them
  // waiting past the sound's own length.
  if (!entry.looping && Clock::now() > entry.deadline) {
    alSourceStop(entry.source);
    return 0;
  }
  return 1;
}

// OpenAL never takes a buffer's memory away, so there is nothing to restore.
long restore_sound_buffers() { return SOUND_OK; }

void load_sounds_and_music() {
  return_to_directory(settings.launch_directory);
  open_sound_device();
  for (int slot = 0; slot < LOADED_SLOTS; ++slot) {
    std::string path = std::string("sounds/") + SLOT_FILES[slot];
    load_sound_slot(path.c_str(), slot);
  }
  int holes = course_table.course_hole_count;
  int hole = score_board.current_hole;
  if (holes > 0 && hole <= holes) {
    // A hole without music stays quiet: the background tune does not stand in for it.
    if (hole < 1 || hole > MAX_HOLES) return;
    const char* midi = course_table.midi_file[hole - 1];
    if (strcasecmp(midi, NO_MIDI_FILE) != 0) play_music_file(midi);
  } else {
    play_music_file("sounds/Background.mid");
  }
}
