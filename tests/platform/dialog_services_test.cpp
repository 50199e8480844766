// Message boxes and file choosers: the replaceable services, the fall-back without a display,
// and the case-blind file patterns given to the chooser.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "platform/file_patterns.h"
#include "platform/message_box.h"

namespace {

// Records each (text, caption) pair; the test expects null arguments to reach the service as empty
// strings.
struct MessageRecorder : MessageBoxService {
  std::vector<std::pair<std::string, std::string>> shown;
  void show(const char* text, const char* caption) override { shown.emplace_back(text, caption); }
};

// Cancels when answer is empty or does not fit with its terminator: for size 64, an answer of 64
// characters needs 65 bytes and is refused, and out is left untouched.
struct ScriptedChooser : FileDialogService {
  std::string answer;  // empty: cancel
  struct Call {
    bool save;
    std::string title, folder, pattern;
    std::size_t size;
  };
  std::vector<Call> calls;
  bool choose(bool save, const char* title, const char* folder, const char* pattern, char* out,
              std::size_t size) override {
    // Every call is recorded, cancelled or not, so the arguments the wrappers pass through can be
    // checked afterwards.
    calls.push_back({save, title, folder, pattern, size});
    if (answer.empty() || answer.size() >= size) return false;
    std::strcpy(out, answer.c_str());
    return true;
  }
};

TEST(MessageBox, InstalledServiceReceivesEveryBox) {
  MessageRecorder recorder;
  set_message_box_service(&recorder);
  show_message_box("Bad wave file", "Bad wave file");
  show_message_box("Could not load segment", "PlayPri");
  show_message_box(nullptr, nullptr);
  // Uninstalled before asserting so a failed assertion does not leave this stack object installed
  // for later tests.
  set_message_box_service(nullptr);
  ASSERT_EQ(recorder.shown.size(), 3u);
  EXPECT_EQ(recorder.shown[1], (std::pair<std::string, std::string>{"Could not load segment", "PlayPri"}));
  EXPECT_EQ(recorder.shown[2], (std::pair<std::string, std::string>{"", ""}));
}

TEST(FileDialog, InstalledServiceAnswers) {
  ScriptedChooser chooser;
  set_file_dialog_service(&chooser);
  char out[64] = "untouched";
  chooser.answer = "/holes/one.top";
  EXPECT_TRUE(choose_open_file("Open Hole", "/holes", "*.top", out, sizeof out));
  EXPECT_STREQ(out, "/holes/one.top");
  chooser.answer.clear();
  std::strcpy(out, "untouched");
  EXPECT_FALSE(choose_save_file("Save Hole", "/holes", "*.top", out, sizeof out));
  // A cancelled choice must not write into the caller's buffer.
  EXPECT_STREQ(out, "untouched");
  set_file_dialog_service(nullptr);

  ASSERT_EQ(chooser.calls.size(), 2u);
  EXPECT_FALSE(chooser.calls[0].save);
  EXPECT_TRUE(chooser.calls[1].save);
  EXPECT_EQ(chooser.calls[1].title, "Save Hole");
  EXPECT_EQ(chooser.calls[1].folder, "/holes");
  EXPECT_EQ(chooser.calls[1].pattern, "*.top");
  EXPECT_EQ(chooser.calls[1].size, sizeof out);
}

// Without a display nothing can be shown: the text goes to the error stream and every
// chooser reports a cancel, instead of the program stopping.
TEST(DialogsWithoutDisplay, FallBackQuietly) {
  // Both display variables go, so neither an X nor a Wayland connection can be found.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  testing::internal::CaptureStderr();
  show_message_box("Load file failed", "load file failed");
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Load file failed"), std::string::npos) << printed;

  char out[32] = "untouched";
  EXPECT_FALSE(choose_open_file("Open", "/tmp", "*.top", out, sizeof out));
  EXPECT_FALSE(choose_save_file("Save", "/tmp", "*.top", out, sizeof out));
  // Neither chooser touched the buffer on its reported cancel.
  EXPECT_STREQ(out, "untouched");
}

TEST(FilePatterns, MatchWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    std::vector<std::string> globs;
  };
  // Each letter becomes a two-case bracket, while '*', '?', digits and '_' stay as they are;
  // letters already in a bracket set gain their other case ([ab] becomes [aAbB]); ';' separates
  // globs and empty pieces are dropped, so ";;" and "" give none.
  const Case cases[] = {
      {"*.top", {"*.[tT][oO][pP]"}},
      {"*.top;*.Cor", {"*.[tT][oO][pP]", "*.[cC][oO][rR]"}},
      {"hole?_1.*", {"[hH][oO][lL][eE]?_1.*"}},
      {"*.[ab]x", {"*.[aAbB][xX]"}},
      {";;", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(case_insensitive_globs(c.pattern), c.globs) << c.pattern;
  EXPECT_TRUE(case_insensitive_globs(nullptr).empty());

  // A filter may carry the name the chooser shows before a '|'.
  const ChooserFilter named = chooser_filter("Course files (*.cor)|*.cor");
  EXPECT_EQ(named.name, "Course files (*.cor)");
  EXPECT_EQ(named.globs, std::vector<std::string>{"*.[cC][oO][rR]"});
  const ChooserFilter bare = chooser_filter("*.top");
  EXPECT_EQ(bare.name, "*.top");
  EXPECT_EQ(bare.globs, std::vector<std::string>{"*.[tT][oO][pP]"});

  // fnmatch with flags 0 matches case-sensitively, so the upper and mixed-case names match only
  // through the brackets; "one.tops" fails because the three bracketed letters must end the name.
  const std::string glob = case_insensitive_globs("*.top")[0];
  for (const char* name : {"one.top", "ONE.TOP", "Hole.Top"}) EXPECT_EQ(fnmatch(glob.c_str(), name, 0), 0) << name;
  for (const char* name : {"one.tops", "one.tp", "top"}) EXPECT_NE(fnmatch(glob.c_str(), name, 0), 0) << name;
}

}  // namespace
