// A connection's time-out is the game's own: one from which nothing has come for 30 s is lost
// then, not sooner and not a second or two later, however far ENet's resends have backed off;
// one that keeps sending is kept, however many of our own sends a lossy line loses. A player
// who rejoins from the same game, and so from the same socket, gets in on its first try. A
// plug-in may close other connections while it hears of a loss. Players sit on the far side of
// a line with a real round trip, as in the other tests of a punched game.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "delayed_link.h"
#include "peer_net.h"
#include "punched_game.h"

using namespace RakNet;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Gone {
  const char* name;
  bool host;      // the host's machine goes off, else the player's
  bool playing;   // game traffic both ways (the side left goes on sending)
  bool transfer;  // the host is sending a course when the player goes
  // The most the side left may put on the line toward the gone one until it gives up: while
  // it is acknowledged nothing, its resends back off.
  uint64_t mostBytes;
};
void PrintTo(const Gone& g, std::ostream* out) { *out << g.name; }

class AGoneSystem : public OnTheLine, public ::testing::WithParamInterface<Gone> {};

struct Line {
  const char* name;
  milliseconds delay;
  double loss;  // each way
  bool playing;
};
void PrintTo(const Line& line, std::ostream* out) { *out << line.name; }

class ALivePlayer : public OnTheLine, public ::testing::WithParamInterface<Line> {};

class APlayerWhoLeft : public OnTheLine {};
class AnOutage : public OnTheLine {};

}  // namespace

// One side's machine goes off without a word while the two games are idle, or while they play
// and the side left keeps sending its messages, or while the host sends the player a course.
// ENet alone noticed after 38 s idle and 60 s playing, its resends backed off far past the
// time-out; the side left notices 30 s after the last datagram that came from the other, within
// a second, and says that silence ended it. Meanwhile it spends little on the gone one, whose
// silence lets its resends back off; when they waited a second or so whatever came back, it
// sent 135 kB while playing and 1.66 MB of a course.
TEST_P(AGoneSystem, IsNoticedThirtySecondsAfterItsLastDatagram) {
  const Gone gone = GetParam();
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  RakPeerInterface* left = gone.host ? g.joiner : g.game;
  RakPeerInterface* off = gone.host ? g.game : g.joiner;
  const RakNetGUID offGuid = off->GetMyGUID();
  const uint16_t playerPort = PeerNet::PortOf(g.joiner);
  PlayingTraffic traffic(g.game, g.joiner);
  if (gone.playing) g.net.EachPump([&] { traffic(); });
  g.link->watch(playerPort, g.gamePort);
  g.net.RunFor(5000);
  if (gone.transfer) {
    SendCourse(g.game, offGuid);
    g.net.RunFor(300);
  }
  const DelayedLink::Watched before = g.link->watched();
  std::cout << "[ figures  ] " << (before.from_far + before.to_far) / 5.0 << " datagrams a second between the two\n";
  // Off: nothing crosses the line between the two any more, and it is never served again.
  g.link->set_blackout(playerPort, true);
  g.net.Mute(off);
  traffic.Gone(off);
  const Clock::time_point wentOff = Clock::now();
  const DelayedLink::Watched atGoing = g.link->watched();
  ASSERT_TRUE(g.net.RunUntil([&] { return EndOf(g.net, left, offGuid) != nullptr; }, 45000))
      << "never noticed, " << Seconds(Clock::now() - wentOff) << " s after it went";
  const Clock::time_point noticed = Clock::now();
  Packet* end = EndOf(g.net, left, offGuid);
  const DelayedLink::Watched seen = g.link->watched();
  const Clock::time_point last = gone.host ? seen.last_to_far : seen.last_from_far;
  ASSERT_GT(last, wentOff - seconds(2)) << "the line saw its datagrams";
  EXPECT_EQ(end->data[0], ID_CONNECTION_LOST) << HowItEnded(end);
  EXPECT_EQ(LostByName(end), "silent for its time-out");
  EXPECT_GE(Seconds(noticed - last), 29.95) << HowItEnded(end) << " too soon";
  EXPECT_LE(Seconds(noticed - last), 31.0) << HowItEnded(end) << " too late";
  EXPECT_EQ(left->GetConnectionState(offGuid), IS_NOT_CONNECTED);
  const uint64_t spent = gone.host ? seen.bytes_offered_from_far - atGoing.bytes_offered_from_far
                                   : seen.bytes_offered_to_far - atGoing.bytes_offered_to_far;
  EXPECT_LE(spent, gone.mostBytes) << "put on the line toward the gone system";
  std::cout << "[ figures  ] noticed " << Seconds(noticed - last) << " s after its last datagram; " << spent / 1000.0
            << " kB sent toward it meanwhile\n";
}

INSTANTIATE_TEST_SUITE_P(Games, AGoneSystem,
                         ::testing::Values(Gone{"PlayerIdle", false, false, false, 4000},
                                           Gone{"PlayerPlaying", false, true, false, 40000},
                                           Gone{"HostPlaying", true, true, false, 40000},
                                           Gone{"PlayerInATransfer", false, false, true, 1000000}),
                         [](const ::testing::TestParamInfo<Gone>& info) { return std::string(info.param.name); });

