// The frame's reads of what the network thread writes, while a network thread writes them: the
// opponent's "Starting" arrives again and again through the real handler while the game
// thread copies, and every copy holds whole names. The thread checker's run also sees every
// read that is not under the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/flow/score_board.h"
#include "core/frame_online_reads.h"
#include "net/bit_stream.h"
#include "net/rak_types.h"
#include "online/net_state.h"
#include "online/peer_messages.h"
#include "online/session_control.h"

namespace {

bool always_the_opponent(const RakNet::Packet*) { return true; }

const std::string NAME_A(19, 'a'), NAME_B(19, 'b');
std::atomic<int> startings_delivered{0};

void deliver_starting(const std::string& name, std::int32_t counter) {
  RakNet::BitStream payload;
  payload.Write(true);
  payload.Write(name.c_str());
  payload.Write(std::int32_t{3});
  payload.Write(name.c_str());
  payload.Write(std::int32_t{5});
  payload.Write(counter);
  RakNet::Packet packet;
  handle_starting(&payload, &packet);
}

// A network thread that receives "Starting" with alternating names until it is asked to quit,
// then ends as the real one does.
void starting_receiver() {
  for (std::int32_t counter = 2;; ++counter) {
    {
      std::lock_guard<std::recursive_mutex> lock(game_mutex);
      if (net_link.quit_request) break;
    }
    deliver_starting(counter % 2 ? NAME_A : NAME_B, counter);
    startings_delivered.fetch_add(1);
  }
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  net_link.net_running = 0;
  net_link.net_ended = 1;
}

bool whole(const char* name) { return name == NAME_A || name == NAME_B; }

TEST(FrameReads, EveryCopyHoldsWholeNamesWhileTheNetworkThreadWritesThem) {
  net_link = NetLink{};
  peer_traffic = PeerTraffic{};
  score_board = ScoreBoard{};
  std::snprintf(net_link.session_role, sizeof net_link.session_role, "player1");
  peer_message_allowed = always_the_opponent;
  set_network_thread_body(starting_receiver);
  net_link.start_request = 1;
  run_network_housekeeping(nullptr);
  ASSERT_TRUE(network_thread_exists());

  int copies = 0, torn = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until || startings_delivered.load() < 100) {
    const FrameOnlineView view = read_frame_online_view();
    ++copies;
    if (view.player_count == 0) continue;  // before the first "Starting"
    EXPECT_EQ(view.player_count, 2);
    if (!whole(view.player_names[0]) || !whole(view.player_names[1])) ++torn;
    EXPECT_EQ(shared_player_count(), 2);
  }
  EXPECT_EQ(torn, 0) << "of " << copies << " copies";

  net_link.stop_request = 1;
  for (int i = 0; i < 5000 && network_thread_exists(); ++i) {
    run_network_housekeeping(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(network_thread_exists());
  set_network_thread_body(nullptr);
  peer_message_allowed = from_opponent_in_game;
}

}  // namespace
