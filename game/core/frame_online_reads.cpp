// The frame's reads of the shared session state, taken under the session lock.
#include "core/frame_online_reads.h"

#include <cstring>

#include "online/net_state.h"

FrameOnlineView read_frame_online_view() {
  FrameOnlineView view;
  SessionLock lock;
  view.player_count = score_board.player_count;
  std::memcpy(view.player_names, score_board.player_names, sizeof view.player_names);
  // The network thread keeps every name terminated; the copy is cut all the same.
  for (auto& name : view.player_names) name[PLAYER_NAME_SIZE - 1] = '\0';
  view.waiting_for_opponent = net_link.online_chosen && net_link.waiting_for_opponent;
  view.wait_timer_active = net_link.wait_timer_active;
  view.opponent_putting = peer_traffic.remote_turn_active;
  view.online_course_started = peer_traffic.online_course_started;
  return view;
}

int shared_player_count() {
  SessionLock lock;
  return score_board.player_count;
}
