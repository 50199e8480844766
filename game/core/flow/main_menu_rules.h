// Pure rules of the main menu: player names, ball colours and the order of the players.
#pragma once

#include <cstddef>

constexpr int MAX_NAME_LENGTH = 13;  // what the players dialog keeps of a typed name
constexpr int BALL_COLOUR_COUNT = 11;

// The select boxes' list, colour number = position + 1; a null entry ends it.
extern char* ball_colour_list[BALL_COLOUR_COUNT + 1];
// The characters a name input line accepts (the blank included).
extern const char* const PLAYER_NAME_CHARACTERS;

// Cuts `text` to 13 characters in place; true when it was longer.
bool cut_player_name(char* text);
// Removes trailing, then leading blanks in place; blanks only become empty.
void trim_blanks(char* name);
// 1..11 for a ball-colour text compared without regard to case, 0 when it names none.
int ball_colour_number(const char* choice);

// Copies of the four players' names and colours while they are put in order.
struct PlayerLines {
  char names[4][20] = {};
  int colours[4] = {1, 1, 1, 1};
};
// Moves the named players up over empty lines, keeping their order and their colours;
// returns how many are named. Lines after the named ones end up empty.
int gather_named_players(PlayerLines& lines);
