// File name patterns for the choosers, made to match without regard to case.
#pragma once

#include <string>
#include <vector>

// Splits `pattern` at ';' (as in "*.top;*.cor") and turns each glob into one that matches
// letters in either case: "*.top" becomes "*.[tT][oO][pP]". Empty parts are dropped.
std::vector<std::string> case_insensitive_globs(const char* pattern);

// A chooser filter as the game names it: "Course files (*.cor)|*.cor" is the name the
// chooser shows, then the patterns; a bare "*.top" is both.
struct ChooserFilter {
  std::string name;
  std::vector<std::string> globs;  // case-insensitive, as above
};
ChooserFilter chooser_filter(const char* filter);
