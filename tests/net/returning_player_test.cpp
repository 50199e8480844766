// Players who come back to a game whose peer answers one introduced connection per address:
// after their game went without a goodbye, after a first handshake that never finished, after
// giving up an attempt the game had already finished; a system nobody introduced, whose
// connects ask nothing; and a neighbour on the player's address who cannot push out a player
// who is still there. Every joiner sits on the far side of a line
// that holds every packet 50 ms each way, so all of them share one address (the line's far
// side), as systems behind one NAT do.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "delayed_link.h"
#include "peer_net.h"
#include "punched_game.h"

using namespace RakNet;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

class ReturningPlayers : public OnTheLine {};

// A new system on the far side that has punched to the game and started its attempt at the
// punched address; nullptr on failure.
RakPeerInterface* Attempting(PunchedGame& g, SystemAddress* punched) {
  RakPeerInterface* peer = g.FarJoiner();
  if (!peer) return nullptr;
  EXPECT_EQ(g.Punch(peer, g.NewNat(), {}, punched), ID_NAT_PUNCHTHROUGH_SUCCEEDED);
  const bool started = peer->Connect(punched->ToString(false), punched->GetPort(), nullptr, 0, nullptr, 0,
                                     GAME_ATTEMPTS, GAME_INTERVAL_MS) == CONNECTION_ATTEMPT_STARTED;
  EXPECT_TRUE(started);
  return started ? peer : nullptr;
}

SystemAddress OnTheFarSide(RakPeerInterface* peer) { return SystemAddress(DelayedLink::FAR_IP, PeerNet::PortOf(peer)); }

}  // namespace

// The player's first system leaves something behind at the game, and a second try from the
// same address (a new system, as after a restart, or the same one) must get in on its one
// attempt:
// - its game goes without a goodbye after its join was answered: the game takes the silent
//   connection for lost (reported as a time-out, 22) when the player connects again, well
//   before its 30 s time-out;
// - its first connect never finished ENet's handshake (the game's answer was never
//   acknowledged): that unfinished handshake is no connection the address holds;
// - it gives up an attempt after the game had finished ENet's handshake: it says goodbye, so
//   the game frees the slot at once, and its retry gets in.
TEST_F(ReturningPlayers, APlayerWhoComesBackGetsIn) {
  struct Case {
    const char* what;
    // Leaves the first system's traces at the game; returns the system that tries again.
    std::function<RakPeerInterface*(PunchedGame&)> leave;
  };
  const Case cases[] = {
      {"its game went without a goodbye",
       [](PunchedGame& g) -> RakPeerInterface* {
         RakPeerInterface* first = g.FarJoiner();
         if (!first) return nullptr;
         const RakNetGUID firstGuid = first->GetMyGUID();
         EXPECT_EQ(g.Join(first, g.NewNat(), {}), ID_CONNECTION_REQUEST_ACCEPTED);
         EXPECT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(firstGuid) == IS_CONNECTED; }));
         g.link->set_cut(true);  // its goodbye is lost
         g.net.Remove(first);
         const auto dropped = Clock::now();
         g.net.RunFor(200);
         g.link->set_cut(false);
         RakPeerInterface* again = g.FarJoiner();
         if (!again) return nullptr;
         EXPECT_EQ(g.Join(again, g.NewNat(), {}), ID_CONNECTION_REQUEST_ACCEPTED);
         EXPECT_LT(Clock::now() - dropped, std::chrono::seconds(10)) << "well before the game's 30 s time-out";
         EXPECT_TRUE(g.net.RunUntil([&] {
           Packet* lost = g.net.Find(g.game, ID_CONNECTION_LOST);
           return lost && lost->guid == firstGuid;
         })) << "the old connection is reported as its time-out would report it";
         EXPECT_EQ(g.net.Count(g.game, ID_DISCONNECTION_NOTIFICATION), 0);
         return again;
       }},
      {"its first handshake never finished",
       [](PunchedGame& g) -> RakPeerInterface* {
         SystemAddress punched;
         RakPeerInterface* first = Attempting(g, &punched);
         if (!first) return nullptr;
         g.net.Pump();  // its connect goes out; the game's answer is never read
         g.net.Mute(first);
         g.net.RunFor(300);
         RakPeerInterface* again = g.FarJoiner();
         if (again) {
           EXPECT_EQ(g.Join(again, g.NewNat(), {}), ID_CONNECTION_REQUEST_ACCEPTED);
         }
         return again;
       }},
      {"it gave up an attempt the game had finished",
       [](PunchedGame& g) -> RakPeerInterface* {
         SystemAddress punched;
         RakPeerInterface* first = Attempting(g, &punched);
         if (!first) return nullptr;
         const SystemAddress at = OnTheFarSide(first);
         // The game has finished its side of the handshake; its greeting is still on the line.
         EXPECT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(at) != IS_NOT_CONNECTED; }));
         g.net.Mute(first);
         EXPECT_EQ(first->GetConnectionState(punched), IS_CONNECTING);
         first->CloseConnection(punched, true);
         EXPECT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(at) == IS_NOT_CONNECTED; }, 1000))
             << "the game frees the slot as soon as the goodbye comes";
         EXPECT_EQ(g.net.Count(g.game, ID_CONNECTION_LOST), 0);
         g.net.Unmute(first);
         const size_t after = g.net.Inbox(first).size();
         EXPECT_EQ(first->Connect(punched.ToString(false), punched.GetPort(), nullptr, 0, nullptr, 0, GAME_ATTEMPTS,
                                  GAME_INTERVAL_MS),
                   CONNECTION_ATTEMPT_STARTED);
         EXPECT_EQ(g.net.AttemptOutcome(first, punched, after), ID_CONNECTION_REQUEST_ACCEPTED);
         return first;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PunchedGame g;
    ASSERT_TRUE(g.link->ok()) << g.link->error();
    ASSERT_TRUE(g.ready);
    RakPeerInterface* back = c.leave(g);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(back->GetMyGUID()) == IS_CONNECTED; }));
  }
}

