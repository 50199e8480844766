// Paths as the game writes them ('/' separators), found on disk without regard to case.
#pragma once

#include <string>

// Each component of `path` that does not exist as written is matched case-insensitively
// against its directory's entries; components that match nothing are kept as written.
std::string resolve_path(const std::string& path);
bool same_name_ignoring_case(const std::string& a, const std::string& b);
// The current directory, however long, or an empty text when it cannot be read or is
// longer than `limit` characters.
std::string current_directory(std::size_t limit = std::string::npos);
// Changes to `directory` unless the current one already is it (compared without regard to case).
void return_to_directory(const std::string& directory);
