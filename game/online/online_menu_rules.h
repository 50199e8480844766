// The rules behind the online menus and the chat line, without widgets: server addresses,
// game names, the join list, the opponent wait and the chat colour themes.
#pragma once

#include <cstddef>

#include "online/net_state.h"

constexpr int JOIN_LIST_ITEMS = 125;
// The dialog's text speaks of 15 minutes; the wait ends ten seconds earlier.
constexpr long long OPPONENT_WAIT_SECONDS = 890;
constexpr int GAME_NAME_MAX = 74;

// A typed rooms-server address without a leading "http://", then without a leading "https://".
void strip_server_scheme(const char* typed, char* out, std::size_t out_size);

// The game name for a create command: "Unnamed" when empty or only blanks, "Name Too Long"
// when longer than 74 characters, else as typed (cut to the buffer).
void room_base_name_for(const char* typed, char* out, std::size_t out_size);
// True when the typed name is longer than 74 characters (the input then reads "Name Too Long").
bool game_name_too_long(const char* typed);

// "Join Game" is offered when the first listed room is a real one: not empty, not "No Games.",
// and not the placeholder "zibs->zibs" unless a second room follows it.
bool join_game_offered(const char (*room_names)[ROOM_NAME_SIZE]);

// Fills the join list's items from the listed rooms in order, up to the first empty name and
// without the placeholder; an empty item follows the last. Returns the number of rooms listed.
int fill_join_list(const char (*room_names)[ROOM_NAME_SIZE], char (*items)[ROOM_NAME_SIZE]);

// The opponent wait, from wall-clock milliseconds: true once 890 whole seconds have passed.
bool opponent_wait_over(long long now_ms, long long start_ms);

// The chat line sent and echoed: the local player's name, "> ", the typed text and a line
// break, cut to fit `out` (which keeps the line break). Player 2's name when the role is
// "player2", player 1's for "none" and "player1", no name for any other role.
void build_chat_line(const char* session_role, const char* name1, const char* name2, const char* typed, char* out,
                     std::size_t out_size);

// One chat colour theme: the box's background and its text colour, red, green, blue.
struct ChatTheme {
  char letter;
  float background[3];
  float text[3];
};
// The seven themes in button order G, W, Y, B, P, O, R.
extern const ChatTheme CHAT_THEMES[7];
// The theme of a letter; 'B' (white box, black text) for an unknown letter.
const ChatTheme& chat_theme(char letter);