// A player's game went without a goodbye, and a second system on its address keeps
// connecting to the game without asking the rooms server: nobody introduced it, so its
// connects ask nothing of the silent connection, which the game keeps until its own time-out
// or an introduced connect from there asks. A stranger on the address cannot end a quiet
// connection for free.
TEST_F(ReturningPlayers, AConnectNobodyIntroducedAsksNothing) {
  PunchedGame g;
  ASSERT_TRUE(g.link->ok()) << g.link->error();
  ASSERT_TRUE(g.ready);
  ASSERT_EQ(g.Join(), ID_CONNECTION_REQUEST_ACCEPTED);
  const RakNetGUID gone = g.joiner->GetMyGUID();
  ASSERT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(gone) == IS_CONNECTED; }));
  g.link->set_cut(true);
  g.net.Remove(g.joiner);
  g.net.RunFor(200);
  g.link->set_cut(false);

  RakPeerInterface* stranger = g.FarJoiner();
  ASSERT_NE(stranger, nullptr);
  const SystemAddress game(DelayedLink::NEAR_IP, g.gamePort);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const size_t after = g.net.Inbox(stranger).size();
    ASSERT_EQ(stranger->Connect(DelayedLink::NEAR_IP, g.gamePort, nullptr, 0, nullptr, 0, 6, GAME_INTERVAL_MS),
              CONNECTION_ATTEMPT_STARTED);
    EXPECT_EQ(g.net.AttemptOutcome(stranger, game, after), ID_CONNECTION_ATTEMPT_FAILED);
  }
  EXPECT_EQ(g.net.Count(g.game, ID_CONNECTION_LOST), 0) << "9 s of connects nobody introduced";
  EXPECT_EQ(g.game->GetConnectionState(gone), IS_CONNECTED);
}

// A player is connected and playing; a second system on its address (a neighbour behind the
// same NAT, or a stranger there) gets introduced by a punch and keeps connecting for its whole
// attempt, and each of its connects makes the game ask the player whether it is still there.
// The player answers, so its connection stays and the neighbour is not answered: across the
// usual line, across one of 400 ms each way, and across one of 1200 ms each way, where an
// answer takes longer than the probe's ping intervals alone.
TEST_F(ReturningPlayers, ANeighbourOnThePlayersAddressLeavesThePlayerConnected) {
  for (const milliseconds delay : {LINE_DELAY, milliseconds(400), milliseconds(1200)}) {
    SCOPED_TRACE(delay.count());
    PunchedGame g(delay);
    ASSERT_TRUE(g.link->ok()) << g.link->error();
    ASSERT_TRUE(g.ready);
    ASSERT_EQ(g.Join(), ID_CONNECTION_REQUEST_ACCEPTED);
    const RakNetGUID player = g.joiner->GetMyGUID();
    ASSERT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(player) == IS_CONNECTED; }));

    RakPeerInterface* neighbour = g.FarJoiner();
    ASSERT_NE(neighbour, nullptr);
    EXPECT_EQ(g.Join(neighbour, g.NewNat(), {}), ID_CONNECTION_ATTEMPT_FAILED);
    EXPECT_EQ(g.game->GetConnectionState(player), IS_CONNECTED);
    EXPECT_EQ(g.net.Count(g.game, ID_CONNECTION_LOST), 0);
    EXPECT_EQ(g.net.Count(g.joiner, ID_CONNECTION_LOST) + g.net.Count(g.joiner, ID_DISCONNECTION_NOTIFICATION), 0);
  }
}
