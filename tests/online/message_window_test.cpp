// The message window's filter, line endings, 30-line history and status print.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/message_window.h"

namespace {

void fresh_window() { message_window = MessageWindow(); }

// Takes the text by value so that append_message_text can write into its buffer, as it does when
// cutting long texts, without touching the caller's literal.
void append(std::string text) { append_message_text(text.data()); }

TEST(MessageWindow, SanitizeBlanksEveryCharacterOutsideTheAllowedSet) {
  // The allowed set holds 92 characters; this text uses only allowed ones and a line break, so
  // sanitizing leaves it as it was and returns true.
  EXPECT_EQ(std::string(ALLOWED_MESSAGE_CHARS).size(), 92u);
  std::string text = "ok?.;,!*:\"/+-|'@#$%^&<>()[]{}_ 09azAZ\n";
  std::string kept = text;
  EXPECT_TRUE(sanitize_message_text(text.data()));
  EXPECT_EQ(text, kept);
  // Tab, backslash, tilde, backquote, equals sign, a high byte and a carriage return each become
  // one space, so the length is kept: 15 characters in, 15 out.
  std::string bad = "a\tb\\c~d`e=f\xe9g\rh";
  sanitize_message_text(bad.data());
  EXPECT_EQ(bad, "a b c d e f g h");
}

TEST(MessageWindow, LineEndingsOfTheNewestMessage) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"hello", "hello\n"},          {"hello\n", "hello\n"},   {"hello\n\n\n", "hello\n"},
      {"ab\n\n", "ab\n"},            {"\n\n", " \n"},          {"a\n\n", "a\n"},
      {"", "\n"},                    {"two\nx", "two\nx"},     {"one\ntwo", "one\ntwo\n"},
  };
  // Each case starts from an empty window, so the text both makes the history and replaces the
  // widget text; trailing line breaks collapse to one, a plain "hello" gains one, an empty text
  // shows a lone line break, and "\n\n" shows as " \n".
  for (const Case& c : cases) {
    fresh_window();
    append(c.text);
    EXPECT_STREQ(message_window.message_history, c.shown) << '"' << c.text << '"';
    EXPECT_STREQ(message_window.widget_text, c.shown) << "the first text replaces the window";
    EXPECT_EQ(message_window.window_reset, 'N');
  }
}

TEST(MessageWindow, OneCharacterTextsAreIgnoredAndLongOnesCut) {
  fresh_window();
  append("first\n");
  // The texts "\n" and "x" are one character each and leave the history as it was.
  append("\n");
  append("x");
  EXPECT_STREQ(message_window.message_history, "first\n");

  std::string long_text(1500, 'q');
  // Passes long_text's own buffer, so the 1500-character text is cut in place; strlen on the next
  // line sees 1000 while the std::string's size stays 1500.
  append_message_text(long_text.data());
  EXPECT_EQ(std::strlen(long_text.c_str()), 1000u) << "the caller's text is cut";
  EXPECT_EQ(std::string(message_window.message_history), "first\n" + std::string(1000, 'q') + "\n");
}

TEST(MessageWindow, KeepsTheLastThirtyLinesWithABlankLineUnder) {
  fresh_window();
  for (int i = 1; i <= 40; ++i) append("line " + std::to_string(i) + "\n");
  std::string expected;
  for (int i = 11; i <= 40; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(std::string(message_window.message_history), expected);
  EXPECT_EQ(std::string(message_window.widget_text), expected + " \n");
  EXPECT_EQ(message_window.widget_text_changed, 1);
}

TEST(MessageWindow, TheFirstChatLineSwitchesTheThemeOncePerRun) {
  fresh_window();
  append("Waiting\n");
  EXPECT_EQ(message_window.chat_colours_pending, 0);
  // A line of the form "Ann> hi" sets chat_colours_pending where "Waiting" did not; once that has
  // happened, "Bob> hello" leaves it at 0 even after it is cleared, since theme_switch_enabled is
  // now 'N'.
  append("Ann> hi\n");
  EXPECT_EQ(message_window.chat_colours_pending, 1);
  EXPECT_EQ(message_window.theme_switch_enabled, 'N');
  message_window.chat_colours_pending = 0;
  append("Bob> hello\n");
  EXPECT_EQ(message_window.chat_colours_pending, 0);
}

TEST(MessageWindow, StatusPrintsAreDroppedDuringAGameAndSanitizedOtherwise) {
  fresh_window();
  // With window_mode 'Z' the print adds nothing and leaves widget_text_changed at 0; with 'J' both
  // the format's tab and '=' and the argument's '~' are turned into spaces.
  message_window.window_mode = 'Z';
  print_status_format("Room name: %s\n", "x");
  EXPECT_STREQ(message_window.message_history, "");
  EXPECT_EQ(message_window.widget_text_changed, 0);

  message_window.window_mode = 'J';
  print_status_format("bad\tname=%s\n", "a~b");
  EXPECT_STREQ(message_window.message_history, "bad name a b\n");

  std::string huge(2000, 'n');
  print_status_format("Downloaded user. name=%s\n", huge.c_str());
  std::string history = message_window.message_history;
  // The 2000-character argument pushes the line past the print buffer: it keeps PRINT_BUFFER_SIZE
  // - 1 characters, losing the format's own line break, and the window adds one back.
  EXPECT_EQ(history.substr(history.find("Downloaded")).size(), PRINT_BUFFER_SIZE - 1 + 1u)
      << "a formatted line is cut to the print buffer and ends with one line break";
}

}  // namespace
