// The effect slots on OpenAL's null device (real mixing in real time, no sound card), the
// slot table of the "sounds" folder, and the silent game without a device.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "sound_test_support.h"

// Declared here so the spawn test can copy the parent's environment for its child.
extern char** environ;

using namespace sound_test;
using Boxes = std::vector<std::pair<std::string, std::string>>;

namespace {

// Every test here plays through the null device, except the child run that stands for a
// machine without a sound card.
const bool null_device_chosen = [] {
  // Runs at static initialisation, before any test opens a device. The spawned child skips it so
  // that it sees no chosen driver.
  if (std::getenv("ZEMBROOK_SOUND_CHILD") == nullptr) ::setenv("ALSOFT_DRIVERS", "null", 1);
  // Returning true gives tests a value to assert on, which keeps this initializer in use.
  return true;
}();

// A bad file shows both boxes, in this order.
const Boxes BAD_FILE_BOXES = {{"Bad wave file", "Bad wave file"}, {"Load file failed", "load file failed"}};

TEST_F(SoundTest, SlotTablePutsEachFileInItsOwnSlot) {
  ASSERT_TRUE(null_device_chosen);
  // Spoiling one file at a time shows which slot it fills: that slot alone stays empty.
  for (int spoiled : {0, 1, 9, 10, 11, 15, 21}) {
    SCOPED_TRACE(SLOT_FILE_NAMES[spoiled]);
    write_slot_files();
    folder.write(std::string("sounds/") + SLOT_FILE_NAMES[spoiled], "not a wave file");
    boxes.shown.clear();
    // Moving away to the root first means the check after loading shows that the load returns to
    // the folder's path rather than leaving the caller's directory.
    ASSERT_EQ(::chdir("/"), 0);
    load_sounds_and_music();
    char here[4096];
    EXPECT_EQ(std::string(::getcwd(here, sizeof here)), folder.path());  // back in the start folder
    EXPECT_EQ(effect_boxes(), BAD_FILE_BOXES);
    for (int slot = 0; slot < SOUND_SLOTS; ++slot) {
      // A loaded, idle slot reports 0. Slots past the 22 files, and the spoiled one, report
      // SOUND_FAIL as empty.
      long expected = slot < 22 && slot != spoiled ? 0 : SOUND_FAIL;
      EXPECT_EQ(is_sound_slot_playing(slot), expected) << "slot " << slot;
    }
    // The device is closed and the music stopped, so the next round loads from scratch.
    close_sound_device();
    stop_music();
  }
}

TEST_F(SoundTest, FilesFoundWithoutRegardToCaseAndBackslashes) {
  folder.write("sounds/Mixed_Case.WAV", wav_file(2, 22050, 16, 0.02));
  ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  ASSERT_EQ(open_sound_device(), SOUND_OK);
  // A leading ".\", backslashes and a case unlike the file's all still find the mixed-case file.
  load_sound_slot(".\\SOUNDS\\mixed_case.wav", 4);
  EXPECT_TRUE(boxes.shown.empty());
  // 0 means loaded and idle; an empty slot would give SOUND_FAIL.
  EXPECT_EQ(is_sound_slot_playing(4), 0);
}

TEST_F(SoundTest, QuarterSecondSoundPlaysThenEnds) {
  std::string path = folder.write("sounds/quarter.wav", wav_file(1, 22050, 16, 0.25));
  ASSERT_EQ(open_sound_device(), SOUND_OK);
  load_sound_slot(path.c_str(), 0);
  ASSERT_TRUE(boxes.shown.empty());
  EXPECT_EQ(is_sound_slot_playing(0), 0);
  // A first argument of 0 plays once. The looping test below uses 1.
  ASSERT_EQ(play_sound_slot(0, 0), SOUND_OK);
  EXPECT_EQ(is_sound_slot_playing(0), 1);
  EXPECT_TRUE(wait_until_silent(0));
  EXPECT_EQ(is_sound_slot_playing(0), 0);
  // A slot plays again after it ended, and a play of a playing slot restarts it.
  EXPECT_EQ(play_sound_slot(0, 0), SOUND_OK);
  // Playing a slot that is already playing restarts it and still succeeds.
  EXPECT_EQ(play_sound_slot(0, 0), SOUND_OK);
  EXPECT_EQ(is_sound_slot_playing(0), 1);
  EXPECT_TRUE(wait_until_silent(0));
}

TEST_F(SoundTest, LoopingSlotSoundsUntilStopped) {
  std::string path = folder.write("sounds/short.wav", wav_file(1, 22050, 8, 0.05));
  ASSERT_EQ(open_sound_device(), SOUND_OK);
  load_sound_slot(path.c_str(), 6);
  ASSERT_EQ(play_sound_slot(1, 6), SOUND_OK);
  // 300 ms is six times the 50 ms sound, so only looping keeps it audible.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several times its length
  EXPECT_EQ(is_sound_slot_playing(6), 1);
  stop_sound_slot(1, 6);
  EXPECT_EQ(is_sound_slot_playing(6), 0);
  // Stopped without rewinding it waits where it was; the next play goes on.
  ASSERT_EQ(play_sound_slot(1, 6), SOUND_OK);
  // A first argument of 0 stops without rewinding, so the play that follows resumes mid-sound and
  // must still end.
  stop_sound_slot(0, 6);
  EXPECT_EQ(is_sound_slot_playing(6), 0);
  ASSERT_EQ(play_sound_slot(0, 6), SOUND_OK);
  EXPECT_TRUE(wait_until_silent(6));
}

TEST_F(SoundTest, EmptyAndUnknownSlotsAreRefused) {
  std::string path = folder.write("sounds/a.wav", wav_file(1, 22050, 16, 0.02));
  ASSERT_EQ(open_sound_device(), SOUND_OK);
  // Neither index lies in the table, so nothing loads and no box is shown.
  load_sound_slot(path.c_str(), SOUND_SLOTS);  // no such slot: nothing is loaded
  load_sound_slot(path.c_str(), -1);
  EXPECT_TRUE(boxes.shown.empty());
  // Slot 0 is in range but still empty, and the others are out of range. Both are refused alike,
  // and stopping them does nothing.
  for (int slot : {-1, 0, 29, 30, 1000}) {
    EXPECT_EQ(play_sound_slot(0, slot), SOUND_FAIL) << slot;
    EXPECT_EQ(is_sound_slot_playing(slot), SOUND_FAIL) << slot;
    stop_sound_slot(1, slot);
  }
  load_sound_slot(path.c_str(), 2);
  EXPECT_EQ(play_sound_slot(0, 2), SOUND_OK);
  // After the device closes, even a loaded slot refuses, and a second close still succeeds.
  close_sound_device();
  EXPECT_EQ(play_sound_slot(0, 2), SOUND_FAIL);
  EXPECT_EQ(is_sound_slot_playing(2), SOUND_FAIL);
  EXPECT_EQ(close_sound_device(), SOUND_OK);
}

// Each file yields no buffer. A missing file shows both boxes, while a readable but unplayable one
// shows only the load box. The ADPCM body adds a two-byte extra size after the 16-byte format.
TEST_F(SoundTest, FormatsWithoutABufferLeaveTheSlotEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
    Boxes expected;
  } cases[] = {
      {"missing file", "", BAD_FILE_BOXES},
      {"24-bit", riff(chunk("fmt ", fmt_body(1, 22050, 24)) + chunk("data", std::string(300, '\0'))),
       {{"Load file failed", "load file failed"}}},
      {"three channels", riff(chunk("fmt ", fmt_body(3, 22050, 16)) + chunk("data", std::string(600, '\0'))),
       {{"Load file failed", "load file failed"}}},
      {"ADPCM", riff(chunk("fmt ", fmt_body(1, 22050, 4, 2) + le16(0)) + chunk("data", std::string(64, '\0'))),
       {{"Load file failed", "load file failed"}}},
      {"no sample data", riff(chunk("fmt ", fmt_body(1, 22050, 16)) + chunk("data", "")),
       {{"Load file failed", "load file failed"}}},
  };
  // One device serves every case, and slot 5 is reused each time.
  ASSERT_EQ(open_sound_device(), SOUND_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.shown.clear();
    std::string path = c.bytes.empty() ? folder.file("sounds/none.wav") : folder.write("sounds/odd.wav", c.bytes);
    load_sound_slot(path.c_str(), 5);
    EXPECT_EQ(boxes.shown, c.expected);
    EXPECT_EQ(play_sound_slot(0, 5), SOUND_FAIL);
  }
}

