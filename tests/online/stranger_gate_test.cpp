// Strangers against real sessions in every phase: each message of the session's protocol, sent
// by a system that is not the one the phase expects, changes nothing, and the real join or game
// goes on. A stranger reaches a game only after a punch introduced it, and the facilitator
// punches only to a system that lists a room (a joiner does while it holds the placeholder
// room it posts beside a list's one real room); a game that lists none does not answer it at
// all. Strangers bind 127.0.0.2 and up; the real players are on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "net/bit_stream.h"
#include "net/fully_connected_mesh2.h"
#include "net/nat_punchthrough.h"
#include "net/rak_peer.h"
#include "net/rak_string.h"
#include "scripted_peers.h"
#include "session_fixture.h"

namespace {

using namespace RakNet;

// One stranger's message: its bytes, and what it leaves the game doing. A row may instead be
// a stranger that only connects and hangs up, or one that connects and waits.
struct Row {
  std::string what;
  std::function<void(BitStream&)> write;
  unsigned char answer = 0;  // a reply the stranger gets instead of being disconnected
  enum class Kind { Message, HangUp, Idle } kind = Kind::Message;
};

void bytes(BitStream& out, std::initializer_list<unsigned char> values) {
  for (unsigned char v : values) out.Write(v);
}

std::vector<Row> protocol_rows(RakNetGUID claimed_host) {
  std::vector<Row> rows;
  rows.push_back({"87 join start", [](BitStream& b) { FCM2Wire::WriteJoinStart(b, {}, {}); }});
  rows.push_back({"88 capable", [](BitStream& b) { bytes(b, {ID_FCM2_VERIFIED_JOIN_CAPABLE}); }});
  rows.push_back({"89 join failed", [](BitStream& b) { bytes(b, {ID_FCM2_VERIFIED_JOIN_FAILED}); }});
  rows.push_back({"90 to the joiner, rank 0", [claimed_host](BitStream& b) {
                    FCM2Acceptance a;
                    a.toJoiner = true;
                    a.joinerRank = 0;
                    a.members.push_back({claimed_host, 0});
                    FCM2Wire::WriteAcceptance(b, a);
                  }});
  rows.push_back({"90 to members, rank 0", [claimed_host](BitStream& b) {
                    FCM2Acceptance a;
                    a.members.push_back({claimed_host, 0});
                    FCM2Wire::WriteAcceptance(b, a);
                  }});
  rows.push_back({"91 room is full", [](BitStream& b) {
                    BitStream reason;
                    reason.Write(RakString("Room is full"));
                    FCM2Wire::WriteRejection(b, &reason);
                  }});
  rows.push_back({"135 refused", [](BitStream& b) { bytes(b, {ID_USER_PACKET_ENUM + 1}); }});
  rows.push_back({"59 connect at time", [claimed_host](BitStream& b) {
                    bytes(b, {ID_NAT_CONNECT_AT_TIME});
                    b.Write(static_cast<uint64_t>(7));
                    b.Write(claimed_host);
                    b.Write(SystemAddress("127.0.0.9", 9));
                    b.Write(false);
                  }});
  rows.push_back({"68 ready", [](BitStream& b) { bytes(b, {ID_READY_EVENT_SET, 0, 0, 0, 0}); }});
  rows.push_back({"72 force all set", [](BitStream& b) { bytes(b, {ID_READY_EVENT_FORCE_ALL_SET, 0, 0, 0, 0}); }});
  rows.push_back({"39 replica construction", [](BitStream& b) { bytes(b, {ID_REPLICA_MANAGER_CONSTRUCTION, 0, 1, 0, 0}); }});
  rows.push_back({"41 replica serialize", [](BitStream& b) { bytes(b, {ID_REPLICA_MANAGER_SERIALIZE, 0, 0, 0, 0}); }});
  rows.push_back({"102 team", [](BitStream& b) { bytes(b, {ID_TEAM_BALANCER_INTERNAL, 0, 0, 0, 0}); }});
  rows.push_back({"106 team assigned", [](BitStream& b) { bytes(b, {ID_TEAM_BALANCER_TEAM_ASSIGNED, 0, 0}); }});
  return rows;
}

// The message rows, then a join request (answered with `join_request_answer`), a stranger
// that connects and hangs up, and one that connects and stays idle.
std::vector<Row> all_rows(std::vector<Row> rows, unsigned char join_request_answer) {
  rows.push_back({"134 join request", [](BitStream& b) { bytes(b, {ID_USER_PACKET_ENUM}); }, join_request_answer});
  rows.push_back({"connect and hang up", nullptr, 0, Row::Kind::HangUp});
  rows.push_back({"connect and stay idle", nullptr, 0, Row::Kind::Idle});
  return rows;
}

// Sends one row to `game` (whose GUID is `guid`) from a new stranger, introduced by a punch,
// and waits until the game has dealt with it. Returns the index of a line printed once it had
// (the drop, the lost or closed connection, or for an answered row the last line when the
// answer came), or -1 after a failure.
int send_row(Child& game, RakNetGUID guid, const Row& row, int& next_stranger) {
  Intruder stranger(next_stranger++);
  if (!stranger.started()) {
    ADD_FAILURE() << row.what << ": the stranger's peer did not start";
    return -1;
  }
  size_t mark = game.line_count();
  if (!stranger.connect(guid)) {
    ADD_FAILURE() << row.what << ": not introduced and connected\n" << game.all_lines();
    return -1;
  }
  int line;
  if (row.kind == Row::Kind::Idle) {
    line = game.wait_for("text: Closing the connection of " + stranger.guid_text(), mark);
  } else if (row.kind == Row::Kind::HangUp) {
    mark = game.line_count();
    stranger.hang_up();
    // Whatever the game makes of it: the checks after the row judge that.
    line = game.wait_for("Reason ID_DISCONNECTION_NOTIFICATION", mark);
  } else {
    mark = game.line_count();
    BitStream message;
    row.write(message);
    stranger.send(message);
    if (row.answer) {
      line = stranger.wait_received(row.answer) ? static_cast<int>(game.line_count()) - 1 : -1;
    } else {
      line = game.wait_for("from " + stranger.guid_text() + " and closed", mark);
    }
  }
  if (line < 0) ADD_FAILURE() << row.what << "\n" << game.all_lines();
  return line;
}

// Sends every row to `game`, each from a new stranger; after each, `unchanged` must hold.
void run_rows(Child& game, std::vector<Row> rows, unsigned char join_request_answer,
              const std::function<void(const std::string&)>& unchanged, int& next_stranger) {
  const RakNetGUID guid = guid_of(game);
  ASSERT_NE(guid, UNASSIGNED_RAKNET_GUID) << game.all_lines();
  for (const Row& row : all_rows(std::move(rows), join_request_answer)) {
    ASSERT_GE(send_row(game, guid, row, next_stranger), 0);
    unchanged(row.what);
  }
}

// A game that lists no room: the facilitator refuses a stranger's punch to it as to a system
// that is not there, and the stranger's connect straight to its port is never answered.
void expect_unanswered(Child& game, int& next_stranger) {
  const RakNetGUID guid = guid_of(game);
  const unsigned short port = started_port(game);
  ASSERT_NE(port, 0) << game.all_lines();
  const size_t mark = game.line_count();
  Intruder stranger(next_stranger++);
  ASSERT_TRUE(stranger.started());
  EXPECT_EQ(stranger.punch(guid), ID_NAT_TARGET_NOT_CONNECTED);
  EXPECT_EQ(stranger.try_connect(SystemAddress("127.0.0.1", port)), ID_CONNECTION_ATTEMPT_FAILED);
  EXPECT_FALSE(game.seen("ID_NEW_INCOMING_CONNECTION", mark)) << game.all_lines();
}

// No phase line since `mark`: the session stayed where it was.
void expect_no_phase(Child& game, size_t mark, const std::string& what) {
  EXPECT_FALSE(game.seen("phase ", mark)) << what << "\n" << game.all_lines();
}

const std::vector<std::string> QUICK_IDLE{"--visitor-idle-ms", "1000"};

class StrangerGate : public SessionNetwork {
 protected:
  // A joiner of the scripted host's room "Bob", held in phase 4 with its join request at the
  // host. Bob is the one real room in its list, so the joiner has posted the placeholder room
  // beside it: listed, it takes punches from anyone.
  void join_until_asked(ScriptedRoomHost& host, std::unique_ptr<Child>& joiner,
                        const std::vector<std::string>& extra = QUICK_IDLE) {
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.list_room("Bob"));
    joiner = driver("Cid", "--join", "Bob", 1, extra);
    ASSERT_GE(joiner->wait_for("phase 4"), 0) << joiner->all_lines();
    ASSERT_TRUE(host.wait_received(ID_USER_PACKET_ENUM)) << joiner->all_lines();
  }

