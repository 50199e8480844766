// The online menus and dialogs: server choice, address entry, connecting and waiting, the online
// menu, the join list, the game name, the quit question and the quit notice.
#include "online/online_dialogs.h"

#include <plib/pu.h>
#include <plib/puAux.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/flow/dialog_text_colour.h"
#include "core/flow/score_board.h"
#include "core/frame_loop.h"
#include "core/frame_online_reads.h"
#include "core/options/options_menus.h"
#include "core/settings.h"
#include "online/chat_window.h"
#include "online/message_window.h"
#include "online/net_state.h"
#include "online/online_menu_rules.h"
#include "platform/frame_timer.h"

// Builds and tears down the PLIB PUI dialogs that take a player from choosing a server to an
// online session and back out. Each dialog is held in one global pointer; close_dialog deletes it
// and nulls the pointer, and each show function closes its own earlier copy first, so no more than
// one of each stays open. The path runs from toggle_online_game through the server choice (and,
// when chosen, the address entry) to start_online_session, which sets net_link's start flags. The
// online menu then leads to the game-name entry, the join list or exit, and the create, join and
// quit choices leave 'C', 'J' or 'E' in net_link.command_letter. Most callbacks that touch
// net_link hold a SessionLock while they do.
puDialogBox* server_choice_dialog = nullptr;
puDialogBox* server_address_dialog = nullptr;
puDialogBox* connect_dialog = nullptr;
puDialogBox* join_list_dialog = nullptr;
puDialogBox* room_name_dialog = nullptr;
puDialogBox* quit_confirm_dialog = nullptr;
// When set, supplies the ticks for the opponent wait; when null, wait_clock_ms uses
// steady_tick_source.
TickSource* wait_clock = nullptr;

namespace {

const char ONLINE_LABEL[] = "Online Game...      ";
const char END_ONLINE_LABEL[] = "End Online Game...";
const char MAIN_SERVER_ITEM[] = "main Zembrook server";
const char OWN_SERVER_ITEM[] = "Enter Server Myself";
// The set of characters the game-name and join-name inputs accept: a space, letters and digits.
const char GAME_NAME_CHARS[] = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

// The widgets the OK callbacks read, held beside their dialogs.
const char* server_choice_items[] = {MAIN_SERVER_ITEM, OWN_SERVER_ITEM, nullptr};
// Each is nulled whenever its dialog is closed, so no callback reads a widget that went with a
// deleted dialog; the OK callbacks also check for null before reading.
puaSelectBox* server_choice_box = nullptr;
puInput* server_address_input = nullptr;
puaSelectBox* join_list_box = nullptr;
puInput* join_name_input = nullptr;
puInput* room_name_input = nullptr;

// The join list's items: allocated the first time the list opens and kept for the run,
// because the select box keeps pointers into them.
char (*join_list_names)[ROOM_NAME_SIZE] = nullptr;
char* join_list_items[JOIN_LIST_ITEMS + 1] = {};

// Converts ticks to milliseconds in two parts rather than multiplying the whole count by 1000:
// with frequency 1000000 and now 2500000 it gives 2 * 1000 + 500000 * 1000 / 1000000 = 2500. A
// frequency of zero is treated as 1.
long long wait_clock_ms() {
  TickSource& clock = wait_clock ? *wait_clock : steady_tick_source();
  const unsigned long long frequency = clock.frequency() ? clock.frequency() : 1;
  const unsigned long long now = clock.now();
  return static_cast<long long>(now / frequency * 1000 + now % frequency * 1000 / frequency);
}

// Takes the pointer by reference so the caller's handle is nulled as well; on a null dialog it
// only leaves the pointer null.
void close_dialog(puDialogBox*& dialog) {
  if (dialog) puDeleteObject(dialog);
  dialog = nullptr;
}

// Every dialog here: 500 x 150, centred, its message in the scheme's text colour.
puDialogBox* open_dialog(int text_x, int text_y, const char* message) {
  // Creating the puDialogBox opens it as the current PUI group, so the frame, the text and every
  // widget made before finish_dialog become its children; 250 and 75 are half the 500 x 150 size.
  auto* dialog = new puDialogBox(settings.window_width / 2 - 250, settings.window_height / 2 - 75);
  new puFrame(0, 0, 500, 150);
  auto* text = new puText(text_x, text_y);
  text->setLabel(message);
  dialog_text_colour_rule(text);
  return dialog;
}

void add_label(int x, int y, const char* label) {
  auto* text = new puText(x, y);
  text->setLabel(label);
  dialog_text_colour_rule(text);
}

void add_one_shot(int x0, int y0, int x1, int y1, const char* legend, puCallback callback) {
  auto* button = new puOneShot(x0, y0, x1, y1);
  button->setLegend(legend);
  button->setCallback(callback);
}

void add_button(int x0, int y0, int x1, int y1, const char* legend, puCallback callback) {
  auto* button = new puButton(x0, y0, x1, y1);
  button->setLegend(legend);
  button->setCallback(callback);
}

puInput* add_input(int x0, int y0, int x1, int y1, const char* valid) {
  auto* input = new puInput(x0, y0, x1, y1);
  input->setValidData(valid);
  input->acceptInput();
  return input;
}

// close ends the group begun in open_dialog, so later widgets are not added to it, and reveal then
// shows the finished dialog.
void finish_dialog(puDialogBox* dialog) {
  dialog->close();
  dialog->reveal();
}

// A one-line entry with its label, OK and Cancel, replacing any open connecting box and any
// earlier copy of itself.
void open_text_entry(puDialogBox*& dialog, puInput*& input, const char* message, const char* label,
                     const char* valid, puCallback ok, puCallback cancel) {
  // The connecting box is closed first so the entry does not sit over an old connecting or failure
  // message.
  close_dialog(connect_dialog);
  close_dialog(dialog);
  dialog = open_dialog(40, 115, message);
  input = add_input(10, 50, 350, 80, valid);
  add_label(20, 85, label);
  add_one_shot(150, 10, 230, 40, "OK", ok);
  add_one_shot(270, 10, 350, 40, "Cancel", cancel);
  finish_dialog(dialog);
}

// Does nothing for a null widget, so callers can pass the widgets members without checking them.
void reveal(puObject* widget) {
  if (widget) widget->reveal();
}

void hide(puObject* widget) {
  if (widget) widget->hide();
}

// Server accepted: players 2 to 4 forgotten, the chat window opened, the frame asked to start
// the network thread, and "Communicating over internet." shown.
void start_online_session() {
  SessionLock lock;
  for (int i = 1; i < 4; ++i) score_board.player_names[i][0] = '\0';
  peer_traffic.start_counter = 0;
  open_chat_window();
  net_link.waiting_for_opponent = 1;
  net_link.start_request = 1;
  net_link.online_game = 1;
  net_link.online_chosen = 1;
  // Kind 0 is the plain connecting box, with no button and no wait timer.
  show_connect_dialog(0);
}

// Gives an empty string for a missing widget or a null value, so the result can go straight to
// string functions.
const char* input_text(puInput* input) {
  const char* text = input ? input->getStringValue() : nullptr;
  return text ? text : "";
}

}  // namespace

