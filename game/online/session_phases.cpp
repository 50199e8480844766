// The session's transition table and the meaning of the command letters.
#include "online/session_phases.h"

#include <iterator>

#include "net/rak_types.h"

int next_phase(int phase, SessionEvent event) {
  using E = SessionEvent;
  switch (event) {
    case E::ConnectCallFailed:
      return phase == CONNECT_ROOMS_HOST ? LEAVE : -1;
    case E::ConnectionAttemptFailed:
      if (phase == CONNECT_ROOMS_HOST) return LEAVE;
      // A room host that cannot be reached must not leave the joiner waiting for ever.
      if (phase == CONNECT_ROOM_HOST || phase == PUNCH_TO_MESH) return LIST_ROOMS;
      return -1;
    case E::UpnpFinished:
      return phase == CONNECT_ROOMS_HOST ? LIST_ROOMS : -1;
    case E::JoinWithoutRooms:
    case E::JoinOwnRoom:
    case E::JoinUnreadableRoom:
    case E::SingleRealRoom:
    case E::BackToRooms:
      return phase == LIST_ROOMS ? LIST_ROOMS : -1;
    case E::CreateRoom:
      return phase == LIST_ROOMS ? IN_ROOM : -1;
    case E::JoinOtherRoom:
      return phase == LIST_ROOMS ? PUNCH_TO_ROOM_HOST : -1;
    case E::PunchSucceeded:
      return phase == PUNCH_TO_ROOM_HOST ? CONNECT_ROOM_HOST : -1;
    case E::PunchFailed:  // to the room host, or to a member it named
      return phase == PUNCH_TO_ROOM_HOST || phase == PUNCH_TO_MESH ? LIST_ROOMS : -1;
    case E::LostDuringPunch:
      return phase == PUNCH_TO_ROOM_HOST ? LIST_ROOMS : -1;
    case E::JoinGivenUp:
      return phase >= PUNCH_TO_ROOM_HOST && phase <= PUNCH_TO_MESH ? LIST_ROOMS : -1;
    case E::ConnectAfterPunchFailed:
      return phase == PUNCH_TO_ROOM_HOST || phase == PUNCH_TO_MESH ? LIST_ROOMS : -1;
    case E::VerifiedJoinStart:
      return phase == CONNECT_ROOM_HOST ? PUNCH_TO_MESH : -1;
    case E::JoinRefused:
    case E::JoinRejected:
      return phase == CONNECT_ROOM_HOST || phase == PUNCH_TO_MESH ? LIST_ROOMS : -1;
    // Only a join in progress is accepted.
    case E::AcceptedNoHost:
      return phase == CONNECT_ROOM_HOST || phase == PUNCH_TO_MESH ? IN_ROOM : -1;
    case E::AcceptedWithHost:
      return phase == CONNECT_ROOM_HOST || phase == PUNCH_TO_MESH ? IN_LOBBY : -1;
    case E::DownloadsCompleteInLobby:
    case E::BeginFromGame:
    case E::HostEnteredLobby:
      return IN_LOBBY;
    case E::DownloadsCompleteInGame:
    case E::BeginFromLobby:
    case E::HostLeftLobby:
      return IN_GAME;
    case E::LeaveRoom:
      return phase == LIST_ROOMS ? -1 : LIST_ROOMS;
    case E::Quit:
      return LEAVE;
  }
  return -1;
}

CommandAction decide_command(int phase, char letter, bool rooms_full, bool is_host, bool in_lobby) {
  if (letter == 'N') return CommandAction::None;
  if (phase == LIST_ROOMS) {
    if (letter == 'C') return rooms_full ? CommandAction::None : CommandAction::CreateRoom;
    if (letter == 'J') return CommandAction::JoinRoom;
    return CommandAction::None;
  }
  switch (letter) {
    case 'R':
      return CommandAction::Ready;
    case 'B':
      if (!is_host) return CommandAction::None;
      return in_lobby ? CommandAction::BeginGame : CommandAction::BackToLobby;
    case 'E':
      return CommandAction::LeaveRoom;
    default:
      return CommandAction::None;
  }
}