// With nobody else on its address (so nothing asks whether it is still there), a live player
// stays connected for three minutes on a line that loses many of its datagrams both ways, up to
// half of them, idle or playing, across the usual line and one of 600 ms each way: neither its
// silence nor a reliable send left unacknowledged for its bound ends it. ENet alone dropped such a
// player in 1 run of 3 to 5, while acknowledgements kept arriving: one command whose resends
// were all lost had backed off past the time-out.
TEST_P(ALivePlayer, IsKeptForThreeMinutesOnALossyLine) {
  const Line line = GetParam();
  PunchedGame g(line.delay);
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
  PlayingTraffic traffic(g.game, g.joiner);
  if (line.playing) g.net.EachPump([&] { traffic(); });
  const Clock::time_point start = Clock::now();
  OnALossyLine(*g.link, line.loss, [&] {
    g.net.RunUntil([&] { return EndOf(g.net, g.game, player) || EndOf(g.net, g.joiner, host); }, 180000);
  });
  const double lasted = Seconds(Clock::now() - start);
  g.net.EachPump(nullptr);
  EXPECT_EQ(EndOf(g.net, g.game, player), nullptr)
      << "the game: " << HowItEnded(EndOf(g.net, g.game, player)) << " after " << lasted << " s";
  EXPECT_EQ(EndOf(g.net, g.joiner, host), nullptr)
      << "the player: " << HowItEnded(EndOf(g.net, g.joiner, host)) << " after " << lasted << " s";
  EXPECT_EQ(g.game->GetConnectionState(player), IS_CONNECTED);
  EXPECT_EQ(g.joiner->GetConnectionState(host), IS_CONNECTED);
  if (line.playing) {
    EXPECT_GT(g.net.Count(g.game, PlayingTraffic::ID), 1000);
    EXPECT_GT(g.net.Count(g.joiner, PlayingTraffic::ID), 300);
  }
}

// One case of each kind runs with the suite; every line, by hand:
//   net_tests --gtest_also_run_disabled_tests --gtest_filter='*ALivePlayer*'
INSTANTIATE_TEST_SUITE_P(Lines, ALivePlayer,
                         ::testing::Values(Line{"Idle40", LINE_DELAY, 0.40, false},
                                           Line{"Playing40", LINE_DELAY, 0.40, true},
                                           Line{"Idle50", LINE_DELAY, 0.50, false},
                                           Line{"Playing50", LINE_DELAY, 0.50, true},
                                           Line{"Slow600Idle20", milliseconds(600), 0.20, false}),
                         [](const ::testing::TestParamInfo<Line>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(DISABLED_MoreLines, ALivePlayer,
                         ::testing::Values(Line{"Idle30", LINE_DELAY, 0.30, false},
                                           Line{"Playing30", LINE_DELAY, 0.30, true},
                                           Line{"Slow600Playing20", milliseconds(600), 0.20, true}),
                         [](const ::testing::TestParamInfo<Line>& info) { return std::string(info.param.name); });

// The line between two idle games is out for 25 s, then comes back. Both sides' resends (of
// their pings) have backed off toward a peer that acknowledged nothing, far past what is left
// of the time-out, and neither has anything new to send; their keep-alive pings are heard as
// soon as the line is back, and the first one acknowledged brings the short resend waits back,
// so the game goes on where it stopped, and the rooms server keeps the player.
TEST_F(AnOutage, OfTwentyFiveSecondsCostsNothing) {
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
  g.net.RunFor(2000);
  const uint64_t lostBefore = g.link->lost();
  g.link->set_cut(true);
  g.net.RunFor(25000);
  g.link->set_cut(false);
  ASSERT_GT(g.link->lost(), lostBefore + 20) << "the line was out";
  PlayingTraffic traffic(g.game, g.joiner);
  g.net.EachPump([&] { traffic(); });
  g.net.RunFor(8000);
  g.net.EachPump(nullptr);
  EXPECT_EQ(EndOf(g.net, g.game, player), nullptr) << "the host: " << HowItEnded(EndOf(g.net, g.game, player));
  EXPECT_EQ(EndOf(g.net, g.joiner, host), nullptr) << "the player: " << HowItEnded(EndOf(g.net, g.joiner, host));
  EXPECT_GT(g.net.Count(g.game, PlayingTraffic::ID), 100) << "the player's messages flow again";
  EXPECT_GT(g.net.Count(g.joiner, PlayingTraffic::ID), 50) << "the host's messages flow again";
  // The player's line carries its connection to the rooms server too.
  const RakNetGUID rooms = g.facilitator->GetMyGUID();
  EXPECT_EQ(EndOf(g.net, g.facilitator, player), nullptr)
      << "the rooms server: " << HowItEnded(EndOf(g.net, g.facilitator, player));
  EXPECT_EQ(EndOf(g.net, g.joiner, rooms), nullptr) << "the player: " << HowItEnded(EndOf(g.net, g.joiner, rooms));
  EXPECT_EQ(g.joiner->GetConnectionState(rooms), IS_CONNECTED);
}

// A player leaves the room and its goodbye is lost in a 3.5 s outage of its line, so the game
// still holds its connection; then it joins the same game again from the same game, that is
// from the same socket. Its connect, introduced, from the exact endpoint of the held
// connection, silent for longer than a probe would wait, shows that the old connection is
// gone: the game lets it in at once, and never
// sends a goodbye to that endpoint, which would end the new attempt (ENet gives a disconnect
// to a connecting slot, which has no session to check). Across the usual line and one of
// 600 ms each way.
TEST_F(APlayerWhoLeft, RejoinsFromTheSameGameOnItsFirstTry) {
  for (const milliseconds delay : {LINE_DELAY, milliseconds(600)}) {
    SCOPED_TRACE(delay.count());
    PunchedGame g(delay);
    ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
    const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
    LeftWithItsGoodbyeLost(g);
    ASSERT_EQ(g.joiner->GetConnectionState(SystemAddress(DelayedLink::NEAR_IP, g.gamePort)), IS_NOT_CONNECTED)
        << "the player has left";
    ASSERT_EQ(g.game->GetConnectionState(player), IS_CONNECTED) << "its goodbye was lost: the game still holds it";

    const size_t heardBefore = g.net.Inbox(g.joiner).size();
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(PeerNet::Named(g.Join()), PeerNet::Named(ID_CONNECTION_REQUEST_ACCEPTED)) << "its first try";
    const double took = Seconds(Clock::now() - asked);
    ASSERT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(player) == IS_CONNECTED; }, 5000));
    g.net.RunFor(1000);
    Packet* old = EndOf(g.net, g.game, player);
    ASSERT_NE(old, nullptr) << "the old connection was taken for lost";
    EXPECT_EQ(old->data[0], ID_CONNECTION_LOST) << HowItEnded(old);
    EXPECT_EQ(g.game->NumberOfConnections(), 2) << "the facilitator and the player once";
    EXPECT_EQ(g.game->GetConnectionState(player), IS_CONNECTED);
    EXPECT_EQ(g.joiner->GetConnectionState(host), IS_CONNECTED);
    const std::vector<Packet*>& heard = g.net.Inbox(g.joiner);
    for (size_t i = heardBefore; i < heard.size(); ++i)
      EXPECT_FALSE(heard[i]->guid == host && (heard[i]->data[0] == ID_CONNECTION_LOST ||
                                              heard[i]->data[0] == ID_DISCONNECTION_NOTIFICATION))
          << "the rejoined player was dropped: " << HowItEnded(heard[i]);
    std::cout << "[ figures  ] " << delay.count() << " ms line: in after " << took << " s; the old connection "
              << HowItEnded(old) << "\n";
  }
}

