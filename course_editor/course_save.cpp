// Save Course File: the save dialog, the overwrite question, the writing and the closing message.
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filedlg.h>

#include "course_writer.h"
#include "designer_dialog.h"

namespace {

std::string current_directory_text() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The archive path the user chose, with ".cor" ensured; false when cancelled. The question
// about replacing a file is asked here, after the extension is added, so that a name typed
// without ".cor" is asked about too; No opens the dialog again.
bool choose_archive_path(const std::string& initial_folder, std::string& path) {
  wxString folder = wxString::FromUTF8(initial_folder), name = "Golf_Course_1.cor";
  for (;;) {
    wxFileDialog dialog(nullptr, "Save Golf Course File", folder, name, "Golf Course File (*.cor)|*.cor", wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return false;
    path = ensure_cor_extension(dialog.GetPath().utf8_string());
    if (!file_exists(path)) return true;
    wxString shown = wxString::FromUTF8(path.substr(path.find_last_of('/') + 1));
    if (AskYesNo(shown + " already exists.\nDo you want to replace it?", "Confirm Save As")) return true;
    folder = dialog.GetDirectory();
    name = shown;
  }
}

}  // namespace

int save_course_file() {
  std::string initial_folder = courses_folder_for_save(current_directory_text());
  std::string path;
  if (!choose_archive_path(initial_folder, path)) {
    TellOk("Save cancelled", "Save Cancelled");
    return 0;
  }
  std::string error;
  if (write_course_description(path, error))
    TellOk("Golf course file saved", "Golf course file saved");
  else
    TellOk("Golf course file not saved.\n" + wxString::FromUTF8(error), "Golf course file not saved.");
  return 1;
}