// The menu item's label serves as the state, compared without regard to case: the online label
// switches to the end label and opens the server choice, the end label asks to confirm the quit,
// and any other label does nothing.
void toggle_online_game(puObject*) {
  const char* label = online_item_label();
  if (strcasecmp(label, ONLINE_LABEL) == 0) {
    set_online_item_text(END_ONLINE_LABEL);
    show_server_choice();
  } else if (strcasecmp(label, END_ONLINE_LABEL) == 0) {
    SessionLock lock;
    show_quit_confirmation();
  }
}

void show_server_choice() {
  close_dialog(server_choice_dialog);
  server_choice_dialog = open_dialog(10, 100,
                                     "\nSelect the Zembrook game server\nyou would like to connect through.\n"
                                     "Select \"Enter Server Myself\"\nfor manual server address entry.\n");
  // The items array ends in nullptr, which is how the select box finds its item count; the
  // const_cast only meets the widget's non-const parameter.
  server_choice_box = new puaSelectBox(100, 110, 380, 140, const_cast<char**>(server_choice_items));
  add_one_shot(150, 10, 230, 30, "OK", accept_server_choice);
  add_one_shot(270, 10, 350, 30, "Cancel", cancel_online_start);
  // The dialog is closed to further children but revealed only after the menu bars have been
  // adjusted, leaving the play bar and hide button hidden while it is open.
  server_choice_dialog->close();
  show_menu_bar_for_mode();
  hide(widgets.play_menu_bar);
  hide(widgets.hide_menu_button);
  server_choice_dialog->reveal();
}

