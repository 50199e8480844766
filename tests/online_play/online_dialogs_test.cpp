// The online dialogs and the chat window in a real window with PUI: buttons pressed through their
// callbacks, and the shared records they write checked.
#include <gtest/gtest.h>
#include <plib/pu.h>
#include <plib/puAux.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "core/flow/score_board.h"
#include "core/hole/course_table.h"
#include "core/frame_loop.h"
#include "core/options/options_menus.h"
#include "core/settings.h"
#include "failing_test.h"
#include "game_driver.h"
#include "gl_context.h"
#include "online/chat_window.h"
#include "online/message_window.h"
#include "online/net_state.h"
#include "online/online_dialogs.h"
#include "platform/frame_timer.h"
#include "platform/message_box.h"

namespace {

void start_window() {
  // Only the first call runs this lambda. Every later SetUp reuses the same window, fonts, startup
  // widgets and menu bars for the rest of the program.
  static GlWindow* window = [] {
    // PUI draws in the current GL context, so the window is made before puInit and before any
    // widget is built.
    auto* made = new GlWindow(600, 450);
    puInit();
    // The chat window's text box measures its lines with the real message font.
    if (::chdir(run_directory().c_str()) != 0) ADD_FAILURE() << "no run folder " << run_directory();
    // Fonts are loaded after the chdir, so they come from the run folder.
    load_fonts();
    create_startup_widgets();
    create_menu_bars();
    return made;
  }();
  (void)window;
}

// A clock the test moves by hand, in milliseconds.
class ManualClock : public TickSource {
 public:
  // A frequency of 1000 makes one tick one millisecond. So adding 889'999 to `ms` moves the clock
  // by 889.999 s.
  std::uint64_t frequency() const override { return 1000; }
  std::uint64_t now() override { return ms; }
  // Sleeping does nothing: time moves only when a test adds to `ms`.
  void sleep_for(std::uint64_t) override {}
  std::uint64_t ms = 1'000'000;
};

// Walks only the dialog's direct children, in order, and returns the first whose legend or label
// equals the text exactly. A null dialog, or no match, gives nullptr.
puObject* find_widget(puDialogBox* dialog, const char* legend_or_label) {
  for (puObject* child = dialog ? dialog->getFirstChild() : nullptr; child; child = child->getNextObject()) {
    const char* legend = child->getLegend();
    const char* label = child->getLabel();
    if ((legend && std::strcmp(legend, legend_or_label) == 0) || (label && std::strcmp(label, legend_or_label) == 0))
      return child;
  }
  return nullptr;
}

// getType is a bit mask of every class a widget belongs to, so `&` also matches derived widgets. A
// puaSelectBox is found by PUCLASS_GROUP because it is a group. The first match is cast without a
// check, so T must be the real type.
template <class T>
T* find_of_type(puDialogBox* dialog, int type) {
  for (puObject* child = dialog ? dialog->getFirstChild() : nullptr; child; child = child->getNextObject())
    if (child->getType() & type) return static_cast<T*>(child);
  return nullptr;
}

// Presses a button by calling its callback directly, without a mouse event. A failed ASSERT here
// returns only from press; the calling test goes on with the failure recorded.
void press(puDialogBox* dialog, const char* legend) {
  puObject* button = find_widget(dialog, legend);
  ASSERT_NE(button, nullptr) << legend;
  button->invokeCallback();
}

class OnlineDialogs : public ::testing::Test {
 protected:
  // Every test shares the same global records, so each one starts from default-built NetLink,
  // PeerTraffic and MessageWindow.
  void SetUp() override {
    start_window();
    net_link = NetLink{};
    peer_traffic = PeerTraffic{};
    message_window = MessageWindow{};
    // The wait timer reads its time through `wait_clock`, so each test controls the timeout with
    // its own ManualClock.
    wait_clock = &clock;
    // This is the exact "start" text that toggle_online_game switches from, trailing spaces
    // included. The tests compare the label against it.
    set_online_item_text("Online Game...      ");
  }
  // Each dialog pointer is deleted if set and always nulled. This lets the next test's
  // `EXPECT_EQ(..., nullptr)` checks start from null.
  void TearDown() override {
    for (puDialogBox** d : {&server_choice_dialog, &server_address_dialog, &connect_dialog, &join_list_dialog,
                            &room_name_dialog, &quit_confirm_dialog, &net_link.online_menu_dialog,
                            &net_link.quit_notice_dialog}) {
      if (*d) puDeleteObject(*d);
      *d = nullptr;
    }
    delete_message_window();
    // PUI deletes them only on its next display; until then a dead dialog still takes the
    // keyboard, and the next test's first key would go to it.
    puDisplay();
    // The ManualClock dies with the fixture, so the pointer to it is dropped here.
    wait_clock = nullptr;
  }
  // Copies the names into `net_link.room_names` and writes an empty name after the last one to end
  // the list. `list_rooms({})` leaves only that empty entry.
  void list_rooms(std::initializer_list<const char*> rooms) {
    int i = 0;
    // snprintf cuts each name to ROOM_NAME_SIZE - 1 characters and always terminates it.
    for (const char* room : rooms) std::snprintf(net_link.room_names[i++], ROOM_NAME_SIZE, "%s", room);
    net_link.room_names[i][0] = '\0';
  }
  ManualClock clock;
};

TEST_F(OnlineDialogs, MainServerStartsTheSessionWithTheDefaultHost) {
  // Puts a stale opponent name and a nonzero counter in place, so the test can show that starting
  // a session clears both.
  std::snprintf(score_board.player_names[1], PLAYER_NAME_SIZE, "%s", "Old");
  peer_traffic.start_counter = 7;
  toggle_online_game(nullptr);
  EXPECT_STREQ(online_item_label(), "End Online Game...");
  ASSERT_NE(server_choice_dialog, nullptr);
  press(server_choice_dialog, "OK");
  EXPECT_EQ(server_choice_dialog, nullptr);
  EXPECT_STREQ(net_link.server_host_entry, default_server_host);
  EXPECT_EQ(net_link.start_request, 1);
  EXPECT_EQ(net_link.online_game, 1);
  EXPECT_EQ(net_link.online_chosen, 1);
  EXPECT_EQ(net_link.waiting_for_opponent, 1);
  EXPECT_EQ(peer_traffic.start_counter, 0);
  EXPECT_STREQ(score_board.player_names[1], "");
  ASSERT_NE(connect_dialog, nullptr);
  EXPECT_NE(find_widget(connect_dialog, "Communicating over internet.\n\n     One moment please..."), nullptr);
  EXPECT_NE(message_window.chat_input, nullptr);
  EXPECT_NE(message_window.send_button, nullptr);
}

TEST_F(OnlineDialogs, TypedServerAddressLosesItsScheme) {
  toggle_online_game(nullptr);
  // Item 1 is the second choice of the server box. Choosing it asks for a typed address instead of
  // starting at once, so start_request stays 0.
  auto* box = find_of_type<puaSelectBox>(server_choice_dialog, PUCLASS_GROUP);
  ASSERT_NE(box, nullptr);
  box->setCurrentItem(1);
  press(server_choice_dialog, "OK");
  ASSERT_NE(server_address_dialog, nullptr);
  EXPECT_EQ(net_link.start_request, 0);
  auto* input = find_of_type<puInput>(server_address_dialog, PUCLASS_INPUT);
  ASSERT_NE(input, nullptr);
  input->setValue("https://golf.example.org");
  press(server_address_dialog, "OK");
  EXPECT_STREQ(net_link.server_host_entry, "golf.example.org");
  EXPECT_EQ(net_link.start_request, 1);
}

TEST_F(OnlineDialogs, CancellingTheServerChoiceUndoesTheStart) {
  toggle_online_game(nullptr);
  // Set by hand so that Cancel's reset to 0 can be seen.
  net_link.start_request = 1;
  press(server_choice_dialog, "Cancel");
  EXPECT_EQ(server_choice_dialog, nullptr);
  EXPECT_STREQ(online_item_label(), "Online Game...      ");
  EXPECT_EQ(net_link.start_request, 0);
  EXPECT_EQ(net_link.online_chosen, 0);
  EXPECT_TRUE(widgets.play_menu_bar->isVisible());
}

TEST_F(OnlineDialogs, ConfigLabelSwitchesOnlyFromItsTwoTexts) {
  // Any text other than the two known labels makes the toggle do nothing: no dialog opens and the
  // label stays as it is.
  set_online_item_text("--------");
  toggle_online_game(nullptr);
  EXPECT_EQ(server_choice_dialog, nullptr);
  EXPECT_STREQ(online_item_label(), "--------");
  set_online_item_text("End Online Game...");
  toggle_online_game(nullptr);
  ASSERT_NE(quit_confirm_dialog, nullptr);
  press(quit_confirm_dialog, "YES");
  EXPECT_EQ(net_link.command_letter, 'E');
  EXPECT_EQ(quit_confirm_dialog, nullptr);
}

TEST_F(OnlineDialogs, OnlineMenuOffersWhatTheRoomListAllows) {
  // Each case gives a room list, whether rooms are full, and which buttons the menu should show.
  // For example, {"zibs->zibs"} alone offers no "Join Game", but adding "Friday" does. With rooms
  // full, "Create Game" goes.
  const struct {
    std::initializer_list<const char*> rooms;
    bool full, create, join;
  } cases[] = {
      {{"No Games."}, false, true, false},
      {{"zibs->zibs"}, false, true, false},
      {{"zibs->zibs", "Friday"}, false, true, true},
      {{"Friday"}, true, false, true},
  };
  for (const auto& c : cases) {
    list_rooms(c.rooms);
    net_link.rooms_full = c.full;
    show_online_menu();
    ASSERT_NE(net_link.online_menu_dialog, nullptr);
    EXPECT_EQ(find_widget(net_link.online_menu_dialog, "Create Game") != nullptr, c.create) << *c.rooms.begin();
    EXPECT_EQ(find_widget(net_link.online_menu_dialog, "Join Game") != nullptr, c.join) << *c.rooms.begin();
    EXPECT_NE(find_widget(net_link.online_menu_dialog, "Exit ONLINE Gaming"), nullptr);
  }
  // With the quit notice open, a new list closes the other dialogs but shows no menu.
  show_connect_dialog(0);
  show_quit_notice(1);
  show_online_menu();
  EXPECT_EQ(net_link.online_menu_dialog, nullptr);
  EXPECT_EQ(connect_dialog, nullptr);
  EXPECT_NE(find_widget(net_link.quit_notice_dialog, "OPPONENT has QUIT the game!"), nullptr);
  press(net_link.quit_notice_dialog, "OK");
  EXPECT_EQ(net_link.back_to_rooms_request, 1);
}

TEST_F(OnlineDialogs, GameNameGivesTheCreateCommandAndStartsTheWait) {
  list_rooms({"No Games."});
  show_online_menu();
  press(net_link.online_menu_dialog, "Create Game");
  ASSERT_NE(room_name_dialog, nullptr);
  auto* input = find_of_type<puInput>(room_name_dialog, PUCLASS_INPUT);
  ASSERT_NE(input, nullptr);
  // A 75-character name is too long. The test expects the room name to become "Name Too Long"
  // while the 'C' command is still set.
  input->setValue(std::string(75, 'x').c_str());
  press(room_name_dialog, "OK");
  EXPECT_STREQ(net_link.room_base_name, "Name Too Long");
  EXPECT_EQ(net_link.command_letter, 'C');
  ASSERT_NE(connect_dialog, nullptr);
  EXPECT_EQ(net_link.wait_timer_active, 1);

  // The wait runs on the replaceable wall clock: 889.999 s is not enough, 890 s is.
  clock.ms += 889'999;
  // At 889.999 s the wait is not yet over, and the connect dialog stays open.
  EXPECT_FALSE(check_wait_timeout(1));
  EXPECT_NE(connect_dialog, nullptr);
  clock.ms += 1;
  // At exactly 890 s, an argument of 0 still reports no timeout. With 1 the timeout fires: the
  // dialog closes, the timer stops and the command becomes 'E'.
  EXPECT_FALSE(check_wait_timeout(0));
  EXPECT_TRUE(check_wait_timeout(1));
  EXPECT_EQ(connect_dialog, nullptr);
  EXPECT_EQ(net_link.wait_timer_active, 0);
  EXPECT_EQ(net_link.command_letter, 'E');
}

TEST_F(OnlineDialogs, JoinListTakesTheTypedOrChosenRoom) {
  list_rooms({"zibs->zibs", "Alpha", "Beta"});
  show_online_menu();
  press(net_link.online_menu_dialog, "Join Game");
  ASSERT_NE(join_list_dialog, nullptr);
  auto* box = find_of_type<puaSelectBox>(join_list_dialog, PUCLASS_GROUP);
  ASSERT_NE(box, nullptr);
  // Item 1 gives "Beta", the third name in the list. So the select box lists the room names after
  // the first.
  box->setCurrentItem(1);
  press(join_list_dialog, "OK");
  EXPECT_STREQ(net_link.join_room_name, "Beta");
  EXPECT_EQ(net_link.command_letter, 'J');
  EXPECT_NE(connect_dialog, nullptr);

  // Nothing listed and nothing typed: back to the menu without a command.
  net_link.command_letter = 'N';
  list_rooms({});
  show_join_list();
  press(join_list_dialog, "OK");
  // With nothing listed and nothing typed, the chosen name is "No Games." and the dialog returns
  // to the online menu.
  EXPECT_STREQ(net_link.join_room_name, "No Games.");
  EXPECT_EQ(net_link.command_letter, 'N');
  EXPECT_NE(net_link.online_menu_dialog, nullptr);
}

TEST_F(OnlineDialogs, ExitOnlineGamingStopsTheThread) {
  // Pretends the network thread is running, so the test can check that Exit clears the flag and
  // raises stop_request.
  net_link.thread_started = 1;
  list_rooms({"No Games."});
  show_online_menu();
  press(net_link.online_menu_dialog, "Exit ONLINE Gaming");
  EXPECT_EQ(net_link.stop_request, 1);
  EXPECT_EQ(net_link.thread_started, 0);
  EXPECT_EQ(net_link.online_menu_dialog, nullptr);
  EXPECT_STREQ(online_item_label(), "Online Game...      ");
}

TEST_F(OnlineDialogs, ChatLineIsQueuedEchoedAndTheWindowFolds) {
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "%s", "Ann");
  // With role "player1", the chat line is signed with `player_names[0]`. Sending "hi there" gives
  // "Ann> hi there\n" both in the outbox and in the local history.
  std::snprintf(net_link.session_role, sizeof net_link.session_role, "%s", "player1");
  open_chat_window();
  ASSERT_NE(message_window.chat_input, nullptr);
  message_window.chat_input->setValue("hi there");
  send_chat_line(nullptr);
  EXPECT_STREQ(peer_traffic.chat_outbox, "Ann> hi there\n");
  EXPECT_STREQ(message_window.message_history, "Ann> hi there\n");
  EXPECT_STREQ(message_window.chat_input->getStringValue(), "");
  // Copies the history into the text box and clears `widget_text_changed`.
  update_message_widgets();
  EXPECT_EQ(message_window.widget_text_changed, 0);
  EXPECT_STREQ(message_window.message_widget->getStringValue(), "Ann> hi there\n");

