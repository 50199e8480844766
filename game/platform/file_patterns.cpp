// File name patterns for the choosers, made to match without regard to case.
#include "platform/file_patterns.h"

#include <cctype>

// Each character is copied, with one exception: a letter becomes a bracket set, or joins the set
// it is already in. A ';' ends a glob only outside brackets, so "*.[a;b]" stays one glob.
std::vector<std::string> case_insensitive_globs(const char* pattern) {
  std::vector<std::string> globs;
  if (!pattern) return globs;
  std::string current;
  bool in_brackets = false;
  for (const char* p = pattern;; ++p) {
    const char c = *p;
    // The terminating '\0' is handled like a separator so that the last glob is kept. Empty parts,
    // as in "*.a;;*.b", push nothing.
    if (c == '\0' || (c == ';' && !in_brackets)) {
      if (!current.empty()) globs.push_back(current);
      current.clear();
      if (c == '\0') break;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      const char lower = static_cast<char>(std::tolower(u));
      const char upper = static_cast<char>(std::toupper(u));
      // Inside a bracket set both cases join the set; outside, the letter becomes a set.
      if (in_brackets) {
        current += lower;
        current += upper;
      } else {
        current += '[';
        current += lower;
        current += upper;
        current += ']';
      }
      continue;
    }
    // A '[' inside a set and a ']' outside one are plain characters and do not change the state.
    // Other characters such as '*', '?' and '.' pass through unchanged.
    if (c == '[' && !in_brackets) in_brackets = true;
    else if (c == ']' && in_brackets) in_brackets = false;
    current += c;
  }
  return globs;
}

ChooserFilter chooser_filter(const char* filter) {
  ChooserFilter result;
  if (!filter) return result;
  std::string text = filter;
  // Only the first '|' splits. "Course files (*.cor)|*.cor" gives the name "Course files (*.cor)"
  // and the glob "*.[cC][oO][rR]". Without a '|', the whole text serves as both the name and the
  // patterns.
  std::size_t bar = text.find('|');
  std::string patterns = bar == std::string::npos ? text : text.substr(bar + 1);
  result.name = bar == std::string::npos ? text : text.substr(0, bar);
  result.globs = case_insensitive_globs(patterns.c_str());
  return result;
}
