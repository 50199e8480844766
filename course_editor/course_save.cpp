// Save Course File: the save dialog, the writing and the closing message.
#include <wx/filedlg.h>

#include <unistd.h>

#include <cstdlib>

#include "course_writer.h"
#include "designer_dialog.h"

namespace {

std::string current_directory_text() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The chosen archive path; false when cancelled. PLOTWRIGHT_SAVE_PATH, when set, answers
// in place of the dialog (an empty value cancels), so the program can be driven unattended.
bool choose_archive_path(const std::string& initial_folder, std::string& path) {
  if (const char* preset = std::getenv("PLOTWRIGHT_SAVE_PATH")) {
    path = preset;
    return !path.empty();
  }
  wxFileDialog dialog(nullptr, "Save Golf Course File", wxString::FromUTF8(initial_folder), "Golf_Course_1.cor",
                      "Golf Course File (*.cor)|*.cor", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return false;
  path = dialog.GetPath().utf8_string();
  return !path.empty();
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
  if (write_course_description(ensure_cor_extension(path), error))
    TellOk("Golf course file saved", "Golf course file saved");
  else
    TellOk("Golf course file not saved.\n" + wxString::FromUTF8(error), "Save Failed");
  return 1;
}