  // Typing only edits the line; Return in it sends it, once.
  peer_traffic.chat_outbox[0] = '\0';
  // The input is made active and put into input mode, so puKeyboard delivers the keys to it as
  // typing would.
  puSetActiveWidget(message_window.chat_input, 0, 0);
  message_window.chat_input->acceptInput();
  for (char c : std::string("go")) puKeyboard(c, PU_DOWN);
  EXPECT_STREQ(peer_traffic.chat_outbox, "");
  EXPECT_STREQ(message_window.chat_input->getStringValue(), "go");
  // Return sends the line and empties the input. Ordinary keys before it only edit the line.
  puKeyboard('\r', PU_DOWN);
  EXPECT_STREQ(peer_traffic.chat_outbox, "Ann> go\n");
  EXPECT_STREQ(message_window.chat_input->getStringValue(), "");

  // The window height is read once to check the unfolded position. With H = 450, the Quit button
  // sits at 450 / 4 + 25 = 137.
  const int H = settings.window_height;
  int x, y;
  // Folding moves the Quit button down to y 25, hides the text box and the colour buttons, and
  // turns the legend to "Show". A second toggle undoes all of this.
  toggle_chat_window(nullptr);
  EXPECT_STREQ(message_window.hide_chat_button->getLegend(), "Show");
  message_window.quit_chat_button->getPosition(&x, &y);
  EXPECT_EQ(y, 25);
  EXPECT_FALSE(message_window.message_widget->isVisible());
  EXPECT_FALSE(message_window.colour_buttons[0]->isVisible());
  toggle_chat_window(nullptr);
  EXPECT_STREQ(message_window.hide_chat_button->getLegend(), "Hide");
  message_window.quit_chat_button->getPosition(&x, &y);
  EXPECT_EQ(y, H / 4 + 25);
  EXPECT_TRUE(message_window.message_widget->isVisible());

