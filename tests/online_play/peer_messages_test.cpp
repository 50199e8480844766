// The peer messages' handlers fed with the exact bytes an opponent sends: what each stores, the
// edge cases of a turn, and payloads that no game sends, which are dropped whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/flow/score_board.h"
#include "core/play/input.h"
#include "loopback_nodes.h"
#include "online/course_transfer.h"
#include "online/message_window.h"
#include "net/bit_stream.h"
#include "net/fully_connected_mesh2.h"
#include "net/rak_types.h"
#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/peer_messages.h"
#include "online/session_objects.h"
#include "online/session_phases.h"
#include "opponent_mesh.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Wire encodings, written out by hand: 32-bit values big-endian, texts as a 16-bit length and
// the bytes, bools as one bit (the last byte padded with zero bits).
void put32(Bytes& b, std::uint32_t v) {
  // Shifts of 24, 16, 8 and 0 put the most significant byte first, so 0x12345678 is pushed as 12
  // 34 56 78.
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
}
// The float's bits are copied unchanged, so NaN and infinity reach the handler as real float bit
// patterns; 1.0f, for example, goes out as 3F 80 00 00.
void put_float(Bytes& b, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(b, v);
}
void put_text(Bytes& b, const std::string& s) {
  // The length goes out as two bytes, high byte first, so "hi" becomes 00 02 'h' 'i'.
  b.push_back(static_cast<unsigned char>(s.size() >> 8));
  b.push_back(static_cast<unsigned char>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// Bytes followed by one bit: the bit sits in the top of a final byte.
Bytes with_bit(Bytes b, bool bit) {
  // 0x80 sets the top bit, which the stream reads first; the other seven bits are the zero
  // padding.
  b.push_back(bit ? 0x80 : 0x00);
  return b;
}

// Cuts one byte off a payload, so that its last field can no longer be read whole.
Bytes without_last_byte(Bytes b) {
  b.pop_back();
  return b;
}

// Feeds the bytes to a handler as if they came off the wire; the packet is default-built, so which
// sender it shows depends only on whatever peer_message_allowed is set to at the time.
void deliver(void (*handler)(RakNet::BitStream*, RakNet::Packet*), Bytes bytes) {
  RakNet::BitStream stream(bytes.data(), static_cast<unsigned>(bytes.size()), true);
  RakNet::Packet packet;
  handler(&stream, &packet);
}

// Five 32-bit words in the order the handler reads them, 20 bytes in all; the mode is sent as an
// unsigned word, so its sign bit goes through unchanged.
Bytes aim_payload(float angle, float power, float box_x, float box_y, std::int32_t mode) {
  Bytes b;
  put_float(b, angle);
  put_float(b, power);
  put_float(b, box_x);
  put_float(b, box_y);
  put32(b, static_cast<std::uint32_t>(mode));
  return b;
}

// Three floats and a fixed word of 1, then the one-bit flag in a seventeenth byte; "shot without
// its flag" below sends the sixteen bytes with no flag byte after them.
Bytes shot_payload(float angle, float power, float shot_angle) {
  Bytes b;
  put_float(b, angle);
  put_float(b, power);
  put_float(b, shot_angle);
  put32(b, 1);
  return with_bit(b, true);
}

// "Starting" begins with its bool, so every later field is shifted by one bit: build it
// through the bit stream, whose byte layout the layer's own tests pin down.
Bytes starting_payload(const std::string& name1, std::int32_t ball1, const std::string& name2, std::int32_t ball2,
                       std::int32_t counter) {
  // The leading true bit puts every later field one bit off a byte boundary, which is why
  // hand-packing is avoided here.
  RakNet::BitStream s;
  s.Write(true);
  s.Write(name1.c_str());
  s.Write(ball1);
  s.Write(name2.c_str());
  s.Write(ball2);
  s.Write(counter);
  // The used-byte count rounds a part-filled last byte up, so the trailing bits are kept.
  return Bytes(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}

// Here every message counts as the opponent's in a running game; who may send is tested apart.
bool always_the_opponent(const RakNet::Packet*) { return true; }

// The handlers work on shared globals, so each test begins from freshly built values.
class PeerMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    net_link = NetLink{};
    peer_traffic = PeerTraffic{};
    message_window = MessageWindow{};
    score_board = ScoreBoard{};
    // Starts out true so a test can see an aim handler clear it.
    shot_clicked = true;
    peer_message_allowed = always_the_opponent;
  }
  void TearDown() override { peer_message_allowed = from_opponent_in_game; }
};

TEST_F(PeerMessages, FirstAimOfATurnStartsTheReplayLaterOnesOnlyUpdate) {
  peer_traffic.send_shot = 1;
  peer_traffic.remote_shot_received = 1;
  // The send_shot and remote_shot_received flags were set beforehand, so the first aim of a turn
  // can be seen clearing both as well as starting the replay and asking for a ready reply.
  deliver(handle_putt_pressed, aim_payload(90.0f, 10.0f, 1.0f, 2.0f, 1));
  EXPECT_EQ(peer_traffic.remote_aim_start, 1);
  EXPECT_EQ(peer_traffic.remote_aiming, 1);
  EXPECT_EQ(peer_traffic.remote_turn_active, 1);
  EXPECT_EQ(peer_traffic.send_ready_to_go, 1);
  EXPECT_EQ(peer_traffic.send_shot, 0);
  EXPECT_EQ(peer_traffic.remote_shot_received, 0);
  EXPECT_FALSE(shot_clicked);
  EXPECT_FLOAT_EQ(peer_traffic.remote_aim_angle, 90.0f);
  EXPECT_FLOAT_EQ(peer_traffic.remote_aim_power, 10.0f);
  EXPECT_FLOAT_EQ(peer_traffic.remote_aim_box_y, 2.0f);
  EXPECT_EQ(peer_traffic.remote_mouse_putt_mode, 1);

  // These are cleared while remote_aiming stays 1, so this second aim is a later one in the same
  // turn: it may only overwrite the stored values and must set neither flag again.
  peer_traffic.remote_aim_start = 0;
  peer_traffic.send_ready_to_go = 0;
  deliver(handle_putt_pressed, aim_payload(-45.0f, 20.0f, 3.0f, 4.0f, 7));
  EXPECT_EQ(peer_traffic.remote_aim_start, 0);
  EXPECT_EQ(peer_traffic.send_ready_to_go, 0);
  EXPECT_FLOAT_EQ(peer_traffic.remote_aim_angle, -45.0f);
  EXPECT_EQ(peer_traffic.remote_mouse_putt_mode, 0);  // an unknown mode counts as 0
}

// Whether a shot is replayed depends on remote_aiming: with it at 0 the shot is only stored.
TEST_F(PeerMessages, ShotIsReplayedOnlyInTheOpponentsTurn) {
  // An echo of our own shot, while the opponent is not aiming: stored, nothing replayed.
  deliver(handle_mouse_putt_pressed, shot_payload(30.0f, 12.5f, 31.0f));
  EXPECT_EQ(peer_traffic.remote_shot_start, 0);
  EXPECT_EQ(peer_traffic.remote_shot_received, 1);
  EXPECT_FLOAT_EQ(peer_traffic.shot_power, 12.5f);

  // Marks that the opponent is aiming, so the next shot counts as theirs and is replayed.
  peer_traffic.remote_aiming = 1;
  peer_traffic.remote_shot_received = 0;
  deliver(handle_mouse_putt_pressed, shot_payload(30.0f, 54.0f, 31.0f));
  EXPECT_EQ(peer_traffic.remote_shot_start, 1);
  EXPECT_FLOAT_EQ(peer_traffic.remote_shot_angle, 31.0f);
  EXPECT_TRUE(peer_traffic.shot_flag);
  // The second copy of the same shot starts nothing more.
  peer_traffic.remote_shot_start = 0;
  // remote_shot_received is left as the previous delivery set it, so this repeated shot is treated
  // as already seen.
  deliver(handle_mouse_putt_pressed, shot_payload(30.0f, 54.0f, 31.0f));
  EXPECT_EQ(peer_traffic.remote_shot_start, 0);
}

// Each malformed payload must leave every watched field as SetUp left it, which shows that nothing
// was stored in part before the handler rejected the rest.
TEST_F(PeerMessages, PayloadsNoGameSendsAreDroppedWhole) {
  // Quiet NaN and infinity pass through put_float bit for bit, so the handlers' own range checks
  // are the only thing that can stop them.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    void (*handler)(RakNet::BitStream*, RakNet::Packet*);
    Bytes bytes;
  } cases[] = {
      {"aim with a NaN angle", handle_putt_pressed, aim_payload(nan, 10, 1, 2, 0)},
      {"aim with an endless box", handle_putt_pressed, aim_payload(0, 10, inf, 2, 0)},
      {"aim above 54", handle_putt_pressed, aim_payload(0, 54.5f, 1, 2, 0)},
      {"aim below 0", handle_putt_pressed, aim_payload(0, -1, 1, 2, 0)},
      {"aim cut short", handle_putt_pressed, without_last_byte(aim_payload(0, 10, 1, 2, 0))},
      {"shot with a NaN power", handle_mouse_putt_pressed, shot_payload(0, nan, 0)},
      {"shot above 54", handle_mouse_putt_pressed, shot_payload(0, 100, 0)},
      {"shot without its flag", handle_mouse_putt_pressed, Bytes(16, 0)},
      {"ball colour 0", handle_starting, starting_payload("Ann", 0, "Bob", 2, 1)},
      {"ball colour 12", handle_starting, starting_payload("Ann", 3, "Bob", 12, 1)},
      {"negative counter", handle_starting, starting_payload("Ann", 3, "Bob", 2, -5)},
      {"starting cut short", handle_starting, Bytes(3, 0x80)},
      {"empty chat", handle_in_game_chat, Bytes{}},
      {"chat longer than its bytes", handle_in_game_chat, Bytes{0x00, 0x10, 'h', 'i'}},
      {"empty ready", handle_ready_to_go, Bytes{}},
  };
  // SetUp is called again for each case, so one case cannot leave state behind for the next;
  // remote_aiming is 1 so that a shot which got through would start a replay.
  for (const auto& c : cases) {
    SetUp();
    peer_traffic.remote_aiming = 1;
    deliver(c.handler, c.bytes);
    EXPECT_EQ(peer_traffic.remote_aim_start, 0) << c.what;
    EXPECT_EQ(peer_traffic.remote_shot_start, 0) << c.what;
    EXPECT_EQ(peer_traffic.remote_shot_received, 0) << c.what;
    // Aim and shot power are accepted only from 0 to 54: 54.5, -1 and 100 are all rejected.
    EXPECT_FLOAT_EQ(peer_traffic.remote_aim_power, 0) << c.what;
    EXPECT_FLOAT_EQ(peer_traffic.shot_power, 0) << c.what;
    EXPECT_EQ(peer_traffic.players_known, 0) << c.what;
    EXPECT_EQ(score_board.player_count, 0) << c.what;
    // The chat cases send a length of 0x0010, that is 16, with only 2 bytes following, or no bytes
    // at all; an empty first history byte shows that no line was added to the window.
    EXPECT_EQ(message_window.message_history[0], '\0') << c.what;
  }
}

