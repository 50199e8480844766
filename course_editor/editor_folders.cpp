// Reading and writing the designer's remembered folders and listing a folder's files.
#include "editor_folders.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

// Both folders are emptied at the start of every read_folder_settings, so when the file cannot be
// opened they stay empty instead of keeping earlier values.
std::string holes_folder;
std::string music_folder;

namespace {

// Reads characters up to the next '*' or the end of the file, keeping at most 999.
std::string read_field(FILE* file) {
  // The '*' is consumed but not stored, so the next call starts at the next field: "abc*def*"
  // gives "abc" and then "def". Characters past the 999th are still read and dropped, so the
  // stream always reaches the terminator.
  std::string field;
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '*')
    if (field.size() < FOLDER_TEXT_SIZE - 1) field.push_back(static_cast<char>(c));
  return field;
}

// access with F_OK tests only that the name exists. A written "NADA" is a relative name, so it
// survives here only if something of that name exists in the current folder.
void drop_if_missing(std::string& folder) {
  if (!folder.empty() && ::access(folder.c_str(), F_OK) != 0) folder.clear();
}

}  // namespace

void read_folder_settings(const std::string& file) {
  holes_folder.clear();
  music_folder.clear();
  // Append mode creates a missing file without truncating an existing one.
  if (FILE* touch = std::fopen(file.c_str(), "a")) std::fclose(touch);
  FILE* in = std::fopen(file.c_str(), "r");
  if (!in) return;
  holes_folder = read_field(in);
  music_folder = read_field(in);
  std::fclose(in);
  drop_if_missing(holes_folder);
  drop_if_missing(music_folder);
}

bool folder_can_be_remembered(const std::string& folder) { return folder.find('*') == std::string::npos; }

bool write_folder_settings(const std::string& hole_tree_path, const std::string& music_tree_path,
                           const std::string& file) {
  // Both checks come before fopen because "w" truncates: refusing after opening would leave the
  // file emptied.
  if (!folder_can_be_remembered(hole_tree_path) || !folder_can_be_remembered(music_tree_path)) return false;
  FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return false;
  // Example: holes "/home/d/holes" and no music folder give "/home/d/holes*NADA*".
  std::string text = (hole_tree_path.empty() ? std::string("NADA") : hole_tree_path) + "*" +
                     (music_tree_path.empty() ? std::string("NADA") : music_tree_path) + "*";
  bool ok = std::fputs(text.c_str(), out) >= 0;
  // fclose runs even after a failed fputs. Buffered text can still fail to reach the file at
  // close, so both results must succeed.
  return std::fclose(out) == 0 && ok;
}

FolderOpenSteps folder_open_steps(const std::string& folder) {
  FolderOpenSteps steps;
  // Only a drive-letter folder is opened from its root; a Linux path may hold ':' anywhere.
  std::size_t colon = folder.find(':');
  // "/mnt/a:b" starts with '/', so it is taken whole. "C:\Holes\Par3" gives the initial folder
  // "C:\" and the clicks "Holes", "Par3".
  if (colon == std::string::npos || (!folder.empty() && folder[0] == '/')) {
    steps.initial_dir = folder;
    return steps;
  }
  steps.initial_dir = folder.substr(0, colon + 1) + "\\";
  // colon + 2 skips the ':' and the separator after it. "C:" or "C:\" leave rest empty, which
  // yields a single empty click.
  std::string rest = colon + 2 <= folder.size() ? folder.substr(colon + 2) : std::string();
  std::size_t start = 0;
  for (;;) {
    std::size_t cut = rest.find('\\', start);
    steps.clicks.push_back(rest.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return steps;
}

std::vector<std::string> list_folder_files(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    // Only the last extension.size() characters are compared, ignoring case, so "Hole1.TOP"
    // matches ".top".
    if (name.size() < extension.size() ||
        strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) != 0)
      continue;
    if (name.find_first_of("*\\") != std::string::npos) continue;
    struct stat st;
    // stat follows links. Folders named like "x.top" and entries that cannot be stat'd are
    // skipped.
    if (::stat((base + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  // std::sort is not stable, so names that differ only in case come out in no fixed order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return names;
}
