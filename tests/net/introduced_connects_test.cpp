// Whom a game answers: only connects a punch introduced, an introduction is worth one
// connection, and its answering punches make way under pressure. Strangers get introduced as
// anyone can, by asking the facilitator for a punch to the game; strangers nobody introduced
// are not answered at all. The joiner sits on the far side of a line that holds every packet
// 50 ms each way, so its punch and its handshake take a real round trip; the facilitator, the
// game and the strangers (127.0.0.2 and up) share the near side.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connect_flood.h"
#include "delayed_link.h"
#include "gap_relay.h"
#include "introduced_stranger.h"
#include "nat_punchthrough.h"
#include "peer_net.h"
#include "punched_game.h"

using namespace RakNet;
using std::chrono::milliseconds;
using Does = IntroducedStranger::Does;

namespace {

class IntroducedConnects : public OnTheLine {};

}  // namespace

// Which connects a game answers at all: those of a stranger that asked the facilitator for a
// punch to it (its answering punch introduced that endpoint) and those of a system the game
// is connecting to itself. Not a stranger nobody introduced, nor one that sent the game a
// punch datagram of the right size with a session it made up, nor another port of an address
// that was introduced.
TEST_F(IntroducedConnects, AGameAnswersOnlyConnectsAPunchIntroduced) {
  PunchedGame g;
  ASSERT_TRUE(g.link->ok()) << g.link->error();
  ASSERT_TRUE(g.ready);
  struct Case {
    const char* what;
    std::vector<IntroducedStranger::Plan> strangers;  // the last one's connects are watched
    bool answered;
  };
  auto slow = [&](IntroducedStranger::Plan plan) {
    plan.rate = 20;
    return plan;
  };
  IntroducedStranger::Plan forged = slow(g.Stranger("127.0.0.4", Does::FreshConnects, false));
  forged.forged_punch = true;
  forged.ask_every = milliseconds(200);
  const Case cases[] = {
      {"a stranger that asked for a punch", {slow(g.Stranger("127.0.0.2", Does::FreshConnects))}, true},
      {"a stranger nobody introduced", {slow(g.Stranger("127.0.0.3", Does::FreshConnects, false))}, false},
      {"a stranger that sent a punch datagram of its own making", {forged}, false},
      {"another port of an address that asked for a punch",
       {g.Stranger("127.0.0.5", Does::Nothing), slow(g.Stranger("127.0.0.5", Does::FreshConnects, false))},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<IntroducedStranger>> strangers;
    for (const IntroducedStranger::Plan& plan : c.strangers) {
      strangers.push_back(std::make_unique<IntroducedStranger>(plan));
      if (plan.facilitator_port) {
        IntroducedStranger& s = *strangers.back();
        ASSERT_TRUE(g.net.RunUntil([&] { return s.go_aheads() > 0; })) << "the game answered the punch";
      }
    }
    const IntroducedStranger& watched = *strangers.back();
    if (c.answered) {
      EXPECT_TRUE(g.net.RunUntil([&] { return watched.answers() > 0; }));
    } else {
      g.net.RunFor(1500);
      EXPECT_GT(watched.connects_sent(), 10);
      EXPECT_EQ(watched.answers(), 0);
    }
  }

  // A system the game is connecting to: its own connect (crossing ours) is answered; one
  // from its neighbouring port is not.
  auto socketOn = [](const char* ip, unsigned short* port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    socklen_t n = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return s;
  };
  // Whether the game answers the connect of slot 5 sent from socket s.
  auto answersConnect = [&](int s) {
    const std::vector<unsigned char> connect = EnetConnectDatagram(5, 0x1234567);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(g.gamePort);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    sendto(s, connect.data(), connect.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    bool answered = false;
    g.net.RunUntil(
        [&] {
          unsigned char buffer[2048];
          ssize_t n;
          while ((n = recv(s, buffer, sizeof buffer, MSG_DONTWAIT)) >= 2)
            answered = answered || ((buffer[0] << 8 | buffer[1]) & ENET_PROTOCOL_MAXIMUM_PEER_ID) == 5;
          return answered;
        },
        1500);
    return answered;
  };
  unsigned short calledPort = 0, neighbourPort = 0;
  const int called = socketOn("127.0.0.6", &calledPort), neighbour = socketOn("127.0.0.6", &neighbourPort);
  ASSERT_EQ(g.game->Connect("127.0.0.6", calledPort, nullptr, 0, nullptr, 0, GAME_ATTEMPTS, GAME_INTERVAL_MS),
            CONNECTION_ATTEMPT_STARTED);
  EXPECT_TRUE(answersConnect(called)) << "the system we are connecting to";
  EXPECT_FALSE(answersConnect(neighbour)) << "its neighbouring port";
  close(called);
  close(neighbour);
}

// Strangers that cannot keep a joiner out: one address that asks the facilitator for a punch
// every 3.3 s and, from the same socket, sends fresh connects at 400 a second, keeps nine
// connections that never greet, or nine that greet and idle, each connecting again as soon as
// one ends; six such addresses whose connections never greet (one short of the game's seven
// free connections); and four addresses nobody introduced, two greeted idle connections each
// or fresh connects. An address that asks holds one connection at most, the others none, and
// the joiner gets in on its one attempt.
TEST_F(IntroducedConnects, StrangersOnAFewAddressesCannotKeepTheJoinerOut) {
  struct Case {
    const char* what;
    std::vector<std::string> from;
    bool asks;
    Does does;
    size_t connections;
  };
  const std::vector<std::string> four = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  const std::vector<std::string> six = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"};
  const Case cases[] = {
      {"one address that asks: fresh connects", {"127.0.0.2"}, true, Does::FreshConnects, 0},
      {"one address that asks: connections that never greet", {"127.0.0.2"}, true, Does::NeverGreets, 9},
      {"one address that asks: greeted connections that idle", {"127.0.0.2"}, true, Does::GreetsAndIdles, 9},
      {"six addresses that ask: connections that never greet", six, true, Does::NeverGreets, 9},
      {"four addresses nobody introduced: greeted connections that idle", four, false, Does::GreetsAndIdles, 2},
      {"four addresses nobody introduced: fresh connects", four, false, Does::FreshConnects, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PunchedGame g;
    ASSERT_TRUE(g.link->ok()) << g.link->error();
    ASSERT_TRUE(g.ready);
    std::vector<std::unique_ptr<IntroducedStranger>> strangers;
    for (const std::string& ip : c.from) {
      IntroducedStranger::Plan plan = g.Stranger(ip, c.does, c.asks);
      plan.connections = c.connections;
      strangers.push_back(std::make_unique<IntroducedStranger>(plan));
    }
    if (c.asks) {
      ASSERT_TRUE(g.net.RunUntil([&] {
        for (auto& s : strangers)
          if (s->go_aheads() == 0 || (s->answers() == 0 && s->connected() == 0)) return false;
        return true;
      })) << "the game answers the strangers it introduced";
    }
    g.net.RunFor(1000);  // time to take whatever they can
    const unsigned char outcome = g.Join();
    EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
    for (auto& s : strangers) {
      EXPECT_LE(s->most_connected(), c.asks ? 1 : 0);
      if (!c.asks) {
        EXPECT_EQ(s->answers(), 0);
      }
    }
  }
}

// Eight addresses keep every answering punch of the game taken, two systems each asking the
// facilitator for a punch every 3.3 s, so a request comes from each address every 1.65 s
// (within the rooms server's limit of 4 a second per address). The joiner's request takes
// the place of the oldest. Then, before the joiner answers its go-ahead, a ninth address asks:
// it takes the place of the oldest again, not the joiner's, and the joiner's punch and connect
// get through on the first try.
TEST_F(IntroducedConnects, EightAddressesTakingTheAnsweringPunchesLeaveTheJoinerItsPunch) {
  PunchedGame g;
  ASSERT_TRUE(g.link->ok()) << g.link->error();
  ASSERT_TRUE(g.ready);
  std::vector<std::unique_ptr<IntroducedStranger>> strangers;
  for (int a = 0; a < 8; ++a) {
    for (int half = 0; half < 2; ++half) {
      IntroducedStranger::Plan plan = g.Stranger("127.0.0." + std::to_string(2 + a), Does::Nothing);
      plan.first_ask = milliseconds(half * 1650 + a * 200);
      strangers.push_back(std::make_unique<IntroducedStranger>(plan));
    }
  }
  ASSERT_TRUE(g.net.RunUntil([&] {
    for (auto& s : strangers)
      if (s->go_aheads() == 0) return false;
    return true;
  })) << "every stranger's punch was answered";

  std::unique_ptr<IntroducedStranger> ninth;
  PunchedGame::JoinSteps steps;
  steps.afterAsking = [&] {
    g.net.Mute(g.joiner);  // its go-ahead waits
    ASSERT_TRUE(g.net.RunUntil([&] { return g.gameWatch.byOpener[g.joiner->GetMyGUID().g] > 0; }));
    ninth = std::make_unique<IntroducedStranger>(g.Stranger("127.0.0.10", Does::Nothing));
    ASSERT_TRUE(g.net.RunUntil([&] { return ninth->go_aheads() > 0; }));
    g.net.Unmute(g.joiner);
  };
  const unsigned char outcome = g.Join(steps);
  EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
}

// The joiner's introduction lasts through its whole connect, however others are introduced
// meanwhile. Its NAT shows the facilitator another port than the game (a relay on its side
// that lets in only the facilitator's answers), so the game introduces it where its punch
// datagrams come from. Twenty addresses, four more than the game keeps introductions for,
// have each asked the facilitator for a punch to the game; the joiner's connect goes out two
// seconds after its punch, while twelve of those addresses ask again: the connect is answered.
TEST_F(IntroducedConnects, AJoinerKeepsItsIntroductionWhileOthersAreIntroduced) {
  PunchedGame g;
  ASSERT_TRUE(g.link->ok()) << g.link->error();
  ASSERT_TRUE(g.ready);
  std::unique_ptr<GapRelay> nat;
  RakPeerInterface* joiner = nullptr;
  g.link->on_far_side([&] {
    nat = std::make_unique<GapRelay>(g.facilitatorPort, DelayedLink::FAR_IP, milliseconds(0), DelayedLink::NEAR_IP);
    joiner = g.Joiner();
  });
  ASSERT_TRUE(nat->ok());
  ASSERT_NE(joiner, nullptr);
  ASSERT_TRUE(g.ConnectToFacilitator(joiner, "127.0.0.1", nat->port()));
  // Strangers from 127.0.0.2 on, each asking once.
  std::vector<std::unique_ptr<IntroducedStranger>> crowd;
  auto ask = [&](int addresses) {
    const size_t from = crowd.size();
    for (int a = 0; a < addresses; ++a) {
      IntroducedStranger::Plan plan = g.Stranger("127.0.0." + std::to_string(2 + a), Does::Nothing);
      plan.ask_every = std::chrono::minutes(10);
      crowd.push_back(std::make_unique<IntroducedStranger>(plan));
    }
    return g.net.RunUntil([&] {
      for (size_t i = from; i < crowd.size(); ++i)
        if (crowd[i]->go_aheads() == 0) return false;
      return true;
    });
  };
  // More addresses than the game keeps introductions for; fewer ask again than it keeps.
  const int crowdAddresses = 20, askingAgain = 12;
  ASSERT_GT(crowdAddresses, static_cast<int>(RakPeerInterface::MAX_INTRODUCTIONS));
  ASSERT_TRUE(ask(crowdAddresses)) << "the game answered every stranger's punch";
  PunchedGame::JoinSteps steps;
  steps.facilitator = SystemAddress("127.0.0.1", nat->port());
  steps.beforeConnect = [&] {
    const auto punched = std::chrono::steady_clock::now();
    EXPECT_TRUE(ask(askingAgain));
    g.net.RunUntil([&] { return std::chrono::steady_clock::now() - punched > milliseconds(2000); });
  };
  const unsigned char outcome = g.Join(joiner, g.NewNat(), steps);
  EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
}

// Punch datagrams count only from the address the facilitator gave for the punch's other side.
// A stranger keeps a punch of its own alive (two systems on its address, each asking every
// 3.3 s) and sends punch datagrams of it, with its session and GUID, from 16 or 40 other
// addresses every 20 ms; those addresses never ask the facilitator, so none is introduced, and
// the joiner's introduction stays: it gets in on its one attempt.
TEST_F(IntroducedConnects, PunchDatagramsFromOtherAddressesIntroduceNobody) {
  for (size_t sources : {16, 40}) {
    SCOPED_TRACE(sources);
    PunchedGame g;
    ASSERT_TRUE(g.link->ok()) << g.link->error();
    ASSERT_TRUE(g.ready);
    std::vector<std::unique_ptr<IntroducedStranger>> strangers;
    for (int half = 0; half < 2; ++half) {
      IntroducedStranger::Plan plan = g.Stranger("127.0.0.2", Does::Nothing);
      plan.first_ask = milliseconds(half * 1650);
      plan.spray_from_addresses = sources;
      strangers.push_back(std::make_unique<IntroducedStranger>(plan));
    }
    ASSERT_TRUE(g.net.RunUntil([&] {
      for (auto& s : strangers)
        if (s->go_aheads() == 0 || s->punches_sent() < static_cast<int>(10 * sources)) return false;
      return true;
    })) << "both punches were answered and sprayed";
    const unsigned char outcome = g.Join();
    EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
  }
}

// One address keeps one answering punch of the game, the newest: after the joiner's request
// reached the game, and before the joiner answers its go-ahead, eight systems on one address
// ask the facilitator for a punch (two seconds of requests at the rooms server's limit). They
// replace each other, not the joiner's, and the joiner's punch and connect get through.
TEST_F(IntroducedConnects, OneAddressAskingEightTimesLeavesTheJoinerItsPunch) {
  PunchedGame g;
  ASSERT_TRUE(g.link->ok()) << g.link->error();
  ASSERT_TRUE(g.ready);
  std::vector<std::unique_ptr<IntroducedStranger>> strangers;
  PunchedGame::JoinSteps steps;
  steps.afterAsking = [&] {
    g.net.Mute(g.joiner);  // its go-ahead waits
    ASSERT_TRUE(g.net.RunUntil([&] { return g.gameWatch.byOpener[g.joiner->GetMyGUID().g] > 0; }));
    for (size_t i = 0; i < NatPunchthroughClient::MAX_ANSWERING_PUNCHES; ++i)
      strangers.push_back(std::make_unique<IntroducedStranger>(g.Stranger("127.0.0.2", Does::Nothing)));
    ASSERT_TRUE(g.net.RunUntil([&] {
      for (auto& s : strangers)
        if (s->go_aheads() == 0) return false;
      return true;
    }));
    g.net.Unmute(g.joiner);
  };
  const unsigned char outcome = g.Join(steps);
  EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
}

// Retries beside connections the game is closing: the game closes a joiner's connection and
// the joiner does not acknowledge it (its slot stays, closing, for 3 s), and a new joiner from
// the same address gets in; once two of that address's connections are closing (its whole
// share), a third still gets in. Each retries for 1.5 s only, so it must get in while the
// connections beside it are still closing.
TEST_F(IntroducedConnects, ARetryBesideClosingConnectionsGetsIn) {
  PunchedGame g;
  ASSERT_TRUE(g.link->ok()) << g.link->error();
  ASSERT_TRUE(g.ready);
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    RakPeerInterface* joiner = nullptr;
    g.link->on_far_side([&] { joiner = g.Joiner(); });
    ASSERT_NE(joiner, nullptr);
    ASSERT_TRUE(g.ConnectToFacilitator(joiner, DelayedLink::NEAR_IP, g.facilitatorPort));
    PunchedGame::JoinSteps steps;
    steps.attempts = attempt == 0 ? GAME_ATTEMPTS : 3;
    const unsigned char outcome = g.Join(joiner, g.NewNat(), steps);
    EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
    ASSERT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(joiner->GetMyGUID()) == IS_CONNECTED; }));
    // Silent from now on: the game's goodbye is never acknowledged.
    g.net.Mute(joiner);
    g.game->CloseConnection(joiner->GetMyGUID(), true);
    EXPECT_EQ(g.game->GetConnectionState(joiner->GetMyGUID()), IS_DISCONNECTING);
  }
}

// A line slower than ENet's first resend of a connect (400 ms each way): the joiner's connect
// goes out again before the game's answer can come. The game takes the resend for what it is
// and the joiner gets in on its one attempt.
TEST_F(IntroducedConnects, AJoinerWhoseRoundTripOutlastsENetsResendGetsIn) {
  PunchedGame g(milliseconds(400));
  ASSERT_TRUE(g.link->ok()) << g.link->error();
  ASSERT_TRUE(g.ready);
  const unsigned char outcome = g.Join();
  EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(outcome);
  EXPECT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(g.joiner->GetMyGUID()) == IS_CONNECTED; }));
}