// The own slot is filled with the name "Me" and ball colour 4 before each delivery, so every
// expected row shows which slots the sender overwrote.
TEST_F(PeerMessages, StartingAssignsTheOpponentByRoleAndSeparatesEqualBalls) {
  const struct {
    const char* role;
    std::int32_t counter, ball1, ball2;
    const char *name1, *name2;  // expected afterwards
    int colour1, colour2, start_role;
  } cases[] = {
      // The creator learns player 2; the joiner learns player 1.
      {"player1", 1, 3, 5, "Me", "Bob", 4, 5, 1},
      {"player2", 1, 3, 5, "Ann", "Me", 3, 4, 2},
      // A later "Starting" (counter above 1) gives both from the sender, but the joiner keeps itself.
      {"player1", 2, 3, 5, "Ann", "Bob", 3, 5, 1},
      {"player2", 2, 3, 5, "Ann", "Me", 3, 4, 2},
      // Equal balls: player 2's goes one up, 11 wraps to 1.
      {"player1", 1, 4, 4, "Me", "Bob", 4, 5, 1},
      {"player1", 2, 11, 11, "Ann", "Bob", 11, 1, 1},
  };
  // Trace of the first row: the creator keeps slot 0 ("Me", 4) and takes slot 1 from the sender as
  // "Bob" with colour 5; in the equal-ball row 4 against 4, player 2's colour goes up to 5; with
  // 11 against 11, player 2's wraps to 1.
  for (const auto& c : cases) {
    SetUp();
    std::snprintf(net_link.session_role, sizeof net_link.session_role, "%s", c.role);
    const bool creator = std::strcmp(c.role, "player1") == 0;
    // The own name and ball go in slot 0 for player1 and in slot 1 for player2, matching the role
    // written just above.
    std::snprintf(score_board.player_names[creator ? 0 : 1], PLAYER_NAME_SIZE, "%s", "Me");
    score_board.ball_colours[creator ? 0 : 1] = 4;
    // Set so the test can see that "Starting" clears it again.
    net_link.online_course_loaded = 1;
    deliver(handle_starting, starting_payload("Ann", c.ball1, "Bob", c.ball2, c.counter));
    const std::string label = std::string(c.role) + " counter " + std::to_string(c.counter);
    EXPECT_STREQ(score_board.player_names[0], c.name1) << label;
    EXPECT_STREQ(score_board.player_names[1], c.name2) << label;
    EXPECT_EQ(score_board.ball_colours[0], c.colour1) << label;
    EXPECT_EQ(score_board.ball_colours[1], c.colour2) << label;
    EXPECT_EQ(peer_traffic.online_start_role, c.start_role) << label;
    EXPECT_EQ(peer_traffic.players_known, 1) << label;
    EXPECT_EQ(peer_traffic.ready_to_go_received, 1) << label;
    EXPECT_EQ(score_board.player_count, 2) << label;
    EXPECT_EQ(net_link.online_course_loaded, 0) << label;
    EXPECT_EQ(peer_traffic.start_counter, c.counter) << label;
  }
}