  int next_stranger_ = 0;
};

TEST_F(StrangerGate, AJoinHeldInPhasesFourAndFiveTakesNothingFromStrangers) {
  ScriptedRoomHost host;
  std::unique_ptr<Child> joiner;
  ASSERT_NO_FATAL_FAILURE(join_until_asked(host, joiner));

  size_t mark = joiner->line_count();
  auto still_joining = [&](const std::string& what) {
    expect_no_phase(*joiner, mark, what);
    EXPECT_FALSE(joiner->seen("request quit_notice")) << what;
  };
  // A system without a room refuses a join request.
  run_rows(*joiner, protocol_rows(host.guid()), ID_USER_PACKET_ENUM + 1, still_joining, next_stranger_);

  host.start_join();
  ASSERT_GE(joiner->wait_for("phase 5", mark), 0) << joiner->all_lines();
  ASSERT_TRUE(host.wait_received(ID_FCM2_VERIFIED_JOIN_CAPABLE)) << joiner->all_lines();
  mark = joiner->line_count();
  run_rows(*joiner, protocol_rows(host.guid()), ID_USER_PACKET_ENUM + 1, still_joining, next_stranger_);

  // The real join goes on to its end.
  host.accept();
  EXPECT_GE(joiner->wait_for("text: Game join request accepted", mark), 0) << joiner->all_lines();
  EXPECT_GE(joiner->wait_for("phase 6", mark), 0) << joiner->all_lines();
  EXPECT_FALSE(joiner->seen("Join rejected")) << joiner->all_lines();
  EXPECT_FALSE(joiner->seen("Join request denied")) << joiner->all_lines();
}

