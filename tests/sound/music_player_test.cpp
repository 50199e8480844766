// The music player: a tune that repeats until stopped, the files it refuses, and the game
// going on without music when there is no audio output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/sound/sound.h"
#include "sound_test_support.h"

using namespace sound_test;

namespace {

class MusicTest : public SoundTest {
 protected:
  void SetUp() override {
    if (!have_soundfont()) GTEST_SKIP() << "no General MIDI soundfont installed";
    SoundTest::SetUp();
  }
};

long file_size(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

TEST_F(MusicTest, TuneRepeatsUntilStopped) {
  std::string tune = folder.write("tune.mid", short_tune());
  ASSERT_EQ(play_music_file(tune.c_str()), SOUND_OK);
  EXPECT_EQ(is_music_playing(), 1);
  // Well past the quarter-second tune, it is playing still, round again.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(is_music_playing(), 1);
  EXPECT_EQ(stop_music(), SOUND_OK);
  EXPECT_EQ(is_music_playing(), 0);
  EXPECT_GT(file_size(folder.file("music.wav")), 44);  // the output got more than a header
  EXPECT_EQ(stop_music(), SOUND_OK);
  EXPECT_TRUE(boxes.shown.empty());
}

// A hole change starts a new tune: the soundfont, slow to load, is loaded once for the run.
TEST_F(MusicTest, NextTuneKeepsTheSynthesizerAndItsSoundfont) {
  std::string tune = folder.write("tune.mid", short_tune());
  ASSERT_EQ(play_music_file(tune.c_str()), SOUND_OK);
  const void* synth = music_synthesizer();
  ASSERT_NE(synth, nullptr);
  std::string other = folder.write("other.mid", short_tune());
  ASSERT_EQ(play_music_file(other.c_str()), SOUND_OK);
  EXPECT_EQ(music_synthesizer(), synth);
  EXPECT_EQ(stop_music(), SOUND_OK);
  EXPECT_EQ(music_synthesizer(), synth);
  // After a stop (the sound switched off and on) the kept synthesizer plays again.
  ::unlink(folder.file("music.wav").c_str());
  ASSERT_EQ(play_music_file(tune.c_str()), SOUND_OK);
  EXPECT_EQ(is_music_playing(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(stop_music(), SOUND_OK);
  EXPECT_GT(file_size(folder.file("music.wav")), 44);
  EXPECT_EQ(music_synthesizer(), synth);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MusicTest, PathWithBackslashesAndOtherCaseIsFound) {
  folder.write("sounds/Tune.mid", short_tune());
  ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  EXPECT_EQ(play_music_file(".\\SOUNDS\\tune.MID"), SOUND_OK);
  EXPECT_EQ(is_music_playing(), 1);
  // A bare name is looked up in the current directory; the first tune gives way.
  folder.write("Other.mid", short_tune());
  EXPECT_EQ(play_music_file("other.mid"), SOUND_OK);
  EXPECT_EQ(is_music_playing(), 1);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MusicTest, FilesThatCannotPlayShowTheSegmentBox) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file at all
  } cases[] = {
      {"missing", ""},
      {"not MIDI", "RIFF and so on, a wave file perhaps"},
      {"cut off", short_tune().substr(0, 20)},
      {"no length at all (would restart without pause)", midi_file("")},
      {"broken event", midi_file(std::string("\x00\x3c\x60", 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.bytes.empty() ? folder.file("none.mid") : folder.write("bad.mid", c.bytes);
    boxes.shown.clear();
    EXPECT_EQ(play_music_file(path.c_str()), SOUND_FAIL);
    EXPECT_EQ(is_music_playing(), 0);
    EXPECT_EQ(boxes.shown, (std::vector<std::pair<std::string, std::string>>{{"Could not load segment", "PlayPri"}}));
  }
}

TEST_F(MusicTest, NoAudioOutputMeansNoMusicAndNoBox) {
  std::string tune = folder.write("tune.mid", short_tune());
  ::setenv("ZEMBROOK_AUDIO_DRIVER", "zembrook-no-such-driver", 1);
  EXPECT_EQ(play_music_file(tune.c_str()), SOUND_FAIL);
  EXPECT_EQ(is_music_playing(), 0);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(stop_music(), SOUND_OK);
}

}  // namespace
