// The session's phases, what moves it from one to the next, and what a command letter asks
// for in each phase. Pure logic: the network thread acts on the answers.
#pragma once

enum SessionPhase : int {
  CONNECT_ROOMS_HOST = 0,
  LIST_ROOMS = 2,
  PUNCH_TO_ROOM_HOST = 3,
  CONNECT_ROOM_HOST = 4,
  PUNCH_TO_MESH = 5,
  IN_ROOM = 6,
  IN_LOBBY = 7,
  IN_GAME = 8,
  LEAVE = 9,
};

constexpr unsigned short ROOMS_HOST_PORT = 61111;

enum class SessionEvent {
  ConnectCallFailed,        // the Connect call to the rooms host failed at once
  ConnectionAttemptFailed,  // ids 17, 20, 23 to 26
  UpnpFinished,
  JoinWithoutRooms,
  JoinOwnRoom,
  JoinUnreadableRoom,  // the chosen row's guid does not read as a GUID
  SingleRealRoom,  // the placeholder was posted; the list is asked for again
  BackToRooms,
  CreateRoom,
  JoinOtherRoom,
  PunchSucceeded,          // and the connection attempt started
  PunchFailed,             // ids 62, 63, 64, 66
  LostDuringPunch,         // ids 21, 22
  JoinGivenUp,             // the host we join answered "already connected", or was lost
  ConnectAfterPunchFailed,
  VerifiedJoinStart,       // id 87
  JoinRefused,             // id 135
  JoinRejected,            // id 91
  AcceptedNoHost,          // id 90, this system accepted, no host known yet
  AcceptedWithHost,        // id 90, this system accepted, the host is connected
  DownloadsCompleteInLobby,
  DownloadsCompleteInGame,
  BeginFromLobby,          // 'B' while in the lobby
  BeginFromGame,           // 'B' while a game runs: back to the lobby
  HostEnteredLobby,
  HostLeftLobby,
  LeaveRoom,
  Quit,
};

// The phase the event leads to from `phase`, or -1 when it changes nothing there.
int next_phase(int phase, SessionEvent event);

enum class CommandAction { None, CreateRoom, JoinRoom, Ready, BeginGame, BackToLobby, LeaveRoom };

// What the command step does with `letter` in `phase`. In the room list a create waits while
// the list is full; 'B' acts only on the mesh host; 'E' leaves only from a room.
CommandAction decide_command(int phase, char letter, bool rooms_full, bool is_host, bool in_lobby);

// Who a packet comes from, or for one our own plug-ins made, which system it names; a system
// may be several of these at once. A system that is none of the others is a stranger.
enum SenderKind : unsigned {
  SENDER_ROOMS_HOST = 1u << 0,     // the rooms server's facilitator we connected to
  SENDER_EXPECTED_HOST = 1u << 1,  // the room host of the current join, at the address the punch reached
  SENDER_PUNCH_TARGET = 1u << 2,   // a system the current join punches to (the room host, then the 87 list)
  SENDER_MEMBER = 1u << 3,         // a system admitted to our room
  SENDER_ANSWERED = 1u << 4,       // a system whose join request we answered with 87, not yet accepted
  SENDER_SELF = 1u << 5,
  SENDER_STRANGER = 1u << 6,       // none of the above
};

enum class Verdict { Act, Drop, DropAndClose };

// Whether message `id` acts in `phase` when it comes from (or names) `senders`. Everything
// else is dropped; a stranger or an answered visitor that sent it (not a packet made here) is
// disconnected as well.
Verdict judge_message(int phase, unsigned char id, bool made_locally, unsigned senders);

// The command letter after entering the room list: 'P', unless nothing was asked yet ('N')
// or the room was just left ('W').
char letter_after_list_request(char letter);