TEST_F(StrangerGate, AJoinerWaitingInTheLobbyTakesNothingFromStrangers) {
  ScriptedRoomHost host;
  std::unique_ptr<Child> joiner;
  ASSERT_NO_FATAL_FAILURE(join_until_asked(host, joiner));
  host.start_join();
  ASSERT_TRUE(host.wait_received(ID_FCM2_VERIFIED_JOIN_CAPABLE)) << joiner->all_lines();
  host.accept();
  // Accepted into the room, the joiner takes the host's replicas; once it has them all it is
  // in the lobby, says it is ready, and waits for the host's ready event.
  ASSERT_GE(joiner->wait_for("ID_FCM2_NEW_HOST: System"), 0) << joiner->all_lines();
  host.send_download_complete();
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines();
  ASSERT_TRUE(host.wait_received(ID_READY_EVENT_SET)) << joiner->all_lines();
  // What the peer messages write; the message history goes on growing with every drop.
  auto written = [&] {
    std::string state = state_of(*joiner);
    return state.substr(0, state.find(" history="));
  };
  const std::string state = written();
  ASSERT_FALSE(state.empty()) << joiner->all_lines();

  const size_t mark = joiner->line_count();
  auto still_in_lobby = [&](const std::string& what) {
    expect_no_phase(*joiner, mark, what);
    EXPECT_FALSE(joiner->seen("request quit_notice")) << what << "\n" << joiner->all_lines();
    EXPECT_TRUE(host.joiner_connected()) << what << "\n" << joiner->all_lines();
  };
  // A member of a room answers a join request with "Game is locked" at once.
  run_rows(*joiner, protocol_rows(host.guid()), ID_FCM2_VERIFIED_JOIN_REJECTED, still_in_lobby, next_stranger_);

  // The join goes on: still in the lobby with its host, which it still takes for the host.
  EXPECT_EQ(written(), state);
  EXPECT_FALSE(joiner->seen("Taking over as host")) << joiner->all_lines();
  EXPECT_FALSE(joiner->seen("A new system")) << joiner->all_lines();
  EXPECT_EQ(host.received(ID_FCM2_VERIFIED_JOIN_FAILED), 0);
  EXPECT_EQ(host.received(ID_DISCONNECTION_NOTIFICATION), 0);
  EXPECT_TRUE(host.joiner_connected()) << joiner->all_lines();
}

