// A player who is still there is never taken for gone when a second system on its address (a
// housemate, a neighbour behind the same carrier NAT) is introduced and connects: not on a
// line that loses a fifth or nearly a third of its datagrams, idle or playing, nor through a
// short outage of the player's own line. A player who is really cut off hears at once that it
// was dropped. Every system sits on the far side of the 50 ms line, so all share one address.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "delayed_link.h"
#include "peer_net.h"
#include "punched_game.h"

using namespace RakNet;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

class LivePlayers : public OnTheLine {};

// What a second system on the player's address saw while it kept joining.
struct Rounds {
  static constexpr int QUARTERS = 4;
  int punched = 0;               // its punch succeeded: its connects came introduced
  int accepted = 0;              // the game let it in
  int punchedIn[QUARTERS] = {};  // punches that succeeded, by quarter of the time it kept joining
  int reconnects = 0;            // connects it made to the rooms server again, having lost it
  std::string lostRoomsServer;   // how each of its connections to the rooms server ended
};

// A second system on the player's address (connected to the facilitator) joins as a game
// does, again and again, until `length` has passed: each round a punch through the
// facilitator, then one attempt at the game. When the line takes its connection to the rooms
// server, it connects again and goes on, as the game would; every peer is pumped all along,
// so what the test reads at the end is the state the line left, never a frozen one.
Rounds NeighbourKeepsJoining(PunchedGame& g, RakPeerInterface* neighbour, Clock::duration length) {
  Rounds rounds;
  NatPunchthroughClient& nat = g.NewNat();
  const RakNetGUID roomsServer = g.facilitator->GetMyGUID();
  const Clock::time_point start = Clock::now(), end = start + length;
  PunchedGame::JoinSteps steps;
  steps.beforeConnect = [&] {
    ++rounds.punched;
    const auto quarter = (Clock::now() - start) * Rounds::QUARTERS / length;
    if (quarter < Rounds::QUARTERS) ++rounds.punchedIn[quarter];
  };
  size_t heard = g.net.Inbox(neighbour).size();
  while (Clock::now() < end) {
    const ConnectionState atRoomsServer = neighbour->GetConnectionState(roomsServer);
    if (atRoomsServer == IS_CONNECTING || atRoomsServer == IS_DISCONNECTING) {
      g.net.RunFor(50);
      continue;
    }
    if (atRoomsServer != IS_CONNECTED) {
      if (Packet* lost = EndOf(g.net, neighbour, roomsServer, heard))
        rounds.lostRoomsServer += " [" + HowItEnded(lost) + "]";
      heard = g.net.Inbox(neighbour).size();
      ++rounds.reconnects;
      neighbour->Connect(DelayedLink::NEAR_IP, g.facilitatorPort, nullptr, 0);
      g.net.RunFor(50);
      continue;
    }
    if (g.Join(neighbour, nat, steps) == ID_CONNECTION_REQUEST_ACCEPTED) {
      ++rounds.accepted;
      break;
    }
    g.net.RunFor(50);  // a round that ended at once (its punch refused) must not spin the loop unpumped
  }
  return rounds;
}

// Neither side has lost the other, and the player is still the one connected; when one has,
// the message says by which rule.
void ExpectStillPlaying(PunchedGame& g) {
  const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
  EXPECT_EQ(g.game->GetConnectionState(player), IS_CONNECTED);
  EXPECT_EQ(g.joiner->GetConnectionState(host), IS_CONNECTED);
  EXPECT_EQ(EndOf(g.net, g.game, player), nullptr) << "the game: " << HowItEnded(EndOf(g.net, g.game, player));
  EXPECT_EQ(EndOf(g.net, g.joiner, host), nullptr) << "the player: " << HowItEnded(EndOf(g.net, g.joiner, host));
  EXPECT_EQ(g.net.Count(g.game, ID_CONNECTION_LOST), 0);
}

struct LossyLine {
  const char* name;
  double loss;
  bool playing;  // game traffic both ways, else idle
};

// Names the case in test listings (its bytes would otherwise be printed).
void PrintTo(const LossyLine& line, std::ostream* out) { *out << line.name; }

class LivePlayerOnALossyLine : public LivePlayers, public ::testing::WithParamInterface<LossyLine> {};

}  // namespace

