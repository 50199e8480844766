// The message window's shared text: the filter every shown text passes, the append that keeps
// the last 30 lines, and the status print of the online session. No widgets here.
#pragma once

class puaLargeInput;
class puInput;
class puOneShot;

constexpr int MESSAGE_TEXT_SIZE = 32768;
constexpr int MESSAGE_MAX_CHARS = 1000;  // a longer text is cut to this
constexpr int MESSAGE_KEPT_LINES = 29;   // lines of history kept under the newest message
constexpr int PRINT_BUFFER_SIZE = 512;

// Shared by the game thread and the network thread under game_mutex; lives for the whole
// run. The network thread sets window_reset again when it ends; the frame empties
// message_history when it removes the widgets.
struct MessageWindow {
  char window_mode = 'J';  // 'Z' while a game runs: status prints are dropped, chat shows
  char window_reset = 'Y';  // 'Y': the next append replaces the whole text
  char theme_switch_enabled = 'Y';  // the first text holding '>' applies the chat theme, once a run
  char chat_colour = 'B';
  char message_history[MESSAGE_TEXT_SIZE] = "";
  char widget_text[MESSAGE_TEXT_SIZE] = "";
  unsigned char widget_text_changed = 0;
  unsigned char chat_colours_pending = 0;
  // The widgets belong to the game thread alone.
  puaLargeInput* message_widget = nullptr;
  puInput* chat_input = nullptr;
  puOneShot* send_button = nullptr;
  puOneShot* hide_chat_button = nullptr;
  puOneShot* quit_chat_button = nullptr;
  puOneShot* colour_buttons[7] = {};
};

extern MessageWindow message_window;

// The blank, letters, digits, the line break and ?.;,!*:"/+-|'@#$%^&<>()[]{}_
extern const char ALLOWED_MESSAGE_CHARS[];

bool is_allowed_message_char(char c);
// Replaces in place every character outside ALLOWED_MESSAGE_CHARS by a blank; returns true.
bool sanitize_message_text(char* text);
// Adds a text to the window (the caller's text may be cut to 1000 characters).
void append_message_text(char* text);
// Does nothing while a game runs (mode 'Z'); otherwise sanitizes and appends the text.
void print_status_text(char* text);
// Formats into a print buffer of 512 characters (longer lines are cut) and prints it.
void print_status_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sees every status text, also those a running game does not show; for programs without a
// window.
extern void (*message_text_observer)(const char* text);

// Whether the online trace is on: set once at start-up, before any thread runs, and only read
// after. While it is, every text of the message window (also the status texts a running game
// does not show) and every change of what decides the Putt button go to standard error, one
// line each with the time, so a failed online game can be followed afterwards.
extern bool online_trace_enabled;
// Writes `text` to standard error as trace lines of this kind, each with the wall-clock time
// (UTC, to the millisecond, so two games' traces can be read side by side). Any thread; one
// write per call, so lines of two threads do not mix. Does nothing while the trace is off.
void trace_online(const char* kind, const char* text);