char letter_after_list_request(char letter) { return letter == 'N' || letter == 'W' ? letter : 'P'; }

namespace {

constexpr unsigned in(int phase) { return 1u << phase; }
constexpr unsigned JOINING = in(PUNCH_TO_ROOM_HOST) | in(CONNECT_ROOM_HOST) | in(PUNCH_TO_MESH);
constexpr unsigned IN_A_ROOM = in(IN_ROOM) | in(IN_LOBBY) | in(IN_GAME);
constexpr unsigned EVERY_PHASE = ~0u;
constexpr unsigned ANYONE = ~0u;

// One message from the wire or made by our own plug-ins: in which phases it acts, and from
// whom (for one made here: which system it names). An id may have several rows; an id or a
// phase without a row is dropped, and so is every id that nothing here handles.
struct GateRow {
  unsigned char id;
  bool made_locally;
  unsigned phases;
  unsigned senders;
};

using namespace RakNet;

constexpr GateRow GATE[] = {
    // Our own connection reports.
    {ID_CONNECTION_REQUEST_ACCEPTED, true, in(CONNECT_ROOMS_HOST), ANYONE},
    {ID_CONNECTION_REQUEST_ACCEPTED, true, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},
    {ID_CONNECTION_REQUEST_ACCEPTED, true, in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_CONNECTION_ATTEMPT_FAILED, true, in(CONNECT_ROOMS_HOST), ANYONE},
    {ID_CONNECTION_ATTEMPT_FAILED, true, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},
    {ID_CONNECTION_ATTEMPT_FAILED, true, in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_ALREADY_CONNECTED, true, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},
    {ID_NEW_INCOMING_CONNECTION, true, EVERY_PHASE, ANYONE},
    {ID_NO_FREE_INCOMING_CONNECTIONS, true, in(CONNECT_ROOMS_HOST), ANYONE},
    {ID_NO_FREE_INCOMING_CONNECTIONS, true, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},
    {ID_NO_FREE_INCOMING_CONNECTIONS, true, in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_DISCONNECTION_NOTIFICATION, true, EVERY_PHASE, ANYONE},  // the handler asks whose
    {ID_CONNECTION_LOST, true, EVERY_PHASE, ANYONE},
    {ID_CONNECTION_BANNED, true, in(CONNECT_ROOMS_HOST), ANYONE},
    {ID_CONNECTION_BANNED, true, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},
    {ID_CONNECTION_BANNED, true, in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_INVALID_PASSWORD, true, in(CONNECT_ROOMS_HOST), ANYONE},
    {ID_INVALID_PASSWORD, true, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},
    {ID_INVALID_PASSWORD, true, in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_INCOMPATIBLE_PROTOCOL_VERSION, true, in(CONNECT_ROOMS_HOST), ANYONE},
    {ID_INCOMPATIBLE_PROTOCOL_VERSION, true, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},
    {ID_INCOMPATIBLE_PROTOCOL_VERSION, true, in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_IP_RECENTLY_CONNECTED, true, in(CONNECT_ROOMS_HOST), ANYONE},
    {ID_IP_RECENTLY_CONNECTED, true, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},
    {ID_IP_RECENTLY_CONNECTED, true, in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    // Punch results, each naming the system punched to.
    {ID_NAT_TARGET_NOT_CONNECTED, true, in(PUNCH_TO_ROOM_HOST) | in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_NAT_TARGET_UNRESPONSIVE, true, in(PUNCH_TO_ROOM_HOST) | in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_NAT_CONNECTION_TO_TARGET_LOST, true, in(PUNCH_TO_ROOM_HOST) | in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_NAT_ALREADY_IN_PROGRESS, true, in(PUNCH_TO_ROOM_HOST) | in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_NAT_PUNCHTHROUGH_FAILED, true, in(PUNCH_TO_ROOM_HOST) | in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    {ID_NAT_PUNCHTHROUGH_SUCCEEDED, true, in(PUNCH_TO_ROOM_HOST) | in(PUNCH_TO_MESH), SENDER_PUNCH_TARGET},
    // The room's own reports: downloads done, everybody ready, a new host, our joiner accepted.
    {ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE, true, IN_A_ROOM, SENDER_MEMBER},
    {ID_READY_EVENT_ALL_SET, true, IN_A_ROOM, SENDER_MEMBER | SENDER_SELF},
    {ID_FCM2_NEW_HOST, true, IN_A_ROOM, SENDER_MEMBER | SENDER_SELF},
    {ID_FCM2_VERIFIED_JOIN_ACCEPTED, true, in(IN_ROOM), SENDER_ANSWERED},

    // From the wire. The facilitator introduces punches in any phase (our room is listed);
    // it refuses only a punch we asked for, in the phases that punch.
    {ID_NAT_CONNECT_AT_TIME, false, EVERY_PHASE, SENDER_ROOMS_HOST},
    {ID_NAT_PUNCHTHROUGH_RESULT, false, in(PUNCH_TO_ROOM_HOST) | in(PUNCH_TO_MESH), SENDER_ROOMS_HOST},
    // The verified join, joiner side: all from the host being joined.
    {ID_USER_PACKET_ENUM + 1, false, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},  // join refused
    {ID_FCM2_VERIFIED_JOIN_START, false, in(CONNECT_ROOM_HOST), SENDER_EXPECTED_HOST},
    {ID_FCM2_VERIFIED_JOIN_ACCEPTED, false, in(PUNCH_TO_MESH), SENDER_EXPECTED_HOST},
    {ID_FCM2_VERIFIED_JOIN_REJECTED, false, in(CONNECT_ROOM_HOST) | in(PUNCH_TO_MESH), SENDER_EXPECTED_HOST},
    // Host side: anyone may ask (a system without an open room refuses), only the asker goes on.
    {ID_USER_PACKET_ENUM, false, EVERY_PHASE, SENDER_STRANGER},  // join request
    {ID_FCM2_VERIFIED_JOIN_CAPABLE, false, in(IN_ROOM), SENDER_ANSWERED},
    {ID_FCM2_VERIFIED_JOIN_FAILED, false, in(IN_ROOM), SENDER_ANSWERED},
    // Inside a room, from its members only.
    {ID_FCM2_VERIFIED_JOIN_ACCEPTED, false, IN_A_ROOM, SENDER_MEMBER},  // another system joined
    {ID_FILE_LIST_TRANSFER_HEADER, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_FILE_LIST_TRANSFER_FILE, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_FILE_LIST_REFERENCE_PUSH, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_FILE_LIST_REFERENCE_PUSH_ACK, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_REPLICA_MANAGER_CONSTRUCTION, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_REPLICA_MANAGER_SERIALIZE, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_RPC_PLUGIN, false, IN_A_ROOM, SENDER_MEMBER},  // the peer messages check the phase again
    {ID_READY_EVENT_SET, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_READY_EVENT_UNSET, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_READY_EVENT_QUERY, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_READY_EVENT_FORCE_ALL_SET, false, IN_A_ROOM, SENDER_MEMBER},
    {ID_TEAM_BALANCER_TEAM_ASSIGNED, false, IN_A_ROOM, SENDER_MEMBER},
};

}  // namespace

Verdict judge_message(int phase, unsigned char id, bool made_locally, unsigned senders) {
  if (phase < 0 || phase > LEAVE) return Verdict::Drop;
  for (const GateRow& row : GATE)
    if (row.id == id && row.made_locally == made_locally && (row.phases & in(phase)) && (row.senders & senders))
      return Verdict::Act;
  // A visitor whose join we answered is no more than a stranger outside its join's steps.
  return !made_locally && (senders == SENDER_STRANGER || senders == SENDER_ANSWERED) ? Verdict::DropAndClose
                                                                                      : Verdict::Drop;
}