// For a minute the line loses datagrams both ways while a second system on the player's
// address keeps joining. Idle, the player's connection goes unheard for seconds at a time
// (resends back off, and no ping goes out while one is outstanding); playing, the host's
// reliable messages wait on acknowledgements while the player's unreliable ones keep
// arriving. The player stays connected (neither given up for the neighbour nor timed out on
// either side), and the neighbour never gets in. The neighbour's punches must succeed in
// every quarter of the minute, so that its connects came introduced, and asked, all along; if
// the line takes its connection to the rooms server, it connects again.
TEST_P(LivePlayerOnALossyLine, StaysWhileASecondSystemOnItsAddressKeepsJoining) {
  const LossyLine line = GetParam();
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  PlayingTraffic traffic(g.game, g.joiner);
  if (line.playing) g.net.EachPump([&] { traffic(); });
  RakPeerInterface* neighbour = g.FarJoiner();  // it reaches the facilitator before the loss
  ASSERT_NE(neighbour, nullptr);
  Rounds rounds;
  OnALossyLine(*g.link, line.loss, [&] { rounds = NeighbourKeepsJoining(g, neighbour, std::chrono::seconds(60)); });
  g.net.EachPump(nullptr);
  EXPECT_EQ(rounds.accepted, 0);
  for (int quarter = 0; quarter < Rounds::QUARTERS; ++quarter)
    EXPECT_GE(rounds.punchedIn[quarter], 1)
        << "no punch of the neighbour's succeeded from " << quarter * 15 << " s to " << (quarter + 1) * 15
        << " s, so nothing asked the player then; it tried " << rounds.reconnects
        << " times to connect to the rooms server again, its connections there ending:" << rounds.lostRoomsServer;
  ExpectStillPlaying(g);
  if (line.playing) {
    EXPECT_GT(g.net.Count(g.game, PlayingTraffic::ID), 1000);
  }
  std::cout << "[ figures  ] " << line.name << ": punches by quarter " << rounds.punchedIn[0] << " "
            << rounds.punchedIn[1] << " " << rounds.punchedIn[2] << " " << rounds.punchedIn[3]
            << "; tries to connect to the rooms server again: " << rounds.reconnects << rounds.lostRoomsServer << "\n";
}

INSTANTIATE_TEST_SUITE_P(Lines, LivePlayerOnALossyLine,
                         ::testing::Values(LossyLine{"Idle20", 0.20, false}, LossyLine{"Idle30", 0.30, false},
                                           LossyLine{"Playing20", 0.20, true}, LossyLine{"Playing30", 0.30, true}),
                         [](const ::testing::TestParamInfo<LossyLine>& info) { return std::string(info.param.name); });

// The player's own line goes out, both ways, while the neighbour's goes on: its punch is
// through, and its connects reach the game from the start of the outage to past its end. The
// player is asked, and answers once its line is back. Across the usual line the outage lasts
// 1.5 s, longer than one ping interval and a round trip; across one of 1200 ms each way it
// lasts 3 s, and its answer comes more than 2 s after the game first asked, so the game must
// wait out the slow line's round trips as well.
TEST_F(LivePlayers, APlayerStaysThroughAnOutageOfItsLine) {
  struct Outage {
    milliseconds line, length;
  };
  for (const Outage outage : {Outage{LINE_DELAY, milliseconds(1500)}, Outage{milliseconds(1200), milliseconds(3000)}}) {
    SCOPED_TRACE(outage.line.count());
    PunchedGame g(outage.line);
    ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
    const uint16_t playerPort = PeerNet::PortOf(g.joiner);
    RakPeerInterface* neighbour = g.FarJoiner();
    ASSERT_NE(neighbour, nullptr);
    Clock::time_point outageEnds = Clock::time_point::max();
    g.net.EachPump([&] {
      if (Clock::now() >= outageEnds) g.link->set_blackout(0, false);
    });
    PunchedGame::JoinSteps steps;
    steps.beforeConnect = [&] {
      g.link->set_blackout(playerPort, true);
      outageEnds = Clock::now() + outage.length;
      g.net.RunFor(100);
    };
    EXPECT_EQ(g.Join(neighbour, g.NewNat(), steps), ID_CONNECTION_ATTEMPT_FAILED);
    EXPECT_LT(outageEnds, Clock::now()) << "the outage was over before the neighbour's attempt ended";
    g.net.RunFor(1000);
    g.net.EachPump(nullptr);
    ExpectStillPlaying(g);
  }
}

// The player's datagrams stop reaching the host while the host's still reach the player (a
// line that fails one way). When a second system on its address connects, the host asks, hears
// nothing, and drops the player: the player is told at once and learns it within a second,
// with the usual report of a lost connection, instead of sitting in a frozen game until its
// own time-out.
TEST_F(LivePlayers, APlayerTheHostCannotHearIsToldItWasDropped) {
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  const RakNetGUID player = g.joiner->GetMyGUID();
  Clock::time_point dropped{}, told{};
  g.net.EachPump([&] {
    Packet* lost = g.net.Find(g.game, ID_CONNECTION_LOST);
    if (dropped == Clock::time_point{} && lost && lost->guid == player) dropped = Clock::now();
    if (told == Clock::time_point{} && g.net.Find(g.joiner, ID_CONNECTION_LOST)) told = Clock::now();
  });
  RakPeerInterface* neighbour = g.FarJoiner();
  ASSERT_NE(neighbour, nullptr);
  g.link->set_blackout(PeerNet::PortOf(g.joiner), false);
  const Rounds rounds = NeighbourKeepsJoining(g, neighbour, std::chrono::seconds(20));
  EXPECT_EQ(rounds.accepted, 1) << "the neighbour takes the slot of the player who cannot be heard";
  ASSERT_TRUE(g.net.RunUntil([&] { return dropped != Clock::time_point{}; }, 5000)) << "the host dropped the player";
  g.net.RunUntil([&] { return told != Clock::time_point{}; }, 5000);
  ASSERT_NE(told, Clock::time_point{}) << "the player never heard it was dropped";
  EXPECT_LT(told - dropped, std::chrono::seconds(1));
  EXPECT_EQ(g.net.Count(g.joiner, ID_DISCONNECTION_NOTIFICATION), 0);
}