void accept_server_choice(puObject*) {
  // A missing box or an out-of-range item falls back to item 0, the main server entry.
  int item = server_choice_box ? server_choice_box->getCurrentItem() : 0;
  if (item < 0 || item > 1) item = 0;
  std::snprintf(net_link.server_host_entry, sizeof net_link.server_host_entry, "%s", server_choice_items[item]);
  close_dialog(server_choice_dialog);
  server_choice_box = nullptr;
  // The main server label is replaced by default_server_host, so that label never goes on as a
  // host; the own-server label instead opens the address entry, and the session starts only from
  // its OK.
  if (std::strcmp(net_link.server_host_entry, MAIN_SERVER_ITEM) == 0)
    std::snprintf(net_link.server_host_entry, sizeof net_link.server_host_entry, "%s", default_server_host);
  if (std::strcmp(net_link.server_host_entry, OWN_SERVER_ITEM) == 0) {
    open_server_address_entry();
    return;
  }
  start_online_session();
}

void show_server_address_entry() {
  open_text_entry(server_address_dialog, server_address_input, "Enter the server address...", "Server Address",
                  ALLOWED_MESSAGE_CHARS, accept_server_address, cancel_server_address);
}

void open_server_address_entry() { show_server_address_entry(); }

void accept_server_address(puObject*) {
  SessionLock lock;
  // The typed address, after strip_server_scheme, is written into server_host_entry within that
  // buffer's size.
  strip_server_scheme(input_text(server_address_input), net_link.server_host_entry,
                      sizeof net_link.server_host_entry);
  close_dialog(server_address_dialog);
  server_address_input = nullptr;
  start_online_session();
}

void cancel_server_address(puObject*) {
  close_dialog(server_address_dialog);
  server_address_input = nullptr;
  // Cancelling goes back to the server choice rather than leaving online mode, so the menu item
  // keeps the end label.
  show_server_choice();
}

const char* connect_failure_text(int reason) {
  switch (reason) {
    case ROOMS_HOST_LOST:
      return "Lost the connection to the server.\n\n  Try again or try another server.";
    case NETWORK_DOWN:
      return "Online play cannot start here.\n\n  Check the network and try again.";
    default:
      // Covers CANNOT_CONNECT and any reason not listed above.
      return "Cannot connect to server.\n\n  Try again or try another server.";
  }
}

void show_connect_dialog(int kind) {
  // A new one replaces whatever connecting dialog is still open, so none is left without a handle.
  close_dialog(connect_dialog);
  // Kind 2 is the failure box with OK, kind 1 the waiting box with Cancel and a wait timer, and
  // any other value the plain connecting box.
  if (kind == 2) {
    int reason;
    {
      SessionLock lock;
      // The reason is read and reset to CANNOT_CONNECT under one lock, so a later failure box
      // shows the default text unless a new reason is stored first.
      reason = net_link.connect_failed_reason;
      net_link.connect_failed_reason = CANNOT_CONNECT;
    }
    connect_dialog = open_dialog(40, 100, connect_failure_text(reason));
    add_button(225, 10, 275, 35, "OK", close_connect_failed);
  } else if (kind == 1) {
    connect_dialog =
        open_dialog(40, 100, "You have 15 minutes to wait for an opponent.\n\n Waiting for opponent to join game now...");
    add_button(210, 10, 290, 35, "Cancel", cancel_wait);
    // The wait is stamped when the box opens, so check_wait_timeout measures from here; the limit
    // itself is judged by opponent_wait_over.
    net_link.wait_start_clock = wait_clock_ms();
    net_link.wait_timer_active = 1;
  } else {
    connect_dialog = open_dialog(40, 100, "Communicating over internet.\n\n     One moment please...");
  }
  finish_dialog(connect_dialog);
}

void close_connect_failed(puObject*) {
  SessionLock lock;
  close_dialog(connect_dialog);
  // Going through cancel_online_start restores the menus and clears the online flags, as a cancel
  // at the server choice would.
  cancel_online_start(nullptr);
}

void cancel_wait(puObject*) {
  SessionLock lock;
  close_dialog(connect_dialog);
  net_link.wait_timer_active = 0;
  net_link.command_letter = 'E';
}

// Returns false at once for any active value other than 1; once opponent_wait_over says the wait
// is over, it closes the waiting box, clears wait_timer_active and sets 'E', just as cancel_wait
// does, and returns true.
bool check_wait_timeout(int active) {
  if (active != 1) return false;
  if (!opponent_wait_over(wait_clock_ms(), net_link.wait_start_clock)) return false;
  SessionLock lock;
  close_dialog(connect_dialog);
  net_link.wait_timer_active = 0;
  net_link.command_letter = 'E';
  return true;
}

void show_quit_notice(int kind) {
  close_dialog(net_link.quit_notice_dialog);
  // Kind 1 means the opponent quit; any other kind says the player did. The pointer lives in
  // net_link rather than beside the other dialogs.
  net_link.quit_notice_dialog =
      open_dialog(60, 100, kind == 1 ? "OPPONENT has QUIT the game!" : "YOU have QUIT the game!");
  add_one_shot(220, 10, 280, 40, "OK", close_quit_notice);
  finish_dialog(net_link.quit_notice_dialog);
}