// The sender's name is 300 characters long and the role is player2, so slot 0 takes the sender's
// first name; both the score board copy and the raw received copy are cut to 19 characters.
TEST_F(PeerMessages, ReceivedNamesKeepAtMost19Characters) {
  std::snprintf(net_link.session_role, sizeof net_link.session_role, "%s", "player2");
  deliver(handle_starting, starting_payload(std::string(300, 'n'), 2, "B", 3, 1));
  EXPECT_EQ(std::strlen(score_board.player_names[0]), 19u);
  EXPECT_EQ(std::strlen(peer_traffic.starting_recv_name1), 19u);
}

// The window mode decides which print path a chat line takes; the default mode adds its own line
// break.
TEST_F(PeerMessages, ChatShowsInTheWindowByMode) {
  // Outside a game: a line break of its own, through the status print.
  Bytes line;
  put_text(line, "Bob> hi~there");
  deliver(handle_in_game_chat, line);
  EXPECT_STREQ(message_window.message_history, "Bob> hi there\n");  // '~' is shown as a blank
  EXPECT_EQ(message_window.chat_colours_pending, 1);                  // the first '>' switches the theme

  // In a game status prints are dropped, but chat still shows, without an added line break.
  message_window = MessageWindow{};
  // In this mode, as the comment above says, status prints are dropped; the sent text already ends
  // in '\n', so nothing more is added to it.
  message_window.window_mode = 'Z';
  Bytes game_line;
  put_text(game_line, "Bob> nice putt\n");
  deliver(handle_in_game_chat, game_line);
  EXPECT_STREQ(message_window.message_history, "Bob> nice putt\n");
}