namespace {

// Closes the other of two connections, without a goodbye, as soon as it hears that one of them
// ended: the interface allows it, and the peer may be in the middle of its own walk over
// those connections.
struct ClosesTheOther : PluginInterface2 {
  RakNetGUID first, second;
  int heard = 0;
  void OnClosedConnection(const SystemAddress&, RakNetGUID guid, PI2_LostConnectionReason) override {
    ++heard;
    if (guid == first) GetRakPeerInterface()->CloseConnection(second, false);
    if (guid == second) GetRakPeerInterface()->CloseConnection(first, false);
  }
};

}  // namespace

// Two connections fall silent together, and the host is not served until both have been silent
// for their time-out, so both are taken for lost in one pass; the plug-in that hears of the
// first closes the second. Nothing touches a connection after it was freed (the address
// checker would report it), and each loss is told once.
TEST(PeerPlugins, MayCloseAnotherConnectionWhileHearingOfALoss) {
  PeerNet net;
  RakPeerInterface* host = net.Add(8, 8, 1000);
  RakPeerInterface* a = net.Add(8, 8, 1000);
  RakPeerInterface* b = net.Add(8, 8, 1000);
  ASSERT_TRUE(host && a && b);
  ClosesTheOther plugin;
  plugin.first = a->GetMyGUID();
  plugin.second = b->GetMyGUID();
  host->AttachPlugin(&plugin);
  ASSERT_TRUE(net.Connect(a, host));
  ASSERT_TRUE(net.Connect(b, host));
  net.Mute(a);
  net.Mute(b);
  net.RunFor(200);  // what they sent last has arrived
  net.Mute(host);
  std::this_thread::sleep_for(milliseconds(1500));
  net.Unmute(host);
  while (Packet* p = host->Receive()) net.Inbox(host).push_back(p);
  EXPECT_EQ(net.Count(host, ID_CONNECTION_LOST), 2) << "both lost in the same pass";
  EXPECT_EQ(plugin.heard, 2);
  EXPECT_EQ(host->NumberOfConnections(), 0);
  host->DetachPlugin(&plugin);
}
