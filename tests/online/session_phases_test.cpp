// The session's transition table and the command letters.
#include <gtest/gtest.h>

#include "online/session_phases.h"

namespace {

using E = SessionEvent;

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
  for (const Case& c : cases)
    EXPECT_EQ(next_phase(c.from, c.event), c.to) << "from " << c.from << " event " << int(c.event);
}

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
  for (const Case& c : cases)
    EXPECT_EQ(decide_command(c.phase, c.letter, c.full, c.host, c.lobby), c.action)
        << "phase " << c.phase << " letter '" << c.letter << "'";
}

TEST(SessionPhases, LetterAfterTheRoomListIsRequested) {
  EXPECT_EQ(letter_after_list_request('N'), 'N');
  EXPECT_EQ(letter_after_list_request('W'), 'W');
  for (char letter : {'J', 'C', 'E', 'D', 'X', ' ', 'R'}) EXPECT_EQ(letter_after_list_request(letter), 'P');
}

}  // namespace
