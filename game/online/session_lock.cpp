// The shared session records, the lock rule, and starting and stopping the network thread.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "core/flow/score_board.h"
#include "core/options/options_menus.h"
#include "online/message_window.h"
#include "online/net_state.h"
#include "online/network_thread.h"
#include "online/session_control.h"
#include "online/upnp_port.h"

NetLink net_link;
PeerTraffic peer_traffic;
std::recursive_mutex game_mutex;

// The mutex lives for the whole run, so the game thread simply always takes it: deciding
// whether to lock from net_running would itself read a shared value without the lock.
SessionLock::SessionLock() { game_mutex.lock(); }

SessionLock::~SessionLock() { game_mutex.unlock(); }

namespace {

// The one network thread; joined by the frame once it has reported net_ended.
std::thread network_thread;
NetworkThreadBody thread_body = run_network_thread;
unsigned session_number = 0;
// How long leaving the game waits for the network thread to say goodbye and end.
constexpr auto EXIT_WAIT = std::chrono::milliseconds(3000);

}  // namespace

void set_network_thread_body(NetworkThreadBody body) { thread_body = body ? body : run_network_thread; }

bool network_thread_exists() { return network_thread.joinable(); }

unsigned network_session_number() { return session_number; }

void reset_session_state() {
  // What the player chose to start this session stays: online_game, online_chosen,
  // waiting_for_opponent, the server entry and the names typed in the menus.
  net_link.command_letter = 'N';
  std::snprintf(net_link.session_role, sizeof net_link.session_role, "none");
  net_link.quit_request = 0;
  net_link.back_to_rooms_request = 0;
  net_link.wait_timer_active = 0;
  net_link.show_online_menu_request = 0;
  net_link.connect_failed_request = 0;
  net_link.connect_failed_reason = 0;
  net_link.quit_notice_request = -1;
  net_link.rooms_full = 0;
  net_link.online_course_loaded = 0;
  net_link.upnp_finished = 0;
  net_link.show_play_menu_request = 0;
  // Every peer-message value and flag belongs to one session.
  static const PeerTraffic fresh;
  peer_traffic = fresh;
}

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
    // Nothing of an earlier session carries into this one; a quit asked for while no
    // session existed belongs to no session either.
    reset_session_state();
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

void end_network_session_at_exit() {
  // From here on no UPnP worker touches the lock, whenever it finishes.
  close_upnp_results();
  if (!network_thread.joinable()) return;
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    if (net_link.net_running) {
      // Leave the room as the chat window's "Quit" does, so the opponent is told at once,
      // then end the session in the same pass.
      net_link.command_letter = 'E';
      net_link.quit_request = 1;
    }
  }
  // The thread's teardown takes the lock, so the wait never holds it.
  const auto deadline = std::chrono::steady_clock::now() + EXIT_WAIT;
  bool ended = false;
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lock(game_mutex);
      ended = net_link.net_ended;
    }
    if (ended || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended) {
    network_thread.join();
    return;
  }
  // A thread stuck in the network must not keep the game from ending. Nor may exit run the
  // static destructors under it: its teardown still uses the course receiver and the room's
  // members. What leaving must keep is saved here, and the process ends without destructors.
  network_thread.detach();
  save_at_exit();
  std::fflush(nullptr);
  _exit(0);
}
