// The real GTK file chooser of the game's course dialogs, under the test display: it shows
// the filter by the name the game gives it, and it has left the screen when the choice
// returns, even with GLib's main loop busy in another thread. (Alone in its program: GTK, once
// started with a display, stays started, and the dialog tests elsewhere need it never to have been.)
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/flow/game_flow.h"
#include "core/hole/course_table.h"
#include "platform/gtk_session.h"

namespace {

// GLib's main context owned by a thread of its own. Other threads reach into it now and then
// (the settings' thread owns it for a moment when a closing chooser saves its settings), and
// GTK's loop may then report nothing pending while GTK still has requests to send: a chooser
// stayed on the screen in a few closings out of a hundred. Owned elsewhere for the whole
// return, it would stay every time.
class MainContextHeldElsewhere {
 public:
  ~MainContextHeldElsewhere() { give_back(); }

  // Returns once the other thread owns the context; false if it never could.
  bool take() {
    std::promise<bool> owned;
    std::future<bool> result = owned.get_future();
    holder_ = std::thread([this, owned = std::move(owned)]() mutable {
      bool got = false;
      for (int tries = 0; tries < 1000 && !(got = g_main_context_acquire(nullptr)); ++tries) g_usleep(1000);
      owned.set_value(got);
      if (!got) return;
      std::unique_lock<std::mutex> lock(mutex_);
      // Let go in the end all the same: a choice that waits for the context fails instead of hanging.
      overran_ = !asked_.wait_for(lock, std::chrono::seconds(10), [this] { return returned_; });
      g_main_context_release(nullptr);
    });
    return result.get();
  }

  // False if the other thread had to let go before being asked.
  bool give_back() {
    if (!holder_.joinable()) return true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      returned_ = true;
    }
    asked_.notify_one();
    holder_.join();
    return !overran_;
  }

 private:
  std::thread holder_;
  std::mutex mutex_;
  std::condition_variable asked_;
  bool returned_ = false;
  bool overran_ = false;
};

// What the chooser on screen showed; it is cancelled once seen.
struct SeenChooser {
  std::string title;
  std::vector<std::string> filters;
  Window window = 0;  // the chooser's X window
  bool cancelled = false;
  MainContextHeldElsewhere* busy = nullptr;  // taken as the chooser is destroyed, if set
  bool held = false;
};

void hold_main_context(GtkWidget*, gpointer data) {
  auto* seen = static_cast<SeenChooser*>(data);
  seen->held = seen->busy->take();
}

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
    // The loop of the chooser itself ends first: only what follows runs with the context taken.
    if (seen->busy) g_signal_connect(w->data, "destroy", G_CALLBACK(hold_main_context), seen);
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
    for (const bool busy : {false, true}) {
      SCOPED_TRACE(std::string(c.title) + (busy ? ", main context held elsewhere" : ""));
      MainContextHeldElsewhere elsewhere;
      SeenChooser seen;
      if (busy) seen.busy = &elsewhere;
      g_timeout_add(20, look_and_cancel, &seen);
      EXPECT_EQ(c.choose(), 1);  // cancelled
      EXPECT_TRUE(seen.cancelled);
      EXPECT_EQ(seen.title, c.title);
      EXPECT_EQ(seen.filters, std::vector<std::string>{"Course files (*.cor)"});
      ASSERT_EQ(seen.held, busy) << "the other thread never got GLib's main context";
      // GTK is not run again after the choice, so a chooser still on the screen now would stay
      // over the game's window for good.
      ASSERT_NE(seen.window, 0u);
      EXPECT_FALSE(shown_by_server(seen.window)) << "the chooser is still on the screen";
      EXPECT_TRUE(elsewhere.give_back()) << "the choice waited for GLib's main context";
    }
  }
  std::filesystem::current_path(start);
  std::filesystem::remove_all(pattern);
}

}  // namespace
