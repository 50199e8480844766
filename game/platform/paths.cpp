// Case-insensitive path resolution and the current directory.
#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

// Checking the sizes first means the length bound of strncasecmp covers the whole of both names.
bool same_name_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of `directory` whose name equals `name` without regard to case, or `name`.
std::string match_entry(const std::string& directory, const std::string& name) {
  // An empty directory stands for the first component of a relative path, which is searched in the
  // current directory.
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return name;
  std::string found = name;
  while (dirent* entry = ::readdir(dir)) {
    // When several entries differ only in case, the first one readdir returns wins.
    if (same_name_ignoring_case(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::string resolve_path(const std::string& path) {
  // A path that exists as written is returned at once, without reading any directory.
  if (path.empty() || exists(path)) return path;
  std::string result;
  std::size_t start = 0;
  if (path[0] == '/') {
    result = "/";
    start = 1;
  }
  // Using '<=' lets the last component, which has no '/' after it, be handled. Setting start to
  // size + 1 ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    // Empty parts are dropped, so "a//b" becomes "a/b". A trailing '/' is kept, because "a/" still
    // appends the '/' after "a".
    if (!part.empty()) {
      std::string joined = result + part;
      // "." and ".." are kept as written. Once a component matches nothing, opendir fails on the
      // later directories and their components stay as written too.
      if (part != "." && part != ".." && !exists(joined)) joined = result + match_entry(result, part);
      result = joined;
      if (end < path.size()) result += '/';
    }
    start = end + 1;
  }
  return result;
}

std::string current_directory(std::size_t limit) {
  // getcwd allocates what the path needs: no fixed buffer for a path from the system.
  char* buffer = ::getcwd(nullptr, 0);
  if (!buffer) return {};
  std::string dir = buffer;
  std::free(buffer);
  // The path must be strictly shorter than the limit. With a limit of 4, "/tmp" gives an empty
  // text.
  return dir.size() < limit ? dir : std::string{};
}

void return_to_directory(const std::string& directory) {
  if (directory.empty()) return;
  // A current directory that cannot be read compares as different, so chdir is tried. Its failure
  // is ignored.
  if (!same_name_ignoring_case(current_directory(), directory)) (void)::chdir(directory.c_str());
}