void close_quit_notice(puObject*) {
  SessionLock lock;
  close_dialog(net_link.quit_notice_dialog);
  net_link.back_to_rooms_request = 1;
}

void show_online_menu() {
  close_dialog(connect_dialog);
  close_dialog(join_list_dialog);
  close_dialog(room_name_dialog);
  close_dialog(net_link.online_menu_dialog);
  // While a quit notice is open no menu is shown, though the other dialogs are still closed first.
  if (net_link.quit_notice_dialog) return;
  net_link.online_menu_dialog = open_dialog(60, 100, "What would you like to do?");
  // Create Game appears only while rooms_full is 0 and Join Game only when join_game_offered
  // accepts the room names; Exit is always offered.
  if (net_link.rooms_full == 0) add_one_shot(10, 10, 160, 40, "Create Game", choose_create_game);
  if (join_game_offered(net_link.room_names)) add_one_shot(170, 10, 305, 40, "Join Game", choose_join_game);
  add_one_shot(315, 10, 490, 40, "Exit ONLINE Gaming", exit_online_gaming);
  finish_dialog(net_link.online_menu_dialog);
}

void choose_create_game(puObject*) {
  SessionLock lock;
  close_dialog(net_link.online_menu_dialog);
  show_room_name_entry();
}

void choose_join_game(puObject*) {
  SessionLock lock;
  close_dialog(net_link.online_menu_dialog);
  show_join_list();
}

void exit_online_gaming(puObject*) {
  SessionLock lock;
  close_dialog(connect_dialog);
  close_dialog(net_link.online_menu_dialog);
  // Only a started thread is asked to stop, and thread_started is cleared at once, so a second
  // exit makes no second request.
  if (net_link.thread_started == 1) {
    net_link.stop_request = 1;
    net_link.thread_started = 0;
    net_link.waiting_for_opponent = 0;
  }
  set_online_item_text(ONLINE_LABEL);
  net_link.online_chosen = 0;
  // The play menu bar is brought back only when it is hidden, with the restart item relabelled
  // first.
  if (widgets.play_menu_bar && !widgets.play_menu_bar->isVisible()) {
    set_restart_label();
    widgets.play_menu_bar->reveal();
  }
}

void show_join_list() {
  close_dialog(connect_dialog);
  close_dialog(join_list_dialog);
  join_list_dialog = open_dialog(40, 35, "Join which game...");
  join_name_input = add_input(10, 65, 350, 95, GAME_NAME_CHARS);
  if (!join_list_names) join_list_names = new char[JOIN_LIST_ITEMS][ROOM_NAME_SIZE]();
  int count;
  {
    SessionLock lock;
    count = fill_join_list(net_link.room_names, join_list_names);
  }
  // The box shows the items up to the first empty one; it always gets at least that empty
  // item, because a select box with no item at all cannot be drawn.
  for (int i = 0; i <= count; ++i) join_list_items[i] = join_list_names[i];
  // count is taken as the number of names filled: with count 3 the loop points items 0 to 3 at
  // names and item 3 is then set to nullptr, leaving three entries; with count 0, item 0 is the
  // empty name and item 1 ends the list.
  join_list_items[count == 0 ? 1 : count] = nullptr;
  join_list_box = new puaSelectBox(10, 105, 465, 135, join_list_items);
  add_one_shot(150, 5, 230, 35, "OK", accept_join_choice);
  add_one_shot(270, 5, 350, 35, "Cancel", cancel_join_list);
  finish_dialog(join_list_dialog);
}

void accept_join_choice(puObject*) {
  // Both widgets are read into local copies before the dialog is deleted; a typed name wins over
  // the selected item.
  char typed[ROOM_NAME_SIZE];
  std::snprintf(typed, sizeof typed, "%s", input_text(join_name_input));
  char chosen[ROOM_NAME_SIZE] = "";
  if (join_list_box) {
    const int item = join_list_box->getCurrentItem();
    // The item is used only when it is in range and its entry is not the list's terminating
    // nullptr.
    if (item >= 0 && item < JOIN_LIST_ITEMS && join_list_items[item])
      std::snprintf(chosen, sizeof chosen, "%s", join_list_items[item]);
  }
  {
    SessionLock lock;
    close_dialog(join_list_dialog);
    join_list_box = nullptr;
    join_name_input = nullptr;
  }
  {
    SessionLock lock;
    const char* name = typed[0] ? typed : chosen;
    // With neither a typed nor a listed name, "No Games." is stored and the player is sent back to
    // the online menu instead of joining.
    if (name[0] == '\0') {
      std::snprintf(net_link.join_room_name, sizeof net_link.join_room_name, "%s", "No Games.");
      if (!net_link.online_menu_dialog) show_online_menu();
      return;
    }
    std::snprintf(net_link.join_room_name, sizeof net_link.join_room_name, "%s", name);
  }
  SessionLock lock;
  // The connecting box opens before 'J' is set, so it is showing while the join is pending.
  show_connect_dialog(0);
  net_link.command_letter = 'J';
  set_restart_label();
  reveal(widgets.play_menu_bar);
}

