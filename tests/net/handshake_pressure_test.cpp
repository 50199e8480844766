// Handshakes that never finish against honest ones that are slow: strangers that keep
// sending connects from a few addresses, from the joiner's own address or at a facilitator
// with many slots, against joiners whose datagrams are lost for seconds, joiners on the far
// side of a line that holds every packet 50 ms each way, and connects of our own that are
// answered late. An honest handshake is never cut by the clock, and a stranger's unfinished
// ones give way to it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connect_flood.h"
#include "delayed_link.h"
#include "gap_relay.h"
#include "peer_net.h"

using namespace RakNet;
using std::chrono::milliseconds;

namespace {

// How a game connects to a host the punch reached: 12 attempts, 500 ms apart; and how long
// its connections may stay silent. A shorter time-out would drop a connection at once whose
// first message waited out a dead line longer than that.
const unsigned GAME_ATTEMPTS = 12, GAME_INTERVAL_MS = 500;
const TimeMS GAME_TIMEOUT_MS = 30000;

// A peer set up as a hosting game is: 8 connections (9 ENet slots, one of them to answer
// "no free connections"), 2 per address, connects only from introduced endpoints, and one
// slot its own connection to a rooms server. Bound to every address, so that a joiner across
// a line reaches it too.
RakPeerInterface* HostingGame(PeerNet& net) {
  RakPeerInterface* host = net.Add(8, 8, GAME_TIMEOUT_MS, "0.0.0.0");
  RakPeerInterface* rooms = net.Add(8, 8, GAME_TIMEOUT_MS);
  if (!host || !rooms) return nullptr;
  host->SetMaximumIncomingConnectionsPerAddress(2);
  host->SetOnlyIntroducedConnects(true);
  return net.Connect(host, rooms) ? host : nullptr;
}

// The floods run in a private network namespace, where a line with a real round trip can be
// laid for the joiner.
class HalfOpenFloods : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!DelayedLink::EnterPrivateNetwork(&why)) GTEST_SKIP() << "needs a private network namespace (root): " << why;
  }
};

// A free UDP port on this loopback address, for a peer that starts listening later.
unsigned short FreePort(const char* ip) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &a.sin_addr);
  socklen_t n = sizeof a;
  unsigned short port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

}  // namespace

// A joiner whose datagrams to the host are all lost for 2.5 s after its first (Wi-Fi, a
// mobile link): ENet's resends of the host's answer carry its handshake over the gap, and
// it gets in within its one attempt, as it would with ENet alone.
TEST(SlowHandshakes, AJoinerWhoseDatagramsAreLostForSecondsGetsInWithinItsAttempt) {
  PeerNet net;
  RakPeerInterface* host = HostingGame(net);
  ASSERT_NE(host, nullptr);
  GapRelay line(PeerNet::PortOf(host), "127.0.0.6", milliseconds(2500));
  ASSERT_TRUE(line.ok());
  host->IntroduceEndpoint(SystemAddress("127.0.0.6", line.upstream_port()), 20000);  // as its punch did
  RakPeerInterface* joiner = net.Add(8, 8, GAME_TIMEOUT_MS);
  ASSERT_EQ(joiner->Connect("127.0.0.1", line.port(), nullptr, 0, nullptr, 0, GAME_ATTEMPTS, GAME_INTERVAL_MS),
            CONNECTION_ATTEMPT_STARTED);
  const unsigned char outcome = net.AttemptOutcome(joiner, SystemAddress("127.0.0.1", line.port()));
  EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
  EXPECT_GT(line.lost(), 0u) << "the line never went dead";
  EXPECT_TRUE(net.WaitFor(host, ID_NEW_INCOMING_CONNECTION));
}

