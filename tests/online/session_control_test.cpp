// Starting and stopping the network thread: the lock's records, stale quits, and a start that
// waits for the previous thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "core/flow/score_board.h"
#include "online/net_state.h"
#include "net/rak_peer.h"
#include "online/network_thread.h"
#include "online/session_control.h"
#include "online/upnp_port.h"

namespace {

std::atomic<int> bodies_running{0};
std::atomic<int> most_at_once{0};
std::atomic<bool> release_body{false};
// Counts bodies that found quit_request already set when they began, i.e. a quit left over from an
// earlier session.
std::atomic<int> quits_seen{0};

// Stands in for the network thread: runs until released, then reports its end as the real
// one does.
void body() {
  int now = ++bodies_running;
  // The peak is raised after the count, so a second body starting while the first still waits
  // makes it 2.
  if (now > most_at_once) most_at_once = now;
  {
    // Reads quit_request under game_mutex, the recursive lock the session code takes, so the body
    // sees the value the start left.
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    if (net_link.quit_request) ++quits_seen;
  }
  while (!release_body) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The body leaves the count before it reports its end; net_ended set with net_running cleared is
  // the report that housekeeping serves by joining the thread.
  --bodies_running;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  net_link.net_ended = 1;
  net_link.net_running = 0;
}

// Counts calls to the callback housekeeping makes when it serves an ended thread: 1 after a plain
// end, 0 when a pending start replaces the old session.
int widget_removals = 0;
void remove_widgets() { ++widget_removals; }

// Runs frames until the ended thread has been served.
void serve_until_joined() {
  // Bounded at 10000 frames of about 1 ms each, so a body that never ends makes this give up after
  // roughly ten seconds instead of hanging the test.
  for (int i = 0; i < 10000 && network_thread_exists(); ++i) {
    run_network_housekeeping(remove_widgets);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class SessionControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from a fresh NetLink and zeroed counters, and housekeeping starts body in
    // place of the real network thread.
    net_link = NetLink();
    bodies_running = 0;
    most_at_once = 0;
    quits_seen = 0;
    widget_removals = 0;
    release_body = false;
    set_network_thread_body(body);
  }
  void TearDown() override {
    // Releases any body still waiting and serves frames until it is joined before the body is
    // removed, so the next test starts with no thread.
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
  // Leaves a stale quit_request of 1 that the following start must clear.
  set_network_running(false);  // no session: only the flag, no lock
  EXPECT_EQ(net_link.quit_request, 1);
  unsigned before = network_session_number();

  net_link.start_request = 1;
  // One frame serves the start: it copies server_host_entry into server_host, keeps players one
  // and two, clears three and four, and raises the session number by exactly one.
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
  // Waits up to about a second for the body to run, since only the body reads quit_request.
  for (int i = 0; i < 1000 && bodies_running == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(quits_seen, 0) << "the new session must not see the old quit";

  release_body = true;
  serve_until_joined();
  // After the body reports its end, housekeeping joins it, calls remove_widgets once and clears
  // thread_started, net_ended and game_mutex_ready.
  EXPECT_EQ(widget_removals, 1);
  EXPECT_EQ(net_link.thread_started, 0);
  EXPECT_EQ(net_link.net_ended, 0);
  EXPECT_EQ(net_link.game_mutex_ready, 0);
}

// Every value that belongs to one session, left as a finished session may leave it.
struct SessionValue {
  // leave_stale writes a leftover value, is_fresh checks the value a new session must hold, and
  // name labels the failure.
  const char* name;
  std::function<void()> leave_stale;
  std::function<bool()> is_fresh;
};

// Builds a SessionValue for one field: stale is written before the start and fresh is expected
// after; for example quit_notice_request is set to 1 and must read -1 after the start.
#define FLAG(record, field, stale, fresh) \
  SessionValue{#field, [] { record.field = stale; }, [] { return record.field == fresh; }}

TEST_F(SessionControl, StartingASessionResetsEveryValueOfTheLastOne) {
  const SessionValue values[] = {
      FLAG(net_link, command_letter, 'J', 'N'),
      SessionValue{"session_role", [] { net_link.session_role[0] = '\0'; },
                   [] { return std::strcmp(net_link.session_role, "none") == 0; }},
      FLAG(net_link, upnp_finished, 1, 0),
      FLAG(net_link, back_to_rooms_request, 1, 0),
      FLAG(net_link, connect_failed_request, 1, 0),
      FLAG(net_link, connect_failed_reason, 2, 0),
      FLAG(net_link, show_online_menu_request, 1, 0),
      FLAG(net_link, show_play_menu_request, 1, 0),
      FLAG(net_link, quit_notice_request, 1, -1),
      FLAG(net_link, wait_timer_active, 1, 0),
      FLAG(net_link, rooms_full, 1, 0),
      FLAG(net_link, online_course_loaded, 1, 0),
      FLAG(net_link, quit_request, 1, 0),
      SessionValue{"chat_outbox", [] { std::snprintf(peer_traffic.chat_outbox, 8, "Bob> x"); },
                   [] { return peer_traffic.chat_outbox[0] == '\0'; }},
      FLAG(peer_traffic, send_aim_updates, 1, 0),
      FLAG(peer_traffic, send_shot, 1, 0),
      FLAG(peer_traffic, send_transfer_course, 1, 0),
      FLAG(peer_traffic, send_course_file, 1, 0),
      FLAG(peer_traffic, course_set_id, 7, 0),
      FLAG(peer_traffic, send_ready_to_go, 1, 0),
      FLAG(peer_traffic, send_ready_with_course, 1, 0),
      FLAG(peer_traffic, starting_sent, 1, 0),
      FLAG(peer_traffic, start_counter, 5, 0),
      FLAG(peer_traffic, send_stopped_putting, 1, 0),
      FLAG(peer_traffic, send_pick_up_ball, 1, 0),
      FLAG(peer_traffic, remote_aiming, 1, 0),
      FLAG(peer_traffic, remote_shot_received, 1, 0),
      FLAG(peer_traffic, remote_turn_active, 1, 0),
      FLAG(peer_traffic, remote_aim_start, 1, 0),
      FLAG(peer_traffic, remote_shot_start, 1, 0),
      FLAG(peer_traffic, remote_stopped, 1, 0),
      FLAG(peer_traffic, ready_to_go_received, 1, 0),
      FLAG(peer_traffic, ready_with_course_received, 1, 0),
      FLAG(peer_traffic, pick_up_ball_received, 1, 0),
      FLAG(peer_traffic, players_known, 1, 0),
      FLAG(peer_traffic, online_start_role, 2, 0),
      FLAG(peer_traffic, course_received, 1, 0),
      FLAG(peer_traffic, course_announced, 1, 0),
      FLAG(peer_traffic, online_course_started, 1, 0),
  };
  for (const SessionValue& value : values) value.leave_stale();
  // What the player chose to go online stays.
  net_link.online_game = 1;
  // These are the player's choices for going online, so the reset must keep them.
  net_link.online_chosen = 1;
  net_link.waiting_for_opponent = 1;
  std::snprintf(net_link.server_host_entry, HOST_TEXT_SIZE, "rooms.example");
  std::snprintf(net_link.room_base_name, sizeof net_link.room_base_name, "Match");

  net_link.start_request = 1;
  run_network_housekeeping(remove_widgets);
  ASSERT_TRUE(network_thread_exists());
  // The body thread is already running, so the checks read under game_mutex like the session code
  // does.
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  for (const SessionValue& value : values) EXPECT_TRUE(value.is_fresh()) << value.name << " outlived its session";
  EXPECT_EQ(net_link.online_game, 1);
  EXPECT_EQ(net_link.online_chosen, 1);
  EXPECT_EQ(net_link.waiting_for_opponent, 1);
  EXPECT_STREQ(net_link.server_host, "rooms.example");
  EXPECT_STREQ(net_link.room_base_name, "Match");
}

#undef FLAG

// Stands in for the network thread at the game's end: on the quit request it notes the
// command letter and tears down, which takes the lock as the real teardown does.
std::atomic<char> letter_at_quit{'?'};
// Polls quit_request every 5 ms under the lock, records the command letter it sees, then after 50
// ms takes the lock again to report its end; a caller that held game_mutex while joining would
// block that last step.
void body_until_quit() {
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lock(game_mutex);
      if (net_link.quit_request) {
        letter_at_quit = net_link.command_letter;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  net_link.net_ended = 1;
  net_link.net_running = 0;
}

TEST_F(SessionControl, LeavingTheGameLeavesTheRoomAndJoinsTheThreadWithoutHoldingTheLock) {
  set_network_thread_body(body_until_quit);
  letter_at_quit = '?';
  net_link.start_request = 1;
  run_network_housekeeping(remove_widgets);
  ASSERT_TRUE(network_thread_exists());
  const auto start = std::chrono::steady_clock::now();
  // Must set the command letter to 'E' and ask the thread to quit, then join it without holding
  // game_mutex; the 1500 ms bound catches a join that waited on the lock.
  end_network_session_at_exit();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(network_thread_exists()) << "the thread was not joined";
  EXPECT_EQ(letter_at_quit, 'E') << "the room is left as the chat window's Quit leaves it";
  EXPECT_LT(waited, std::chrono::milliseconds(1500)) << "the wait held the lock the teardown needs";
  // With no thread left, the second call must return without effect.
  end_network_session_at_exit();  // a second way out (the exit handler after Esc) does nothing
}

TEST_F(SessionControl, AStartWhileTheOldThreadEndsWaitsForIt) {
  net_link.start_request = 1;
  run_network_housekeeping(remove_widgets);
  // The stop request becomes quit_request, but the body ignores it and keeps waiting for
  // release_body, so the old thread is still running.
  net_link.stop_request = 1;
  run_network_housekeeping(remove_widgets);
  EXPECT_EQ(net_link.quit_request, 1);

  // The player goes online again before the old thread has finished.
  net_link.start_request = 1;
  // Twenty frames while the old thread runs: the start must stay pending.
  for (int i = 0; i < 20; ++i) run_network_housekeeping(remove_widgets);
  EXPECT_EQ(net_link.start_request, 1) << "stays pending while the old thread runs";

  release_body = true;
  // Once released, frames serve the old thread's end, then launch the pending start, which clears
  // quit_request.
  for (int i = 0; i < 10000 && net_link.start_request; ++i) {
    run_network_housekeeping(remove_widgets);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(net_link.start_request, 0);
  EXPECT_TRUE(network_thread_exists()) << "the new session runs";
  EXPECT_EQ(net_link.thread_started, 1);
  EXPECT_EQ(net_link.quit_request, 0);
  EXPECT_EQ(widget_removals, 0) << "the new session keeps its window";
  // A peak of 1 shows the new body began only after the old one had left the count.
  EXPECT_EQ(most_at_once, 1);
}

}  // namespace

namespace {

// Turns a session number into the pointer-sized tag finish_upnp takes, e.g. 40 becomes a pointer
// with value 40.
void* session_tag(unsigned number) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(number)); }

TEST(UpnpResult, OnlyTheSessionThatAskedHearsItWhileItListens) {
  net_link = NetLink();
  const unsigned now = 40;
  // Session 40 is now the only one whose results count; tags 41 and 39 are dropped below.
  open_upnp_results(now);
  finish_upnp(true, 5000, session_tag(now + 1));
  finish_upnp(false, 5000, session_tag(now - 1));
  EXPECT_EQ(net_link.upnp_finished, 0) << "a result of another session is dropped";
  // A failed result from the right session still sets upnp_finished.
  finish_upnp(false, 5000, session_tag(now));
  EXPECT_EQ(net_link.upnp_finished, 1) << "success or not, the room list follows";

  // Once the session has ended (or the game is leaving), a late worker does not even take
  // the lock: a thread holding it here would otherwise block it.
  net_link.upnp_finished = 0;
  // After closing, finish_upnp returns without taking game_mutex; this thread holds the lock while
  // the worker runs, so a worker that waited for it would leave done false through the 2 s wait.
  close_upnp_results();
  std::atomic<bool> done{false};
  std::thread worker;
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    worker = std::thread([&] {
      finish_upnp(true, 5000, session_tag(now));
      done = true;
    });
    for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done) << "a result after the session waited for the lock";
  }
  // Joined after the lock is released, so a worker that did block on it can still finish.
  worker.join();
  EXPECT_EQ(net_link.upnp_finished, 0) << "the session has ended";
}

}  // namespace

namespace {

int packets_handled = 0;
void count_packet(RakNet::Packet*) { ++packets_handled; }

// A stranger's flood waits in the peer's queue: one pass takes a bounded share of it, so the
// pass always reaches its quit step, and the rest follows in the next passes.
TEST(NetworkPass, TakesABoundedNumberOfPacketsEachPass) {
  RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
  RakNet::SocketDescriptor socket(0, "127.0.0.1");
  ASSERT_EQ(peer->Startup(2, &socket, 1), RakNet::RAKNET_STARTED);
  // Three full passes plus 10, so a fourth pass takes the last 10 and a fifth returns 0.
  const int flood = 3 * MAX_PACKETS_PER_PASS + 10;
  for (int i = 0; i < flood; ++i) {
    RakNet::Packet* packet = peer->AllocatePacket(1);
    packet->data[0] = 250;  // an id the thread ignores
    // Puts the allocated packet in the peer's receive queue as if it had arrived, with no socket
    // traffic.
    peer->PushBackPacket(packet, false);
  }
  packets_handled = 0;
  // A pass stops at MAX_PACKETS_PER_PASS even with more queued and returns how many it took.
  EXPECT_EQ(receive_packet_batch(peer, count_packet), MAX_PACKETS_PER_PASS);
  EXPECT_EQ(packets_handled, MAX_PACKETS_PER_PASS);
  int passes = 1;
  while (receive_packet_batch(peer, count_packet) > 0) ++passes;
  EXPECT_EQ(packets_handled, flood) << "every packet is handled in a later pass";
  EXPECT_EQ(passes, 4);
  RakNet::RakPeerInterface::DestroyInstance(peer);
}

}  // namespace
