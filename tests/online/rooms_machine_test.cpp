// Friends on a LAN: the rooms server runs on one machine, everyone else types that machine's
// address, and the player at that machine keeps "localhost". In a private network namespace
// with a LAN-like address on lo beside 127.0.0.1, the real rooms server and two session
// drivers, one using the rooms server at localhost and one at the LAN address (standing for
// a game elsewhere on the LAN, whose datagrams reach the machine from an address of the LAN).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "machine_address.h"
#include "session_fixture.h"

namespace {

constexpr const char* LAN_IP = "10.20.0.1";

class RoomsMachine : public SessionNetwork {
 protected:
  void SetUp() override {
    SessionNetwork::SetUp();
    if (IsSkipped()) return;
    std::string why;
    ASSERT_TRUE(AddMachineAddress(LAN_IP, &why)) << why;
  }
};

// Whether the player at the rooms server's machine creates the room or joins it, the join
// reaches the lobby on both sides, the joiner connecting to the host at the LAN address.
TEST_F(RoomsMachine, ThePlayerAtTheRoomsServerKeepsLocalhostAndPlaysAPlayerOnTheLan) {
  struct Case {
    const char* what;
    const char* room;
    const char* host;  // the rooms server as each player typed it
    const char* joiner;
  };
  const Case cases[] = {
      {"the player at the rooms server hosts", "Bob", "localhost", LAN_IP},
      {"the player at the rooms server joins", "Dan", LAN_IP, "localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto host = driver("Ann", "--create", c.room, 1, {"--host", c.host});
    ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
    auto joiner = driver("Cid", "--join", c.room, 1, {"--host", c.joiner});
    // The join ends in the lobby, or at once with a failed punch or connect.
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    auto ended = [&] {
      return joiner->seen("phase 7") || joiner->seen("failed. Reason") || joiner->seen("Failed to connect to");
    };
    while (!ended() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string both = "the host:\n" + host->all_lines() + "\nthe joiner:\n" + joiner->all_lines();
    EXPECT_TRUE(joiner->seen("phase 7")) << both;
    if (!joiner->seen("phase 7")) continue;
    EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
    EXPECT_TRUE(joiner->seen(std::string("NAT punch completed. Connecting to ") + LAN_IP + " (game host)"))
        << joiner->all_lines();
  }
}

}  // namespace