// Half-open connects again every 250 ms while a real system joins a hosting game: from four
// other addresses (two each, more than the host's free slots), from the joiner's own address
// on another port (a forged source, or a stranger behind the same router), and from the
// joiner's address and four others while the joiner's line is dead for 2.5 s. The game
// answers none of them; the joiner, across a line with 50 ms each way and introduced as its
// punch would introduce it, gets in on its first attempt each time.
TEST_F(HalfOpenFloods, AHostingGameStillTakesItsJoiner) {
  struct Case {
    const char* what;
    std::vector<std::string> strangers;  // beside the game
    bool fromJoinersAddress;             // another port of the joiner's address, across the line
    bool deadLine;                       // through a relay that loses the joiner's datagrams for 2.5 s
  };
  const std::vector<std::string> four = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  const Case cases[] = {
      {"four other addresses", four, false, false},
      {"the joiner's own address", {}, true, false},
      {"the joiner's address and four others, on a dead line", four, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DelayedLink link(milliseconds(50));
    ASSERT_TRUE(link.ok()) << link.error();
    PeerNet net;
    RakPeerInterface* host = HostingGame(net);
    ASSERT_NE(host, nullptr);
    const unsigned short port = PeerNet::PortOf(host);
    std::vector<std::unique_ptr<ConnectFlood>> floods;
    if (!c.strangers.empty()) floods.push_back(std::make_unique<ConnectFlood>(port, c.strangers, 2, milliseconds(250)));
    if (c.fromJoinersAddress)
      link.on_far_side([&] {
        floods.push_back(std::make_unique<ConnectFlood>(port, std::vector<std::string>{DelayedLink::FAR_IP}, 2,
                                                        milliseconds(250), DelayedLink::NEAR_IP));
      });
    auto answered = [&] {
      int n = 0;
      for (auto& f : floods) n += f->answered();
      return n;
    };
    ASSERT_TRUE(net.RunUntil([&] {
      for (auto& f : floods)
        if (f->rounds() < 4) return false;
      return true;
    }));
    EXPECT_EQ(answered(), 0) << "the game answered strangers nobody introduced";

    RakPeerInterface* joiner = nullptr;
    std::unique_ptr<GapRelay> line;
    unsigned short to = port;
    link.on_far_side([&] {
      joiner = net.Add(8, 8, GAME_TIMEOUT_MS, "0.0.0.0");
      if (c.deadLine) line = std::make_unique<GapRelay>(port, DelayedLink::FAR_IP, milliseconds(2500), DelayedLink::NEAR_IP);
    });
    ASSERT_NE(joiner, nullptr);
    const char* toIp = DelayedLink::NEAR_IP;
    if (line) {
      ASSERT_TRUE(line->ok());
      host->IntroduceEndpoint(SystemAddress(DelayedLink::FAR_IP, line->upstream_port()), 20000);
      to = line->port();
      toIp = "127.0.0.1";
    } else {
      host->IntroduceEndpoint(SystemAddress(DelayedLink::FAR_IP, PeerNet::PortOf(joiner)), 20000);
    }
    ASSERT_EQ(joiner->Connect(toIp, to, nullptr, 0, nullptr, 0, GAME_ATTEMPTS, GAME_INTERVAL_MS),
              CONNECTION_ATTEMPT_STARTED);
    const unsigned char outcome = net.AttemptOutcome(joiner, SystemAddress(toIp, to));
    EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
    EXPECT_TRUE(net.WaitFor(host, ID_NEW_INCOMING_CONNECTION));
    EXPECT_EQ(answered(), 0);
    if (line) {
      EXPECT_GT(line->lost(), 0u) << "the line never went dead";
    }
  }
}

// A facilitator-sized peer (scaled down: 40 connections, 8 per address), which answers
// anyone: six addresses keep every slot full of half-open connects, 120 a second in all; or
// one address sends 400 a second at its share. Two games on the far side of a line with
// 50 ms each way get in, each on its first attempt, and stay connected: under pressure the
// oldest unfinished handshake gives way, never the newest (the game's, a round trip from
// finishing) nor a connection, and a full share pushes out only its own address's.
TEST_F(HalfOpenFloods, AFacilitatorKeptBusyStillTakesGamesAcrossASlowLine) {
  struct Case {
    const char* what;
    std::vector<std::string> from;
    size_t connects;
    milliseconds period;
  };
  const Case cases[] = {
      {"six addresses keep every slot full",
       {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}, 1, milliseconds(50)},
      {"one address at its share, 400 a second", {"127.0.0.2"}, 8, milliseconds(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DelayedLink link(milliseconds(50));
    ASSERT_TRUE(link.ok()) << link.error();
    PeerNet net;
    RakPeerInterface* facilitator = net.Add(40, 40, 3000, "0.0.0.0");
    ASSERT_NE(facilitator, nullptr);
    facilitator->SetMaximumIncomingConnectionsPerAddress(8);
    const unsigned short port = PeerNet::PortOf(facilitator);
    ConnectFlood flood(port, c.from, c.connects, c.period);
    ASSERT_TRUE(net.RunUntil([&] { return flood.rounds() >= 20 && flood.answered() > 0; }));
    std::vector<RakPeerInterface*> games;
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      RakPeerInterface* game = nullptr;
      link.on_far_side([&] { game = net.Add(8, 8, 3000, "0.0.0.0"); });
      ASSERT_NE(game, nullptr);
      ASSERT_EQ(game->Connect(DelayedLink::NEAR_IP, port, nullptr, 0, nullptr, 0, GAME_ATTEMPTS, GAME_INTERVAL_MS),
                CONNECTION_ATTEMPT_STARTED);
      const unsigned char outcome = net.AttemptOutcome(game, SystemAddress(DelayedLink::NEAR_IP, port));
      EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
      games.push_back(game);
    }
    net.RunFor(1000);
    for (RakPeerInterface* game : games)
      EXPECT_EQ(facilitator->GetConnectionState(game->GetMyGUID()), IS_CONNECTED);
  }
}

// Our own connect while strangers keep every slot of ours full, to a system that starts
// listening only 4 s later: it gets a slot, keeps it until the answer comes (ENet's next
// resend, at 7.5 s), and connects within its attempt.
TEST(SlowHandshakes, OurOwnConnectAnsweredLateIsNeitherCutNorPushedOut) {
  PeerNet net;
  RakPeerInterface* joiner = net.Add(8, 8, 3000);
  ASSERT_NE(joiner, nullptr);
  joiner->SetMaximumIncomingConnectionsPerAddress(2);
  ConnectFlood flood(PeerNet::PortOf(joiner), {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}, 2,
                     milliseconds(250));
  ASSERT_TRUE(net.RunUntil([&] { return flood.rounds() >= 2 && flood.answered() > 0; }));

  const unsigned short port = FreePort("127.0.0.7");
  ASSERT_NE(port, 0);
  ASSERT_EQ(joiner->Connect("127.0.0.7", port, nullptr, 0, nullptr, 0, 20, 500), CONNECTION_ATTEMPT_STARTED);
  net.RunFor(4000);
  EXPECT_EQ(net.Find(joiner, ID_CONNECTION_ATTEMPT_FAILED), nullptr) << "given up before the answer could come";
  RakPeerInterface* late = net.Add(8, 8, 3000, "127.0.0.7", port);
  ASSERT_NE(late, nullptr);
  const unsigned char outcome = net.AttemptOutcome(joiner, SystemAddress("127.0.0.7", port));
  EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
  EXPECT_EQ(late->GetConnectionState(joiner->GetMyGUID()), IS_CONNECTED);
}
