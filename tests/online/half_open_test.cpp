// Connections that never finish, many at a time from one address and again every few seconds,
// against a host in its room and against the facilitator, while real games list a room and
// join it: the stranger gets only its address's share of slots, and the real join goes on.
// The stranger binds 127.0.0.2; the real players are on 127.0.0.1.
#include <enet/enet.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>

#include "net/peer_wire.h"
#include "net/rak_types.h"
#include "session_fixture.h"

namespace {

constexpr unsigned short FACILITATOR_PORT = 61111;
// The shares the game and the rooms server give one address (MAX_INCOMING_PER_ADDRESS and the
// default --max-connections-per-address).
constexpr size_t GAME_SHARE = 2;
constexpr size_t FACILITATOR_SHARE = 8;

// Every `period`, a new bare ENet host on 127.0.0.2 sends `connects` connects to the port on
// 127.0.0.1 and is never serviced, so it never acknowledges an answer; its socket is read by
// hand to count the connects that were answered. On a thread of its own until destroyed.
class HalfOpenFlood {
 public:
  HalfOpenFlood(unsigned short port, size_t connects, std::chrono::milliseconds period)
      : thread_([this, port, connects, period] { run(port, connects, period); }) {}
  ~HalfOpenFlood() {
    stop_ = true;
    thread_.join();
  }
  int rounds() const { return rounds_; }
  // Connects answered in all, and the most answered in one round.
  int answered() const { return answered_; }
  int most_in_a_round() const { return most_; }

 private:
  void run(unsigned short port, size_t connects, std::chrono::milliseconds period) {
    enet_initialize();
    ENetAddress from, to;
    enet_address_set_host_ip(&from, "127.0.0.2");
    from.port = 0;
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    while (!stop_) {
      ENetHost* host = enet_host_create(&from, connects, RakNet::NUMBER_OF_ORDERED_STREAMS, 0, 0);
      if (!host) return;
      for (size_t i = 0; i < connects; ++i)
        enet_host_connect(host, &to, RakNet::NUMBER_OF_ORDERED_STREAMS, RakNet::PeerWire::PROTOCOL_VERSION);
      enet_host_flush(host);
      ++rounds_;
      // Every answer names the slot of ours it answers.
      std::set<unsigned> answered;
      const auto next = std::chrono::steady_clock::now() + period;
      while (!stop_ && std::chrono::steady_clock::now() < next) {
        unsigned char buffer[2048];
        while (recv(host->socket, buffer, sizeof buffer, MSG_DONTWAIT) >= 2)
          answered.insert((buffer[0] << 8 | buffer[1]) & ENET_PROTOCOL_MAXIMUM_PEER_ID);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      answered_ += static_cast<int>(answered.size());
      most_ = std::max(most_.load(), static_cast<int>(answered.size()));
      enet_host_destroy(host);  // gone without a word; the next round comes from another port
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> rounds_{0}, answered_{0}, most_{0};
  std::thread thread_;
};

bool wait_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + WAIT;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

// Ten connects every two seconds at a host in its room (more than every slot it has, and more
// often than it frees unfinished ones): the joiner still joins on its one try.
TEST_F(SessionNetwork, HalfOpenConnectsFromOneAddressLeaveARoomsHostItsJoiner) {
  auto host = driver("Ann", "--create", "Bob");
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  const unsigned short host_port = started_port(*host);
  ASSERT_NE(host_port, 0) << host->all_lines();

  HalfOpenFlood flood(host_port, 10, std::chrono::milliseconds(2000));
  ASSERT_TRUE(wait_until([&] { return flood.rounds() >= 2 && flood.answered() >= 1; }))
      << "the host answers the stranger's first connects";

  auto joiner = driver("Cid", "--join", "Bob");  // one try, as a player makes it
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines() << "\nthe host:\n" << host->all_lines();
  EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
  EXPECT_FALSE(joiner->seen("ID_CONNECTION_ATTEMPT_FAILED")) << joiner->all_lines();
  EXPECT_LE(flood.most_in_a_round(), static_cast<int>(GAME_SHARE));
}

// 520 connects every two seconds at the facilitator (more than its 500 slots): a new game still
// reaches it and lists its room, and a joiner finds the room and joins.
TEST_F(SessionNetwork, HalfOpenConnectsFromOneAddressLeaveTheFacilitatorToRealGames) {
  HalfOpenFlood flood(FACILITATOR_PORT, 520, std::chrono::milliseconds(2000));
  ASSERT_TRUE(wait_until([&] { return flood.rounds() >= 2 && flood.answered() >= 1; }))
      << "the facilitator answers the stranger's first connects";

  auto host = driver("Ann", "--create", "Bob");
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  auto joiner = driver("Cid", "--join", "Bob");
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines() << "\nthe host:\n" << host->all_lines();
  EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
  EXPECT_FALSE(host->seen("request connect_failed")) << host->all_lines();
  EXPECT_FALSE(joiner->seen("request connect_failed")) << joiner->all_lines();
  EXPECT_LE(flood.most_in_a_round(), static_cast<int>(FACILITATOR_SHARE));
}

}  // namespace
