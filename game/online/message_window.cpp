// The message window's shared text: filter, append and status print.
#include "online/message_window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "online/net_state.h"

MessageWindow message_window;
void (*message_text_observer)(const char* text) = nullptr;

const char ALLOWED_MESSAGE_CHARS[] =
    " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n"
    "?.;,!*:\"/+-|'@#$%^&<>()[]{}_";

bool is_allowed_message_char(char c) {
  return c != '\0' && std::strchr(ALLOWED_MESSAGE_CHARS, c) != nullptr;
}

bool sanitize_message_text(char* text) {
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
  bool dropped = false;
  while (message.size() >= 2 && message[message.size() - 1] == '\n' &&
         message[message.size() - 2] == '\n') {
    message.pop_back();
    dropped = true;
  }
  if (dropped) {
    if (message.size() < 3) {
      char first = message[0] == '\n' ? ' ' : message[0];
      return std::string(1, first) + "\n";
    }
    return message;
  }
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
  size_t n = text.size() < MESSAGE_TEXT_SIZE - 1 ? text.size() : MESSAGE_TEXT_SIZE - 1;
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

}  // namespace

void append_message_text(char* text) {
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  if (!text || std::strlen(text) == 1) return;
  if (std::strlen(text) > MESSAGE_MAX_CHARS) text[MESSAGE_MAX_CHARS] = '\0';
  MessageWindow& w = message_window;
  std::string previous = w.window_reset == 'Y' ? std::string() : std::string(w.message_history);
  std::string message = normalise_line_ending(text);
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
    copy_text(w.widget_text, previous + message + " \n");
    copy_text(w.message_history, previous + message);
  }
  w.widget_text_changed = 1;
  if (message_text_observer) message_text_observer(message.c_str());
}

void print_status_text(char* text) {
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    if (message_window.window_mode == 'Z') return;
  }
  sanitize_message_text(text);
  append_message_text(text);
}

void print_status_format(const char* format, ...) {
  char buffer[PRINT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  print_status_text(buffer);
}
