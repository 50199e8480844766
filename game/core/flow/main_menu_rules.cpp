// Pure rules of the main menu: cutting, trimming and ordering player names, and ball colours.
#include "core/flow/main_menu_rules.h"

#include <strings.h>

#include <cstring>

// The position in this list gives the colour number: "White Ball" is 1 and "Sky Blue Ball" is 11.
// The casts drop const because the select box takes a char list.
char* ball_colour_list[BALL_COLOUR_COUNT + 1] = {
    (char*)"White Ball",  (char*)"Red Ball",          (char*)"Orange Ball",   (char*)"Yellow Ball",
    (char*)"Green Ball",  (char*)"Blue Ball",         (char*)"Purple Ball",   (char*)"Red Sun Ball",
    (char*)"Turtle Ball", (char*)"Purple Stripe Ball", (char*)"Sky Blue Ball", nullptr};

const char* const PLAYER_NAME_CHARACTERS =
    " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!~@#$%^&+1234567890().,<:][}{=";

bool cut_player_name(char* text) {
  // For example, "Christopherson" has 14 characters and is cut to "Christopherso".
  if (std::strlen(text) <= MAX_NAME_LENGTH) return false;
  text[MAX_NAME_LENGTH] = '\0';
  return true;
}

void trim_blanks(char* name) {
  std::size_t length = std::strlen(name);
  while (length > 0 && name[length - 1] == ' ') name[--length] = '\0';
  std::size_t start = 0;
  while (name[start] == ' ') ++start;
  if (start > 0) std::memmove(name, name + start, length - start + 1);
}

int ball_colour_number(const char* choice) {
  for (int i = 0; i < BALL_COLOUR_COUNT; ++i)
    if (strcasecmp(choice, ball_colour_list[i]) == 0) return i + 1;
  return 0;
}

int gather_named_players(PlayerLines& lines) {
  // The ordered lines start with empty names, so the lines after the named players end up empty.
  PlayerLines ordered;
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    if (lines.names[i][0] == '\0') continue;
    std::memcpy(ordered.names[count], lines.names[i], sizeof ordered.names[count]);
    ordered.colours[count] = lines.colours[i];
    ++count;
  }
  // Unnamed lines keep their colours behind the named ones, as moving up leaves them.
  int next = count;
  // For example, names "", "Bo", "", "Al" with colours 1, 2, 3, 4 become Bo and Al with colours 2,
  // 4, 1, 3, and the count is 2.
  for (int i = 0; i < 4; ++i)
    if (lines.names[i][0] == '\0') ordered.colours[next++] = lines.colours[i];
  lines = ordered;
  return count;
}
