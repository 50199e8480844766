// Phase entries, command letters, admitting a system to the room and leaving the room.
#include "online/session_commands.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "core/flow/score_board.h"
#include "online/net_plugins.h"
#include "online/peer_messages.h"
#include "online/network_thread.h"
#include "online/net_state.h"
#include "online/room_list.h"
#include "online/rooms_client.h"
#include "online/session_objects.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The systems admitted to the room this session is in; network thread only.
std::set<RakNet::RakNetGUID> room_members;

// Formats into the Game's print buffer when a Game exists, and otherwise into a local buffer, so
// it can print before or after a session; output longer than PRINT_BUFFER_SIZE - 1 characters is
// cut.
void print_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* buffer = net_plugins.game ? net_plugins.game->print_buffer : nullptr;
  char local[PRINT_BUFFER_SIZE];
  if (!buffer) buffer = local;
  std::vsnprintf(buffer, PRINT_BUFFER_SIZE, format, args);
  va_end(args);
  print_status_text(buffer);
}

// The command letter is read under game_mutex by run_command_step and by the list follow-up, so it
// is written under the same lock.
void set_command_letter(char letter) {
  Lock lock(game_mutex);
  net_link.command_letter = letter;
}

// Each refusal (empty list, unreadable GUID, our own room) moves the session by its own event and
// leaves the join target untouched; only a readable foreign GUID gets as far as a NAT punch.
void join_room() {
  Game& game = *net_plugins.game;
  json_t* rows = game.get_room_rows();
  if (json_array_size(rows) == 0) {
    print_line("No rooms to join.\n");
    move_session(SessionEvent::JoinWithoutRooms);
    return;
  }
  std::uint64_t guid_value = 0;
  bool readable;
  {
    Lock lock(game_mutex);
    // choose_join_row reads net_link.join_room_name, which is shared, so the row choice and the
    // GUID parse happen under the lock.
    json_t* row = json_array_get(rows, choose_join_row(rows, net_link.join_room_name));
    readable = parse_guid_text(json_string_value(json_object_get(row, "guid")), &guid_value);
  }
  if (!readable) {
    print_line("The room's host cannot be read\n");
    move_session(SessionEvent::JoinUnreadableRoom);
    return;
  }
  RakNet::RakNetGUID guid;
  guid.g = guid_value;
  // Our own posted room is listed with our GUID, so picking it would punch to ourselves.
  if (guid == net_plugins.rak_peer->GetMyGUID()) {
    print_line("Cannot join your own room\n");
    move_session(SessionEvent::JoinOwnRoom);
    return;
  }
  // This room's GUID is the one host this join takes answers from.
  net_plugins.join = JoinTarget();
  net_plugins.join.host_guid = guid;
  // Without the rooms host as facilitator no punch can start, and the join would wait for ever.
  if (!net_plugins.nat_punch->OpenNAT(guid, game.server_address)) {
    end_session_for_rooms_host(ROOMS_HOST_LOST, "Cannot reach the server to join the game.\n");
    return;
  }
  {
    // The role text is written with snprintf, so a role longer than session_role is cut but still
    // terminated.
    Lock lock(game_mutex);
    std::snprintf(net_link.session_role, sizeof net_link.session_role, "player2");
    // Our own name travels as the second player's.
    std::memcpy(score_board.player_names[1], score_board.player_names[0], PLAYER_NAME_SIZE);
    score_board.ball_colours[1] = score_board.ball_colours[0];
    peer_traffic.starting_sent = 0;
  }
  move_session(SessionEvent::JoinOtherRoom);
}

// In the lobby, forcing completion of the ready event starts the game. After a game, deleting the
// event lets a fresh ready round begin.
void begin_or_end_game() {
  Game& game = *net_plugins.game;
  if (game.in_lobby) {
    net_plugins.ready_event->ForceCompletion(READY_EVENT_ID);
    game.in_lobby = false;
    move_session(SessionEvent::BeginFromLobby);
  } else {
    net_plugins.ready_event->DeleteEvent(READY_EVENT_ID);
    print_line("Game ended, and now in lobby\n");
    game.in_lobby = true;
    move_session(SessionEvent::BeginFromGame);
  }
}

}  // namespace

// next_phase gives a negative phase when the event has no transition from the current phase; such
// an event changes nothing.
void move_session(SessionEvent event) {
  if (!net_plugins.game) return;
  int phase = next_phase(net_plugins.game->phase, event);
  if (phase >= 0) net_plugins.game->enter_phase(phase);
}

// The phase is stored and the observer told before the entry's actions run, so anything those
// actions start already sees the new phase.
void Game::enter_phase(int new_phase) {
  phase = new_phase;
  if (phase_observer) phase_observer(new_phase);
  switch (new_phase) {
    case CONNECT_ROOMS_HOST: {
      // A longer host is cut to the text's size.
      size_t length = strnlen(net_link.server_host, sizeof server_host_text - 1);
      std::memcpy(server_host_text, net_link.server_host, length);
      server_host_text[length] = '\0';
      // Up to 12 connection attempts 500 ms apart, so the connect can take about 6 s. Only a call
      // that does not start switches to LEAVE and raises connect_failed_request for the frame.
      RakNet::ConnectionAttemptResult result = net_plugins.rak_peer->Connect(
          server_host_text, ROOMS_HOST_PORT, nullptr, 0, nullptr, 0, 12, 500, 0);
      if (result != RakNet::CONNECTION_ATTEMPT_STARTED) {
        print_line("Failed connect call to %s. Code=%i\n", server_host_text, static_cast<int>(result));
        phase = LEAVE;
        Lock lock(game_mutex);
        net_link.connect_failed_request = 1;
      }
      break;
    }
    case LIST_ROOMS: {
      net_plugins.join = JoinTarget();  // whatever join there was is over
      request_room_list();
      Lock lock(game_mutex);
      // The letter is updated in the same locked step as the request, so the frame never sees a
      // list in progress with the old letter.
      net_link.command_letter = letter_after_list_request(net_link.command_letter);
      break;
    }
    case PUNCH_TO_ROOM_HOST:
      print_line("Attempting NAT punch to host of game session...\n");
      break;
    case IN_LOBBY:
      print_line("(1) to join team 1.\n");
      print_line("(2) to join team 2.\n");
      print_line("(R)eady to start\n");
      print_line("(U)nready to start\n");
      set_command_letter('R');
      break;
    case IN_GAME:
      print_line("Game started.\n");
      print_line("(C)hat in-game\n");
      set_command_letter('X');
      break;
    default:
      break;
  }
}