// Each handler only sets flags and values here, which the game frame reads later.
TEST_F(PeerMessages, TurnSignalsStoreWhatTheGameFrameActsOn) {
  peer_traffic.send_stopped_putting = 1;
  peer_traffic.remote_turn_active = 1;
  // A single zero byte: Stopped_Putting carries a false bit.
  deliver(handle_stopped_putting, with_bit({}, false));
  EXPECT_EQ(peer_traffic.send_stopped_putting, 0);
  EXPECT_EQ(peer_traffic.remote_turn_active, 0);
  EXPECT_EQ(peer_traffic.remote_stopped, 1);

  deliver(handle_pick_up_ball, with_bit({}, true));
  EXPECT_EQ(peer_traffic.pick_up_ball_received, 1);
  deliver(handle_ready_with_course, with_bit({}, true));
  EXPECT_EQ(peer_traffic.ready_with_course_received, 1);
  deliver(handle_ready_to_go, with_bit({}, true));
  EXPECT_EQ(peer_traffic.ready_to_go_received, 1);

  peer_traffic.course_announced = 1;
  // The two bytes 0x12 0x34 are read as the course set id 4660, and the send is asked for only
  // because course_announced was set just before.
  deliver(handle_ready_to_receive, with_bit({0x12, 0x34}, true));
  EXPECT_EQ(peer_traffic.course_set_id, 0x1234);
  EXPECT_EQ(peer_traffic.send_course_file, 1);
}

