// Runs one online session without a window, for tests: it plays the frame's part (starting
// and joining the thread, serving its requests) and the player's (create or join a room),
// and reports phases, shown texts and requests on stdout, one per line.
//   session_driver --name Ann (--create ROOM | --join ROOM) [--host HOST] [--timeout-ms N]
//                  [--visitor-idle-ms N]
// stdin: "exit" leaves the room ('E'), "stop" ends the session, "state" prints one line of
// what the opponent's peer messages write (names, balls and the shared flags).
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "core/flow/score_board.h"
#include "core/frame_online_reads.h"
#include "online/message_window.h"
#include "online/net_state.h"
#include "online/net_plugins.h"
#include "online/network_thread.h"
#include "online/session_control.h"

namespace {

std::mutex output_mutex;

void report(const std::string& line) {
  std::lock_guard<std::mutex> lock(output_mutex);
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

void report_text(const char* text) {
  std::string all = text;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    report("text: " + all.substr(start, end - start));
    start = end + 1;
  }
}

void report_phase(int phase) { report("phase " + std::to_string(phase)); }

struct Options {
  std::string name = "Player";
  std::string host = "localhost";
  std::string room;
  bool create = false;
  int join_attempts = 1;
};

bool room_listed(const std::string& room) {
  for (int i = 0; i < ROOM_NAME_ROWS && net_link.room_names[i][0]; ++i)
    if (strcasecmp(net_link.room_names[i], room.c_str()) == 0) return true;
  return false;
}

std::string read_command() {
  pollfd in{0, POLLIN, 0};
  if (poll(&in, 1, 0) <= 0) return "";
  char buffer[64] = "";
  ssize_t n = read(0, buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string command(buffer, static_cast<size_t>(n));
  while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
  return command;
}

// Everything the ten peer messages may write, on one line; read under the lock.
std::string shared_state() {
  const PeerTraffic& t = peer_traffic;
  char line[2048];
  std::snprintf(line, sizeof line,
                "state: names=%s/%s balls=%d/%d players=%d known=%d ready_to_go=%d ready_with_course=%d "
                "pick_up=%d aiming=%d shot_received=%d turn=%d aim_start=%d shot_start=%d stopped=%d "
                "aim=%g/%g/%g/%g shot=%g/%g start_role=%d counter=%d set_id=%d send_course=%d announced=%d "
                "course_received=%d send_ready=%d send_stopped=%d course_loaded=%d",
                score_board.player_names[0], score_board.player_names[1], score_board.ball_colours[0],
                score_board.ball_colours[1], score_board.player_count, t.players_known, t.ready_to_go_received,
                t.ready_with_course_received, t.pick_up_ball_received, t.remote_aiming, t.remote_shot_received,
                t.remote_turn_active, t.remote_aim_start, t.remote_shot_start, t.remote_stopped,
                static_cast<double>(t.remote_aim_angle), static_cast<double>(t.remote_aim_power),
                static_cast<double>(t.remote_aim_box_x), static_cast<double>(t.remote_aim_box_y),
                static_cast<double>(t.shot_power), static_cast<double>(t.remote_shot_angle), t.online_start_role,
                t.start_counter, t.course_set_id, t.send_course_file, t.course_announced, t.course_received,
                t.send_ready_to_go, t.send_stopped_putting, net_link.online_course_loaded);
  std::string history = message_window.message_history;
  for (char& c : history)
    if (c == '\n') c = '/';
  return std::string(line) + " history=" + history;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool no_free_descriptors = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--name") options.name = value;
    else if (key == "--host") options.host = value;
    else if (key == "--create") options.room = value, options.create = true;
    else if (key == "--join") options.room = value;
    else if (key == "--timeout-ms") network_peer_timeout_ms = static_cast<unsigned>(std::stoul(value));
    else if (key == "--visitor-idle-ms") visitor_idle_limit_ms = static_cast<unsigned>(std::stoul(value));
    else if (key == "--attempts") options.join_attempts = std::stoi(value);
    else if (key == "--no-free-descriptors") no_free_descriptors = value == "1";
  }
  if (no_free_descriptors) {
    // Every descriptor this process may have is in use: no socket can be made, as on a
    // system that cannot start networking.
    int first_free = dup(0);
    if (first_free >= 0) close(first_free);
    rlimit limit{static_cast<rlim_t>(first_free), static_cast<rlim_t>(first_free)};
    if (first_free < 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) report("cannot limit descriptors");
  }
  message_text_observer = report_text;
  phase_observer = report_phase;

  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "%s", options.name.c_str());
  std::snprintf(net_link.server_host_entry, HOST_TEXT_SIZE, "%s", options.host.c_str());
  net_link.online_game = 1;
  net_link.online_chosen = 1;
  net_link.start_request = 1;

  bool created = false;
  int joins = 0;
  auto refresh_at = std::chrono::steady_clock::time_point::max();
  for (;;) {
    run_network_housekeeping(nullptr);
    read_frame_online_view();  // what the frame reads on every loop, beside the real network thread
    // A thread that has just ended may have left requests: they are reported before leaving.
    const bool finished = !network_thread_exists() && !net_link.start_request;
    std::string command = read_command();
    {
      SessionLock lock;
      if (command == "exit") net_link.command_letter = 'E';
      if (command == "stop") net_link.stop_request = 1;
      if (command == "state") report(shared_state());
      if (net_link.connect_failed_request) {
        net_link.connect_failed_request = 0;
        report("request connect_failed " + std::to_string(net_link.connect_failed_reason));
        net_link.connect_failed_reason = 0;
      }
      if (net_link.show_play_menu_request) {
        net_link.show_play_menu_request = 0;
        report("request play_menu");
      }
      if (net_link.quit_notice_request != -1) {
        report("request quit_notice " + std::to_string(net_link.quit_notice_request));
        net_link.quit_notice_request = -1;
        net_link.back_to_rooms_request = 1;  // the notice's OK
      }
      if (net_link.show_online_menu_request) {
        net_link.show_online_menu_request = 0;
        report("request online_menu");
        if (options.create && !created) {
          std::snprintf(net_link.room_base_name, sizeof net_link.room_base_name, "%s", options.room.c_str());
          net_link.command_letter = 'C';
          created = true;
        } else if (!options.create && joins < options.join_attempts) {
          if (room_listed(options.room)) {
            std::snprintf(net_link.join_room_name, sizeof net_link.join_room_name, "%s", options.room.c_str());
            net_link.command_letter = 'J';
            ++joins;
          } else {
            refresh_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
          }
        }
      }
      if (std::chrono::steady_clock::now() >= refresh_at) {
        net_link.back_to_rooms_request = 1;
        refresh_at = std::chrono::steady_clock::time_point::max();
      }
    }
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  report("ended");
  return 0;
}
