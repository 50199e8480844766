// Starting and stopping the network thread: the lock's records, stale quits, and a start that
// waits for the previous thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/flow/score_board.h"
#include "online/net_state.h"
#include "online/session_control.h"

namespace {

std::atomic<int> bodies_running{0};
std::atomic<int> most_at_once{0};
std::atomic<bool> release_body{false};
std::atomic<int> quits_seen{0};

// Stands in for the network thread: runs until released, then reports its end as the real
// one does.
void body() {
  int now = ++bodies_running;
  if (now > most_at_once) most_at_once = now;
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    if (net_link.quit_request) ++quits_seen;
  }
  while (!release_body) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  --bodies_running;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  net_link.net_ended = 1;
  net_link.net_running = 0;
}

int widget_removals = 0;
void remove_widgets() { ++widget_removals; }

// Runs frames until the ended thread has been served.
void serve_until_joined() {
  for (int i = 0; i < 10000 && network_thread_exists(); ++i) {
    run_network_housekeeping(remove_widgets);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class SessionControl : public ::testing::Test {
 protected:
  void SetUp() override {
    net_link = NetLink();
    bodies_running = 0;
    most_at_once = 0;
    quits_seen = 0;
    widget_removals = 0;
    release_body = false;
    set_network_thread_body(body);
  }
  void TearDown() override {
    release_body = true;
    serve_until_joined();
    set_network_thread_body(nullptr);
  }
};

TEST_F(SessionControl, StartingCopiesTheHostClearsPlayersThreeAndFourAndAStaleQuit) {
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "Ann");
  std::snprintf(score_board.player_names[1], PLAYER_NAME_SIZE, "Bob");
  std::snprintf(score_board.player_names[2], PLAYER_NAME_SIZE, "Cid");
  std::snprintf(score_board.player_names[3], PLAYER_NAME_SIZE, "Dee");
  std::snprintf(net_link.server_host_entry, HOST_TEXT_SIZE, "rooms.example");
  set_network_running(false);  // no session: only the flag, no lock
  EXPECT_EQ(net_link.quit_request, 1);
  unsigned before = network_session_number();

  net_link.start_request = 1;
  run_network_housekeeping(remove_widgets);
  EXPECT_EQ(net_link.start_request, 0);
  EXPECT_EQ(net_link.thread_started, 1);
  EXPECT_EQ(net_link.game_mutex_ready, 1);
  EXPECT_STREQ(net_link.server_host, "rooms.example");
  EXPECT_STREQ(score_board.player_names[0], "Ann");
  EXPECT_STREQ(score_board.player_names[1], "Bob");
  EXPECT_STREQ(score_board.player_names[2], "");
  EXPECT_STREQ(score_board.player_names[3], "");
  EXPECT_EQ(network_session_number(), before + 1);
  for (int i = 0; i < 1000 && bodies_running == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(quits_seen, 0) << "the new session must not see the old quit";

  release_body = true;
  serve_until_joined();
  EXPECT_EQ(widget_removals, 1);
  EXPECT_EQ(net_link.thread_started, 0);
  EXPECT_EQ(net_link.net_ended, 0);
  EXPECT_EQ(net_link.game_mutex_ready, 0);
}

TEST_F(SessionControl, AStartWhileTheOldThreadEndsWaitsForIt) {
  net_link.start_request = 1;
  run_network_housekeeping(remove_widgets);
  net_link.stop_request = 1;
  run_network_housekeeping(remove_widgets);
  EXPECT_EQ(net_link.quit_request, 1);

  // The player goes online again before the old thread has finished.
  net_link.start_request = 1;
  for (int i = 0; i < 20; ++i) run_network_housekeeping(remove_widgets);
  EXPECT_EQ(net_link.start_request, 1) << "stays pending while the old thread runs";

  release_body = true;
  for (int i = 0; i < 10000 && net_link.start_request; ++i) {
    run_network_housekeeping(remove_widgets);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(net_link.start_request, 0);
  EXPECT_TRUE(network_thread_exists()) << "the new session runs";
  EXPECT_EQ(net_link.thread_started, 1);
  EXPECT_EQ(net_link.quit_request, 0);
  EXPECT_EQ(widget_removals, 0) << "the new session keeps its window";
  EXPECT_EQ(most_at_once, 1);
}

}  // namespace
