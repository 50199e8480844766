// Replacing a file whole: the new content goes to a temporary file beside it, which is then
// renamed over the old one, so a crash or a full disk never leaves a half-written file.
#pragma once

#include <string>

// Writes `content` to a temporary file in the folder of `path`, flushes it to the disk and
// renames it to `path`. On any failure the temporary file is removed, the old file (if any)
// is left as it was, errno tells why, and the result is false. A new file gets mode 0644;
// one that existed keeps its mode.
bool write_file_atomically(const std::string& path, const std::string& content);