// The course file goes out only after an announcement, and one announcement allows a single send.
TEST_F(PeerMessages, TheCourseGoesOutOncePerAnnouncement) {
  // Unasked: nothing is sent.
  deliver(handle_ready_to_receive, with_bit({0x00, 0x07}, true));
  EXPECT_EQ(peer_traffic.send_course_file, 0);
  EXPECT_EQ(peer_traffic.course_set_id, 0);
  // Asked once, answered twice: one send.
  peer_traffic.course_announced = 1;
  deliver(handle_ready_to_receive, with_bit({0x00, 0x08}, true));
  EXPECT_EQ(peer_traffic.send_course_file, 1);
  EXPECT_EQ(peer_traffic.course_set_id, 8);
  peer_traffic.send_course_file = 0;  // the network thread sent it
  // The announcement was used up by the answer before, so this later answer changes neither the
  // send flag nor the stored set id, which stays 8.
  deliver(handle_ready_to_receive, with_bit({0x00, 0x09}, true));
  EXPECT_EQ(peer_traffic.send_course_file, 0);
  EXPECT_EQ(peer_traffic.course_set_id, 8);
}

// This test uses no fixture, so peer_message_allowed is the real check from_opponent_in_game, and
// with no session any packet, or a null one, is rejected.
TEST(PeerMessageSender, NothingCountsAsTheOpponentsWithoutARunningGame) {
  RakNet::Packet packet;
  packet.guid = RakNet::RakNetGUID(42);
  EXPECT_FALSE(from_opponent_in_game(&packet));  // no session at all
  EXPECT_FALSE(from_opponent_in_game(nullptr));
  // Every handler asks first: without a session none of them stores anything.
  net_link = NetLink{};
  peer_traffic = PeerTraffic{};
  score_board = ScoreBoard{};
  // Set so that handle_ready_to_receive would start a send if its sender check let the message
  // through.
  peer_traffic.course_announced = 1;
  deliver(handle_putt_pressed, aim_payload(90.0f, 10.0f, 1.0f, 2.0f, 1));
  deliver(handle_starting, starting_payload("Eve", 3, "Eve", 5, 7));
  deliver(handle_ready_to_receive, with_bit({0x12, 0x34}, true));
  deliver(handle_ready_to_go, with_bit({}, true));
  EXPECT_EQ(peer_traffic.remote_aim_start, 0);
  EXPECT_EQ(peer_traffic.players_known, 0);
  EXPECT_EQ(peer_traffic.send_course_file, 0);
  EXPECT_EQ(peer_traffic.ready_to_go_received, 0);
  EXPECT_STREQ(score_board.player_names[0], "");
}

