// The designer's 18 hole slots and the rules that edit, count and show them.
#pragma once

#include <string>

constexpr int HOLE_SLOT_COUNT = 18;
inline constexpr const char* NONE_TEXT = "(None)";

// Five parallel tables, index 0..17 = holes 1..18; they live for the whole program.
struct HoleSlot {
  int par_index[HOLE_SLOT_COUNT];  // par list index (par = index + 1); -1 = no par
  std::string top_name[HOLE_SLOT_COUNT];
  std::string top_path[HOLE_SLOT_COUNT];
  std::string mid_name[HOLE_SLOT_COUNT];
  std::string mid_path[HOLE_SLOT_COUNT];
  HoleSlot() { clear_all_holes_of(*this); }
  static void clear_all_holes_of(HoleSlot& slots);
};

extern HoleSlot hole_slots;
extern int selected_hole;  // 0..17: the slot that every edit applies to
extern int holes_to_save;  // the leading complete slots counted by the last save

// What the dialog shows for a slot: its two name texts and the par list's selection.
struct SlotView {
  std::string top_text, mid_text;
  int par_selection;  // -1 = no selection
};

// The hole radios: chooses slot k and tells what to show for it.
SlotView select_hole(int k);
void clear_hole_slot();   // Clear Hole: file and par of the selected slot; its music stays
void clear_music_slot();  // Clear Music
void set_selected_par(int par_list_index);
void clear_all_holes();
// Appends `extension` (".top" or ".mid") unless the last four characters, lower-cased, are it.
std::string with_extension(const std::string& name, const std::string& extension);
// The file-list click rule; stores the picked file in the selected slot and returns the name shown.
std::string pick_hole_file(const std::string& display_name, const std::string& path);
std::string pick_music_file(const std::string& display_name, const std::string& path);
// The number of leading slots that have both a hole file and a par.
int count_complete_slots();
std::string save_question_text(int holes);
// The course format finds a file by its name without regard to case, so of two files whose
// names differ only in case every hole plays the first. The first such pair among the
// first `holes` slots (hole and music files alike), in member order; empty names when none.
struct NameClash {
  std::string first, second;
  bool found() const { return !first.empty(); }
};
NameClash names_differing_only_in_case(int holes);
std::string name_clash_question_text(const NameClash& clash);
// View All: the three value texts of hole N (1..18).
struct HoleValuesText {
  std::string par, top, mid;
};
HoleValuesText hole_values_text(int hole);
// "Hole One" .. "Hole Eighteen".
const char* hole_radio_text(int slot);
