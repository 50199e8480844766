// Modal open and save file choosers; they never change the current directory.
#pragma once

#include <cstddef>

// The service behind the choosers; tests install one that answers at once.
class FileDialogService {
 public:
  virtual ~FileDialogService() = default;
  // Writes the chosen path into `out` (at most size-1 characters); false when cancelled.
  // `pattern` is a glob such as "*.top", matched without regard to case, optionally after the
  // name the chooser shows for it and a '|' ("Course files (*.cor)|*.cor"). For a save,
  // `out` may hold a name to suggest (an empty text suggests none).
  virtual bool choose(bool save, const char* title, const char* folder, const char* pattern, char* out,
                      std::size_t size) = 0;
};

// The GTK file chooser unless a test installed another service (nullptr restores it).
void set_file_dialog_service(FileDialogService* service);
bool choose_open_file(const char* title, const char* folder, const char* pattern, char* out, std::size_t size);
bool choose_save_file(const char* title, const char* folder, const char* pattern, char* out, std::size_t size);
