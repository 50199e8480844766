// A player who is still there is never taken for gone when a second system on its address (a
// housemate, a neighbour behind the same carrier NAT) is introduced and connects: not on a
// line that loses a fifth or nearly a third of its datagrams, idle or playing, nor through a
// short outage of the player's own line. A player who is really cut off hears at once that it
// was dropped. Every system sits on the far side of the 50 ms line, so all share one address.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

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
  int punched = 0;   // its punch succeeded: its connects came introduced
  int accepted = 0;  // the game let it in
};

// A second system on the player's address (connected to the facilitator) joins as a game
// does, again and again, until `length` has passed: each round a punch through the
// facilitator, then one attempt at the game.
Rounds NeighbourKeepsJoining(PunchedGame& g, RakPeerInterface* neighbour, Clock::duration length) {
  Rounds rounds;
  NatPunchthroughClient& nat = g.NewNat();
  PunchedGame::JoinSteps steps;
  steps.beforeConnect = [&] { ++rounds.punched; };
  for (const auto end = Clock::now() + length; Clock::now() < end;) {
    if (g.Join(neighbour, nat, steps) == ID_CONNECTION_REQUEST_ACCEPTED) {
      ++rounds.accepted;
      break;
    }
  }
  return rounds;
}

// Neither side has lost the other, and the player is still the one connected.
void ExpectStillPlaying(PunchedGame& g) {
  EXPECT_EQ(g.game->GetConnectionState(g.joiner->GetMyGUID()), IS_CONNECTED);
  EXPECT_EQ(g.joiner->GetConnectionState(g.game->GetMyGUID()), IS_CONNECTED);
  EXPECT_EQ(g.net.Count(g.game, ID_CONNECTION_LOST), 0);
  for (Packet* p : g.net.Inbox(g.joiner))
    EXPECT_FALSE(p->guid == g.game->GetMyGUID() && (p->data[0] == ID_CONNECTION_LOST || p->data[0] == ID_DISCONNECTION_NOTIFICATION))
        << "the player lost the game";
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
// address keeps joining. Idle, ENet's own stamp of the player's connection stops for many
// seconds at a time (resends back off, and no ping goes out while one is outstanding);
// playing, the host's reliable messages keep the same stamp waiting while the player's
// unreliable ones keep arriving. The player stays connected (neither given up for the
// neighbour nor timed out by ENet on either side), and the neighbour never gets in.
TEST_P(LivePlayerOnALossyLine, StaysWhileASecondSystemOnItsAddressKeepsJoining) {
  const LossyLine line = GetParam();
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  PlayingTraffic traffic(g.game, g.joiner);
  if (line.playing) g.net.EachPump([&] { traffic(); });
  RakPeerInterface* neighbour = g.FarJoiner();  // it reaches the facilitator before the loss
  ASSERT_NE(neighbour, nullptr);
  g.link->set_loss(line.loss);
  const Rounds rounds = NeighbourKeepsJoining(g, neighbour, std::chrono::seconds(60));
  g.link->set_loss(0);
  g.net.EachPump(nullptr);
  EXPECT_EQ(rounds.accepted, 0);
  EXPECT_GE(rounds.punched, 3) << "the neighbour's connects came introduced, round after round";
  ExpectStillPlaying(g);
  if (line.playing) {
    EXPECT_GT(g.net.Count(g.game, PlayingTraffic::ID), 1000);
  }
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
