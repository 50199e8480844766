// The online menus and dialogs: the way into online play and out of it. Everything here runs on
// the game thread; the dialogs only write requests into the shared session records.
#pragma once

class puDialogBox;
class puObject;
class TickSource;

// Dialog handles, null while closed; the online menu and the quit notice live in net_link.
extern puDialogBox* server_choice_dialog;
extern puDialogBox* server_address_dialog;
extern puDialogBox* connect_dialog;
extern puDialogBox* join_list_dialog;
extern puDialogBox* room_name_dialog;
extern puDialogBox* quit_confirm_dialog;

// The clock of the opponent wait (wall time, never CPU time); tests replace it.
extern TickSource* wait_clock;

void toggle_online_game(puObject*);
void show_server_choice();
void accept_server_choice(puObject*);
void show_server_address_entry();
void open_server_address_entry();
void accept_server_address(puObject*);
void cancel_server_address(puObject*);
// Why a session ended with the connection-failure dialog (net_link.connect_failed_reason).
enum ConnectFailure : unsigned char {
  CANNOT_CONNECT = 0,    // the rooms host refused or could not be reached
  ROOMS_HOST_LOST = 1,   // the rooms host went away before a game began
  NETWORK_DOWN = 2,      // the network could not start on this computer
};
// The failure dialog's text for a reason.
const char* connect_failure_text(int reason);

// kind 0 connecting, 1 waiting for an opponent (starts the wait), 2 connection failed (its text
// by net_link.connect_failed_reason, which it clears).
void show_connect_dialog(int kind);
void close_connect_failed(puObject*);
void cancel_wait(puObject*);
// Called by the frame with 1 while the wait runs; true once the wait has run out.
bool check_wait_timeout(int active);
// kind 0 "YOU have QUIT the game!", 1 "OPPONENT has QUIT the game!".
void show_quit_notice(int kind);
void close_quit_notice(puObject*);
void show_online_menu();
void choose_create_game(puObject*);
void choose_join_game(puObject*);
void exit_online_gaming(puObject*);
void show_join_list();
void accept_join_choice(puObject*);
void cancel_join_list(puObject*);
void show_room_name_entry();
void accept_room_name(puObject*);
void cancel_room_name(puObject*);
void show_quit_confirmation();
void ask_quit_online(puObject*);
void confirm_quit_online(puObject*);
void cancel_quit_online(puObject*);
void cancel_online_start(puObject*);
void show_menu_bar_for_mode();
void set_restart_label();
