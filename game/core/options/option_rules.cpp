// The item lists of the option dialogs and the rule that picks a colour box's starting item.
#include "core/options/option_rules.h"

#include <cmath>
#include <cstdlib>

const char* const tile_scheme_items[] = {"Default", "Marble", "Wood", "Electronics", "Space", nullptr};
const char* const cursor_items[] = {"Pink", "Bouncin", "Metallic", "Marine", "Moon", "Cwazy", nullptr};
const char* const colour_items[] = {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6",
                                    "0.7", "0.8", "0.9", "1.0", nullptr};

int item_count(const char* const* items) {
  int n = 0;
  while (items && items[n]) ++n;
  return n;
}

int colour_item_index(const char* text) {
  const int last = item_count(colour_items) - 1;
  const double scaled = std::trunc(std::atof(text ? text : "") * 10.0);
  // Config.glf is hand-editable: a value out of range, or "nan", must not index past the list.
  if (!(scaled >= 0.0)) return 0;
  if (scaled > last) return last;
  return static_cast<int>(scaled);
}
