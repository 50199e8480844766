// The rules behind the online menus and the chat line, without widgets.
#include "online/online_menu_rules.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

// The placeholder name, matched with strcasecmp, so "ZIBS->ZIBS" or any other case mix is also
// treated as the placeholder.
const char PLACEHOLDER_ROOM[] = "zibs->zibs";

bool is_placeholder(const char* name) { return strcasecmp(name, PLACEHOLDER_ROOM) == 0; }

// True for the empty string too, and only the space character counts as a blank, so a name holding
// a tab is kept as typed.
bool only_blanks(const char* text) {
  for (; *text; ++text)
    if (*text != ' ') return false;
  return true;
}

}  // namespace

void strip_server_scheme(const char* typed, char* out, std::size_t out_size) {
  if (out_size == 0) return;
  const char* text = typed ? typed : "";
  if (std::strncmp(text, "http://", 7) == 0) text += 7;
  if (std::strncmp(text, "https://", 8) == 0) text += 8;
  std::snprintf(out, out_size, "%s", text);
}

bool game_name_too_long(const char* typed) { return typed && std::strlen(typed) > GAME_NAME_MAX; }

void room_base_name_for(const char* typed, char* out, std::size_t out_size) {
  if (out_size == 0) return;
  const char* name = typed ? typed : "";
  // The length test runs first, so 75 spaces give "Name Too Long" rather than "Unnamed".
  if (game_name_too_long(name)) name = "Name Too Long";
  if (name[0] == '\0' || only_blanks(name)) name = "Unnamed";
  std::snprintf(out, out_size, "%s", name);
}

bool join_game_offered(const char (*room_names)[ROOM_NAME_SIZE]) {
  const char* first = room_names[0];
  if (first[0] == '\0' || std::strcmp(first, "No Games.") == 0) return false;
  if (is_placeholder(first)) return room_names[1][0] != '\0';
  return true;
}

int fill_join_list(const char (*room_names)[ROOM_NAME_SIZE], char (*items)[ROOM_NAME_SIZE]) {
  // Placeholder rows are skipped without counting, and count stays below JOIN_LIST_ITEMS - 1
  // inside the loop, so the terminating empty item written after it always fits in a
  // JOIN_LIST_ITEMS-row array.
  int count = 0;
  // The room list holds at most 101 names and ends at its first empty one: rows after it are
  // left over from a longer earlier list and are no rooms.
  for (int i = 0; i <= 100 && count < JOIN_LIST_ITEMS - 1; ++i) {
    const char* name = room_names[i];
    if (name[0] == '\0') break;
    if (is_placeholder(name)) continue;
    std::snprintf(items[count++], ROOM_NAME_SIZE, "%s", name);
  }
  items[count][0] = '\0';
  return count;
}

bool opponent_wait_over(long long now_ms, long long start_ms) {
  // Whole seconds, truncated: from start 0, now 889999 gives 889 and the wait goes on, while
  // 890000 gives 890 and it is over. A clock that went backwards gives a negative count and never
  // ends the wait.
  return (now_ms - start_ms) / 1000 >= OPPONENT_WAIT_SECONDS;
}

void build_chat_line(const char* session_role, const char* name1, const char* name2, const char* typed, char* out,
                     std::size_t out_size) {
  if (out_size < 2) {
    if (out_size) out[0] = '\0';
    return;
  }
  const char* name = "";
  if (std::strcmp(session_role, "none") == 0 || std::strcmp(session_role, "player1") == 0)
    name = name1;
  else if (std::strcmp(session_role, "player2") == 0)
    name = name2;
  // The line break survives a long text: the text is what gets cut.
  int written = std::snprintf(out, out_size - 1, "%s> %s", name ? name : "", typed ? typed : "");
  // snprintf was given out_size - 1, so it kept at most out_size - 2 characters and both added
  // bytes stay inside out. For example, out_size 8 with "Al" and "hello" yields "Al> he" and then
  // "\n".
  std::size_t length = written < 0 ? 0 : std::strlen(out);
  out[length] = '\n';
  out[length + 1] = '\0';
}

const ChatTheme CHAT_THEMES[7] = {
    {'G', {0, 0, 0}, {0, 1, 0}},   {'W', {0, 0, 1}, {1, 1, 1}},   {'Y', {1, 1, 0}, {0, 0, 1}},
    {'B', {1, 1, 1}, {0, 0, 0}},   {'P', {1, 0, 1}, {1, 1, 0}},   {'O', {1, 0.5f, 0}, {0, 1, 1}},
    {'R', {1, 0, 0}, {1, 1, 0}},
};

const ChatTheme& chat_theme(char letter) {
  for (const ChatTheme& theme : CHAT_THEMES)
    if (theme.letter == letter) return theme;
  return CHAT_THEMES[3];
}
