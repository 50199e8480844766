// A connection whose reliable sends are never acknowledged ends, although datagrams keep coming
// from it: over a path that loses large datagrams toward the player (the course never arrives,
// pings pass), and toward a system that keeps sending but acknowledges nothing. Both sides are
// told. A reliable transfer crosses a lossy line in seconds, and a slow one with a small queue
// in about the time the line needs, because resends wait little while acknowledgements come.
// Players sit on the far side of a line with a real round trip.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "bit_stream.h"
#include "delayed_link.h"
#include "peer_net.h"
#include "punched_game.h"

using namespace RakNet;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Unacknowledged {
  const char* name;
  bool blackHole;  // else the player's acknowledgements are lost
};
void PrintTo(const Unacknowledged& u, std::ostream* out) { *out << u.name; }

class AnUnacknowledgedConnection : public OnTheLine, public ::testing::WithParamInterface<Unacknowledged> {};

class AReliableTransfer : public OnTheLine {};

}  // namespace

// The host's sends go unacknowledged from the moment the line turns, while the player's small
// datagrams keep reaching it, so its silence time-out never comes. The host gives the player
// up twice its time-out after its oldest unacknowledged send, says why, and its goodbye (small
// enough to pass) tells the player within a round trip. Before, neither side was told anything
// for as long as the test ran, and the host kept resending its whole window.
TEST_P(AnUnacknowledgedConnection, EndsWithinItsBoundAndBothSidesAreTold) {
  const Unacknowledged u = GetParam();
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
  const uint16_t playerPort = PeerNet::PortOf(g.joiner);
  PlayingTraffic traffic(g.game, g.joiner);
  g.link->watch(playerPort, g.gamePort);
  if (u.blackHole) {
    g.link->set_largest_to_far(1000);
    SendCourse(g.game, player);
  } else {
    g.net.EachPump([&] { traffic(); });
    g.link->set_first_command_lost(false, DelayedLink::ENET_ACKNOWLEDGE);
  }
  const Clock::time_point turned = Clock::now();
  const uint64_t heardBefore = g.link->watched().from_far;
  ASSERT_TRUE(g.net.RunUntil([&] { return EndOf(g.net, g.game, player) != nullptr; }, 75000))
      << "the host never gave the player up";
  const double hostGaveUp = Seconds(Clock::now() - turned);
  ASSERT_TRUE(g.net.RunUntil([&] { return EndOf(g.net, g.joiner, host) != nullptr; }, 5000))
      << "the player was never told";
  const double playerTold = Seconds(Clock::now() - turned);
  g.net.EachPump(nullptr);
  Packet* hostEnd = EndOf(g.net, g.game, player);
  Packet* playerEnd = EndOf(g.net, g.joiner, host);
  EXPECT_GT(g.link->watched().from_far - heardBefore, 50u) << "the player kept sending all along";
  EXPECT_EQ(hostEnd->data[0], ID_CONNECTION_LOST) << HowItEnded(hostEnd);
  EXPECT_EQ(LostByName(hostEnd), "a reliable send went unacknowledged too long");
  EXPECT_GE(hostGaveUp, 59.5) << "too soon: a live player on a lossy line may take seconds to acknowledge";
  EXPECT_LE(hostGaveUp, 62.0);
  EXPECT_LE(playerTold - hostGaveUp, 1.0) << "the player: " << HowItEnded(playerEnd);
  EXPECT_EQ(LostByName(playerEnd), "the other side said it took us for lost, or ENet gave up");
  EXPECT_EQ(g.game->GetConnectionState(player), IS_NOT_CONNECTED);
  EXPECT_EQ(g.joiner->GetConnectionState(host), IS_NOT_CONNECTED);
  const DelayedLink::Watched seen = g.link->watched();
  std::cout << "[ figures  ] " << u.name << ": the host gave up after " << hostGaveUp << " s, the player was told "
            << playerTold - hostGaveUp << " s later; the host sent " << seen.bytes_offered_to_far / 1000
            << " kB toward the player meanwhile\n";
}

INSTANTIATE_TEST_SUITE_P(Paths, AnUnacknowledgedConnection,
                         ::testing::Values(Unacknowledged{"LargeDatagramsLost", true},
                                           Unacknowledged{"AcknowledgementsLost", false}),
                         [](const ::testing::TestParamInfo<Unacknowledged>& info) { return std::string(info.param.name); });

namespace {

// Sends the player a course and waits for it, at most `limitMs`: how long it took, or a
// failure that says what became of the connection.
double CourseArrives(PunchedGame& g, int limitMs) {
  const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
  const Clock::time_point sent = Clock::now();
  SendCourse(g.game, player);
  g.net.RunUntil([&] { return g.net.Count(g.joiner, COURSE_ID) > 0 || EndOf(g.net, g.game, player); }, limitMs);
  const double took = Seconds(Clock::now() - sent);
  EXPECT_EQ(g.net.Count(g.joiner, COURSE_ID), 1) << "not there after " << took << " s; the host: "
                                                 << HowItEnded(EndOf(g.net, g.game, player));
  for (Packet* p : g.net.Inbox(g.joiner)) {
    if (p->data[0] == COURSE_ID) {
      EXPECT_EQ(p->length, COURSE_BYTES + 1);
    }
  }
  EXPECT_EQ(EndOf(g.net, g.joiner, host), nullptr) << HowItEnded(EndOf(g.net, g.joiner, host));
  return took;
}

}  // namespace

// A course crosses a line that loses 30 % of its datagrams each way in seconds: resends wait
// little while the player acknowledges what gets through. With ENet's doubling alone, one
// fragment whose resends were all lost held the rest for minutes (145 s seen).
TEST_F(AReliableTransfer, CrossesALossyLineInSeconds) {
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  double took = 0;
  OnALossyLine(*g.link, 0.30, [&] { took = CourseArrives(g, 40000); });
  std::cout << "[ figures  ] 500 kB across 30 % loss each way in " << took << " s\n";
}

// A course crosses a slow uplink (32 kB a second, with room for 8 kB in its queue) in about the
// time the line needs for it: the resends of what the full queue lost do not crowd out the
// rest, and the host does not take the player, who acknowledges all along, for gone.
TEST_F(AReliableTransfer, CrossesASlowLineWithASmallQueue) {
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  const uint64_t lostBefore = g.link->lost();
  g.link->set_rate_to_far(32000, 8000);
  const double took = CourseArrives(g, 90000);
  g.link->set_rate_to_far(0, 0);
  EXPECT_GT(g.link->lost(), lostBefore) << "the queue overflowed";
  std::cout << "[ figures  ] 500 kB over 32 kB/s with an 8 kB queue in " << took << " s, "
            << g.link->lost() - lostBefore << " packets lost to the full queue\n";
}