  // A colour button gives the box its theme: 'R' is a red box with yellow text.
  message_window.colour_buttons[6]->invokeCallback();
  EXPECT_EQ(message_window.chat_colour, 'R');
  float r, g, b, a;
  message_window.message_widget->getColour(PUCOL_LEGEND, &r, &g, &b, &a);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(g, 1);
  EXPECT_FLOAT_EQ(b, 0);
  message_window.send_button->getColour(PUCOL_BACKGROUND, &r, &g, &b, &a);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(g, 0);
  EXPECT_FLOAT_EQ(a, 0.8f);
  EXPECT_EQ(message_window.theme_switch_enabled, 'N');
}

// Clicking into the chat line only gives it the focus: the opponent gets nothing, whether
// the line is empty or holds a half-typed text. Return and "Send" still send.
TEST_F(OnlineDialogs, ClickingIntoTheChatLineSendsNothing) {
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "%s", "Ann");
  std::snprintf(net_link.session_role, sizeof net_link.session_role, "%s", "player1");
  open_chat_window();
  ASSERT_NE(message_window.chat_input, nullptr);
  const int H = settings.window_height;
  // Point (40, H - 12) from the top is 12 px above the bottom, inside the chat line's 25 px
  // height.
  auto click_line = [&] {
    // The line spans (0, 0) to (W/2 - 174, 25) from the bottom; puMouse counts from the top.
    puMouse(PU_LEFT_BUTTON, PU_DOWN, 40, H - 12);
    puMouse(PU_LEFT_BUTTON, PU_UP, 40, H - 12);
  };
  // Focus is dropped first, so that any focus after the click can only come from the click itself.
  puDeactivateWidget();
  click_line();
  EXPECT_STREQ(peer_traffic.chat_outbox, "") << "a click sent an empty line";
  EXPECT_STREQ(message_window.message_history, "") << "a click echoed a line";
  EXPECT_EQ(puActiveWidget(), message_window.chat_input) << "the click gives the line the focus";

  for (char c : std::string("half")) puKeyboard(c, PU_DOWN);
  // Focus is dropped again with "half" left in the line, so the second click re-enters a
  // half-typed line.
  puDeactivateWidget();
  click_line();
  EXPECT_STREQ(peer_traffic.chat_outbox, "") << "a click sent a half-typed line";
  EXPECT_STREQ(message_window.chat_input->getStringValue(), "half");

  puKeyboard('\r', PU_DOWN);
  EXPECT_STREQ(peer_traffic.chat_outbox, "Ann> half\n");
  peer_traffic.chat_outbox[0] = '\0';
  message_window.chat_input->setValue("more");
  // The Send button takes the same path as Return and signs the line the same way.
  message_window.send_button->invokeCallback();
  EXPECT_STREQ(peer_traffic.chat_outbox, "Ann> more\n");
}

}  // namespace

