// Strangers who get introduced to a room's host the way anyone can, by asking the real
// facilitator for a punch to it, and strangers nobody introduced, against a real join: the
// host's game answers only connects a punch introduced, one address holds one of its slots at
// most, and its answering punches make way under pressure. The joiner's game runs on the far
// side of a line that holds every packet 50 ms each way, so its punch and its connect take a
// real round trip; the host, the rooms server and the strangers (127.0.0.2 and up) share the
// near side, where both games reach the rooms server at the line's address.
#include "introduced_stranger.h"
#include "session_fixture.h"

namespace {

using Does = IntroducedStranger::Does;

constexpr unsigned short FACILITATOR_PORT = 61111;

// The rooms server in a private network, as for every session test; a suite of its own.
class IntroducedStrangers : public SessionNetwork {};

// A room "name" hosted on the near side and its listed host's game, for strangers to aim at.
struct ListedHost {
  std::unique_ptr<Child> game;
  unsigned short port = 0;
  RakNet::RakNetGUID guid;
};

ListedHost host_room(const std::string& name) {
  ListedHost host;
  host.game = driver("Ann", "--create", name, 1, {"--host", DelayedLink::NEAR_IP});
  if (host.game->wait_for("text: Posted game session. In room.") < 0) return host;
  host.port = started_port(*host.game);
  host.guid = guid_of(*host.game);
  return host;
}

IntroducedStranger::Plan stranger_plan(const ListedHost& host, const std::string& ip, Does does, bool asks = true) {
  IntroducedStranger::Plan plan;
  plan.ip = ip;
  plan.facilitator_port = asks ? FACILITATOR_PORT : 0;
  plan.game = host.guid;
  plan.game_port = host.port;
  plan.does = does;
  return plan;
}

// The joiner's game on the far side of the line, joining `name` on its one try.
std::unique_ptr<Child> far_joiner(const DelayedLink& link, const std::string& name) {
  return driver("Cid", "--join", name, 1, {"--host", DelayedLink::NEAR_IP}, link.far_namespace());
}

// The join reached the lobby on its one try, from the punch on.
void expect_joined(Child& joiner, Child& host) {
  ASSERT_GE(joiner.wait_for("phase 7"), 0) << joiner.all_lines() << "\nthe host:\n" << host.all_lines();
  EXPECT_GE(host.wait_for("phase 7"), 0) << host.all_lines();
  EXPECT_TRUE(joiner.seen("NAT punch completed. Connecting to " + std::string(DelayedLink::NEAR_IP)))
      << joiner.all_lines();
  for (const char* failure : {"ID_CONNECTION_ATTEMPT_FAILED", "ID_NO_FREE_INCOMING_CONNECTIONS", "ID_NAT_"})
    EXPECT_FALSE(joiner.seen(std::string("Reason ") + failure)) << joiner.all_lines();
}

// One address asks the facilitator for a punch to the host every 3.3 s and, from the same
// socket, sends fresh connects at 400 a second, keeps nine connections that finish ENet's
// handshake and never greet, or keeps nine that greet under new GUIDs and idle, connecting
// again the moment one ends (the host closes idle visitors after 5 s). The stranger holds
// one of the host's slots at most, and the joiner across the line joins on its one try.
TEST_F(IntroducedStrangers, OneAddressAskingForPunchesCannotKeepTheJoinerOut) {
  struct Case {
    const char* what;
    Does does;
    size_t connections;
  };
  const Case cases[] = {
      {"fresh connects at 400 a second", Does::FreshConnects, 0},
      {"connections that never greet", Does::NeverGreets, 9},
      {"greeted connections that idle", Does::GreetsAndIdles, 9},
  };
  DelayedLink link(std::chrono::milliseconds(50));
  ASSERT_TRUE(link.ok()) << link.error();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string room = "Bob" + std::to_string(++n);
    ListedHost host = host_room(room);
    ASSERT_NE(host.port, 0) << host.game->all_lines();
    IntroducedStranger::Plan plan = stranger_plan(host, "127.0.0." + std::to_string(1 + n), c.does);
    plan.connections = c.connections;
    IntroducedStranger stranger(plan);
    ASSERT_TRUE(IntroducedStranger::WaitUntil(
        [&] { return stranger.go_aheads() > 0 && (stranger.answers() > 0 || stranger.connected() > 0); }, WAIT))
        << "the host answers the stranger it introduced\n" << host.game->all_lines();

    auto joiner = far_joiner(link, room);
    expect_joined(*joiner, *host.game);
    EXPECT_LE(stranger.most_connected(), 1);
  }
}

// Eight addresses keep every answering punch of the host taken, each with two systems that ask
// the real facilitator for a punch every 3.3 s (a request from each address every 1.65 s,
// within its limit of 4 a second). The joiner's request takes the oldest one's place, and its
// punch and connect across the line get through on its one try.
TEST_F(IntroducedStrangers, EightAddressesTakingTheHostsAnsweringPunchesLeaveTheJoinerItsPunch) {
  DelayedLink link(std::chrono::milliseconds(50));
  ASSERT_TRUE(link.ok()) << link.error();
  ListedHost host = host_room("Bob");
  ASSERT_NE(host.port, 0) << host.game->all_lines();
  std::vector<std::unique_ptr<IntroducedStranger>> strangers;
  for (int a = 0; a < 8; ++a) {
    for (int half = 0; half < 2; ++half) {
      IntroducedStranger::Plan plan = stranger_plan(host, "127.0.0." + std::to_string(2 + a), Does::Nothing);
      plan.first_ask = std::chrono::milliseconds(half * 1650 + a * 200);
      strangers.push_back(std::make_unique<IntroducedStranger>(plan));
    }
  }
  ASSERT_TRUE(IntroducedStranger::WaitUntil(
      [&] {
        for (auto& s : strangers)
          if (s->go_aheads() == 0) return false;
        return true;
      },
      WAIT))
      << "every stranger's punch was answered\n" << host.game->all_lines();

  auto joiner = far_joiner(link, "Bob");
  expect_joined(*joiner, *host.game);
}

// Four addresses nobody introduced, two connections each that would greet, idle and connect
// again at once: the host answers none of them, and the joiner joins on its one try.
TEST_F(IntroducedStrangers, FourAddressesNobodyIntroducedLeaveTheJoinerIn) {
  DelayedLink link(std::chrono::milliseconds(50));
  ASSERT_TRUE(link.ok()) << link.error();
  ListedHost host = host_room("Bob");
  ASSERT_NE(host.port, 0) << host.game->all_lines();
  std::vector<std::unique_ptr<IntroducedStranger>> strangers;
  for (const char* ip : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    IntroducedStranger::Plan plan = stranger_plan(host, ip, Does::GreetsAndIdles, false);
    plan.connections = 2;
    strangers.push_back(std::make_unique<IntroducedStranger>(plan));
  }
  auto joiner = far_joiner(link, "Bob");
  expect_joined(*joiner, *host.game);
  for (auto& s : strangers) EXPECT_EQ(s->most_connected(), 0);
  EXPECT_FALSE(host.game->seen("ID_NEW_INCOMING_CONNECTION from 127.0.0.")) << host.game->all_lines();
}

}  // namespace
