// The designer's slot rules: picking files, pars, clearing, counting and the View All texts.
#include <gtest/gtest.h>

#include "hole_slots.h"

namespace {

// Slot state is global, so every test starts from cleared slots.
class HoleSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_all_holes(); }
  // Fills slot k with a file under /holes/ and a zero-based par index.
  void complete(int k, const std::string& name, int par_index) {
    select_hole(k);
    pick_hole_file(name, "/holes/" + name);
    set_selected_par(par_index);
  }
};

}  // namespace

// with_extension appends the extension unless the name already ends in it, without regard to case,
// with something before it. So .top becomes .top.top, and x.midi gains .mid.
TEST_F(HoleSlotsTest, TheClickRuleEnsuresTheExtension) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"hole1.TOP", ".top", "hole1.TOP"}, {"hole1", ".top", "hole1.top"},   {"course.Top", ".top", "course.Top"},
      {"readme", ".top", "readme.top"},   {".top", ".top", ".top.top"},     {"a.mid", ".top", "a.mid.top"},
      {"tune.MID", ".mid", "tune.MID"},   {"", ".mid", ".mid"},             {"x.midi", ".mid", "x.midi.mid"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_extension(c.name, c.extension), c.expected) << c.name;

  // Picking adds the extension to the path as well and returns the display name; the par stays
  // unset at -1.
  select_hole(4);
  EXPECT_EQ(pick_hole_file("hole1", "/some/where/hole1"), "hole1.top");
  EXPECT_EQ(hole_slots.top_path[4], "/some/where/hole1.top");
  EXPECT_EQ(pick_music_file("Song.MID", "/m/Song.MID"), "Song.MID");
  EXPECT_EQ(hole_slots.mid_path[4], "/m/Song.MID");
  EXPECT_EQ(selected_hole, 4);  // picking never changes the slot
  EXPECT_EQ(hole_slots.par_index[4], -1);
}

// select_hole returns the slot's view, with (None) for a missing name and -1 for no par.
TEST_F(HoleSlotsTest, RadiosShowTheSlotAndEditsApplyToIt) {
  SlotView empty = select_hole(2);
  EXPECT_EQ(empty.top_text, "(None)");
  EXPECT_EQ(empty.mid_text, "(None)");
  EXPECT_EQ(empty.par_selection, -1);

  complete(2, "c.top", 2);
  pick_music_file("c.mid", "/m/c.mid");
  SlotView filled = select_hole(2);
  EXPECT_EQ(filled.top_text, "c.top");
  EXPECT_EQ(filled.mid_text, "c.mid");
  EXPECT_EQ(filled.par_selection, 2);

  clear_hole_slot();  // the music stays
  EXPECT_EQ(hole_slots.top_name[2], "");
  EXPECT_EQ(hole_slots.top_path[2], "");
  // Clearing the hole file also takes its par.
  EXPECT_EQ(hole_slots.par_index[2], -1);
  EXPECT_EQ(hole_slots.mid_name[2], "c.mid");

  complete(2, "c.top", 2);
  clear_music_slot();  // the file and par stay
  EXPECT_EQ(hole_slots.mid_name[2], "");
  EXPECT_EQ(hole_slots.mid_path[2], "");
  EXPECT_EQ(hole_slots.top_name[2], "c.top");
  EXPECT_EQ(hole_slots.par_index[2], 2);

  clear_all_holes();
  // clear_all_holes also moves the selection back to slot 0.
  EXPECT_EQ(selected_hole, 0);
  EXPECT_EQ(hole_slots.top_name[2], "");
  EXPECT_EQ(hole_slots.par_index[2], -1);
}

// Counting stops at the first slot lacking a file or a par. Slot 2 has no par, so slot 3 is not
// counted and the result is 2.
TEST_F(HoleSlotsTest, OnlyLeadingCompleteSlotsAreSaved) {
  EXPECT_EQ(count_complete_slots(), 0);
  complete(0, "a.top", 2);
  complete(1, "b.top", 3);
  select_hole(2);
  pick_hole_file("c.top", "/c.top");  // no par: incomplete
  complete(3, "d.top", 1);
  EXPECT_EQ(count_complete_slots(), 2);

  clear_all_holes();
  select_hole(0);
  set_selected_par(4);  // a par without a file is incomplete too
  EXPECT_EQ(count_complete_slots(), 0);

  for (int k = 0; k < 18; ++k) complete(k, "h" + std::to_string(k) + ".top", 0);
  EXPECT_EQ(count_complete_slots(), 18);
  EXPECT_EQ(save_question_text(18), "18 hole course about to be saved. Proceed?");
  EXPECT_EQ(save_question_text(2), "2 hole course about to be saved. Proceed?");
}

// hole_values_text numbers holes from 1, so hole 1 is slot 0. Its par index 2 shows as 3, no par
// shows as -- with spaces, and no file shows as (None). hole_radio_text takes slot indexes from 0.
TEST_F(HoleSlotsTest, ViewAllTexts) {
  complete(0, "a.top", 2);
  select_hole(17);
  pick_music_file("z.mid", "/z.mid");
  struct Case {
    int hole;
    const char *par, *top, *mid;
  } cases[] = {{1, "3", "a.top", "(None)"}, {2, " -- ", "(None)", "(None)"}, {18, " -- ", "(None)", "z.mid"}};
  for (const Case& c : cases) {
    HoleValuesText text = hole_values_text(c.hole);
    EXPECT_EQ(text.par, c.par) << c.hole;
    EXPECT_EQ(text.top, c.top) << c.hole;
    EXPECT_EQ(text.mid, c.mid) << c.hole;
  }
  EXPECT_STREQ(hole_radio_text(0), "Hole One");
  EXPECT_STREQ(hole_radio_text(13), "Hole Fourteen");
  EXPECT_STREQ(hole_radio_text(17), "Hole Eighteen");
}

// Within the first holes slots, two distinct hole or music names that match only when case is
// ignored are reported. The same file used twice, a clash past the saved holes, and names that
// truly differ are not reported, and these give empty strings.
TEST_F(HoleSlotsTest, NamesThatDifferOnlyInCaseAreFound) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> slots;  // hole file, music file
    int holes;
    const char *first, *second;
  } cases[] = {
      {"two hole files", {{"a.top", ""}, {"A.top", ""}}, 2, "a.top", "A.top"},
      {"two music files", {{"a.top", "Song.mid"}, {"b.top", "song.MID"}}, 2, "Song.mid", "song.MID"},
      {"one file used twice", {{"a.top", "s.mid"}, {"a.top", "s.mid"}}, 2, "", ""},
      {"a clash after the saved holes", {{"a.top", ""}, {"A.top", ""}}, 1, "", ""},
      {"different names", {{"a.top", "a.mid"}, {"b.top", "B.mid"}}, 2, "", ""},
  };
  for (const Case& c : cases) {
    clear_all_holes();
    for (std::size_t k = 0; k < c.slots.size(); ++k) {
      complete(static_cast<int>(k), c.slots[k].first, 0);
      if (*c.slots[k].second) pick_music_file(c.slots[k].second, std::string("/m/") + c.slots[k].second);
    }
    NameClash clash = names_differing_only_in_case(c.holes);
    EXPECT_EQ(clash.first, c.first) << c.what;
    EXPECT_EQ(clash.second, c.second) << c.what;
  }
  EXPECT_EQ(name_clash_question_text({"a.top", "A.top"}),
            "a.top and A.top differ only in case: the game would play a.top for both.\nSave anyway?");
}
