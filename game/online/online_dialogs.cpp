// The online dialogs that the game frame opens for the network thread, and the message
// window's hand-over of text to its widgets. Empty until online play is built.
#include "online/online_dialogs.h"

puDialogBox* connect_dialog = nullptr;

void show_online_menu() {}
void show_connect_dialog(int) {}
void show_quit_notice(int) {}
void update_message_widgets() {}
void show_server_choice() {}
