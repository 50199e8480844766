// The replicated session objects: what a Game state change prints and where it moves the
// session, remote allocation by id, and the Game's lists of its Teams and Users.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/message_window.h"
#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/session_objects.h"

namespace {

class SessionObjects : public ::testing::Test {
 protected:
  // The phase is set to 7 here because the state-change steps below expect a Game that starts at
  // phase 7 before any host state arrives.
  void SetUp() override {
    message_window = MessageWindow();
    net_link = NetLink();
    net_plugins = NetPlugins();
    net_plugins.game = &game;
    game.phase = 7;
  }
  // Clearing net_plugins keeps its game pointer from outliving the fixture's game.
  void TearDown() override { net_plugins = NetPlugins(); }

  // ("=" is not a character the window shows, so it reads as a blank.)
  // The host's state as it arrives: locked, in_lobby, row_id on the first channel.
  void receive_state(bool locked, bool in_lobby, int row_id) {
    // Channel 0 has to be marked as written, or Deserialize ignores it (see the next test); the
    // three values go in the order locked, in_lobby, row_id, and row_id is written as a 32-bit
    // int.
    RakNet::DeserializeParameters parameters;
    parameters.bitstreamWrittenTo[0] = true;
    parameters.serializationBitstream[0].Write(locked);
    parameters.serializationBitstream[0].Write(in_lobby);
    parameters.serializationBitstream[0].Write(static_cast<std::int32_t>(row_id));
    game.Deserialize(&parameters);
  }

  // This is the whole history, so a caller resets message_window first when it wants only the
  // newest text.
  std::string shown() const { return message_window.message_history; }

