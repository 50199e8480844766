// The session's transition table, the gate's verdicts and the command letters.
#include <gtest/gtest.h>

#include "online/session_phases.h"

#include "net/rak_types.h"

namespace {

using E = SessionEvent;

// next_phase maps a phase and an event to the next phase. For example, from 2, JoinOtherRoom gives
// 3, PunchSucceeded from 3 gives 4, and AcceptedWithHost from 4 or 5 gives 7. Some events return
// to the same phase, such as JoinOwnRoom from 2 staying at 2.
TEST(SessionPhases, TransitionTable) {
  struct Case {
    int from;
    E event;
    int to;
  } cases[] = {
      {0, E::ConnectCallFailed, 9},        {0, E::ConnectionAttemptFailed, 9},
      {0, E::UpnpFinished, 2},             {2, E::JoinWithoutRooms, 2},
      {2, E::JoinOwnRoom, 2},              {2, E::SingleRealRoom, 2},
      {2, E::JoinUnreadableRoom, 2},
      {2, E::BackToRooms, 2},              {2, E::CreateRoom, 6},
      {2, E::JoinOtherRoom, 3},            {3, E::PunchSucceeded, 4},
      {3, E::PunchFailed, 2},              {3, E::LostDuringPunch, 2},
      {3, E::ConnectAfterPunchFailed, 2},  {5, E::ConnectAfterPunchFailed, 2},
      {4, E::VerifiedJoinStart, 5},        {4, E::JoinRefused, 2},
      {5, E::JoinRefused, 2},              {4, E::JoinRejected, 2},
      {5, E::JoinRejected, 2},             {4, E::AcceptedNoHost, 6},
      {5, E::AcceptedNoHost, 6},           {4, E::AcceptedWithHost, 7},
      {5, E::AcceptedWithHost, 7},         {5, E::PunchFailed, 2},
      {4, E::JoinGivenUp, 2},              {5, E::JoinGivenUp, 2},
      {6, E::DownloadsCompleteInLobby, 7}, {7, E::DownloadsCompleteInGame, 8},
      {7, E::BeginFromLobby, 8},           {8, E::BeginFromGame, 7},
      {8, E::HostEnteredLobby, 7},         {7, E::HostLeftLobby, 8},
      {8, E::LeaveRoom, 2},                {6, E::LeaveRoom, 2},
      {0, E::Quit, 9},                     {8, E::Quit, 9},
      // A room host that cannot be reached returns the joiner to the room list.
      {4, E::ConnectionAttemptFailed, 2},  {5, E::ConnectionAttemptFailed, 2},
  };
  // The streamed phase and event number name the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(next_phase(c.from, c.event), c.to) << "from " << c.from << " event " << int(c.event);
}

// A return of -1 means the event does not apply in that phase. This differs from staying put:
// BackToRooms gives 2 from 2, but -1 from 6.
TEST(SessionPhases, EventsOutsideTheirPhasesChangeNothing) {
  struct Case {
    int from;
    E event;
  } cases[] = {
      {2, E::LeaveRoom},         {2, E::ConnectCallFailed},     {7, E::ConnectionAttemptFailed},
      {2, E::UpnpFinished},      {7, E::CreateRoom},            {8, E::JoinOtherRoom},
      {4, E::PunchSucceeded},    {7, E::PunchFailed},           {8, E::LostDuringPunch},
      {7, E::VerifiedJoinStart}, {8, E::JoinRefused},           {7, E::JoinRejected},
      {6, E::BackToRooms},       {4, E::ConnectAfterPunchFailed},
      // An acceptance moves only a join in progress: never a list, a room or a game.
      {2, E::AcceptedNoHost},    {3, E::AcceptedNoHost},        {6, E::AcceptedNoHost},
      {8, E::AcceptedNoHost},    {2, E::AcceptedWithHost},      {6, E::AcceptedWithHost},
      {8, E::AcceptedWithHost},  {6, E::JoinGivenUp},           {2, E::JoinGivenUp},
  };
  for (const Case& c : cases)
    EXPECT_EQ(next_phase(c.from, c.event), -1) << "from " << c.from << " event " << int(c.event);
}

// The gate's rule: a message acts only in its phase and from the system that phase expects;
// anything else is dropped, and only a stranger's (or an answered visitor's) own message also
// costs its connection.
TEST(SessionPhases, MessagesActOnlyFromTheSenderTheirPhaseExpects) {
  using namespace RakNet;
  // Sender roles are bit flags, so one system can hold several at once, as in SENDER_ANSWERED |
  // MEMBER below.
  constexpr unsigned HOST = SENDER_EXPECTED_HOST, STRANGER = SENDER_STRANGER, MEMBER = SENDER_MEMBER;
  // The local field marks reports raised by our own plug-ins; for those, a mismatch yields Drop
  // rather than DropAndClose in every row here.
  struct Case {
    int phase;
    unsigned char id;
    bool local;
    unsigned senders;
    Verdict verdict;
  } cases[] = {
      {4, ID_FCM2_VERIFIED_JOIN_START, false, HOST, Verdict::Act},
      {4, ID_FCM2_VERIFIED_JOIN_START, false, STRANGER, Verdict::DropAndClose},
      {5, ID_FCM2_VERIFIED_JOIN_START, false, HOST, Verdict::Drop},  // out of phase
      {5, ID_FCM2_VERIFIED_JOIN_ACCEPTED, false, HOST, Verdict::Act},
      {8, ID_FCM2_VERIFIED_JOIN_ACCEPTED, false, STRANGER, Verdict::DropAndClose},
      {2, ID_FCM2_VERIFIED_JOIN_ACCEPTED, false, MEMBER, Verdict::Drop},
      {4, ID_USER_PACKET_ENUM + 1, false, HOST, Verdict::Act},
      {4, ID_USER_PACKET_ENUM + 1, false, STRANGER, Verdict::DropAndClose},
      {6, ID_USER_PACKET_ENUM, false, STRANGER, Verdict::Act},  // anyone may ask to join
      {8, ID_USER_PACKET_ENUM, false, MEMBER, Verdict::Drop},
      {6, ID_FCM2_VERIFIED_JOIN_CAPABLE, false, SENDER_ANSWERED, Verdict::Act},
      {6, ID_FCM2_VERIFIED_JOIN_CAPABLE, false, STRANGER, Verdict::DropAndClose},
      {8, ID_RPC_PLUGIN, false, MEMBER, Verdict::Act},
      {8, ID_RPC_PLUGIN, false, STRANGER, Verdict::DropAndClose},
      {5, ID_RPC_PLUGIN, false, HOST, Verdict::Drop},
      {2, ID_NAT_CONNECT_AT_TIME, false, SENDER_ROOMS_HOST, Verdict::Act},
      {8, ID_NAT_CONNECT_AT_TIME, false, STRANGER, Verdict::DropAndClose},
      // Our own plug-ins' reports, by the system they name; never a reason to disconnect.
      {3, ID_NAT_PUNCHTHROUGH_SUCCEEDED, true, SENDER_PUNCH_TARGET, Verdict::Act},
      {3, ID_NAT_PUNCHTHROUGH_SUCCEEDED, true, STRANGER, Verdict::Drop},
      {8, ID_NAT_PUNCHTHROUGH_SUCCEEDED, true, SENDER_PUNCH_TARGET, Verdict::Drop},
      {5, ID_NAT_ALREADY_IN_PROGRESS, true, SENDER_PUNCH_TARGET, Verdict::Act},
      {4, ID_CONNECTION_REQUEST_ACCEPTED, true, HOST, Verdict::Act},
      {4, ID_CONNECTION_REQUEST_ACCEPTED, true, STRANGER, Verdict::Drop},
      {4, ID_ALREADY_CONNECTED, true, HOST, Verdict::Act},
      {6, ID_FCM2_VERIFIED_JOIN_ACCEPTED, true, SENDER_ANSWERED, Verdict::Act},
      {8, ID_FCM2_NEW_HOST, true, STRANGER, Verdict::Drop},
      {8, ID_FCM2_NEW_HOST, false, MEMBER, Verdict::Drop},  // only ever made here
      {8, 200, false, STRANGER, Verdict::DropAndClose},     // no row at all
      // A visitor whose join request we answered: its join's steps act, anything else costs
      // its connection as a stranger's would.
      {6, ID_FCM2_VERIFIED_JOIN_FAILED, false, SENDER_ANSWERED, Verdict::Act},
      {6, ID_RPC_PLUGIN, false, SENDER_ANSWERED, Verdict::DropAndClose},
      {6, ID_USER_PACKET_ENUM, false, SENDER_ANSWERED, Verdict::DropAndClose},  // asks again
      {6, ID_RPC_PLUGIN, false, SENDER_ANSWERED | MEMBER, Verdict::Act},        // just accepted
      {7, ID_RPC_PLUGIN, false, SENDER_ROOMS_HOST, Verdict::Drop},
      // The facilitator's refusal of a punch acts only while we punch.
      {3, ID_NAT_PUNCHTHROUGH_RESULT, false, SENDER_ROOMS_HOST, Verdict::Act},
      {5, ID_NAT_PUNCHTHROUGH_RESULT, false, SENDER_ROOMS_HOST, Verdict::Act},
      {2, ID_NAT_PUNCHTHROUGH_RESULT, false, SENDER_ROOMS_HOST, Verdict::Drop},
      {4, ID_NAT_PUNCHTHROUGH_RESULT, false, SENDER_ROOMS_HOST, Verdict::Drop},
      {6, ID_NAT_PUNCHTHROUGH_RESULT, false, SENDER_ROOMS_HOST, Verdict::Drop},
      // Ids that nothing here handles act nowhere, even from a member.
      {8, ID_RPC_REMOTE_ERROR, false, MEMBER, Verdict::Drop},
      {8, ID_DDT_DOWNLOAD_REQUEST, false, MEMBER, Verdict::Drop},
      {7, ID_REPLICA_MANAGER_SCOPE_CHANGE_ACK, false, MEMBER, Verdict::Drop},
      {7, ID_REPLICA_MANAGER_DOWNLOAD_STARTED, false, MEMBER, Verdict::Drop},
      {7, ID_TEAM_BALANCER_INTERNAL, false, MEMBER, Verdict::Drop},
      {7, ID_TEAM_BALANCER_REQUESTED_TEAM_FULL, false, MEMBER, Verdict::Drop},
      {7, ID_REPLICA_MANAGER_SERIALIZE, false, MEMBER, Verdict::Act},
  };
  // judge_message takes phase, message id, local and the sender flag set, and returns Act, Drop or
  // DropAndClose. For example, VERIFIED_JOIN_START in phase 4 acts from the expected host, closes
  // a stranger, and is only dropped in phase 5.
  for (const Case& c : cases)
    EXPECT_EQ(judge_message(c.phase, c.id, c.local, c.senders), c.verdict)
        << "phase " << c.phase << " id " << int(c.id) << (c.local ? " local" : "") << " senders " << c.senders;
}

// decide_command takes a phase, a typed letter, and the full, host and lobby flags, and returns an
// action or None. For example, 'C' in phase 2 creates a room only when full is false, and 'B'
// begins a game in phase 7 only for the host. In phase 8, 'B' goes back to the lobby.
TEST(SessionPhases, CommandLetters) {
  using A = CommandAction;
  struct Case {
    int phase;
    char letter;
    bool full, host, lobby;
    A action;
  } cases[] = {
      {2, 'C', false, false, true, A::CreateRoom}, {2, 'C', true, false, true, A::None},
      {2, 'J', false, false, true, A::JoinRoom},   {2, 'E', false, false, true, A::None},
      {2, 'N', false, false, true, A::None},       {2, 'R', false, false, true, A::None},
      {6, 'C', false, false, true, A::None},       {7, 'R', false, false, true, A::Ready},
      {7, 'B', false, true, true, A::BeginGame},   {8, 'B', false, true, false, A::BackToLobby},
      {7, 'B', false, false, true, A::None},       {7, 'E', false, false, true, A::LeaveRoom},
      {8, 'E', false, false, false, A::LeaveRoom}, {8, 'X', false, true, false, A::None},
      {7, ' ', false, true, true, A::None},        {7, 'N', false, true, true, A::None},
  };
  // Letters with no action in a phase, such as ' ' or 'N' in phase 7, give None rather than a
  // default action.
  for (const Case& c : cases)
    EXPECT_EQ(decide_command(c.phase, c.letter, c.full, c.host, c.lobby), c.action)
        << "phase " << c.phase << " letter '" << c.letter << "'";
}

// After a room list request, letters 'N' and 'W' carry through unchanged, and each other letter
// tried here becomes 'P'.
TEST(SessionPhases, LetterAfterTheRoomListIsRequested) {
  EXPECT_EQ(letter_after_list_request('N'), 'N');
  EXPECT_EQ(letter_after_list_request('W'), 'W');
  for (char letter : {'J', 'C', 'E', 'D', 'X', ' ', 'R'}) EXPECT_EQ(letter_after_list_request(letter), 'P');
}

}  // namespace
