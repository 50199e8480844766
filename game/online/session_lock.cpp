// The shared session records, the lock rule, and starting and stopping the network thread.
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/flow/score_board.h"
#include "online/message_window.h"
#include "online/net_state.h"
#include "online/network_thread.h"
#include "online/session_control.h"

NetLink net_link;
PeerTraffic peer_traffic;
std::recursive_mutex game_mutex;

SessionLock::SessionLock() : held_(net_link.net_running && net_link.game_mutex_ready) {
  if (held_) game_mutex.lock();
}

SessionLock::~SessionLock() {
  if (held_) game_mutex.unlock();
}

namespace {

// The one network thread; joined by the frame once it has reported net_ended.
std::thread network_thread;
NetworkThreadBody thread_body = run_network_thread;
unsigned session_number = 0;

}  // namespace

void set_network_thread_body(NetworkThreadBody body) { thread_body = body ? body : run_network_thread; }

bool network_thread_exists() { return network_thread.joinable(); }

unsigned network_session_number() { return session_number; }

void set_network_running(bool run) {
  if (!run) {
    SessionLock lock;
    net_link.quit_request = 1;
    return;
  }
  // Two network threads never run at once: the frame keeps the start request pending
  // until the previous thread has been joined.
  if (network_thread.joinable()) return;
  std::snprintf(net_link.server_host, sizeof net_link.server_host, "%s", net_link.server_host_entry);
  net_link.game_mutex_ready = 1;
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    net_link.net_running = 1;
    // A quit asked for while no session existed belongs to no session.
    net_link.quit_request = 0;
    ++session_number;
    score_board.player_names[2][0] = '\0';
    score_board.player_names[3][0] = '\0';
  }
  network_thread = std::thread(thread_body);
  net_link.thread_started = 1;
}

void run_network_housekeeping(void (*end_of_session_ui)()) {
  bool running, ended;
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    running = net_link.net_running;
    ended = net_link.net_ended;
  }
  if (!running && net_link.game_mutex_ready) net_link.game_mutex_ready = 0;
  if (net_link.start_request && !network_thread.joinable()) {
    set_network_running(true);
    net_link.start_request = 0;
  }
  if (net_link.stop_request) {
    set_network_running(false);
    net_link.stop_request = 0;
  }
  if (!ended) return;
  if (network_thread.joinable()) network_thread.join();
  net_link.net_ended = 0;
  if (net_link.start_request) {
    // The player chose online play again while the old session was ending: the new
    // session keeps its window and flags and starts now.
    set_network_running(true);
    net_link.start_request = 0;
    return;
  }
  net_link.online_game = 0;
  if (end_of_session_ui) end_of_session_ui();
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    message_window.message_history[0] = '\0';
  }
  net_link.thread_started = 0;
}
