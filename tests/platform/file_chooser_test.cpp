// The real GTK file chooser of the game's course dialogs, under the test display: it shows
// the filter by the name the game gives it, and it has left the screen when the choice
// returns. (Alone in its program: GTK, once started with a
// display, stays started, and the dialog tests elsewhere need it never to have been.)
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/flow/game_flow.h"
#include "core/hole/course_table.h"
#include "platform/gtk_session.h"

namespace {

// What the chooser on screen showed; it is cancelled once seen.
struct SeenChooser {
  std::string title;
  std::vector<std::string> filters;
  Window window = 0;  // the chooser's X window
  bool cancelled = false;
};

// Whether the X server shows this window, asked over a connection of its own: what another
// program, or a person, sees of it.
bool shown_by_server(Window window) {
  Display* x = XOpenDisplay(nullptr);
  if (!x) return false;
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // destroyed
  XWindowAttributes attributes{};
  const bool shown = XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
  XSetErrorHandler(previous);
  XCloseDisplay(x);
  return shown;
}

gboolean look_and_cancel(gpointer data) {
  auto* seen = static_cast<SeenChooser*>(data);
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w && !seen->cancelled; w = w->next) {
    if (!GTK_IS_FILE_CHOOSER(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    seen->title = gtk_window_get_title(GTK_WINDOW(w->data));
    seen->window = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w->data)));
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(w->data));
    for (GSList* f = filters; f; f = f->next) seen->filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(filters);
    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
    seen->cancelled = true;
  }
  g_list_free(windows);
  return seen->cancelled ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(CourseChoosers, ShowTheCourseFilterByNameAndLeaveTheScreenWhenAnswered) {
  ASSERT_TRUE(gtk_ready()) << "the chooser needs the test display";
  char pattern[] = "/tmp/course_chooser_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string start = std::filesystem::current_path().string();
  std::filesystem::current_path(pattern);

  struct Case {
    const char* title;
    int (*choose)();
  } cases[] = {{"Load Course File", choose_and_load_course},
               {"Load 2-Player Online Course File", choose_online_course_file},
               {"Load Course File", choose_course_file}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SeenChooser seen;
    g_timeout_add(20, look_and_cancel, &seen);
    EXPECT_EQ(c.choose(), 1);  // cancelled
    EXPECT_TRUE(seen.cancelled);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.filters, std::vector<std::string>{"Course files (*.cor)"});
    // GTK is not run again after the choice, so a chooser still on the screen now would stay
    // over the game's window for good.
    ASSERT_NE(seen.window, 0u);
    EXPECT_FALSE(shown_by_server(seen.window)) << "the chooser is still on the screen";
  }
  std::filesystem::current_path(start);
  std::filesystem::remove_all(pattern);
}

}  // namespace