// Everything a handler may store, on one line: equal lines, nothing stored.
std::string stored_state() {
  const PeerTraffic& t = peer_traffic;
  char line[1024];
  // The output is cut off at 1024 bytes, which is why the chat history, whose length varies, is
  // appended outside the buffer.
  std::snprintf(line, sizeof line,
                "%s/%s %d/%d %d known=%d ready=%d/%d pick=%d aiming=%d shot=%d turn=%d starts=%d/%d stopped=%d "
                "aim=%g/%g/%g/%g/%d shot=%g/%g/%d role=%d counter=%d set=%d send=%d/%d/%d/%d loaded=%d clicked=%d "
                "receiver=%d",
                score_board.player_names[0], score_board.player_names[1], score_board.ball_colours[0],
                score_board.ball_colours[1], score_board.player_count, t.players_known, t.ready_to_go_received,
                t.ready_with_course_received, t.pick_up_ball_received, t.remote_aiming, t.remote_shot_received,
                t.remote_turn_active, t.remote_aim_start, t.remote_shot_start, t.remote_stopped,
                static_cast<double>(t.remote_aim_angle), static_cast<double>(t.remote_aim_power),
                static_cast<double>(t.remote_aim_box_x), static_cast<double>(t.remote_aim_box_y),
                t.remote_mouse_putt_mode, static_cast<double>(t.shot_power), static_cast<double>(t.remote_shot_angle),
                t.shot_flag, t.online_start_role, t.start_counter, t.course_set_id, t.send_course_file,
                t.send_ready_to_go, t.send_stopped_putting, t.send_shot, net_link.online_course_loaded, shot_clicked,
                net_plugins.file_receiver != nullptr);
  return std::string(line) + " history=" + message_window.message_history;
}

// Sends each message from a chosen node of the mesh, so that the real sender check sees a true
// GUID and address.
class PeerMessageGate : public OpponentMesh {
 protected:
  // A fresh session in `phase` in which every handler, let through, would store something.
  void fresh_session(int phase) {
    // Detaches the file transfer and attaches it again, so every session starts with its own
    // transfer, whatever a previous delivery did to it.
    detach_file_transfer(game_side.peer);
    attach_file_transfer(game_side.peer);
    net_link = NetLink{};
    peer_traffic = PeerTraffic{};
    message_window = MessageWindow{};
    score_board = ScoreBoard{};
    shot_clicked = true;
    // The role, the loaded course, the announcement and the pending stop are all set so that each
    // of the ten handlers, once let through, has something to change.
    std::snprintf(net_link.session_role, sizeof net_link.session_role, "player1");
    net_link.online_course_loaded = 1;
    peer_traffic.course_announced = 1;
    peer_traffic.send_stopped_putting = 1;
    game.phase = phase;
  }

  // Copies the node's GUID and its address as seen from game_side into the packet; these are the
  // fields the sender check compares.
  void deliver_from(const nettest::Node& from, void (*handler)(RakNet::BitStream*, RakNet::Packet*), Bytes bytes) {
    RakNet::BitStream stream(bytes.data(), static_cast<unsigned>(bytes.size()), true);
    RakNet::Packet packet;
    packet.guid = from.Guid();
    packet.systemAddress = game_side.AddressOf(from);
    handler(&stream, &packet);
  }

};