TEST_F(SoundTest, HoleMusicOrBackgroundTune) {
  if (!have_soundfont()) GTEST_SKIP() << "no General MIDI soundfont installed";
  write_slot_files();
  std::string tune = short_tune();
  // hole counts from 1, so the current hole's entry is midi_file[hole - 1].
  struct Case {
    const char* name;
    int holes, hole;
    std::string midi;  // the current hole's entry
    bool background;   // sounds/Background.mid exists
    bool playing;
    Boxes music_boxes;
  } cases[] = {
      {"no course: background", 0, 1, "", true, true, {}},
      {"hole with its own tune", 3, 2, folder.file("hole2.mid"), false, true, {}},
      {"hole without music stays quiet", 3, 2, "nomidifilepresent", true, false, {}},
      {"hole's tune missing: no background instead", 3, 2, folder.file("missing.mid"), true, false,
       {{"Could not load segment", "PlayPri"}}},
      {"after the last hole: background", 3, 4, "", true, true, {}},
      {"after the last hole, background missing", 3, 4, "", false, false, {{"Could not load segment", "PlayPri"}}},
  };
  // The hole's tune is written once and shared by every row that names it.
  folder.write("hole2.mid", tune);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(folder.file("sounds/Background.mid").c_str());
    // Background.mid exists only in rows that ask for it.
    if (c.background) folder.write("sounds/Background.mid", tune);
    course_table.course_hole_count = c.holes;
    score_board.current_hole = c.hole;
    std::snprintf(course_table.midi_file[c.hole - 1], PATH_SIZE, "%s", c.midi.c_str());
    boxes.shown.clear();
    load_sounds_and_music();
    EXPECT_EQ(is_music_playing(), c.playing ? 1 : 0);
    Boxes music;
    // Only boxes captioned PlayPri come from music; effect boxes are checked apart from them.
    for (const auto& box : boxes.shown)
      if (box.second == "PlayPri") music.push_back(box);
    EXPECT_EQ(music, c.music_boxes);
    // The slot files are valid, so loading shows no effect box.
    EXPECT_TRUE(effect_boxes().empty());
    stop_music();
    close_sound_device();
  }
}

