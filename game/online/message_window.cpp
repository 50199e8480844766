// The message window's shared text: filter, append and status print.
#include "online/message_window.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "online/net_state.h"

// Read and written under game_mutex by both threads. widget_text_changed is only set here; nothing
// in this file clears it.
MessageWindow message_window;
// Null until a program without a window sets it. print_status_text passes it the filtered text,
// including texts a running game keeps out of the window.
void (*message_text_observer)(const char* text) = nullptr;
bool online_trace_enabled = false;

const char ALLOWED_MESSAGE_CHARS[] =
    " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n"
    "?.;,!*:\"/+-|'@#$%^&<>()[]{}_";

// The '\0' test is needed because strchr also finds the array's own terminator, so '\0' would
// otherwise count as allowed.
bool is_allowed_message_char(char c) {
  return c != '\0' && std::strchr(ALLOWED_MESSAGE_CHARS, c) != nullptr;
}

bool sanitize_message_text(char* text) {
  // A null text is left alone and still reports success. The loop stops at the terminator, so the
  // length never changes: only bytes outside the list, such as a tab or any byte above 127, become
  // blanks.
  if (!text) return true;
  for (char* p = text; *p; ++p) {
    if (!is_allowed_message_char(*p)) {
      std::lock_guard<std::recursive_mutex> lock(game_mutex);
      *p = ' ';
    }
  }
  return true;
}

namespace {

// The newest message's line ending: one final line break, with runs of them collapsed.
std::string normalise_line_ending(std::string message) {
  // Worked: "a\n\n\n" loses two breaks and becomes "a\n". "\n\n" shrinks to "\n", which the short
  // case below turns into " \n".
  bool dropped = false;
  while (message.size() >= 2 && message[message.size() - 1] == '\n' &&
         message[message.size() - 2] == '\n') {
    message.pop_back();
    dropped = true;
  }
  if (dropped) {
    // After a run was dropped, a text this short is rebuilt as its first character, a break turned
    // into a blank, plus one break.
    if (message.size() < 3) {
      char first = message[0] == '\n' ? ' ' : message[0];
      return std::string(1, first) + "\n";
    }
    return message;
  }
  // Without a run, "" becomes "\n". A text ending in a break, or whose next-to-last character is a
  // break, is kept. Anything else gains one break, so "hi" becomes "hi\n".
  size_t n = message.size();
  if (n == 0) return "\n";
  if (message[n - 1] == '\n') return message;
  if (n >= 2 && message[n - 2] == '\n') return message;
  return message + "\n";
}

// The last 29 lines of the history: the text after the 30th line break from its end.
std::string keep_last_lines(const std::string& previous) {
  int breaks = 0;
  for (size_t i = previous.size(); i-- > 0;) {
    if (previous[i] == '\n' && ++breaks == MESSAGE_KEPT_LINES + 1) return previous.substr(i + 1);
  }
  return previous;
}

void copy_text(char* target, const std::string& text) {
  // Cut at 32767 bytes so the terminator always fits; a longer text loses its end, not its start.
  size_t n = text.size() < MESSAGE_TEXT_SIZE - 1 ? text.size() : MESSAGE_TEXT_SIZE - 1;
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

}  // namespace

void trace_online(const char* kind, const char* text) {
  if (!online_trace_enabled || !text) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  ::gmtime_r(&now.tv_sec, &utc);
  char stamp[48];
  // tv_nsec / 1000000 gives the milliseconds, 0 to 999. A stamp reads like "13:05:09.042 window|
  // ".
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld %s| ", utc.tm_hour, utc.tm_min, utc.tm_sec,
                now.tv_nsec / 1000000, kind);
  // Every line of a text of several lines gets the stamp; blank lines are left out.
  std::string lines;
  for (const char* start = text; *start;) {
    const char* end = std::strchr(start, '\n');
    const std::size_t length = end ? static_cast<std::size_t>(end - start) : std::strlen(start);
    // strspn counts the leading blanks. For an empty or all-blank line that count reaches the
    // length, so only lines with some other character are written.
    if (std::strspn(start, " ") < length) lines.append(stamp).append(start, length).append("\n");
    // Steps past the break; on a last line without one it lands on the terminator and the loop
    // ends.
    start += length + (end ? 1 : 0);
  }
  // Standard error is unbuffered: one write keeps the lines together.
  for (std::size_t written = 0; written < lines.size();) {
    const ssize_t n = ::write(STDERR_FILENO, lines.data() + written, lines.size() - written);
    // A failed or empty write ends the loop, and whatever is left of the text is not written.
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
}

void append_message_text(char* text) {
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  // A one-character text, such as a lone line break, adds nothing. The cut at 1000 writes into the
  // caller's buffer.
  if (!text || std::strlen(text) == 1) return;
  if (std::strlen(text) > MESSAGE_MAX_CHARS) text[MESSAGE_MAX_CHARS] = '\0';
  MessageWindow& w = message_window;
  // After a reset the old history is ignored; the reset flag stays 'Y' until the branch below
  // replaces both texts.
  std::string previous = w.window_reset == 'Y' ? std::string() : std::string(w.message_history);
  std::string message = normalise_line_ending(text);
  if (online_trace_enabled) trace_online("window", message.c_str());
  if (message.find('>') != std::string::npos && w.theme_switch_enabled == 'Y') {
    w.chat_colours_pending = 1;
    w.theme_switch_enabled = 'N';
  }
  previous = keep_last_lines(previous);
  if (w.window_reset == 'Y') {
    copy_text(w.widget_text, message);
    copy_text(w.message_history, message);
    w.window_reset = 'N';
  } else {
    // The widget copy gets an extra blank and break after the newest message; the history does
    // not, so the next append continues right after it.
    copy_text(w.widget_text, previous + message + " \n");
    copy_text(w.message_history, previous + message);
  }
  w.widget_text_changed = 1;
}

void print_status_text(char* text) {
  bool in_game;
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    // Only the mode is read under the lock here; append_message_text takes the lock itself.
    in_game = message_window.window_mode == 'Z';
  }
  if (in_game) {
    if ((message_text_observer || online_trace_enabled) && text) {
      // A running game filters a copy, so the caller's text stays unchanged and the window is not
      // touched.
      std::string shown_copy = text;
      sanitize_message_text(shown_copy.data());
      if (message_text_observer) message_text_observer(shown_copy.c_str());
      trace_online("not shown", shown_copy.c_str());
    }
    return;
  }
  // Outside a game the caller's own buffer is filtered, and the append may cut it, so it must be
  // writable.
  sanitize_message_text(text);
  if (message_text_observer && text) message_text_observer(text);
  append_message_text(text);
}

void print_status_format(const char* format, ...) {
  char buffer[PRINT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  // Anything over 511 characters is cut; the buffer is always terminated.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  print_status_text(buffer);
}