void cancel_join_list(puObject*) {
  SessionLock lock;
  close_dialog(join_list_dialog);
  join_list_box = nullptr;
  join_name_input = nullptr;
  // show_online_menu closes this connecting box again when it opens the menu; if the menu is
  // already open, the connecting box stays.
  show_connect_dialog(0);
  if (!net_link.online_menu_dialog) show_online_menu();
}

void show_room_name_entry() {
  open_text_entry(room_name_dialog, room_name_input, "Enter the game name...", "Game Name", GAME_NAME_CHARS,
                  accept_room_name, cancel_room_name);
}

void accept_room_name(puObject*) {
  SessionLock lock;
  if (room_name_input && game_name_too_long(input_text(room_name_input))) room_name_input->setValue("Name Too Long");
  room_base_name_for(input_text(room_name_input), net_link.room_base_name, sizeof net_link.room_base_name);
  close_dialog(room_name_dialog);
  room_name_input = nullptr;
  // Kind 1 opens the waiting box and stamps the wait start before 'C' is set.
  show_connect_dialog(1);
  net_link.command_letter = 'C';
  set_restart_label();
}

void cancel_room_name(puObject*) {
  SessionLock lock;
  close_dialog(room_name_dialog);
  room_name_input = nullptr;
  show_connect_dialog(0);
  if (!net_link.online_menu_dialog) show_online_menu();
}

void show_quit_confirmation() {
  close_dialog(quit_confirm_dialog);
  quit_confirm_dialog = open_dialog(40, 115, "Really QUIT this online game?");
  add_one_shot(150, 10, 230, 40, "YES", confirm_quit_online);
  add_one_shot(270, 10, 350, 40, "Cancel", cancel_quit_online);
  finish_dialog(quit_confirm_dialog);
}

void ask_quit_online(puObject*) {
  SessionLock lock;
  show_quit_confirmation();
}

void confirm_quit_online(puObject*) {
  SessionLock lock;
  close_dialog(quit_confirm_dialog);
  // Confirming only closes the question and leaves 'E' in command_letter, the same letter
  // cancel_wait and check_wait_timeout set.
  net_link.command_letter = 'E';
}

void cancel_quit_online(puObject*) {
  SessionLock lock;
  close_dialog(quit_confirm_dialog);
}

void cancel_online_start(puObject*) {
  close_dialog(server_choice_dialog);
  server_choice_box = nullptr;
  set_restart_label();
  reveal(widgets.play_menu_bar);
  reveal(widgets.hide_menu_button);
  // The online label is reset and start_request cleared only when the item still reads as the end
  // label, while waiting_for_opponent and online_chosen are cleared either way.
  if (strcasecmp(online_item_label(), END_ONLINE_LABEL) == 0) {
    set_online_item_text(ONLINE_LABEL);
    net_link.start_request = 0;
  }
  net_link.waiting_for_opponent = 0;
  net_link.online_chosen = 0;
}

void show_menu_bar_for_mode() {
  puObject* button = widgets.hide_menu_button;
  if (!button) return;
  // The editor bar is used when shared_player_count is 0 and the play bar otherwise.
  puObject* bar = shared_player_count() == 0 ? static_cast<puObject*>(widgets.editor_menu_bar)
                                                 : static_cast<puObject*>(widgets.play_menu_bar);
  const char* legend = button->getLegend();
  const bool menus_showing = legend && std::strcmp(legend, "Hide Menu") == 0;
  // The legend "Hide Menu" means the menus are showing. If the hide button is visible, it is
  // hidden when the menus show and the bar is revealed otherwise; if the button is hidden, it is
  // revealed when the menus show and the bar is hidden otherwise.
  if (button->isVisible()) {
    if (menus_showing)
      button->hide();
    else
      reveal(bar);
  } else {
    if (menus_showing)
      button->reveal();
    else
      hide(bar);
  }
}

// During an online game the restart item shows dashes instead of Restart.
void set_restart_label() { set_restart_item_text(net_link.online_game == 1 ? "-------" : "Restart"); }