TEST_F(StrangerGate, AJoinerPunchingToTheRoomHostTakesNothingFromStrangers) {
  // The host lists its room but never answers a punch: each join attempt stays in phase 3
  // until the facilitator stops waiting for the host and the punch fails. The rows are spread
  // over several attempts, a few in each, and a row that the attempt's end overtook is sent
  // again in the next one.
  ScriptedRoomHost host(false);
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.list_room("Bob"));
  const int ATTEMPTS = 30;  // a bound for slow machines; a few are used
  auto joiner = driver("Cid", "--join", "Bob", ATTEMPTS, QUICK_IDLE);
  // Bob is the list's one real room: the joiner posts the placeholder beside it, so strangers
  // can punch to it.
  const RakNetGUID joiner_guid = guid_of(*joiner);
  ASSERT_NE(joiner_guid, UNASSIGNED_RAKNET_GUID) << joiner->all_lines();
  // A system without a room refuses a join request.
  std::vector<Row> rows = all_rows(protocol_rows(host.guid()), ID_USER_PACKET_ENUM + 1);
  // The idle stranger takes longest: it goes first in an attempt.
  std::rotate(rows.begin(), rows.end() - 1, rows.end());
  const std::string punch_failed =
      "text: NAT punch to " + std::string(host.guid().ToString()) + " failed. Reason ID_NAT_TARGET_UNRESPONSIVE";

  size_t from = 0;
  size_t next_row = 0;
  for (int attempt = 0; attempt < ATTEMPTS && next_row < rows.size(); ++attempt) {
    const int punching = joiner->wait_for("phase 3", from);
    ASSERT_GE(punching, 0) << joiner->all_lines();
    const auto began = std::chrono::steady_clock::now();
    // Rows go out only early in the attempt, so that most are dealt with before it ends.
    while (next_row < rows.size() && std::chrono::steady_clock::now() - began < std::chrono::milliseconds(1500)) {
      const int dealt = send_row(*joiner, joiner_guid, rows[next_row], next_stranger_);
      ASSERT_GE(dealt, 0);
      const int ended = joiner->find("phase ", static_cast<size_t>(punching) + 1);
      if (ended >= 0 && ended <= dealt) break;  // too late for this attempt: sent again in the next
      ++next_row;
    }
    // Only the punch's own failure ends the attempt, back in the room list.
    const int ended = joiner->wait_for("phase ", static_cast<size_t>(punching) + 1);
    ASSERT_GE(ended, 0) << joiner->all_lines();
    EXPECT_EQ(joiner->line(static_cast<size_t>(ended)), "phase 2") << joiner->all_lines();
    const int failed = joiner->find(punch_failed, static_cast<size_t>(punching));
    EXPECT_TRUE(failed >= 0 && failed < ended) << "attempt " << attempt << " ended by a row before row "
                                               << (next_row < rows.size() ? rows[next_row].what : "end") << "\n"
                                               << joiner->all_lines();
    for (const char* cancelled : {"Join request denied", "Join rejected", "Lost connection during NAT punch"})
      EXPECT_FALSE(joiner->seen(cancelled)) << joiner->all_lines();
    from = static_cast<size_t>(ended) + 1;
  }
  EXPECT_EQ(next_row, rows.size()) << "rows left unsent in phase 3\n" << joiner->all_lines();
  EXPECT_FALSE(joiner->seen("request quit_notice")) << joiner->all_lines();
  for (const char* phase : {"phase 4", "phase 5", "phase 6", "phase 7", "phase 8"})
    EXPECT_FALSE(joiner->seen(phase)) << joiner->all_lines();
}