namespace {

// Records modal boxes, and whether the network thread could have taken the lock meanwhile.
struct BoxRecorder : MessageBoxService {
  // Counts the boxes and keeps the last text. It then probes game_mutex from a second thread, as
  // the network thread would, because a try_lock from the thread that holds the lock would not
  // show that it is held.
  void show(const char* text, const char*) override {
    ++shown;
    last = text;
    // `.get()` waits for the probe, so show returns only after the lock's state is known.
    lock_was_free = std::async(std::launch::async, [] {
                      if (!game_mutex.try_lock()) return false;
                      game_mutex.unlock();
                      return true;
                    }).get();
  }
  int shown = 0;
  bool lock_was_free = true;
  std::string last;
};

TEST_F(OnlineDialogs, TheFailureDialogSaysWhyTheSessionEnded) {
  const struct {
    int reason;
    const char* text;
  } cases[] = {
      {CANNOT_CONNECT, "Cannot connect to server.\n\n  Try again or try another server."},
      {ROOMS_HOST_LOST, "Lost the connection to the server.\n\n  Try again or try another server."},
      {NETWORK_DOWN, "Online play cannot start here.\n\n  Check the network and try again."},
  };
  for (const auto& c : cases) {
    toggle_online_game(nullptr);
    press(server_choice_dialog, "OK");
    net_link.start_request = 0;  // the session ran and ended
    net_link.connect_failed_reason = static_cast<unsigned char>(c.reason);
    // Argument 2 shows the failure text for the stored reason. The reason is then reset to
    // CANNOT_CONNECT, so each reason is shown once.
    show_connect_dialog(2);
    ASSERT_NE(connect_dialog, nullptr);
    EXPECT_NE(find_widget(connect_dialog, c.text), nullptr) << c.text;
    EXPECT_EQ(net_link.connect_failed_reason, CANNOT_CONNECT) << "a reason is told once";
    // Its OK leads back out of online play: nothing is left running or waiting.
    press(connect_dialog, "OK");
    EXPECT_EQ(connect_dialog, nullptr);
    EXPECT_STREQ(online_item_label(), "Online Game...      ");
    EXPECT_EQ(net_link.online_chosen, 0);
    EXPECT_EQ(net_link.waiting_for_opponent, 0);
    // Every pass opens a new session and with it a new chat window, so the window is removed
    // before the next pass.
    delete_message_window();
  }
}

TEST_F(OnlineDialogs, AReceivedCourseThatCannotBeLoadedIsExplainedAndTheSessionGoesOn) {
  namespace fs = std::filesystem;
  char folder[] = "/tmp/zembrook_bad_course_XXXXXX";
  // mkdtemp replaces the XXXXXX with a unique name and returns nullptr if it fails.
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string trap = std::string(folder) + "/Trap.cor";
  // The file begins like a zip archive but is none, so loading this course must fail.
  std::ofstream(trap) << "PK this is no zip archive";
  BoxRecorder boxes;
  // Boxes go to the recorder instead of the screen. The service is reset to nullptr at the end so
  // later tests do not use it.
  set_message_box_service(&boxes);

  // A joiner in a running session whose received course has just arrived.
  score_board = ScoreBoard{};
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "%s", "Ann");
  std::snprintf(score_board.player_names[1], PLAYER_NAME_SIZE, "%s", "Bob");
  std::snprintf(net_link.session_role, sizeof net_link.session_role, "%s", "player2");
  std::snprintf(current_file_path, PATH_SIZE, "%s", trap.c_str());
  // Marks the session as running with its lock set up, as a joiner's game would be while the
  // course arrives.
  net_link.net_running = 1;
  net_link.game_mutex_ready = 1;
  net_link.online_game = 1;
  message_window.window_mode = 'Z';
  peer_traffic.online_start_role = 2;
  peer_traffic.course_received = 1;

