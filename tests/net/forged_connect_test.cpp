// Connects from a connection's own endpoint, honest or forged. A datagram's source address and
// port prove nothing, so a connect forged from a live player's endpoint must not drop it,
// whether or not that endpoint is introduced, and forged connects must not keep a dropped
// player from being told. An honest one, from a system reconnecting from the same socket, must
// not be answered with the old connection's goodbye, which would end the new attempt. Players
// sit on the far side of a line with a real round trip; forged datagrams are put on the near
// side as if they came across it.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "connect_flood.h"
#include "delayed_link.h"
#include "peer_net.h"
#include "punched_game.h"

using namespace RakNet;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// How long the facilitator's introduction of a joiner lasts, with room to spare: after it, a
// connect from the joiner's endpoint is one nobody introduced.
constexpr int INTRODUCTION_OVER_MS = 11000;

// A connect as ENet's client sends it, forged from the player's endpoint to the game.
bool ForgeConnect(PunchedGame& g, uint16_t playerPort) {
  static std::mt19937 random(7);
  return g.link->forge_from_far(playerPort, g.gamePort, EnetConnectDatagram(5, random()));
}

class AForgedConnect : public OnTheLine {};
class ADroppedPlayer : public OnTheLine {};
class APlayerWhoLeftAndCameBack : public OnTheLine {};
class AServerThatAnswersAnyone : public OnTheLine {};

}  // namespace

// A stranger forges a connect from a live player's exact address and port: once while the
// facilitator's introduction of that endpoint still stands (a second after the join), once
// after it (a connect nobody introduced). The first may only ask the player whether it is
// still there, which it answers; the second asks nothing. Either way the player plays on, on
// both sides. Before, the introduced one ended the player's game on the host at once.
TEST_F(AForgedConnect, FromALivePlayersOwnEndpointLeavesItConnected) {
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
  const uint16_t playerPort = PeerNet::PortOf(g.joiner);
  const Clock::time_point joined = Clock::now();
  struct Forged {
    const char* what;
    int atMs;  // after the join
  } forged[] = {{"introduced", 1000}, {"nobody introduced", INTRODUCTION_OVER_MS}};
  for (const Forged& f : forged) {
    SCOPED_TRACE(f.what);
    g.net.RunFor(static_cast<int>(f.atMs - Seconds(Clock::now() - joined) * 1000));
    ASSERT_TRUE(ForgeConnect(g, playerPort));
    g.net.RunFor(6000);  // a probe's window, twice over
    EXPECT_EQ(EndOf(g.net, g.game, player), nullptr) << "the host: " << HowItEnded(EndOf(g.net, g.game, player));
    EXPECT_EQ(EndOf(g.net, g.joiner, host), nullptr) << "the player: " << HowItEnded(EndOf(g.net, g.joiner, host));
    EXPECT_EQ(g.game->GetConnectionState(player), IS_CONNECTED);
    EXPECT_EQ(g.game->NumberOfConnections(), 2) << "the facilitator and the player";
  }
}

// The player's uplink fails while connects forged from its endpoint reach the host every 5 s,
// long after its introduction. The host drops it when it has been silent for its time-out, and
// its goodbye, which the player's downlink still carries, tells the player at once. Before,
// those connects counted as the player connecting anew, so it was sent no goodbye and learned
// of the loss by its own time-out much later.
TEST_F(ADroppedPlayer, IsToldWhateverConnectsArriveFromItsEndpoint) {
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
  const uint16_t playerPort = PeerNet::PortOf(g.joiner);
  g.net.RunFor(INTRODUCTION_OVER_MS);
  g.link->set_blackout(playerPort, false);
  const Clock::time_point failed = Clock::now();
  Clock::time_point nextForged = failed;
  g.net.EachPump([&] {
    if (Clock::now() < nextForged) return;
    ForgeConnect(g, playerPort);
    nextForged += seconds(5);
  });
  ASSERT_TRUE(g.net.RunUntil([&] { return EndOf(g.net, g.joiner, host) != nullptr; }, 45000))
      << "the player was never told; the host: " << HowItEnded(EndOf(g.net, g.game, player));
  const double told = Seconds(Clock::now() - failed);
  g.net.EachPump(nullptr);
  Packet* hostEnd = EndOf(g.net, g.game, player);
  ASSERT_NE(hostEnd, nullptr);
  EXPECT_EQ(LostByName(hostEnd), "silent for its time-out");
  EXPECT_EQ(LostByName(EndOf(g.net, g.joiner, host)), "the other side said it took us for lost, or ENet gave up");
  EXPECT_LE(told, GAME_TIMEOUT_MS / 1000.0 + 1.0) << "told by the host's goodbye, not by its own time-out";
  std::cout << "[ figures  ] the player was told " << told << " s after its uplink failed\n";
}

