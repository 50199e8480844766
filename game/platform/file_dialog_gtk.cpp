// Modal open and save choosers on GTK's file chooser. GTK never changes the current
// directory, so relative paths of the game keep working after a choice.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "platform/file_dialog.h"
#include "platform/file_patterns.h"
#include "platform/gtk_session.h"

namespace {

class GtkFileDialogService : public FileDialogService {
 public:
  bool choose(bool save, const char* title, const char* folder, const char* pattern, char* out,
              std::size_t size) override {
    if (!out || size == 0) return false;
    if (!gtk_ready()) {
      std::fprintf(stderr, "%s: no display for a file chooser\n", title);
      return false;
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title, nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (folder && *folder) gtk_file_chooser_set_current_folder(chooser, folder);
    // A save chooser suggests the name the caller left in `out`.
    if (save && std::memchr(out, '\0', size) && *out) gtk_file_chooser_set_current_name(chooser, out);
    const ChooserFilter wanted = chooser_filter(pattern);
    if (!wanted.globs.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, wanted.name.c_str());
      for (const auto& glob : wanted.globs) gtk_file_filter_add_pattern(filter, glob.c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
    }

    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        // A path cut to fit would name another file: too long counts as no choice.
        const std::size_t length = std::strlen(name);
        if (length < size) {
          std::memcpy(out, name, length + 1);
          chosen = true;
        } else {
          std::fprintf(stderr, "%s: the chosen path is too long\n", title);
        }
        g_free(name);
      }
    }
    gtk_widget_destroy(dialog);
    drain_gtk_events();
    return chosen;
  }
};

GtkFileDialogService gtk_file_dialogs;
FileDialogService* installed_service = nullptr;

FileDialogService& service() { return installed_service ? *installed_service : gtk_file_dialogs; }

}  // namespace

void set_file_dialog_service(FileDialogService* service) { installed_service = service; }

bool choose_open_file(const char* title, const char* folder, const char* pattern, char* out, std::size_t size) {
  return service().choose(false, title ? title : "", folder, pattern, out, size);
}

bool choose_save_file(const char* title, const char* folder, const char* pattern, char* out, std::size_t size) {
  return service().choose(true, title ? title : "", folder, pattern, out, size);
}
