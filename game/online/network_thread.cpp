// The network thread of an online session.
#include "online/network_thread.h"

#include <mutex>

#include "online/message_window.h"
#include "online/net_state.h"

void run_network_thread() {
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  message_window.window_reset = 'Y';
  message_window.window_mode = 'J';
  net_link.net_ended = 1;
  net_link.net_running = 0;
}