  start_online_course();
  const std::string shown = message_window.message_history;
  // If no modal box was shown, this check passes; if one was shown, the lock must have been free
  // at that moment.
  EXPECT_TRUE(boxes.shown == 0 || boxes.lock_was_free) << "a modal box held the session lock: " << boxes.last;
  EXPECT_NE(shown.find("The course file could not be loaded"), std::string::npos) << shown;
  // The opponent is told too, and no readiness is claimed for a course that is not there.
  EXPECT_EQ(std::string(peer_traffic.chat_outbox).rfind("Bob> could not play your course.", 0), 0u)
      << peer_traffic.chat_outbox;
  // No readiness is sent, the received-course flag is cleared, and the course counts as started
  // while the game stays online.
  EXPECT_EQ(peer_traffic.send_ready_with_course, 0);
  EXPECT_EQ(peer_traffic.send_ready_to_go, 0);
  EXPECT_EQ(peer_traffic.course_received, 0);
  EXPECT_EQ(peer_traffic.online_course_started, 1);
  EXPECT_EQ(net_link.online_game, 1);
  // It is told once, not on every frame.
  peer_traffic.chat_outbox[0] = '\0';
  // A second call finds `online_course_started` set and repeats neither the message nor the chat
  // line.
  start_online_course();
  EXPECT_EQ(std::string(message_window.message_history), shown);
  EXPECT_EQ(peer_traffic.chat_outbox[0], '\0');

  // Resets the shared flags and the path so later tests do not inherit this running session, then
  // removes the temporary folder.
  set_message_box_service(nullptr);
  net_link.net_running = 0;
  net_link.game_mutex_ready = 0;
  current_file_path[0] = '\0';
  fs::remove_all(folder);
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(OnlineDialogs)
