// The start-up registration check of the designer's two controls.
#include "control_registration.h"

#include <unistd.h>

#include <climits>

namespace {

// Returns true when the key cannot be read or its default value is not the expected description,
// so a key that holds some other text is registered again.
bool needs_registering(ControlRegistry& registry, const char* key, const char* expected) {
  std::string value;
  if (!registry.read_default_value(key, value)) return true;
  return value != expected;
}

// Builds the path of a control in the "activex" folder under the start folder, adding a separator
// only when one is missing: "/home/g" and "/home/g/" both give "/home/g/activex/dir_tree.ocx", and
// "" gives "/activex/dir_tree.ocx".
std::string control_file_path(const std::string& start_directory, const char* file) {
  bool ends_with_separator = !start_directory.empty() && start_directory.back() == '/';
  return start_directory + (ends_with_separator ? "activex/" : "/activex/") + file;
}

}  // namespace

// Checks both controls first and returns at once, without touching OLE, when both are registered.
// Otherwise it initializes OLE and registers the tree, then the list. Each failure undoes what is
// already set up and then shows its "Terminating" message.
bool ensure_controls_registered(ControlRegistry& registry) {
  bool list_needed = needs_registering(registry, FILE_LIST_PROG_ID, FILE_LIST_DESCRIPTION);
  bool tree_needed = needs_registering(registry, FOLDER_TREE_PROG_ID, FOLDER_TREE_DESCRIPTION);
  if (!tree_needed && !list_needed) return true;

  if (!registry.ole_initialize()) {
    registry.message_box("Couldn't Initialize OLE", "Terminating");
    return false;
  }
  std::string start_directory;
  if (!registry.current_directory(start_directory)) {
    registry.ole_uninitialize();
    registry.message_box("Couldn't Find Current Directory", "Terminating");
    return false;
  }
  if (tree_needed &&
      registry.register_folder_tree_control(control_file_path(start_directory, "dir_tree.ocx")) != 0) {
    registry.ole_uninitialize();
    registry.message_box(
        "Couldn't Load Directory Tree Activex Control\nYou must use Command Line load of dir_tree.ocx\n"
        "Syntax: regsvr32 dir_tree.ocx",
        "Terminating");
    return false;
  }
  // The tree registration succeeded when it was needed, so its module is loaded and must be freed
  // before OLE is released.
  if (list_needed &&
      registry.register_file_list_control(control_file_path(start_directory, "file_list.ocx")) != 0) {
    if (tree_needed) registry.free_folder_tree_module();
    registry.ole_uninitialize();
    registry.message_box(
        "Couldn't Load File List Activex Control\nYou must use Command Line load of file_list.ocx\n"
        "Syntax: regsvr32 file_list.ocx",
        "Terminating");
    return false;
  }
  if (tree_needed) registry.free_folder_tree_module();
  if (list_needed) registry.free_file_list_module();
  registry.ole_uninitialize();
  return true;
}

// Answers both program IDs with their expected descriptions, so neither control needs registering
// and the check returns true without further calls; any other key reads as missing.
bool BuiltInControlRegistry::read_default_value(const std::string& key, std::string& value) {
  if (key == FILE_LIST_PROG_ID) value = FILE_LIST_DESCRIPTION;
  else if (key == FOLDER_TREE_PROG_ID) value = FOLDER_TREE_DESCRIPTION;
  else return false;
  return true;
}

// Fails when getcwd fails, for example when the path does not fit in PATH_MAX bytes; `directory`
// is then left unchanged.
bool BuiltInControlRegistry::current_directory(std::string& directory) {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return false;
  directory = buffer;
  return true;
}
