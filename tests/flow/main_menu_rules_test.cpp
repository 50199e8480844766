// The main menu's rules for names, colours and the order of the players.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/flow/main_menu_rules.h"

namespace {

// cut_player_name shortens a name to 13 characters and reports whether it cut anything, so a
// second call returns false; trim_blanks removes blanks only at the two ends.
TEST(PlayerNames, CutAndTrim) {
  char typed[32] = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  EXPECT_TRUE(cut_player_name(typed));
  EXPECT_STREQ(typed, "ABCDEFGHIJKLM");
  EXPECT_FALSE(cut_player_name(typed));

  const std::vector<std::pair<std::string, std::string>> trims = {
      {"  Anna  ", "Anna"}, {"   ", ""}, {"", ""}, {"Jo Ann", "Jo Ann"}, {" x", "x"}, {"x ", "x"}};
  for (const auto& [before, after] : trims) {
    char name[20];
    std::snprintf(name, sizeof name, "%s", before.c_str());
    trim_blanks(name);
    EXPECT_EQ(name, after) << '"' << before << '"';
  }
}

// Entry i of ball_colour_list is colour number i+1, matched without regard to case; 0 stands for
// any name not in the list, the empty one included, and a null pointer ends the list.
TEST(BallColours, NamesMapToTheirNumbersWithoutRegardToCase) {
  for (int i = 0; i < BALL_COLOUR_COUNT; ++i) EXPECT_EQ(ball_colour_number(ball_colour_list[i]), i + 1);
  const std::pair<const char*, int> named[] = {
      {"sky blue ball", 11}, {"PURPLE STRIPE BALL", 10}, {"", 0}, {"Pink Ball", 0}};
  for (const auto& [name, number] : named) EXPECT_EQ(ball_colour_number(name), number) << '"' << name << '"';
  EXPECT_EQ(ball_colour_list[BALL_COLOUR_COUNT], nullptr);
}

// gather_named_players moves the named lines up in their order, each keeping its colour, and puts
// the unnamed lines after them in their old order; it returns the count named. For example, names
// "", Bo, "", Di with colours 1 2 3 4 become Bo, Di, "", "" with colours 2 4 1 3.
TEST(PlayerOrder, NamedPlayersMoveUpWithTheirColours) {
  struct Case {
    std::vector<std::string> names;
    std::vector<int> colours;
    int count;
    std::vector<std::string> want_names;
    std::vector<int> want_colours;
  };
  const std::vector<Case> cases = {
      {{"", "Bo", "", "Di"}, {1, 2, 3, 4}, 2, {"Bo", "Di", "", ""}, {2, 4, 1, 3}},
      {{"Al", "Bo", "Cy", "Di"}, {5, 6, 7, 8}, 4, {"Al", "Bo", "Cy", "Di"}, {5, 6, 7, 8}},
      {{"", "", "", ""}, {1, 2, 3, 4}, 0, {"", "", "", ""}, {1, 2, 3, 4}},
      {{"", "", "", "Di"}, {1, 2, 3, 9}, 1, {"Di", "", "", ""}, {9, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    PlayerLines lines;
    for (int i = 0; i < 4; ++i) {
      std::snprintf(lines.names[i], sizeof lines.names[i], "%s", c.names[i].c_str());
      lines.colours[i] = c.colours[i];
    }
    EXPECT_EQ(gather_named_players(lines), c.count);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(lines.names[i], c.want_names[i]) << "line " << i + 1;
      EXPECT_EQ(lines.colours[i], c.want_colours[i]) << "line " << i + 1;
    }
  }
}

}  // namespace
