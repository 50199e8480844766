// The shared session records, the lock rule, and starting and stopping the network thread.
#include "online/net_state.h"

NetLink net_link;
PeerTraffic peer_traffic;
std::recursive_mutex game_mutex;

SessionLock::SessionLock() : held_(net_link.net_running && net_link.game_mutex_ready) {
  if (held_) game_mutex.lock();
}

SessionLock::~SessionLock() {
  if (held_) game_mutex.unlock();
}

void set_network_running(bool) {}
bool check_wait_timeout(int) { return false; }
void start_online_course() {}
void show_menu_bar_for_mode() {}
void set_restart_label() {}
void toggle_online_game(puObject*) {}
void delete_message_window() {}