// The letter and rooms_full are copied under the lock so that decide_command works on one
// consistent snapshot. 'N' skips the whole step, in-game messages included.
void run_command_step() {
  Game& game = *net_plugins.game;
  char letter;
  bool full;
  {
    Lock lock(game_mutex);
    letter = net_link.command_letter;
    full = net_link.rooms_full;
  }
  if (letter == 'N') return;
  if (game.phase == IN_GAME) {
    {
      Lock lock(game_mutex);
      net_link.waiting_for_opponent = 0;
    }
    send_in_game_messages();
  }
  switch (decide_command(game.phase, letter, full, net_plugins.mesh->IsHostSystem(), game.in_lobby)) {
    // The role and starting flag are set before create_room posts, so a quick answer already finds
    // this system as player1.
    case CommandAction::CreateRoom: {
      print_line("Creating room...\n");
      {
        Lock lock(game_mutex);
        std::snprintf(net_link.session_role, sizeof net_link.session_role, "player1");
        peer_traffic.starting_sent = 0;
      }
      create_room();
      break;
    }
    case CommandAction::JoinRoom:
      join_room();
      break;
    case CommandAction::Ready:
      // Deleting the room takes it off the server's list so nobody else joins. Clearing the letter
      // stops the ready event from being set again on every step.
      net_plugins.ready_event->SetEvent(READY_EVENT_ID, true);
      delete_room();
      set_command_letter(' ');
      break;
    case CommandAction::BeginGame:
    case CommandAction::BackToLobby:
      begin_or_end_game();
      break;
    case CommandAction::LeaveRoom:
      leave_room(0);
      break;
    case CommandAction::None:
      break;
  }
}

bool is_room_member(RakNet::RakNetGUID guid) { return room_members.count(guid) != 0; }

void forget_room_members() { room_members.clear(); }

// A connection that cannot be pushed is given back straight away. The system is still added to the
// team world and the ready wait list.
void add_mesh_participant(RakNet::RakNetGUID guid) {
  Lock lock(game_mutex);
  room_members.insert(guid);
  RakNet::SystemAddress address = net_plugins.rak_peer->GetSystemAddressFromGuid(guid);
  RakNet::Connection_RM3* connection = net_plugins.replica_manager->AllocConnection(address, guid);
  if (!net_plugins.replica_manager->PushConnection(connection, TEAM_WORLD))
    net_plugins.replica_manager->DeallocConnection(connection);
  if (RakNet::TM_World* world = net_plugins.team_manager->GetWorldWithId(TEAM_WORLD)) world->AddParticipant(guid);
  net_plugins.ready_event->AddToWaitList(READY_EVENT_ID, guid);
}

// who -1 leaves quit_notice_request at -1, so the names and roles are reset without a notice. 0
// and 1 record who caused the leave for the frame's quit dialog.
void leave_room(int who) {
  Game& game = *net_plugins.game;
  RakNet::DataStructures::List<RakNet::RakNetGUID> participants;
  net_plugins.mesh->GetParticipantList(participants);
  for (unsigned i = 0; i < participants.Size(); ++i)
    net_plugins.rak_peer->CloseConnection(participants[i], true, 0, RakNet::LOW_PRIORITY);
  {
    // These loops end only if each delete takes the object out of game.teams or game.users. One
    // user is always kept.
    Lock lock(game_mutex);
    while (!game.teams.empty()) delete game.teams.back();
    while (game.users.size() > 1) delete game.users.back();
  }
  delete_room();
  forget_room_members();
  net_plugins.mesh->Clear();
  net_plugins.ready_event->DeleteEvent(READY_EVENT_ID);
  {
    Lock lock(game_mutex);
    // Clearing the mesh and the replicas drops the Game's reference, so it is referenced again for
    // the next room.
    net_plugins.replica_manager->Reference(&game);
  }
  game.reset_session();
  set_command_letter('W');
  {
    Lock lock(game_mutex);
    // An open notice dialog or a notice not yet taken blocks the reset, so a second leave cannot
    // overwrite the first notice.
    if (!net_link.quit_notice_dialog && net_link.quit_notice_request == -1) {
      if (strcasecmp(net_link.session_role, "player2") == 0) {
        // The joiner becomes the first player again.
        std::memcpy(score_board.player_names[0], score_board.player_names[1], PLAYER_NAME_SIZE);
        score_board.ball_colours[0] = score_board.ball_colours[1];
      }
      score_board.player_names[1][0] = '\0';
      peer_traffic.start_counter = 0;
      net_link.online_course_loaded = 0;
      net_link.session_role[0] = '\0';
      peer_traffic.online_course_started = 0;
      net_link.quit_notice_request = who;
    }
  }
  // Entering LIST_ROOMS sends a new list request; it is skipped when already there, so the list is
  // not requested twice.
  if (game.phase != LIST_ROOMS) game.enter_phase(LIST_ROOMS);
}