TEST_F(StrangerGate, AListARoomAndAGameTakeNothingFromStrangers) {
  // Phase 2: a player looking at the room list.
  {
    auto lister = driver("Fay", "--join", "Nobody", 1, QUICK_IDLE);
    ASSERT_GE(lister->wait_for("request online_menu"), 0) << lister->all_lines();
    size_t mark = lister->line_count();
    auto still_listing = [&](const std::string& what) {
      for (const char* phase : {"phase 3", "phase 4", "phase 5", "phase 6", "phase 7", "phase 8"})
        EXPECT_FALSE(lister->seen(phase, mark)) << what << "\n" << lister->all_lines();
    };
    // The list is empty and the player lists nothing: nobody can reach it.
    ASSERT_NO_FATAL_FAILURE(expect_unanswered(*lister, next_stranger_));
    still_listing("a stranger nobody introduced");
    // One real room in the list: the player posts the placeholder beside it and can be reached.
    ScriptedRoomHost lure;
    ASSERT_TRUE(lure.started());
    ASSERT_TRUE(lure.list_room("Lure"));
    ASSERT_GE(lister->wait_for("text: Posted game session. In room.", mark), 0) << lister->all_lines();
    run_rows(*lister, protocol_rows(lure.guid()), ID_USER_PACKET_ENUM + 1, still_listing, next_stranger_);
  }

  // Phase 6: the host alone in its room. A join request is answered with 87, as any joiner's.
  creator_ = driver("Ann", "--create", "Bob", 1, QUICK_IDLE);
  ASSERT_GE(creator_->wait_for("text: Posted game session. In room."), 0) << creator_->all_lines();
  size_t mark = creator_->line_count();
  auto still_in_room = [&](const std::string& what) { expect_no_phase(*creator_, mark, what); };
  run_rows(*creator_, protocol_rows(RakNetGUID(1)), ID_FCM2_VERIFIED_JOIN_START, still_in_room, next_stranger_);

  // Phase 8: both players in their game; the room is locked and says so at once.
  joiner_ = driver("Cid", "--join", "Bob", 1, QUICK_IDLE);
  ASSERT_GE(joiner_->wait_for("phase 8"), 0) << joiner_->all_lines();
  ASSERT_GE(creator_->wait_for("phase 8"), 0) << creator_->all_lines();
  std::string creator_state, joiner_state;
  for (int i = 0; i < 300 && creator_state.find("known=1") == std::string::npos; ++i) {
    creator_state = state_of(*creator_);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int i = 0; i < 300 && joiner_state.find("known=1") == std::string::npos; ++i) {
    joiner_state = state_of(*joiner_);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  size_t creator_mark = creator_->line_count(), joiner_mark = joiner_->line_count();
  auto game_goes_on = [&](const std::string& what) {
    expect_no_phase(*creator_, creator_mark, what);
    expect_no_phase(*joiner_, joiner_mark, what);
    EXPECT_FALSE(creator_->seen("request quit_notice")) << what;
    EXPECT_FALSE(joiner_->seen("request quit_notice")) << what;
  };
  // The creator still lists the placeholder room it posted beside its own: against it,
  // claiming the joiner's GUID where a message names one.
  run_rows(*creator_, protocol_rows(guid_of(*joiner_)), ID_FCM2_VERIFIED_JOIN_REJECTED, game_goes_on,
           next_stranger_);
  // The joiner found two rooms (the creator posted the placeholder beside its own) and so
  // lists none: nobody can reach it.
  ASSERT_NO_FATAL_FAILURE(expect_unanswered(*joiner_, next_stranger_));
  game_goes_on("a stranger nobody introduced");
  EXPECT_EQ(state_of(*creator_), creator_state);
  EXPECT_EQ(state_of(*joiner_), joiner_state);
  EXPECT_FALSE(creator_->seen("Taking over as host")) << creator_->all_lines();
  EXPECT_FALSE(joiner_->seen("Taking over as host")) << joiner_->all_lines();
}

// Seven strangers on one address each ask the facilitator for a punch to a room's host (it
// lets a few through per address each second) and then connect from that socket, where the
// punch reached the host or, refused, straight to its port anyway. An introduction is worth
// one connection to its address: the address holds one at most, and the joiner joins.
TEST_F(StrangerGate, AConnectionFloodFromOneAddressLeavesTheRealJoinerItsSlot) {
  // Visitors are kept for the whole test, so no stranger's slot is freed for another.
  creator_ = driver("Ann", "--create", "Bob", 1, {"--visitor-idle-ms", "60000"});
  ASSERT_GE(creator_->wait_for("text: Posted game session. In room."), 0) << creator_->all_lines();
  const RakNetGUID host = guid_of(*creator_);
  const unsigned short port = started_port(*creator_);
  ASSERT_NE(port, 0) << creator_->all_lines();
  std::vector<std::unique_ptr<Intruder>> flood;
  for (int i = 0; i < 7; ++i) {
    flood.push_back(std::make_unique<Intruder>(0));
    ASSERT_TRUE(flood.back()->started());
  }
  std::atomic<int> punched{0}, accepted{0};
  std::vector<std::thread> attempts;
  for (auto& stranger : flood)
    attempts.emplace_back([&, s = stranger.get()] {
      const bool through = s->punch(host, true) == ID_NAT_PUNCHTHROUGH_SUCCEEDED;
      punched += through;
      const SystemAddress at = through ? s->punched_at() : SystemAddress("127.0.0.1", port);
      accepted += s->try_connect(at) == ID_CONNECTION_REQUEST_ACCEPTED;
    });
  for (std::thread& attempt : attempts) attempt.join();
  EXPECT_GE(punched, 1);
  EXPECT_EQ(accepted, 1) << creator_->all_lines();
  joiner_ = driver("Cid", "--join", "Bob");
  EXPECT_GE(joiner_->wait_for("phase 7"), 0) << joiner_->all_lines();
  EXPECT_GE(creator_->wait_for("phase 7"), 0) << creator_->all_lines();
  EXPECT_FALSE(joiner_->seen("ID_NO_FREE_INCOMING_CONNECTIONS")) << joiner_->all_lines();
}

TEST_F(StrangerGate, AJoinWhosePunchToAMemberFailsReturnsToTheRoomList) {
  ScriptedRoomHost host;
  std::unique_ptr<Child> joiner;
  ASSERT_NO_FATAL_FAILURE(join_until_asked(host, joiner, {}));
  host.start_join_with_unreachable_member();
  const int punching = joiner->wait_for("phase 5");
  ASSERT_GE(punching, 0) << joiner->all_lines();
  const int failed = joiner->wait_for("text: MUST CREATE ROOM", punching);
  ASSERT_GE(failed, 0) << joiner->all_lines();
  EXPECT_GE(joiner->wait_for("phase 2", failed), 0) << joiner->all_lines();
  // The host learns that the join is over, and the connection is closed: its room is open
  // for the next joiner, and a later try can connect again.
  EXPECT_TRUE(host.wait_received(ID_FCM2_VERIFIED_JOIN_FAILED)) << joiner->all_lines();
  EXPECT_TRUE(host.wait_received(ID_DISCONNECTION_NOTIFICATION)) << joiner->all_lines();
}

}  // namespace
