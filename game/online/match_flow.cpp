// The start of an online match: the creator chooses and sends the course, the joiner plays the
// copy it received; both load it the same way.

#include <cstdio>
#include <string>

#include "core/flow/game_flow.h"
#include "core/flow/score_board.h"
#include "core/hole/course_table.h"
#include "core/hole/hole_model.h"
#include "online/message_window.h"
#include "online/net_state.h"
#include "online/online_menu_rules.h"
#include "scene/editor_state.h"

namespace {

// The course load of both sides; the caller holds the session lock. A course that cannot be
// played leaves an empty hole and no course, and its reason in `why`.
bool load_online_course(std::string* why) {
  delete_course_files(0);
  clear_hole();
  course_table.course_hole_count = 0;
  score_board.current_hole = 1;
  score_board.current_player = 1;
  const bool loaded = load_course_archive(current_file_path);
  current_file_title(0);
  if (!loaded) {
    const std::string& failure = course_load_failure();
    *why = "The course file could not be loaded: " +
           (failure.empty() ? std::string("it holds no playable hole.") : failure);
    return false;
  }
  begin_loaded_course();
  return true;
}

// The player reads why in the message window. It is shown after the lock is released: a modal
// box here would hold the network thread until the player answered, and the opponent would
// drop the connection meanwhile.
void show_in_message_window(const std::string& why) {
  char text[PRINT_BUFFER_SIZE];
  std::snprintf(text, sizeof text, "%s\n", why.c_str());
  sanitize_message_text(text);
  SessionLock lock;
  append_message_text(text);
}

}  // namespace

void start_online_course() {
  std::string why;
  bool choose;
  {
    SessionLock lock;
    choose = net_link.online_game == 1 && peer_traffic.online_start_role == 1 && peer_traffic.online_course_started == 0;
  }
  if (choose) {
    // The chooser runs before the lock is taken, so the network thread never waits on it.
    const bool cancelled = choose_online_course_file() == 1;
    SessionLock lock;
    if (!cancelled && load_online_course(&why)) {
      net_link.online_course_loaded = 1;
      peer_traffic.send_transfer_course = 1;
      peer_traffic.ready_to_go_received = 0;
      peer_traffic.send_ready_to_go = 1;
      peer_traffic.send_ready_with_course = 1;
      peer_traffic.online_course_started = 1;
      peer_traffic.online_start_role = 0;
    } else {
      // Cancelled, or a course that cannot be played: nothing is sent. File > Load Course
      // offers the choice again.
      peer_traffic.online_start_role = 0;
      peer_traffic.online_course_started = 1;
      if (net_link.online_course_loaded == 0) {
        peer_traffic.ready_to_go_received = 0;
        peer_traffic.send_ready_to_go = 0;
      }
    }
  }
  {
    SessionLock lock;
    if (net_link.online_game == 1 && peer_traffic.online_start_role == 2 && peer_traffic.online_course_started == 0 &&
        peer_traffic.course_received == 1) {
      peer_traffic.course_received = 0;
      peer_traffic.online_start_role = 0;
      peer_traffic.online_course_started = 1;
      std::string failed;
      if (load_online_course(&failed)) {
        net_link.online_course_loaded = 1;
        peer_traffic.send_ready_with_course = 1;
        peer_traffic.ready_to_go_received = 0;
        peer_traffic.send_ready_to_go = 1;
      } else {
        // Not ready: the opponent learns why through the chat and may send another course.
        char typed[PRINT_BUFFER_SIZE], line[PRINT_BUFFER_SIZE + 64];
        std::snprintf(typed, sizeof typed, "could not play your course. %s", failed.c_str());
        build_chat_line(net_link.session_role, score_board.player_names[0], score_board.player_names[1], typed, line,
                        sizeof line);
        if (peer_traffic.chat_outbox[0] == '\0')
          std::snprintf(peer_traffic.chat_outbox, sizeof peer_traffic.chat_outbox, "%s", line);
        why = failed;
      }
    }
  }
  if (!why.empty()) show_in_message_window(why);
}
