// The start of an online match: the creator chooses and sends the course, the joiner plays the
// copy it received; both load it the same way.

#include "core/flow/game_flow.h"
#include "core/flow/score_board.h"
#include "core/hole/course_table.h"
#include "core/hole/hole_model.h"
#include "online/net_state.h"
#include "scene/editor_state.h"

namespace {

// The course load of both sides; the caller holds the session lock.
void load_online_course() {
  delete_course_files(0);
  clear_hole();
  course_table.course_hole_count = 0;
  score_board.current_hole = 1;
  score_board.current_player = 1;
  const bool loaded = load_course_archive(current_file_path);
  current_file_title(0);
  if (!loaded) report_unloadable_course();
  begin_loaded_course();
}

}  // namespace

void start_online_course() {
  bool choose;
  {
    SessionLock lock;
    choose = net_link.online_game == 1 && peer_traffic.online_start_role == 1 && peer_traffic.online_course_started == 0;
  }
  if (choose) {
    // The chooser runs before the lock is taken, so the network thread never waits on it.
    if (choose_online_course_file() == 1) {
      SessionLock lock;
      peer_traffic.online_start_role = 0;
      peer_traffic.online_course_started = 1;
      if (net_link.online_course_loaded == 0) {
        peer_traffic.ready_to_go_received = 0;
        peer_traffic.send_ready_to_go = 0;
      }
    } else {
      SessionLock lock;
      net_link.online_course_loaded = 1;
      load_online_course();
      peer_traffic.send_transfer_course = 1;
      peer_traffic.ready_to_go_received = 0;
      peer_traffic.send_ready_to_go = 1;
      peer_traffic.send_ready_with_course = 1;
      peer_traffic.online_course_started = 1;
      peer_traffic.online_start_role = 0;
    }
  }
  SessionLock lock;
  if (net_link.online_game == 1 && peer_traffic.online_start_role == 2 && peer_traffic.online_course_started == 0 &&
      peer_traffic.course_received == 1) {
    net_link.online_course_loaded = 1;
    peer_traffic.course_received = 0;
    load_online_course();
    peer_traffic.online_course_started = 1;
    peer_traffic.send_ready_with_course = 1;
    peer_traffic.online_start_role = 0;
    peer_traffic.ready_to_go_received = 0;
    peer_traffic.send_ready_to_go = 1;
  }
}
