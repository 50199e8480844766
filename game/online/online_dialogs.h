// The online dialogs that the game frame opens for the network thread, and the message
// window's hand-over of text to its widgets. Empty until online play is built.
#pragma once

class puDialogBox;

// The connecting, waiting or connection-failure dialog; null while closed.
extern puDialogBox* connect_dialog;

void show_online_menu();
// kind 0 connecting, 1 waiting for an opponent, 2 connection failed.
void show_connect_dialog(int kind);
// kind 0 "YOU have QUIT the game!", 1 "OPPONENT has QUIT the game!".
void show_quit_notice(int kind);
// Gives the message window's pending text and colour theme to its widgets; the caller
// holds the session lock.
void update_message_widgets();

// The choice of the rooms server, opened when an online course starts from the main menu.
void show_server_choice();
