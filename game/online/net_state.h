// State shared by the game thread and the network thread, and the one lock that guards it.
#pragma once

#include <cstdint>
#include <mutex>

class puObject;
class puDialogBox;

constexpr int ROOM_NAME_ROWS = 102;  // 101 names and the empty one after them
constexpr int ROOM_NAME_SIZE = 257;  // 256 characters and the terminator
constexpr int HOST_TEXT_SIZE = 1000;
constexpr int CHAT_OUTBOX_SIZE = 32767;

// Requests and flags between the game and the network thread; lives for the whole run.
struct NetLink {
  char command_letter = 'N';
  char session_role[20] = "none";
  unsigned char start_request = 0, stop_request = 0, quit_request = 0;
  unsigned char thread_started = 0, net_running = 0, net_ended = 0;
  unsigned char game_mutex_ready = 0;
  char server_host_entry[HOST_TEXT_SIZE] = "";
  char server_host[HOST_TEXT_SIZE] = "";  // the session's own copy of the entry
  unsigned char back_to_rooms_request = 0;
  unsigned char online_game = 0, online_chosen = 0, waiting_for_opponent = 0;
  unsigned char wait_timer_active = 0;
  long long wait_start_clock = 0;
  unsigned char show_online_menu_request = 0, connect_failed_request = 0;
  // Why the session ended with the connection-failure dialog (ConnectFailure, online_dialogs.h).
  unsigned char connect_failed_reason = 0;
  int quit_notice_request = -1;
  puDialogBox* online_menu_dialog = nullptr;
  puDialogBox* quit_notice_dialog = nullptr;
  unsigned char rooms_full = 0;
  // Names of the listed rooms (at most 101), an empty name after the last; "No Games."
  // alone when the list is empty.
  char room_names[ROOM_NAME_ROWS][ROOM_NAME_SIZE] = {};
  char join_room_name[1000] = "";
  char room_base_name[1000] = "Unnamed";
  unsigned char online_course_loaded = 0;
  unsigned char upnp_finished = 0;
  // The network thread may not show a widget itself: it asks the frame to show the play
  // menu bar again when everybody is ready.
  unsigned char show_play_menu_request = 0;
};

// Peer-message payloads and their send and receive flags; lives for the whole run.
struct PeerTraffic {
  char chat_outbox[CHAT_OUTBOX_SIZE] = "";
  unsigned char send_aim_updates = 0, send_shot = 0;
  unsigned char send_transfer_course = 0, send_course_file = 0;
  // A "Transfer_Course" went out and its "Ready_To_Receive" has not come yet: the course is
  // sent once per announcement, never on an unasked "Ready_To_Receive".
  unsigned char course_announced = 0;
  std::uint16_t course_set_id = 0;
  unsigned char send_ready_to_go = 0, send_ready_with_course = 0;
  unsigned char starting_sent = 0;
  std::int32_t start_counter = 0;
  unsigned char send_stopped_putting = 0, send_pick_up_ball = 0;
  float shot_power = 0;
  std::int32_t mouse_putt_spare = 1;
  bool shot_flag = false;
  float remote_aim_angle = 0, remote_aim_power = 0, remote_aim_box_x = 0, remote_aim_box_y = 0;
  std::int32_t remote_mouse_putt_mode = 0;
  float remote_shot_angle = 0;
  unsigned char remote_aiming = 0, remote_shot_received = 0, remote_turn_active = 0;
  unsigned char remote_aim_start = 0, remote_shot_start = 0, remote_stopped = 0;
  unsigned char ready_to_go_received = 0, ready_with_course_received = 0;
  unsigned char pick_up_ball_received = 0, players_known = 0;
  std::int32_t online_start_role = 0;
  unsigned char course_received = 0, online_course_started = 0;
  char starting_recv_name1[20] = "", starting_recv_name2[20] = "";
  std::int32_t starting_recv_ball1 = 0, starting_recv_ball2 = 0;
};

extern NetLink net_link;
extern PeerTraffic peer_traffic;
// Lives for the whole run; every thread takes it around every access to the shared state,
// whether or not a session exists.
extern std::recursive_mutex game_mutex;

// Holds game_mutex for a scope.
class SessionLock {
 public:
  SessionLock();
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
};

void set_network_running(bool run);
bool check_wait_timeout(int active);
void start_online_course();
void show_menu_bar_for_mode();
void set_restart_label();
void toggle_online_game(puObject*);
// Deletes the message window's widgets, if any exist.
void delete_message_window();
