// The remembered folders of the designer (course_design_directory.cfg) and folder listing rules.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* EDITOR_FOLDERS_FILE = "course_design_directory.cfg";
constexpr std::size_t FOLDER_TEXT_SIZE = 1000;  // 999 characters and the terminator

// Filled by read_folder_settings; an empty folder is not remembered.
extern std::string holes_folder;
extern std::string music_folder;

// Makes sure the file exists, reads the two '*'-terminated fields (cut to 999 characters)
// and drops a folder that names nothing on disk ("NADA" normally).
void read_folder_settings(const std::string& file = EDITOR_FOLDERS_FILE);
// A field ends at '*', so a folder whose name holds one cannot be remembered.
bool folder_can_be_remembered(const std::string& folder);
// Writes both tree paths, "NADA" for an empty one; false when the file cannot be written or a
// folder cannot be remembered, and then the file is left as it was.
bool write_folder_settings(const std::string& hole_tree_path, const std::string& music_tree_path,
                           const std::string& file = EDITOR_FOLDERS_FILE);

// How a tree is opened at a remembered folder: the initial folder, then one FolderClick per
// part below a drive root. A folder without ':', or one starting with '/', is the initial
// folder whole, with no clicks.
struct FolderOpenSteps {
  std::string initial_dir;
  std::vector<std::string> clicks;
};
FolderOpenSteps folder_open_steps(const std::string& folder);

// The files of `folder` whose names end in `extension` (".top", ".mid") in any case, sorted;
// names holding '*' or '\' are never offered (they cannot travel in a course description).
std::vector<std::string> list_folder_files(const std::string& folder, const std::string& extension);
