// The online menus' rules without widgets: addresses, game names, the join list, the wait and
// the chat line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/online_menu_rules.h"

namespace {

// Copies up to ROOM_NAME_ROWS names into a zeroed table, so every row after the given rooms is an
// empty string, which the join list reads as its end; more rooms than rows would write past the
// table, and snprintf cuts a name to ROOM_NAME_SIZE - 1 characters.
struct RoomList {
  char names[ROOM_NAME_ROWS][ROOM_NAME_SIZE] = {};
  explicit RoomList(const std::vector<std::string>& rooms) {
    for (size_t i = 0; i < rooms.size(); ++i) std::snprintf(names[i], ROOM_NAME_SIZE, "%s", rooms[i].c_str());
  }
};

TEST(OnlineMenuRules, ServerAddressLosesOneLeadingScheme) {
  const struct {
    const char* typed;
    const char* used;
  } cases[] = {
      {"http://rooms.example.org", "rooms.example.org"},
      {"https://rooms.example.org", "rooms.example.org"},
      {"rooms.example.org", "rooms.example.org"},
      {"192.168.1.7", "192.168.1.7"},
      {"http://https://x", "x"},  // both prefixes go, in that order
      {"https://http://x", "http://x"},
      {"HTTP://x", "HTTP://x"},  // the prefixes are matched as written
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[1000];
    strip_server_scheme(c.typed, out, sizeof out);
    EXPECT_STREQ(out, c.used) << c.typed;
  }
}

TEST(OnlineMenuRules, GameNameDefaultsAndLengthLimit) {
  // 74 characters is the longest accepted name; at 75 the base name becomes "Name Too Long" and
  // game_name_too_long reports true, while empty or blank input becomes "Unnamed" without being
  // too long.
  const std::string exactly74(74, 'a'), over74(75, 'a');
  const struct {
    std::string typed;
    std::string name;
    bool too_long;
  } cases[] = {
      {"", "Unnamed", false},      {"   ", "Unnamed", false}, {"Friday Golf", "Friday Golf", false},
      {exactly74, exactly74, false}, {over74, "Name Too Long", true},
  };
  for (const auto& c : cases) {
    char out[1000];
    room_base_name_for(c.typed.c_str(), out, sizeof out);
    EXPECT_EQ(out, c.name) << c.typed;
    EXPECT_EQ(game_name_too_long(c.typed.c_str()), c.too_long) << c.typed;
  }
}

// A list holding only "No Games." or a "zibs->zibs" placeholder, in any letter case, offers no
// join; any other name does, even after a placeholder.
TEST(OnlineMenuRules, JoinGameOfferedOnlyForARealRoom) {
  const struct {
    std::vector<std::string> rooms;
    bool offered;
  } cases[] = {
      {{}, false},
      {{"No Games."}, false},
      {{"zibs->zibs"}, false},
      {{"ZIBS->zibs"}, false},
      {{"zibs->zibs", "Friday"}, true},
      {{"Friday"}, true},
  };
  for (const auto& c : cases) {
    RoomList list(c.rooms);
    EXPECT_EQ(join_game_offered(list.names), c.offered) << (c.rooms.empty() ? "(empty)" : c.rooms[0]);
  }
}

TEST(OnlineMenuRules, JoinListSkipsPlaceholdersAndEndsWithAnEmptyItem) {
  RoomList list({"zibs->zibs", "Alpha", "Zibs->Zibs", "Beta"});
  char items[JOIN_LIST_ITEMS][ROOM_NAME_SIZE];
  // Filling with 'x' first means an item left without its terminator would fail the string checks.
  std::memset(items, 'x', sizeof items);
  ASSERT_EQ(fill_join_list(list.names, items), 2);
  EXPECT_STREQ(items[0], "Alpha");
  EXPECT_STREQ(items[1], "Beta");
  EXPECT_STREQ(items[2], "");

  // The list ends at its first empty name; what lies after it is left from an older list.
  std::snprintf(list.names[2], ROOM_NAME_SIZE, "%s", "");
  // Once row 2 is empty, "Beta" in row 3 is never read, so only "Alpha" is copied.
  EXPECT_EQ(fill_join_list(list.names, items), 1);
  EXPECT_STREQ(items[0], "Alpha");
  EXPECT_STREQ(items[1], "");

  // A full list of 101 rooms fits with its empty item after it.
  std::vector<std::string> many;
  // 101 rooms fill items 0 to 100 and the empty item lands at 101, so JOIN_LIST_ITEMS must be at
  // least 102 and ROOM_NAME_ROWS at least 101.
  for (int i = 0; i < 101; ++i) many.push_back("room" + std::to_string(i));
  RoomList full(many);
  EXPECT_EQ(fill_join_list(full.names, items), 101);
  EXPECT_STREQ(items[100], "room100");
  EXPECT_STREQ(items[101], "");
}

TEST(OnlineMenuRules, OpponentWaitEndsAfter890WholeSeconds) {
  // Times are in milliseconds and the wait is over at exactly 890,000 later: 889,999 is not over,
  // 890,000 is.
  const long long start = 5'000'000;
  EXPECT_FALSE(opponent_wait_over(start, start));
  EXPECT_FALSE(opponent_wait_over(start + 889'999, start));
  EXPECT_TRUE(opponent_wait_over(start + 890'000, start));
  EXPECT_TRUE(opponent_wait_over(start + 900'000, start));
}

TEST(OnlineMenuRules, ChatLineCarriesTheLocalNameByRole) {
  const struct {
    const char* role;
    const char* line;
  } cases[] = {
      {"none", "Ann> hello\n"},
      {"player1", "Ann> hello\n"},
      {"player2", "Bob> hello\n"},
      {"", "> hello\n"},
  };
  // "none" and "player1" take the first name, "player2" the second, and an unknown role gives an
  // empty name but keeps "> ".
  for (const auto& c : cases) {
    char out[2000];
    build_chat_line(c.role, "Ann", "Bob", "hello", out, sizeof out);
    EXPECT_STREQ(out, c.line) << c.role;
  }
  // A text longer than the buffer is cut, and the line still ends with its line break.
  const std::string long_text(5000, 'a');
  char out[2000];
  // With 2000 bytes, the 5000-character text is cut so the line is 1999 characters, with '\n' at
  // index 1998 before the terminator.
  build_chat_line("player1", "Ann", "Bob", long_text.c_str(), out, sizeof out);
  EXPECT_EQ(std::strlen(out), sizeof out - 1);
  EXPECT_EQ(out[sizeof out - 2], '\n');
}

TEST(OnlineMenuRules, ChatThemesByLetter) {
  EXPECT_FLOAT_EQ(chat_theme('O').background[1], 0.5f);
  EXPECT_FLOAT_EQ(chat_theme('O').text[2], 1.0f);
  EXPECT_FLOAT_EQ(chat_theme('W').background[2], 1.0f);
  EXPECT_FLOAT_EQ(chat_theme('W').text[0], 1.0f);
  // A letter with no theme falls back to the 'B' theme.
  EXPECT_EQ(chat_theme('?').letter, 'B');
  // CHAT_THEMES starts with these seven letters in this order.
  const char letters[] = "GWYBPOR";
  for (int i = 0; i < 7; ++i) EXPECT_EQ(CHAT_THEMES[i].letter, letters[i]);
}

}  // namespace
