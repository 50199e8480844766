// Start-up check that the designer's two folder and file controls are registered, registering
// them from the "activex" folder when not. Written against ControlRegistry so that tests can
// drive the paths where a control is missing; the program's own registry has both built in.
#pragma once

#include <string>

class ControlRegistry {
 public:
  virtual ~ControlRegistry() = default;
  // The default value of a class key; false when the key does not open or cannot be read.
  virtual bool read_default_value(const std::string& key, std::string& value) = 0;
  virtual bool ole_initialize() = 0;
  virtual void ole_uninitialize() = 0;
  virtual bool current_directory(std::string& directory) = 0;
  // Loads the control file and runs its self-registration; 0 on success, 1 on failure
  // (a module that loaded is released again by the registry on failure).
  virtual int register_folder_tree_control(const std::string& path) = 0;
  virtual int register_file_list_control(const std::string& path) = 0;
  virtual void free_folder_tree_module() = 0;
  virtual void free_file_list_module() = 0;
  virtual void message_box(const std::string& text, const std::string& caption) = 0;
};

inline constexpr const char* FILE_LIST_PROG_ID = "FILEVIEW.FileViewCtrl.1";
inline constexpr const char* FILE_LIST_DESCRIPTION = "FileView ActiveX Control 3.0";
inline constexpr const char* FOLDER_TREE_PROG_ID = "NEWEX.ExplorerTreeCtrl.1";
inline constexpr const char* FOLDER_TREE_DESCRIPTION = "ExplorerTree Control";

// True when the start dialog may be shown; false after a "Terminating" message.
bool ensure_controls_registered(ControlRegistry& registry);

// The registry of this program: both controls are part of it and always registered.
class BuiltInControlRegistry : public ControlRegistry {
 public:
  bool read_default_value(const std::string& key, std::string& value) override;
  bool ole_initialize() override { return true; }
  void ole_uninitialize() override {}
  bool current_directory(std::string& directory) override;
  int register_folder_tree_control(const std::string&) override { return 0; }
  int register_file_list_control(const std::string&) override { return 0; }
  void free_folder_tree_module() override {}
  void free_file_list_module() override {}
  void message_box(const std::string&, const std::string&) override {}
};
