// Modal message boxes: a GTK error dialog with an OK button, or the standard error stream
// when there is no display to show one on.
#include <gtk/gtk.h>

#include <cstdio>

#include "platform/gtk_session.h"
#include "platform/message_box.h"

namespace {

class GtkMessageBoxService : public MessageBoxService {
 public:
  void show(const char* text, const char* caption) override {
    if (!gtk_ready()) {
      std::fprintf(stderr, "%s: %s\n", caption, text);
      return;
    }
    // The text goes through "%s": it is shown, never read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(dialog), caption);
    // Above a full-screen game window, where it could otherwise wait unseen.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    drain_gtk_events();
  }
};

GtkMessageBoxService gtk_message_boxes;
MessageBoxService* installed_service = nullptr;

}  // namespace

void set_message_box_service(MessageBoxService* service) { installed_service = service; }

void show_message_box(const char* text, const char* caption) {
  MessageBoxService& service = installed_service ? *installed_service : gtk_message_boxes;
  service.show(text ? text : "", caption ? caption : "");
}
