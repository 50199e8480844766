// Connections that never finish, many at a time and again and again, from one address or a
// few, against a host in its room and against the facilitator, while real games list a room
// and join it: a stranger holds at most its address's share of slots, the rest of its connects
// only push out its own or each other's, and the real join goes on. Strangers bind 127.0.0.2
// and up; the real players are on 127.0.0.1.
#include "connect_flood.h"
#include "session_fixture.h"

namespace {

constexpr unsigned short FACILITATOR_PORT = 61111;
// The shares the game and the rooms server give one address (MAX_INCOMING_PER_ADDRESS and the
// default --max-connections-per-address).
constexpr size_t GAME_SHARE = 2;
constexpr size_t FACILITATOR_SHARE = 8;

// Ten connects every two seconds from one address at a host in its room (more than every slot
// it has): the joiner still joins on its one try.
TEST_F(SessionNetwork, HalfOpenConnectsFromOneAddressLeaveARoomsHostItsJoiner) {
  auto host = driver("Ann", "--create", "Bob");
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  const unsigned short host_port = started_port(*host);
  ASSERT_NE(host_port, 0) << host->all_lines();

  ConnectFlood flood(host_port, {"127.0.0.2"}, 10, std::chrono::milliseconds(2000));
  ASSERT_TRUE(flood.wait_answered(2)) << "the host answers the stranger's first connects";

  auto joiner = driver("Cid", "--join", "Bob");  // one try, as a player makes it
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines() << "\nthe host:\n" << host->all_lines();
  EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
  EXPECT_FALSE(joiner->seen("ID_CONNECTION_ATTEMPT_FAILED")) << joiner->all_lines();
  EXPECT_LE(flood.most_held(), static_cast<int>(GAME_SHARE));
}

// 520 connects every two seconds at the facilitator (more than its 500 slots): a new game still
// reaches it and lists its room, and a joiner finds the room and joins.
TEST_F(SessionNetwork, HalfOpenConnectsFromOneAddressLeaveTheFacilitatorToRealGames) {
  ConnectFlood flood(FACILITATOR_PORT, {"127.0.0.2"}, 520, std::chrono::milliseconds(2000));
  ASSERT_TRUE(flood.wait_answered(2)) << "the facilitator answers the stranger's first connects";

  auto host = driver("Ann", "--create", "Bob");
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  auto joiner = driver("Cid", "--join", "Bob");
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines() << "\nthe host:\n" << host->all_lines();
  EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
  EXPECT_FALSE(host->seen("request connect_failed")) << host->all_lines();
  EXPECT_FALSE(joiner->seen("request connect_failed")) << joiner->all_lines();
  EXPECT_LE(flood.most_held(), static_cast<int>(FACILITATOR_SHARE));
}

// Two connects from each of four addresses every 250 ms at a host in its room: together more
// than the slots it has free, sent far more often than the joiner's own connect. Each new
// connect pushes out only an older unfinished one, and the joiner the facilitator introduced
// is never pushed out: it joins on its one try.
TEST_F(SessionNetwork, HalfOpenConnectsFromFourAddressesLeaveARoomsHostItsJoiner) {
  auto host = driver("Ann", "--create", "Bob");
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  const unsigned short host_port = started_port(*host);
  ASSERT_NE(host_port, 0) << host->all_lines();

  ConnectFlood flood(host_port, {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 2,
                     std::chrono::milliseconds(250));
  ASSERT_TRUE(flood.wait_answered(4)) << "the host answers the strangers' first connects";

  auto joiner = driver("Cid", "--join", "Bob");  // one try, as a player makes it
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines() << "\nthe host:\n" << host->all_lines();
  EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
  EXPECT_FALSE(joiner->seen("ID_CONNECTION_ATTEMPT_FAILED")) << joiner->all_lines();
}

}  // namespace