TEST_F(PeerMessageGate, FromTheOpponentEveryHandlerStoresInAGameAndNothingInAnyOtherPhase) {
  Bytes chat, course;
  put_text(chat, "Bob> hi");
  put_text(course, "C:\\golf\\Spring.cor");
  const struct {
    const char* name;
    void (*handler)(RakNet::BitStream*, RakNet::Packet*);
    Bytes bytes;
  } messages[] = {
      {"InGameChat", handle_in_game_chat, chat},
      {"Mouse_Putt_Pressed", handle_mouse_putt_pressed, shot_payload(30.0f, 12.5f, 31.0f)},
      {"Ready_To_Receive", handle_ready_to_receive, with_bit({0x12, 0x34}, true)},
      {"Transfer_Course", handle_transfer_course, course},
      {"Ready_With_Course", handle_ready_with_course, with_bit({}, true)},
      {"Ready_To_Go", handle_ready_to_go, with_bit({}, true)},
      {"Starting", handle_starting, starting_payload("Eve", 3, "Mal", 5, 1)},
      {"Pick_Up_Ball", handle_pick_up_ball, with_bit({}, true)},
      {"Stopped_Putting", handle_stopped_putting, with_bit({}, false)},
      {"Putt_Pressed", handle_putt_pressed, aim_payload(90.0f, 10.0f, 1.0f, 2.0f, 1)},
  };
  // The phase 1 appears among the named phases as a plain number and is tested like the others:
  // only IN_GAME may let a message act.
  const int phases[] = {CONNECT_ROOMS_HOST, 1, LIST_ROOMS, PUNCH_TO_ROOM_HOST, CONNECT_ROOM_HOST,
                        PUNCH_TO_MESH, IN_ROOM, IN_LOBBY, IN_GAME, LEAVE};
  for (const auto& m : messages) {
    for (int phase : phases) {
      SCOPED_TRACE(std::string(m.name) + " in phase " + std::to_string(phase));
      fresh_session(phase);
      const std::string before = stored_state();
      deliver_from(opponent, m.handler, m.bytes);
      // In a game every message from the opponent must change some part of stored_state; in every
      // other phase nothing may change.
      if (phase == IN_GAME)
        EXPECT_NE(stored_state(), before) << "the opponent's message in a game must act";
      else
        EXPECT_EQ(stored_state(), before);
    }
    // The same message sent by a node that is not the opponent must change nothing, even in a
    // game.
    SCOPED_TRACE(std::string(m.name) + " from a stranger in a game");
    fresh_session(IN_GAME);
    const std::string before = stored_state();
    deliver_from(stranger, m.handler, m.bytes);
    EXPECT_EQ(stored_state(), before);
  }
}

// No session is set up, so the announcement is rejected before any name is taken from it.
TEST_F(PeerMessages, CourseAnnouncedOutsideARunningGameIsIgnored) {
  Bytes announcement;
  put_text(announcement, "C:\\golf\\Spring.cor");
  deliver(handle_transfer_course, announcement);  // no session at all
  EXPECT_EQ(peer_traffic.course_set_id, 0);
}

// Only the text after the last '/', '\\' or drive ':' is kept; each byte outside letters, digits,
// blank, '_', '.' and '-' becomes '_'; ".cor" is added unless the name already ends in it in any
// case.
TEST(ReceivedCourseName, OnlyTheLastPartOfTheAnnouncedPathIsUsed) {
  const struct {
    const char* announced;
    const char* stored;
  } cases[] = {
      {"C:\\golf\\Spring.cor", "Spring.cor"},
      {"/home/ann/courses/Spring.cor", "Spring.cor"},
      {"../../etc/passwd", "passwd.cor"},
      {"C:Spring.cor", "Spring.cor"},
      {"Spring.cor", "Spring.cor"},
      {"C:\\golf\\", "nofilename.cor"},
      {"C:", "nofilename.cor"},
      {"", "nofilename.cor"},
      {"a/..", "nofilename.cor"},
      {"..", "nofilename.cor"},
      {".", "nofilename.cor"},
      // Only letters, digits, blank, '_', '.' and '-' are kept; a course always ends in ".cor".
      {"C:\\golf\\Spring Hills_2-b.cor", "Spring Hills_2-b.cor"},
      {"evil$(rm -rf x);`id`.cor", "evil__rm -rf x___id_.cor"},
      {"tab\there\n.cor", "tab_here_.cor"},
      {"caf\xc3\xa9.cor", "caf__.cor"},
      {"Spring.COR", "Spring.COR"},
      {"Spring", "Spring.cor"},
      {"notes.txt", "notes.txt.cor"},
  };
  // The two bytes of "é" turn into two '_' because the name is checked byte by byte; an empty
  // result or "." or ".." gives "nofilename.cor".
  for (const auto& c : cases) EXPECT_EQ(received_course_base_name(c.announced), c.stored) << c.announced;
}

}  // namespace
