// GTK started once, on first use, inside a process that also runs GLUT.
#include "platform/gtk_session.h"

#include <gtk/gtk.h>

bool gtk_ready() {
  static const bool ready = [] {
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) == TRUE;
  }();
  return ready;
}

void drain_gtk_events() {
  while (gtk_events_pending()) gtk_main_iteration();
}
