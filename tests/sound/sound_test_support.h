// Shared set-up of the sound tests: OpenAL's null device, music rendered into a file, a
// message-box recorder, and a game folder with a "sounds" folder of fixtures.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/hole/course_table.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/sound/sound.h"
#include "sound_fixtures.h"

namespace sound_test {

inline const char* const SLOT_FILE_NAMES[22] = {
    "ball_hit_wood.wav", "putter_hit_ball.wav", "ball_in_cup.wav", "ball_in_water.wav",
    "warp.wav", "sand.wav", "block_moving.wav", "bumper.wav", "conveyor.wav",
    "ball_hit_ball.wav", "ball_hit_edge.wav", "01.wav", "02.wav", "03.wav", "04.wav",
    "05.wav", "06.wav", "07.wav", "08.wav", "09.wav", "10.wav", "11.wav"};

inline bool have_soundfont() {
  return ::access("/usr/share/sounds/sf2/TimGM6mb.sf2", R_OK) == 0 ||
         ::access("/usr/share/sounds/sf2/default-GM.sf2", R_OK) == 0;
}

// Waits, within a generous bound, for a slot to stop playing; false if it never did.
inline bool wait_until_silent(int slot, std::chrono::seconds bound = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + bound;
  while (is_sound_slot_playing(slot) == 1) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_message_box_service(&boxes);
    char here[4096];
    start_directory = ::getcwd(here, sizeof here) ? here : "/";
    ::mkdir(folder.file("sounds").c_str(), 0755);
    settings.launch_directory = folder.path();
    course_table = CourseTable{};
    score_board.current_hole = 1;
    use_sound_device_named(nullptr);
    ::setenv("ZEMBROOK_AUDIO_DRIVER", ("file:" + folder.file("music.wav")).c_str(), 1);
  }
  void TearDown() override {
    stop_music();
    close_sound_device();
    use_sound_device_named(nullptr);
    set_message_box_service(nullptr);
    ::unsetenv("ZEMBROOK_AUDIO_DRIVER");
    (void)::chdir(start_directory.c_str());
  }
  void write_slot_files() {
    for (const char* name : SLOT_FILE_NAMES) folder.write(std::string("sounds/") + name, wav_file(1, 22050, 16, 0.02));
  }
  // The boxes shown, apart from the music's.
  std::vector<std::pair<std::string, std::string>> effect_boxes() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& box : boxes.shown)
      if (box.second != "PlayPri") out.push_back(box);
    return out;
  }

  TempFolder folder;
  MessageRecorder boxes;
  std::string start_directory;
};

}  // namespace sound_test
