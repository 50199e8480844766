// The ten named peer messages: registration before main, the send order of the in-game pass,
// and the handlers. Every payload comes from a stranger: it is read whole and checked before
// anything is stored.
#include "online/peer_messages.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/flow/score_board.h"
#include "core/hole/course_table.h"
#include "core/play/input.h"
#include "core/play/shot_control.h"
#include "online/course_transfer.h"
#include "online/message_window.h"
#include "net/bit_stream.h"
#include "net/rak_string.h"
#include "net/rpc4.h"
#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/session_objects.h"
#include "online/session_phases.h"

using RakNet::BitStream;
using RakNet::Packet;
using RakNet::RakString;

namespace {

// Before main: every RPC4 of a later session finds these slots.
const RakNet::RPC4GlobalRegistration registrations[] = {
    {"InGameChat", handle_in_game_chat, 0},
    {"Mouse_Putt_Pressed", handle_mouse_putt_pressed, 0},
    {"Ready_To_Receive", handle_ready_to_receive, 0},
    {"Transfer_Course", handle_transfer_course, 0},
    {"Ready_With_Course", handle_ready_with_course, 0},
    {"Ready_To_Go", handle_ready_to_go, 0},
    {"Starting", handle_starting, 0},
    {"Pick_Up_Ball", handle_pick_up_ball, 0},
    {"Stopped_Putting", handle_stopped_putting, 0},
    {"Putt_Pressed", handle_putt_pressed, 0},
};

// A received power outside 0 to 54 drops the whole message, as does any infinite or NaN float.
constexpr float MAX_POWER = 54.0f;
// Chat text is cut to 511 bytes when read.
constexpr int CHAT_TEXT_SIZE = 512;

bool finite_all(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool power_in_range(float power) { return power >= 0.0f && power <= MAX_POWER; }

// Ball colours run from 1 to 11, the same range that handle_starting wraps within when both balls
// match.
bool colour_in_range(std::int32_t colour) { return colour >= 1 && colour <= 11; }

// A text into a fixed buffer, cut to fit.
bool read_text(BitStream* payload, char* out, std::size_t size) {
  RakString text;
  // A payload too short to hold a text fails here, and out is then left untouched.
  if (!payload->Read(text)) return false;
  std::snprintf(out, size, "%s", text.C_String());
  return true;
}

// One message to every participant of the mesh, never broadcast and never run here.
void signal_participants(const char* name, BitStream& payload) {
  RakNet::DataStructures::List<RakNet::RakNetGUID> participants;
  net_plugins.mesh->GetParticipantList(participants);
  for (unsigned i = 0; i < participants.Size(); ++i)
    net_plugins.rpc->Signal(name, &payload, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, participants[i],
                            false, false);
}

bool have_participants() {
  // With no rpc or mesh plugin, or no participant yet, the send pass and send_ready_to_receive do
  // nothing.
  return net_plugins.rpc && net_plugins.mesh && net_plugins.mesh->GetParticipantCount() > 0;
}

void send_bool(const char* name, bool value) {
  BitStream payload;
  payload.Write(value);
  signal_participants(name, payload);
}

// Takes a one-shot send flag under the lock: true when it was set (and is now cleared).
bool take_flag(unsigned char& flag) {
  // Only the value 1 counts as raised. Testing and clearing under game_mutex makes the check and
  // the reset one step, so each raising sends at most once.
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  if (flag != 1) return false;
  flag = 0;
  return true;
}

}  // namespace

bool from_opponent_in_game(const Packet* packet) {
  const NetPlugins& p = net_plugins;
  // Refuses a null packet, a missing game or mesh plugin, any phase other than IN_GAME, and any
  // sender that the mesh does not list as a participant.
  return packet && p.game && p.game->phase == IN_GAME && p.mesh && p.mesh->HasParticipant(packet->guid);
}

bool (*peer_message_allowed)(const Packet* packet) = from_opponent_in_game;

void send_ready_to_receive(std::uint16_t set_id) {
  if (!have_participants()) return;
  BitStream payload;
  payload.Write(set_id);
  // The receiver stores this true as its send_course_file flag, so its next send pass sends the
  // course file.
  payload.Write(true);
  signal_participants("Ready_To_Receive", payload);
}

namespace {

// Each step builds its payload from values read under the lock and sends after releasing it.
// A step returns false when it has nothing to send.

bool build_chat(BitStream& payload) {  // taken literally: a '%' means nothing here
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  // An empty outbox means there is nothing to send. Clearing the outbox after the payload is
  // written sends each chat line once.
  if (peer_traffic.chat_outbox[0] == '\0') return false;
  payload.Write(RakString(peer_traffic.chat_outbox));
  peer_traffic.chat_outbox[0] = '\0';
  return true;
}

bool build_aim(BitStream& payload) {  // on every pass while the shooter aims
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  if (peer_traffic.send_aim_updates != 1) return false;
  // Field order must match the reads in handle_putt_pressed: aim angle, power, box x, box y, mode.
  // The flag is left raised.
  payload.Write(shot.aim_angle);
  payload.Write(shot.aim_power);
  payload.Write(shot.aim_box_x);
  payload.Write(shot.aim_box_y);
  payload.Write(static_cast<std::int32_t>(shot.mouse_putt_mode));
  return true;
}

bool build_shot(BitStream& payload) {  // on every pass until the next turn
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  if (peer_traffic.send_shot != 1) return false;
  // Field order must match the reads in handle_mouse_putt_pressed: aim angle, power, shot angle,
  // spare, flag.
  payload.Write(shot.aim_angle);
  payload.Write(peer_traffic.shot_power);
  payload.Write(shot.shot_angle);
  payload.Write(peer_traffic.mouse_putt_spare);
  payload.Write(peer_traffic.shot_flag);
  return true;
}

bool build_transfer_course(BitStream& payload) {
  // take_flag has already released the lock before this one is taken. Setting course_announced
  // lets exactly one Ready_To_Receive answer through.
  if (!take_flag(peer_traffic.send_transfer_course)) return false;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  payload.Write(RakString(current_file_path));
  peer_traffic.course_announced = 1;
  return true;
}

bool take_ready_to_go() {  // only once this side is not putting
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  // While a putt is in progress the flag stays raised, so the message goes out on a later pass.
  if (peer_traffic.send_ready_to_go != 1 || shot.putt_in_progress != 0) return false;
  peer_traffic.send_ready_to_go = 0;
  return true;
}

bool build_starting(BitStream& payload) {  // the players' names and balls, once per start
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  // Once starting_sent is 1, Starting is not built again while it stays nonzero.
  if (peer_traffic.starting_sent != 0) return false;
  peer_traffic.starting_sent = 1;
  // The counter stops at INT_MAX instead of wrapping, so it never reaches the negative values the
  // receiver rejects.
  if (peer_traffic.start_counter < INT_MAX) ++peer_traffic.start_counter;
  // Payload order is ready, name 1, ball 1, name 2, ball 2, counter, which is exactly the order
  // handle_starting reads.
  payload.Write(true);
  payload.Write(RakString(score_board.player_names[0]));
  payload.Write(static_cast<std::int32_t>(score_board.ball_colours[0]));
  payload.Write(RakString(score_board.player_names[1]));
  payload.Write(static_cast<std::int32_t>(score_board.ball_colours[1]));
  payload.Write(peer_traffic.start_counter);
  return true;
}

void send_if_built(const char* name, bool (*build)(BitStream&)) {
  BitStream payload;
  // Each message gets a fresh BitStream, so a step that builds nothing leaves no payload behind.
  if (build(payload)) signal_participants(name, payload);
}

}  // namespace

void send_in_game_messages() {
  if (!have_participants()) return;
  send_if_built("InGameChat", build_chat);
  send_if_built("Putt_Pressed", build_aim);
  send_if_built("Mouse_Putt_Pressed", build_shot);
  send_if_built("Transfer_Course", build_transfer_course);
  // The file goes only after a Ready_To_Receive answer raised send_course_file through
  // handle_ready_to_receive.
  if (take_flag(peer_traffic.send_course_file)) send_course_file();
  if (take_ready_to_go()) send_bool("Ready_To_Go", true);
  if (take_flag(peer_traffic.send_ready_with_course)) send_bool("Ready_With_Course", true);
  send_if_built("Starting", build_starting);
  if (take_flag(peer_traffic.send_stopped_putting)) send_bool("Stopped_Putting", false);
  if (take_flag(peer_traffic.send_pick_up_ball)) send_bool("Pick_Up_Ball", true);
}

void handle_in_game_chat(BitStream* payload, Packet* packet) {
  // Every handler refuses before reading anything, so a refused message is never parsed.
  if (!peer_message_allowed(packet)) return;
  char text[CHAT_TEXT_SIZE];
  if (!read_text(payload, text, sizeof text)) return;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  // In window mode 'Z' the sanitised text joins the message window. In any other mode it becomes a
  // status line, and the extra byte of line holds the added line break.
  if (message_window.window_mode == 'Z') {
    sanitize_message_text(text);
    append_message_text(text);
  } else {
    char line[CHAT_TEXT_SIZE + 1];
    std::snprintf(line, sizeof line, "%s\n", text);
    print_status_text(line);
  }
}

void handle_mouse_putt_pressed(BitStream* payload, Packet* packet) {
  if (!peer_message_allowed(packet)) return;
  float angle, power, shot_angle;
  std::int32_t spare;
  bool flag;
  if (!payload->Read(angle) || !payload->Read(power) || !payload->Read(shot_angle) || !payload->Read(spare) ||
      !payload->Read(flag))
    return;
  // Nothing is stored unless all five values were read and checked. spare is read so the flag
  // behind it can be reached.
  if (!finite_all({angle, power, shot_angle}) || !power_in_range(power)) return;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  peer_traffic.remote_aim_angle = angle;
  peer_traffic.shot_power = power;
  peer_traffic.remote_shot_angle = shot_angle;
  peer_traffic.shot_flag = flag;
  // Only the first shot of the opponent's own turn is replayed; an echo of ours starts nothing.
  if (peer_traffic.remote_aiming == 1 && peer_traffic.remote_shot_received == 0) peer_traffic.remote_shot_start = 1;
  // Set unconditionally, so later copies of the shot in the same turn start nothing. The first aim
  // of the next turn clears it again in handle_putt_pressed.
  peer_traffic.remote_shot_received = 1;
}

void handle_ready_to_receive(BitStream* payload, Packet* packet) {
  if (!peer_message_allowed(packet)) return;
  std::uint16_t set_id;
  bool send;
  if (!payload->Read(set_id) || !payload->Read(send)) return;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  // Each announcement is answered once: more answers must not make us send the course again.
  if (peer_traffic.course_announced != 1) return;
  peer_traffic.course_announced = 0;
  peer_traffic.course_set_id = set_id;
  // An answer carrying false consumes the announcement without sending the file.
  peer_traffic.send_course_file = send ? 1 : 0;
}

void handle_transfer_course(BitStream* payload, Packet* packet) {
  if (!peer_message_allowed(packet)) return;
  char announced[PATH_SIZE];
  if (!read_text(payload, announced, sizeof announced)) return;
  std::uint16_t set_id;
  // When the receiver cannot be prepared, no answer goes back, so the sender's course_announced
  // stays 1.
  if (!prepare_course_receiver(packet, &set_id)) return;
  send_ready_to_receive(set_id);
}

void handle_ready_with_course(BitStream* payload, Packet* packet) {
  if (!peer_message_allowed(packet)) return;
  bool value;
  if (!payload->Read(value)) return;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  peer_traffic.ready_with_course_received = value;
}

void handle_ready_to_go(BitStream* payload, Packet* packet) {
  if (!peer_message_allowed(packet)) return;
  bool value;
  if (!payload->Read(value)) return;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  peer_traffic.ready_to_go_received = value;
}

void handle_starting(BitStream* payload, Packet* packet) {
  if (!peer_message_allowed(packet)) return;
  bool ready;
  char name1[PLAYER_NAME_SIZE], name2[PLAYER_NAME_SIZE];
  std::int32_t ball1, ball2, counter;
  if (!payload->Read(ready) || !read_text(payload, name1, sizeof name1) || !payload->Read(ball1) ||
      !read_text(payload, name2, sizeof name2) || !payload->Read(ball2) || !payload->Read(counter))
    return;
  // A counter below zero or a ball colour outside 1 to 11 drops the message before anything is
  // stored.
  if (!colour_in_range(ball1) || !colour_in_range(ball2) || counter < 0) return;

  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  peer_traffic.ready_to_go_received = ready;
  std::snprintf(peer_traffic.starting_recv_name1, sizeof peer_traffic.starting_recv_name1, "%s", name1);
  std::snprintf(peer_traffic.starting_recv_name2, sizeof peer_traffic.starting_recv_name2, "%s", name2);
  peer_traffic.starting_recv_ball1 = ball1;
  peer_traffic.starting_recv_ball2 = ball2;
  peer_traffic.start_counter = counter;

  const char* role = net_link.session_role;
  const bool player1 = std::strcmp(role, "player1") == 0, player2 = std::strcmp(role, "player2") == 0;
  // Copies one player's name and ball colour into the given score board slot.
  auto take = [](int index, const char* name, std::int32_t ball) {
    std::snprintf(score_board.player_names[index], PLAYER_NAME_SIZE, "%s", name);
    score_board.ball_colours[index] = ball;
  };
  bool assigned = true;
  // With a counter of 1 or less, only the other player's slot is filled: player1 takes slot 1 and
  // player2 takes slot 0. With a higher counter, slot 0 is overwritten, and slot 1 is too except
  // on player2. Any other role with a low counter assigns nothing.
  if (player1 && counter <= 1) {
    take(1, name2, ball2);
  } else if (player2 && counter <= 1) {
    take(0, name1, ball1);
  } else if (counter > 1) {
    take(0, name1, ball1);
    if (!player2) take(1, name2, ball2);
  } else {
    assigned = false;
  }
  // Matching colours move the second ball to the next colour, wrapping past 11: 4 and 4 become 4
  // and 5, while 11 and 11 become 11 and 1.
  if (assigned && score_board.ball_colours[0] == score_board.ball_colours[1]) {
    const int next = score_board.ball_colours[0] + 1;
    score_board.ball_colours[1] = next > 11 ? 1 : next;
  }
  // These run even when nothing was assigned.
  peer_traffic.players_known = 1;
  score_board.player_count = 2;
  if (player2) peer_traffic.online_start_role = 2;
  if (player1) peer_traffic.online_start_role = 1;
  net_link.online_course_loaded = 0;
}

void handle_pick_up_ball(BitStream* payload, Packet* packet) {
  if (!peer_message_allowed(packet)) return;
  bool value;
  if (!payload->Read(value)) return;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  peer_traffic.pick_up_ball_received = value;
}

void handle_stopped_putting(BitStream* payload, Packet* packet) {
  if (!peer_message_allowed(packet)) return;
  bool value;
  if (!payload->Read(value)) return;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  peer_traffic.send_stopped_putting = value;
  peer_traffic.remote_turn_active = 0;
  peer_traffic.remote_stopped = 1;
}

void handle_putt_pressed(BitStream* payload, Packet* packet) {
  if (!peer_message_allowed(packet)) return;
  float angle, power, box_x, box_y;
  std::int32_t mode;
  if (!payload->Read(angle) || !payload->Read(power) || !payload->Read(box_x) || !payload->Read(box_y) ||
      !payload->Read(mode))
    return;
  if (!finite_all({angle, power, box_x, box_y}) || !power_in_range(power)) return;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  peer_traffic.remote_turn_active = 1;
  peer_traffic.remote_aim_angle = angle;
  peer_traffic.remote_aim_power = power;
  peer_traffic.remote_aim_box_x = box_x;
  peer_traffic.remote_aim_box_y = box_y;
  // Any mode other than 0 or 1 is stored as 0.
  peer_traffic.remote_mouse_putt_mode = (mode == 0 || mode == 1) ? mode : 0;
  // remote_aiming becomes 1 just below, so this reset runs for the first aim message and is
  // skipped by the later ones while remote_aiming stays 1.
  if (peer_traffic.remote_aiming == 0) {
    // The first aim of the opponent's turn: this side's shot flags start afresh.
    peer_traffic.send_ready_to_go = 1;
    peer_traffic.remote_shot_received = 0;
    peer_traffic.send_shot = 0;
    shot_clicked = false;
    peer_traffic.ready_to_go_received = 0;
    peer_traffic.remote_aim_start = 1;
  }
  peer_traffic.remote_aiming = 1;
}
