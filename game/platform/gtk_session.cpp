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
  // The loop above can end with GTK's last requests, the unmapping and destruction of a
  // dialog's window among them, still in the buffer of GTK's own X connection: GTK sends them
  // only when its loop runs again, which here is the next dialog. Meanwhile the dialog stays on
  // the screen over the game's window, drawn no more and taking the player's clicks, and the
  // game's window never learns it was uncovered. Syncing sends them and waits until the X
  // server has carried them out.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
}
