// The session's transition table and the meaning of the command letters.
#include "online/session_phases.h"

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
    case E::PunchFailed:
    case E::LostDuringPunch:
      return phase == PUNCH_TO_ROOM_HOST ? LIST_ROOMS : -1;
    case E::ConnectAfterPunchFailed:
      return phase == PUNCH_TO_ROOM_HOST || phase == PUNCH_TO_MESH ? LIST_ROOMS : -1;
    case E::VerifiedJoinStart:
      return phase == CONNECT_ROOM_HOST ? PUNCH_TO_MESH : -1;
    case E::JoinRefused:
    case E::JoinRejected:
      return phase == CONNECT_ROOM_HOST || phase == PUNCH_TO_MESH ? LIST_ROOMS : -1;
    case E::AcceptedNoHost:
      return IN_ROOM;
    case E::AcceptedWithHost:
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