// A player leaves and its goodbye is lost in an outage, so the game still holds its
// connection; it rejoins from the same socket across a slow line. Its introduction makes the
// game ask the old connection, which cannot answer, and that probe runs out between the punch
// and the connect. The game must not say goodbye to that endpoint: the goodbye would arrive
// while the new attempt waits for the game's answer, and end it.
TEST_F(APlayerWhoLeftAndCameBack, IsNotSentTheOldConnectionsGoodbye) {
  PunchedGame g(milliseconds(600));
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
  LeftWithItsGoodbyeLost(g);
  ASSERT_EQ(g.game->GetConnectionState(player), IS_CONNECTED) << "its goodbye was lost: the game still holds it";

  PunchedGame::JoinSteps steps;
  steps.beforeConnect = [&] {
    ASSERT_TRUE(g.net.RunUntil([&] { return EndOf(g.net, g.game, player) != nullptr; }, 15000))
        << "the probe never ran out";
  };
  const unsigned char outcome = g.Join(steps);
  Packet* old = EndOf(g.net, g.game, player);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(LostByName(old), "a probe went unanswered");
  EXPECT_EQ(PeerNet::Named(outcome), PeerNet::Named(ID_CONNECTION_REQUEST_ACCEPTED)) << "its first try";
  ASSERT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(player) == IS_CONNECTED; }, 5000));
  g.net.RunFor(2000);
  EXPECT_EQ(g.joiner->GetConnectionState(host), IS_CONNECTED);
}

// A server that answers connects nobody introduced (as the rooms server does) and a game that
// went quiet there: its goodbye lost, it connects again from the same socket just before its
// old connection times out at the server, and the server's answer to that connect is lost for
// a while. The old connection times out meanwhile; were it sent a goodbye, the goodbye would
// reach the new attempt while it still waits for its answer, and end it.
TEST_F(AServerThatAnswersAnyone, SendsNoGoodbyeToAGameConnectingAgainFromTheSameSocket) {
  // Longer than the game's own wait for its goodbye's acknowledgement, so that the game has
  // freed its old slot and its new attempt takes it, as when it reconnects long after.
  constexpr TimeMS SERVER_TIMEOUT_MS = 5000;
  DelayedLink link(milliseconds(50));
  ASSERT_TRUE(link.ok()) << link.error();
  PeerNet net;
  RakPeerInterface* server = net.Add(8, 8, SERVER_TIMEOUT_MS, "0.0.0.0");
  RakPeerInterface* game = nullptr;
  link.on_far_side([&] { game = net.Add(8, 8, GAME_TIMEOUT_MS, "0.0.0.0"); });
  ASSERT_TRUE(server && game);
  const unsigned short serverPort = PeerNet::PortOf(server);
  const SystemAddress serverAt(DelayedLink::NEAR_IP, serverPort);
  ASSERT_EQ(game->Connect(DelayedLink::NEAR_IP, serverPort, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_EQ(net.AttemptOutcome(game, serverAt), ID_CONNECTION_REQUEST_ACCEPTED);
  const RakNetGUID gameGuid = game->GetMyGUID();
  ASSERT_TRUE(net.RunUntil([&] { return server->GetConnectionState(gameGuid) == IS_CONNECTED; }));

  const uint16_t gamePort = PeerNet::PortOf(game);
  link.set_blackout(gamePort, true);
  game->CloseConnection(serverAt, true);
  net.RunFor(SERVER_TIMEOUT_MS - 1000);
  link.set_blackout(0, false);
  link.set_first_command_lost(true, DelayedLink::ENET_VERIFY_CONNECT);
  const size_t after = net.Inbox(game).size();
  ASSERT_EQ(game->Connect(DelayedLink::NEAR_IP, serverPort, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(net.RunUntil([&] { return EndOf(net, server, gameGuid) != nullptr; }, 5000))
      << "the old connection never timed out";
  net.RunFor(1000);  // a goodbye would have reached the game by now
  link.set_first_command_lost(true, 0);
  EXPECT_EQ(PeerNet::Named(net.AttemptOutcome(game, serverAt, after)), PeerNet::Named(ID_CONNECTION_REQUEST_ACCEPTED));
  EXPECT_TRUE(net.RunUntil([&] { return server->GetConnectionState(gameGuid) == IS_CONNECTED; }, 3000));
}
