// A player whose game went down mid-join gets back into the same room from the same address.
//
// The host holds one connection per address, so the returning game's connect must make the
// host give up the silent one at once, well before the host's own time-out would. A member
// the host loses takes the room with it (the room leaves the list when the lobby is entered,
// and a lost member sends the host back to the room list), so the only state a returning
// player can come back to is a join the host has answered and not yet admitted: the room
// stays open and listed, and the host holds the player's connection. The player's game sits
// on the far side of a line that holds every packet 50 ms each way; its second game has the
// same address there, as behind one NAT.
#include <cstdio>

#include "session_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The host's own time-out and the time it keeps an answered join are both 30 s: a returning
// player who gets in well within this came back because the host let go of the silent
// connection, not because it timed out.
constexpr auto BACK_WITHIN = std::chrono::seconds(10);

class ReturningPlayer : public SessionNetwork {};

// Waits until `done` holds or the deadline passes, looking every 20 ms.
template <typename Done>
bool wait_until(Clock::time_point deadline, Done done) {
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

long long ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The first player's game gets as far as the host's answer to its join request; then the
// line is cut (so neither its next step nor a goodbye reaches the host) and the game is
// killed. Its second game, started at once on the same address, must reach the lobby within
// BACK_WITHIN of the kill, and the host must have reported the old connection lost as its
// time-out would, without leaving its room.
TEST_F(ReturningPlayer, APlayerWhoseGameWentDownDuringItsJoinGetsBackIntoTheRoom) {
  DelayedLink link(std::chrono::milliseconds(50));
  ASSERT_TRUE(link.ok()) << link.error();
  // The fixture's drivers time out after 3 s; the host here keeps the game's own 30 s.
  auto host = driver("Ann", "--create", "Bob", 1, {"--host", DelayedLink::NEAR_IP, "--timeout-ms", "30000"});
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  auto far_joiner = [&] {
    return driver("Cid", "--join", "Bob", 1, {"--host", DelayedLink::NEAR_IP}, link.far_namespace());
  };

  auto first = far_joiner();
  // Printed before the host sends its answer, which needs 50 ms to cross and the joiner's
  // reply 50 ms more: the cut comes before anything of that reply is on the line.
  const int answered = host->wait_for("text: Got request from client to join session.");
  link.set_cut(true);
  ASSERT_GE(answered, 0) << host->all_lines() << "\nthe first game:\n" << first->all_lines();
  first->kill_now();
  const Clock::time_point killed = Clock::now();
  link.set_cut(false);
  const std::string first_lines = first->all_lines();
  first.reset();

  auto again = far_joiner();
  const std::string lost = "text: Peer connection lost. Reason ID_CONNECTION_LOST.";
  Clock::time_point host_lost{}, in_lobby{};
  wait_until(killed + BACK_WITHIN, [&] {
    if (host_lost == Clock::time_point{} && host->seen(lost, answered)) host_lost = Clock::now();
    if (in_lobby == Clock::time_point{} && again->seen("phase 7")) in_lobby = Clock::now();
    return host_lost != Clock::time_point{} && in_lobby != Clock::time_point{};
  });
  const bool back = in_lobby != Clock::time_point{};
  std::printf("[ returning ] kill to the host's report of the lost connection: %lld ms; kill to the lobby: %lld ms\n",
              host_lost == Clock::time_point{} ? -1 : ms_between(killed, host_lost),
              back ? ms_between(killed, in_lobby) : -1);
  const std::string all = "the host:\n" + host->all_lines() + "\nthe returning game:\n" + again->all_lines() +
                          "\nthe first game:\n" + first_lines;
  ASSERT_TRUE(back) << "the returning player is not in the lobby " << BACK_WITHIN.count()
                    << " s after its first game went down\n" << all;
  EXPECT_NE(host_lost, Clock::time_point{}) << all;

  // The old connection went as a time-out would end it, before the new one was let in.
  const int lost_at = host->find(lost, answered);
  const int joined_at = host->find("joined the mesh", answered);
  EXPECT_GE(lost_at, 0) << all;
  EXPECT_GT(joined_at, lost_at) << all;
  EXPECT_FALSE(host->seen("Reason ID_DISCONNECTION_NOTIFICATION", answered)) << all;
  // The host stayed in its room and takes the returning player into its lobby.
  EXPECT_GE(host->wait_for("phase 7", answered), 0) << all;
  EXPECT_FALSE(host->seen("request quit_notice")) << all;
  EXPECT_FALSE(host->seen("phase 2", answered)) << all;
  // The second game got in on its one try, from the punch on.
  EXPECT_TRUE(again->seen("NAT punch completed. Connecting to " + std::string(DelayedLink::NEAR_IP))) << all;
  for (const char* failure : {"ID_CONNECTION_ATTEMPT_FAILED", "ID_NO_FREE_INCOMING_CONNECTIONS", "ID_NAT_"})
    EXPECT_FALSE(again->seen(std::string("Reason ") + failure)) << all;
}

}  // namespace
