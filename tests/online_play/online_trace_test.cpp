// The online trace on standard error: silent while off, every shown text and every status text a
// running game does not show while on, one stamped line per line of text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>

#include "online/message_window.h"

namespace {

// What `action` wrote to standard error (file descriptor 2, where the trace goes).
std::string standard_error_of(const std::function<void()>& action) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(capture), STDERR_FILENO);
  action();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string text;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

// The trace with every line's time stamp ("hh:mm:ss.mmm ") written as "T "; a line without a
// stamp is left as it is, and then fails the comparison.
std::string with_stamps_as_t(const std::string& trace) {
  std::string out;
  for (std::size_t start = 0; start < trace.size();) {
    std::size_t end = trace.find('\n', start);
    end = end == std::string::npos ? trace.size() : end + 1;
    std::string line = trace.substr(start, end - start);
    const char* shape = "00:00:00.000 ";
    bool stamped = line.size() > 13;
    for (int i = 0; stamped && i < 13; ++i)
      stamped = shape[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
    out += stamped ? "T " + line.substr(13) : line;
    start = end;
  }
  return out;
}

// A fresh message window outside a game, with the trace on or off; the trace is off again after.
class OnlineTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    message_window.window_mode = 'J';
    message_window.window_reset = 'Y';
    message_window.message_history[0] = '\0';
  }
  void TearDown() override { online_trace_enabled = false; }
};

TEST_F(OnlineTrace, IsSilentWhileOff) {
  online_trace_enabled = false;
  char status[] = "Game started.\n";
  const std::string written = standard_error_of([&] {
    print_status_text(status);
    trace_online("putt", "ready to go 1\n");
  });
  EXPECT_EQ(written, "");
  EXPECT_STREQ(message_window.message_history, "Game started.\n");
}

// Each case: the text as printed, whether a game runs, and the trace lines expected (the time
// stamp stands as T).
TEST_F(OnlineTrace, EveryLineOfEveryStatusTextIsStampedShownOrNot) {
  struct Case {
    const char* text;
    char mode;
    const char* expected;
  } cases[] = {
      {"Downloading rooms...", 'J', "T window| Downloading rooms...\n"},
      {"(J)oin room\n(C)reate room\n\n   \n(S)earch rooms\n\n", 'J',
       "T window| (J)oin room\nT window| (C)reate room\nT window| (S)earch rooms\n"},
      // Dropped in a game, but traced; what a stranger sent reaches the trace sanitised.
      {"Dropped ID_X from 123\x1b[2J\n", 'Z', "T not shown| Dropped ID_X from 123 [2J\n"},
      {"x", 'J', ""},  // one character: the window ignores it, and so does the trace
  };
  online_trace_enabled = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    message_window.window_mode = c.mode;
    std::string text = c.text;
    const std::string written = standard_error_of([&] { print_status_text(text.data()); });
    EXPECT_EQ(with_stamps_as_t(written), c.expected);
  }
  EXPECT_STREQ(message_window.message_history, "Downloading rooms...\n(J)oin room\n(C)reate room\n\n   \n(S)earch rooms\n")
      << "the trace changed what the window shows";
}

}  // namespace
