// The item lists of the option dialogs and the rule that picks a colour box's starting item.
#pragma once

// Null-terminated lists, in the order the dialogs show them.
extern const char* const tile_scheme_items[];  // "Default", "Marble", "Wood", "Electronics", "Space"
extern const char* const cursor_items[];       // "Pink", "Bouncin", "Metallic", "Marine", "Moon", "Cwazy"
extern const char* const colour_items[];       // "0.0", "0.1" ... "1.0"

// Number of entries before the terminating null.
int item_count(const char* const* items);

// The colour item a setting text starts on: trunc(value x 10) in double precision, so "0.7"
// gives 7; a text outside "0.0".."1.0" (or no number at all) is held to the list, 0 to 10.
int colour_item_index(const char* text);