// A machine without a sound card: every call fails at once or does nothing, without boxes,
// and a caller waiting for the intro sound goes straight on.
TEST_F(SoundTest, WithoutADeviceEverythingFailsFastAndSilently) {
  // A device name that cannot exist makes the open fail.
  use_sound_device_named("Zembrook test: no such device");
  write_slot_files();
  std::string path = folder.file("sounds/warp.wav");
  EXPECT_EQ(open_sound_device(), SOUND_FAIL);
  load_sound_slot(path.c_str(), 0);
  // Any answer but SOUND_OK passes.
  if (play_sound_slot(0, 0) == SOUND_OK) ADD_FAILURE() << "played without a device";
  // With a one-second limit, a caller waiting for the slot returns at once instead of hanging.
  EXPECT_TRUE(wait_until_silent(0, std::chrono::seconds(1)));
  EXPECT_EQ(is_sound_slot_playing(0), SOUND_FAIL);
  stop_sound_slot(1, 0);
  // With no buffers, restoring has nothing to do and succeeds.
  EXPECT_EQ(restore_sound_buffers(), SOUND_OK);
  EXPECT_EQ(close_sound_device(), SOUND_OK);
  load_sounds_and_music();
  for (int slot = 0; slot < SOUND_SLOTS; ++slot) EXPECT_EQ(play_sound_slot(0, slot), SOUND_FAIL);
  EXPECT_TRUE(effect_boxes().empty());
}

// Run only as a child of the test below, with no sound set-up in its environment.
TEST_F(SoundTest, DISABLED_ChildWithoutSoundCard) {
  ::unsetenv("ZEMBROOK_AUDIO_DRIVER");
  // The parent also strips this variable, so the child runs on the bare system setup.
  std::string tune = folder.write("tune.mid", short_tune());
  EXPECT_EQ(open_sound_device(), SOUND_FAIL);
  load_sound_slot(folder.write("a.wav", wav_file(1, 22050, 16, 0.02)).c_str(), 0);
  EXPECT_EQ(play_music_file(tune.c_str()), SOUND_FAIL);
  EXPECT_EQ(is_music_playing(), 0);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(SoundQuiet, NoSoundCardMeansNoErrorOutput) {
  // A real card would let the child open a device, so the test only means something without one.
  if (::access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound card";
  TempFolder folder;
  std::vector<std::string> env_text;
  // The environment is copied without the variables that pick a driver or log level, so the child
  // sees only the system's own setup.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("ALSOFT_DRIVERS=", 0) == 0 || entry.rfind("ALSOFT_LOGLEVEL=", 0) == 0 ||
        entry.rfind("ZEMBROOK_AUDIO_DRIVER=", 0) == 0)
      continue;
    env_text.push_back(entry);
  }
  // The marker keeps the child from choosing the null device at start-up.
  env_text.push_back("ZEMBROOK_SOUND_CHILD=1");
  std::vector<char*> env;
  // The pointers point into env_text, which must outlive the spawn.
  for (std::string& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string filter = "--gtest_filter=SoundTest.DISABLED_ChildWithoutSoundCard";
  std::string all = "--gtest_also_run_disabled_tests";
  // Runs this same test binary again, as Linux exposes it.
  std::string self = "/proc/self/exe";
  // The filter selects only the disabled child, and the second flag lets a disabled test run.
  char* args[] = {self.data(), filter.data(), all.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string output = folder.file("stdout.txt");
  // Standard output and standard error go to files that the parent reads afterwards.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string errors = folder.file("stderr.txt");
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, args, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
  // Any error text at all, from the audio library or the game, fails the test.
  EXPECT_EQ(text.str(), "");
  std::ifstream report(output);
  std::stringstream report_text;
  report_text << report.rdbuf();
  // Checking the pass line guards against a filter that matched no test and ran nothing.
  EXPECT_NE(report_text.str().find("[  PASSED  ] 1 test"), std::string::npos) << report_text.str();
}

}  // namespace