  // This is the Game the tests drive; SetUp registers its address, which is how remotely allocated
  // Users and Teams find its lists.
  Game game;
};

// The steps run in order and each one depends on the last: from phase 7, locking prints text but
// leaves phase 7 with letter 'N'; leaving the lobby moves to 8 with letter 'X'; returning to the
// lobby moves back to 7 with letter 'R'. A change of row_id alone prints nothing.
TEST_F(SessionObjects, HostStateChangesPrintAndMoveThePhase) {
  struct Step {
    bool locked, in_lobby;
    int row_id;
    const char* printed;  // the newest text, or "" for none
    int phase;
    char letter;
  } steps[] = {
      {true, true, 4, "Game is now locked\n", 7, 'N'},
      {true, true, 5, "", 7, 'N'},  // nothing changed: no text, no phase
      {true, false, 5, "Game started.\n(C)hat in-game\n", 8, 'X'},
      {false, false, 5, "Game is no longer locked\n", 8, 'X'},
      {false, true, 6, "Game is now in the lobby\n", 7, 'R'},
  };
  for (const Step& step : steps) {
    // Resetting the window per step means the checked text belongs to this step only.
    message_window = MessageWindow();
    receive_state(step.locked, step.in_lobby, step.row_id);
    EXPECT_EQ(game.locked, step.locked);
    EXPECT_EQ(game.in_lobby, step.in_lobby);
    EXPECT_EQ(game.row_id, step.row_id);
    EXPECT_EQ(game.phase, step.phase);
    EXPECT_EQ(net_link.command_letter, step.letter);
    std::string text = shown();
    // An empty expectation must match exactly, but other text may print alongside an expected
    // message, so those steps only look for a substring.
    if (step.printed[0] == '\0')
      EXPECT_EQ(text, "");
    else
      EXPECT_NE(text.find(step.printed), std::string::npos) << text;
  }
}

// The first stream has data but its written flag is false, so nothing is read; the second is
// flagged but empty, so the failed reads leave the defaults locked false, in_lobby true and row_id
// -1, and print nothing.
TEST_F(SessionObjects, AStateNotWrittenOrCutShortChangesNothing) {
  RakNet::DeserializeParameters unwritten;
  unwritten.serializationBitstream[0].Write(true);
  game.Deserialize(&unwritten);
  EXPECT_FALSE(game.locked);

  RakNet::DeserializeParameters empty;
  empty.bitstreamWrittenTo[0] = true;
  game.Deserialize(&empty);
  EXPECT_FALSE(game.locked);
  EXPECT_TRUE(game.in_lobby);
  EXPECT_EQ(game.row_id, -1);
  EXPECT_EQ(shown(), "");
}

TEST_F(SessionObjects, RemoteAllocationByIdAndTheGamesLists) {
  SampleConnectionRM3 connection(RakNet::UNASSIGNED_SYSTEM_ADDRESS, RakNet::RakNetGUID(5));
  // The allocation stream holds only the id as a RakString, which AllocReplica reads to choose the
  // object type.
  auto allocate = [&](const char* id) {
    RakNet::BitStream allocation;
    allocation.Write(RakNet::RakString(id));
    return connection.AllocReplica(&allocation, nullptr);
  };
  // A User built locally already appears in game.users, which is why one remote User brings the
  // count to two, and why own is the one left after the remote one is deallocated.
  User own;
  RakNet::Replica3* user = allocate("User");
  RakNet::Replica3* team = allocate("Team");
  EXPECT_NE(dynamic_cast<User*>(user), nullptr);
  EXPECT_NE(dynamic_cast<Team*>(team), nullptr);
  // Only "User" and "Team" are made remotely; a "Game" id, an id that differs only in case, and a
  // stream with no id at all all give null.
  EXPECT_EQ(allocate("Game"), nullptr);
  EXPECT_EQ(allocate("user"), nullptr);
  RakNet::BitStream nothing;
  EXPECT_EQ(connection.AllocReplica(&nothing, nullptr), nullptr);

  ASSERT_EQ(game.users.size(), 2u);
  ASSERT_EQ(game.teams.size(), 1u);
  // Deallocation is what takes an object out of the Game's lists.
  user->DeallocReplica(&connection);
  team->DeallocReplica(&connection);
  ASSERT_EQ(game.users.size(), 1u);
  EXPECT_EQ(game.users[0], &own);
  EXPECT_TRUE(game.teams.empty());
}

// Fifty rounds of Team, User, Game yield Team, User in round 1 and one more Team in round 2; every
// later request is refused and "Game" always is, so three objects remain: two Teams and one User.
TEST_F(SessionObjects, OneConnectionCreatesAtMostTwoTeamsAndOneUser) {
  SampleConnectionRM3 flooding(RakNet::UNASSIGNED_SYSTEM_ADDRESS, RakNet::RakNetGUID(6));
  SampleConnectionRM3 other(RakNet::UNASSIGNED_SYSTEM_ADDRESS, RakNet::RakNetGUID(7));
  auto allocate = [](SampleConnectionRM3& connection, const char* id) {
    RakNet::BitStream allocation;
    allocation.Write(RakNet::RakString(id));
    return connection.AllocReplica(&allocation, nullptr);
  };
  std::vector<RakNet::Replica3*> made;
  for (int i = 0; i < 50; ++i)
    for (const char* id : {"Team", "User", "Game"})
      if (RakNet::Replica3* r = allocate(flooding, id)) made.push_back(r);
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(game.teams.size(), 2u);
  EXPECT_EQ(game.users.size(), 1u);
  // Giving one back does not make room for another: the limit counts what the peer created.
  made.back()->DeallocReplica(&flooding);
  made.pop_back();
  EXPECT_EQ(allocate(flooding, "User"), nullptr);
  EXPECT_EQ(allocate(flooding, "Team"), nullptr);
  // Another connection has its own allowance.
  RakNet::Replica3* others = allocate(other, "User");
  EXPECT_NE(dynamic_cast<User*>(others), nullptr);
  made.push_back(others);
  // After every object is deallocated, both of the Game's lists are empty.
  for (RakNet::Replica3* r : made) r->DeallocReplica(&flooding);
  EXPECT_TRUE(game.teams.empty());
  EXPECT_TRUE(game.users.empty());
}

// The room name is cut from 400 characters to 256 on the way back, and a 2000-character user name
// keeps the printed text under 600 characters.
TEST_F(SessionObjects, ConstructionTextsAreReadBackAndNamesCut) {
  Game host_game;
  host_game.room_name = std::string(400, 'r').c_str();
  host_game.locked = true;
  host_game.in_lobby = false;
  host_game.row_id = 9;
  RakNet::BitStream existing;
  // The host's existing-object construction stream round-trips the room name, locked, in_lobby and
  // row_id into the fixture's game, which prints the download line.
  host_game.SerializeConstructionExisting(&existing, nullptr);
  game.DeserializeConstructionExisting(&existing, nullptr);
  EXPECT_EQ(std::string(game.room_name.C_String()), std::string(256, 'r'));
  EXPECT_TRUE(game.locked);
  EXPECT_FALSE(game.in_lobby);
  EXPECT_EQ(game.row_id, 9);
  EXPECT_NE(shown().find("Downloaded game. locked 1. inLobby 0\n"), std::string::npos) << shown();

  User remote, local;
  remote.user_name = std::string(2000, 'u').c_str();
  remote.system_guid = RakNet::RakNetGUID(77);
  RakNet::BitStream construction;
  // The post-serialize data goes after the construction data in the same stream, and the reader
  // consumes the two parts in that same order, DeserializeConstruction first.
  remote.SerializeConstruction(&construction, nullptr);
  remote.PostSerializeConstruction(&construction, nullptr);
  ASSERT_TRUE(local.DeserializeConstruction(&construction, nullptr));
  EXPECT_EQ(local.system_guid, RakNet::RakNetGUID(77));
  // The window is cleared so that only the text from PostDeserializeConstruction is checked.
  message_window = MessageWindow();
  local.PostDeserializeConstruction(&construction, nullptr);
  std::string text = shown();
  EXPECT_NE(text.find("Downloaded user. name uuu"), std::string::npos);
  EXPECT_NE(text.find(" not on a team\n"), std::string::npos);
  EXPECT_LT(text.size(), 600u) << "the name is cut to the print buffer";
}

}  // namespace
