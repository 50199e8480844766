// Connections that never finish, many at a time and again and again, from one address or a
// few, against a host in its room and against the facilitator, while real games list a room
// and join it. The host answers none of them (nobody introduced them); at the facilitator a
// stranger holds at most its address's share of slots and the rest of its connects only push
// out its own or each other's; the real join goes on. The joiner's game runs across a line
// that holds every packet 50 ms each way, so its handshakes take a real round trip; both games
// reach the rooms server at the line's near address. Strangers bind 127.0.0.2 and up.
#include "connect_flood.h"
#include "introduced_stranger.h"
#include "session_fixture.h"

namespace {

constexpr unsigned short FACILITATOR_PORT = 61111;
// The share the rooms server gives one address (the default --max-connections-per-address).
constexpr size_t FACILITATOR_SHARE = 8;
constexpr auto LINE_DELAY = std::chrono::milliseconds(50);

std::unique_ptr<Child> near_host() { return driver("Ann", "--create", "Bob", 1, {"--host", DelayedLink::NEAR_IP}); }
std::unique_ptr<Child> far_joiner(const DelayedLink& link) {
  return driver("Cid", "--join", "Bob", 1, {"--host", DelayedLink::NEAR_IP}, link.far_namespace());
}

// Ten connects every two seconds from one address at a host in its room (more than every slot
// it has): the host answers none, and the joiner still joins on its one try.
TEST_F(SessionNetwork, HalfOpenConnectsFromOneAddressLeaveARoomsHostItsJoiner) {
  DelayedLink link(LINE_DELAY);
  ASSERT_TRUE(link.ok()) << link.error();
  auto host = near_host();
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  const unsigned short host_port = started_port(*host);
  ASSERT_NE(host_port, 0) << host->all_lines();

  ConnectFlood flood(host_port, {"127.0.0.2"}, 10, std::chrono::milliseconds(2000));
  ASSERT_TRUE(IntroducedStranger::WaitUntil([&] { return flood.rounds() >= 2; }, WAIT));

  auto joiner = far_joiner(link);  // one try, as a player makes it
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines() << "\nthe host:\n" << host->all_lines();
  EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
  EXPECT_FALSE(joiner->seen("ID_CONNECTION_ATTEMPT_FAILED")) << joiner->all_lines();
  EXPECT_EQ(flood.answered(), 0);
}

// 520 connects every two seconds at the facilitator (more than its 500 slots): a new game still
// reaches it and lists its room, and a joiner finds the room and joins.
TEST_F(SessionNetwork, HalfOpenConnectsFromOneAddressLeaveTheFacilitatorToRealGames) {
  DelayedLink link(LINE_DELAY);
  ASSERT_TRUE(link.ok()) << link.error();
  ConnectFlood flood(FACILITATOR_PORT, {"127.0.0.2"}, 520, std::chrono::milliseconds(2000));
  ASSERT_TRUE(flood.wait_answered(2)) << "the facilitator answers the stranger's first connects";

  auto host = near_host();
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  auto joiner = far_joiner(link);
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines() << "\nthe host:\n" << host->all_lines();
  EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
  EXPECT_FALSE(host->seen("request connect_failed")) << host->all_lines();
  EXPECT_FALSE(joiner->seen("request connect_failed")) << joiner->all_lines();
  EXPECT_LE(flood.most_held(), static_cast<int>(FACILITATOR_SHARE));
}

// Two connects from each of four addresses every 250 ms at a host in its room: together more
// than the slots it has free, sent far more often than the joiner's own connect. The host
// answers none of them, and the joiner the facilitator introduced joins on its one try.
TEST_F(SessionNetwork, HalfOpenConnectsFromFourAddressesLeaveARoomsHostItsJoiner) {
  DelayedLink link(LINE_DELAY);
  ASSERT_TRUE(link.ok()) << link.error();
  auto host = near_host();
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  const unsigned short host_port = started_port(*host);
  ASSERT_NE(host_port, 0) << host->all_lines();

  ConnectFlood flood(host_port, {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 2,
                     std::chrono::milliseconds(250));
  ASSERT_TRUE(IntroducedStranger::WaitUntil([&] { return flood.rounds() >= 4; }, WAIT));

  auto joiner = far_joiner(link);  // one try, as a player makes it
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines() << "\nthe host:\n" << host->all_lines();
  EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
  EXPECT_FALSE(joiner->seen("ID_CONNECTION_ATTEMPT_FAILED")) << joiner->all_lines();
  EXPECT_EQ(flood.answered(), 0);
}

}  // namespace
