// The designer's hole slots: picking files, pars, clearing, counting and the View All texts.
#include "hole_slots.h"

#include <strings.h>

#include <cctype>
#include <vector>

// Built at static initialisation; its constructor sets every par to -1 and empties every name and
// path.
HoleSlot hole_slots;
int selected_hole = 0;
int holes_to_save = 0;

// Leaves selected_hole alone; clear_all_holes resets it.
void HoleSlot::clear_all_holes_of(HoleSlot& slots) {
  for (int i = 0; i < HOLE_SLOT_COUNT; ++i) {
    slots.par_index[i] = -1;
    slots.top_name[i].clear();
    slots.top_path[i].clear();
    slots.mid_name[i].clear();
    slots.mid_path[i].clear();
  }
}

namespace {
// Returns a reference to a function static, so it stays valid after the call; callers copy it.
const std::string& or_none(const std::string& text) {
  static const std::string none = NONE_TEXT;
  return text.empty() ? none : text;
}
}  // namespace

SlotView select_hole(int k) {
  // An out-of-range k falls back to slot 0, so selected_hole always stays within 0..17.
  if (k < 0 || k >= HOLE_SLOT_COUNT) k = 0;
  selected_hole = k;
  return {or_none(hole_slots.top_name[k]), or_none(hole_slots.mid_name[k]), hole_slots.par_index[k]};
}

// Dropping the par as well means the slot no longer counts as complete.
void clear_hole_slot() {
  hole_slots.top_name[selected_hole].clear();
  hole_slots.top_path[selected_hole].clear();
  hole_slots.par_index[selected_hole] = -1;
}

void clear_music_slot() {
  hole_slots.mid_name[selected_hole].clear();
  hole_slots.mid_path[selected_hole].clear();
}

void set_selected_par(int par_list_index) {
  // List indices 0..8 are pars 1..9. Anything else, such as -1 from an empty selection, stores no
  // par.
  hole_slots.par_index[selected_hole] = (par_list_index >= 0 && par_list_index <= 8) ? par_list_index : -1;
}

void clear_all_holes() {
  HoleSlot::clear_all_holes_of(hole_slots);
  selected_hole = 0;
}

// Names of four characters or fewer always get the extension appended. "Hole1.TOP" stays as it is;
// "Hole1" becomes "Hole1.top".
std::string with_extension(const std::string& name, const std::string& extension) {
  std::string tail;
  if (name.size() > 4) {
    tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return tail == extension ? name : name + extension;
}

std::string pick_hole_file(const std::string& display_name, const std::string& path) {
  // Name and path are completed separately, so both carry the same extension.
  hole_slots.top_name[selected_hole] = with_extension(display_name, ".top");
  hole_slots.top_path[selected_hole] = with_extension(path, ".top");
  return hole_slots.top_name[selected_hole];
}

std::string pick_music_file(const std::string& display_name, const std::string& path) {
  hole_slots.mid_name[selected_hole] = with_extension(display_name, ".mid");
  hole_slots.mid_path[selected_hole] = with_extension(path, ".mid");
  return hole_slots.mid_name[selected_hole];
}

int count_complete_slots() {
  for (int i = 0; i < HOLE_SLOT_COUNT; ++i)
    if (hole_slots.top_name[i].empty() || hole_slots.par_index[i] == -1) return i;
  return HOLE_SLOT_COUNT;
}

std::string save_question_text(int holes) {
  return std::to_string(holes) + " hole course about to be saved. Proceed?";
}

NameClash names_differing_only_in_case(int holes) {
  std::vector<std::string> names;
  // The second bound caps a count above 18.
  for (int i = 0; i < holes && i < HOLE_SLOT_COUNT; ++i) {
    for (const std::string* name : {&hole_slots.top_name[i], &hole_slots.mid_name[i]}) {
      if (name->empty()) continue;
      // The earlier != *name test means the same file reused for several holes is not a clash. The
      // size test rejects most pairs before strcasecmp.
      for (const std::string& earlier : names)
        if (earlier != *name && earlier.size() == name->size() && strcasecmp(earlier.c_str(), name->c_str()) == 0)
          return {earlier, *name};
      names.push_back(*name);
    }
  }
  return {};
}

std::string name_clash_question_text(const NameClash& clash) {
  return clash.first + " and " + clash.second + " differ only in case: the game would play " + clash.first +
         " for both.\nSave anyway?";
}

HoleValuesText hole_values_text(int hole) {
  // Precondition: hole is 1..18. No range check is made.
  int k = hole - 1;
  HoleValuesText text;
  // Par index 3 shows as "4"; no par shows " -- ".
  text.par = hole_slots.par_index[k] == -1 ? " -- " : std::to_string(hole_slots.par_index[k] + 1);
  text.top = or_none(hole_slots.top_name[k]);
  text.mid = or_none(hole_slots.mid_name[k]);
  return text;
}

const char* hole_radio_text(int slot) {
  static const char* const texts[HOLE_SLOT_COUNT] = {
      "Hole One",      "Hole Two",      "Hole Three",    "Hole Four",     "Hole Five",     "Hole Six",
      "Hole Seven",    "Hole Eight",    "Hole Nine",     "Hole Ten",      "Hole Eleven",   "Hole Twelve",
      "Hole Thirteen", "Hole Fourteen", "Hole Fifteen",  "Hole Sixteen",  "Hole Seventeen", "Hole Eighteen"};
  // A slot outside 0..17 gets an empty text.
  return (slot >= 0 && slot < HOLE_SLOT_COUNT) ? texts[slot] : "";
}
