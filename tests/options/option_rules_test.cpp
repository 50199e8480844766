// The option dialogs' item lists, the colour text to item rule and the cursor numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "core/hole/hole_model.h"
#include "core/options/option_rules.h"
#include "core/options/options_menus.h"

namespace {

TEST(ColourItemIndex, EveryItemTextSelectsItself) {
  // The colour held as a float and scaled would turn "0.7" into item 6.
  ASSERT_EQ(item_count(colour_items), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(colour_item_index(colour_items[i]), i) << colour_items[i];
}

TEST(ColourItemIndex, TextsFromAnEditedFileStayInsideTheList) {
  struct Case {
    const char* text;
    int item;
  } cases[] = {
      {"0.75", 7}, {"0.99", 9}, {"1", 10},   {"1.5", 10}, {"7.5", 10},   {"1e300", 10}, {"inf", 10},
      {"-0.2", 0}, {"-inf", 0}, {"nan", 0},  {"abc", 0},  {"", 0},       {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(colour_item_index(c.text), c.item) << (c.text ? c.text : "(null)");
}

TEST(OptionLists, TileSetsAreTheOnesHoleFilesName) {
  ASSERT_EQ(item_count(tile_scheme_items), 5);
  EXPECT_STREQ(tile_scheme_items[0], "Default");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(is_known_tile_scheme(tile_scheme_items[i])) << tile_scheme_items[i];
}

TEST(OptionLists, CursorItemsMapToTheirFileNumbers) {
  // List order (what the player sees) differs from the file numbering.
  struct Case {
    const char* name;
    int number;
  } cases[] = {{"Pink", 0}, {"Bouncin", 5}, {"Metallic", 1}, {"Marine", 2}, {"Moon", 3}, {"Cwazy", 4}};
  ASSERT_EQ(item_count(cursor_items), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(cursor_items[i], cases[i].name);
    EXPECT_EQ(cursor_number(cursor_items[i]), cases[i].number) << cases[i].name;
  }
  EXPECT_EQ(cursor_number("bOUNCIN"), 5);
  EXPECT_EQ(cursor_number("Sparkly"), 0);
}

}  // namespace
