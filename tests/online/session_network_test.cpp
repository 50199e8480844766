// Real sessions over loopback inside a private network namespace that this test makes (there
// ports 80 and 61111 are free and UPnP finds no gateway): the rooms server and headless
// session drivers in separate processes meet in a room, play, lose each other and refuse a
// third system. (The window shows "=" as a blank, so "Reason=" reads "Reason ".)
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/bit_stream.h"
#include "net/nat_punchthrough.h"
#include "session_fixture.h"
#include "net/rak_peer.h"
#include "net/rak_string.h"
#include "net/rpc4.h"

namespace {

// The third system plays from another machine, across a line: a game answers no connect from
// an address that holds a connection there already, and the joiner's comes from the players'
// own. Every game reaches the rooms server at the line's near address, so that each can reach
// where the facilitator says the others are.
TEST_F(SessionNetwork, TwoGamesMeetInARoomAndAThirdIsRefused) {
  DelayedLink link(std::chrono::milliseconds(0));
  ASSERT_TRUE(link.ok()) << link.error();
  const std::vector<std::string> near{"--host", DelayedLink::NEAR_IP};
  creator_ = driver("Ann", "--create", "Bob", 1, near);
  ASSERT_GE(creator_->wait_for("phase 6"), 0) << creator_->all_lines();
  joiner_ = driver("Cid", "--join", "Bob", 2, near);
  ASSERT_GE(joiner_->wait_for("phase 7"), 0) << joiner_->all_lines();
  ASSERT_GE(creator_->wait_for("phase 7"), 0) << creator_->all_lines();
  ASSERT_GE(creator_->wait_for("request play_menu"), 0) << creator_->all_lines();
  ASSERT_GE(creator_->wait_for("phase 8"), 0) << creator_->all_lines();
  ASSERT_GE(joiner_->wait_for("phase 8"), 0) << joiner_->all_lines();
  EXPECT_GE(joiner_->wait_for("text: Game join request accepted"), 0) << joiner_->all_lines();
  // The host locked the room when it let the joiner in; the joiner's copy arrives locked.
  EXPECT_GE(joiner_->wait_for("text: Downloaded game. locked 1. inLobby 1"), 0) << joiner_->all_lines();
  // The joiner receives the host's two teams and player; the host receives the joiner's player.
  EXPECT_GE(joiner_->wait_for("text: Downloaded team. name Team1"), 0) << joiner_->all_lines();
  EXPECT_GE(joiner_->wait_for("text: Downloaded team. name Team2"), 0) << joiner_->all_lines();
  EXPECT_GE(joiner_->wait_for("text: Downloaded user. name"), 0) << joiner_->all_lines();
  EXPECT_GE(creator_->wait_for("text: Downloaded user. name"), 0) << creator_->all_lines();
  size_t playing = creator_->line_count();

  size_t joiner_playing = joiner_->line_count();
  auto third = driver("Dee", "--join", "zibs->zibs", 1, near, link.far_namespace());
  // Counted from the line that said so: later lines may already have arrived.
  const int rejected = third->wait_for("text: Join rejected. Reason Game is locked");
  ASSERT_GE(rejected, 0) << third->all_lines();
  EXPECT_GE(third->wait_for("phase 2", rejected), 0) << third->all_lines();
  // A locked room refuses at once, without its member list: the third never learns of the
  // joiner, so it neither punches to it nor connects to it.
  EXPECT_FALSE(third->seen("phase 5")) << third->all_lines();
  EXPECT_FALSE(third->seen("Host sent us system list")) << third->all_lines();
  // The refused system goes away, and the room's players stay.
  third->kill_now();
  EXPECT_FALSE(joiner_->seen("ID_NEW_INCOMING_CONNECTION", joiner_playing)) << joiner_->all_lines();
  EXPECT_FALSE(joiner_->seen("phase 2", joiner_playing)) << joiner_->all_lines();
  EXPECT_FALSE(joiner_->seen("request quit_notice", joiner_playing)) << joiner_->all_lines();
  EXPECT_FALSE(creator_->seen("phase 2", playing)) << creator_->all_lines();
  EXPECT_FALSE(creator_->seen("request quit_notice", playing)) << creator_->all_lines();
}

// A system on an address of its own that names the ten peer messages itself. A game answers
// only connects a punch introduced, so it asks the rooms server's facilitator for a punch to
// the game's GUID, as anyone can while the game lists a room, and connects from the same
// socket to where the punch reached the game.
class Stranger {
 public:
  Stranger() {
    RakNet::SocketDescriptor socket(0, "127.0.0.2");
    started_ = peer_->Startup(2, &socket, 1) == RakNet::RAKNET_STARTED;
    peer_->AttachPlugin(&rpc_);
    peer_->AttachPlugin(&punch_);
  }
  ~Stranger() {
    peer_->Shutdown(0);
    RakNet::RakPeerInterface::DestroyInstance(peer_);
  }
  bool connect(RakNet::RakNetGUID game) {
    if (!started_ ||
        peer_->Connect("127.0.0.1", FACILITATOR.GetPort(), nullptr, 0) != RakNet::CONNECTION_ATTEMPT_STARTED ||
        !pump_until([&] { return peer_->GetConnectionState(FACILITATOR) == RakNet::IS_CONNECTED; }))
      return false;
    // The facilitator lets a few punches a second through per address: "not now" is asked again.
    punch_result_ = RakNet::ID_NAT_ALREADY_IN_PROGRESS;
    for (int ask = 0; ask < 100 && punch_result_ == RakNet::ID_NAT_ALREADY_IN_PROGRESS; ++ask) {
      if (ask > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      punch_result_ = 0;
      if (!punch_.OpenNAT(game, FACILITATOR) || !pump_until([&] { return punch_result_ != 0; })) return false;
    }
    if (punch_result_ != RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED) return false;
    const std::string ip = punched_at_.ToString(false);
    if (peer_->Connect(ip.c_str(), punched_at_.GetPort(), nullptr, 0) != RakNet::CONNECTION_ATTEMPT_STARTED)
      return false;
    return pump_until([&] { return game_ != RakNet::UNASSIGNED_RAKNET_GUID; });
  }
  void signal(const char* name, RakNet::BitStream& payload) {
    rpc_.Signal(name, &payload, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, game_, false, false);
  }
  // Leaves after everything sent so far has arrived: the game sees the goodbye last.
  bool hang_up() {
    peer_->CloseConnection(game_, true, 0, RakNet::LOW_PRIORITY);
    return pump_until([&] { return peer_->GetConnectionState(game_) != RakNet::IS_CONNECTED &&
                                   peer_->GetConnectionState(game_) != RakNet::IS_DISCONNECTING; });
  }

 private:
  inline static const RakNet::SystemAddress FACILITATOR{"127.0.0.1", 61111};

  bool pump_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + WAIT;
    while (std::chrono::steady_clock::now() < end) {
      while (RakNet::Packet* packet = peer_->Receive()) {
        const unsigned char id = packet->data[0];
        if (packet->wasGeneratedLocally && id >= RakNet::ID_NAT_TARGET_NOT_CONNECTED &&
            id <= RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED) {
          punch_result_ = id;
          punched_at_ = packet->systemAddress;
        } else if (id == RakNet::ID_CONNECTION_REQUEST_ACCEPTED && packet->systemAddress != FACILITATOR) {
          game_ = packet->guid;
        }
        peer_->DeallocatePacket(packet);
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  RakNet::RakPeerInterface* peer_ = RakNet::RakPeerInterface::GetInstance();
  RakNet::RPC4 rpc_;
  RakNet::NatPunchthroughClient punch_;
  RakNet::RakNetGUID game_ = RakNet::UNASSIGNED_RAKNET_GUID;
  RakNet::SystemAddress punched_at_;
  unsigned char punch_result_ = 0;
  bool started_ = false;
};

TEST_F(SessionNetwork, AStrangersPeerMessagesChangeNothingInARunningGame) {
  meet_and_play();
  // The creator still lists the placeholder room it posted beside its own: a stranger can get
  // a punch to it.
  const RakNet::RakNetGUID creator_guid = guid_of(*creator_);
  ASSERT_NE(creator_guid, RakNet::UNASSIGNED_RAKNET_GUID) << creator_->all_lines();
  // The players have told each other their names: the game is settled.
  std::string before;
  for (int i = 0; i < 300 && before.find("known=1") == std::string::npos; ++i) {
    before = state_of(*creator_);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(before.find("names=Ann/Cid"), std::string::npos) << before << "\n" << creator_->all_lines();

  Stranger stranger;
  ASSERT_TRUE(stranger.connect(creator_guid)) << creator_->all_lines();
  auto with_bool = [](bool value) {
    RakNet::BitStream b;
    b.Write(value);
    return b;
  };
  RakNet::BitStream chat, aim, shot, course, receive, starting;
  chat.Write(RakNet::RakString("Mallory> I rename you"));
  for (float f : {45.0f, 20.0f, 3.0f, 4.0f}) aim.Write(f);
  aim.Write(static_cast<std::int32_t>(1));
  for (float f : {45.0f, 30.0f, 46.0f}) shot.Write(f);
  shot.Write(static_cast<std::int32_t>(1));
  shot.Write(true);
  course.Write(RakNet::RakString("C:\\golf\\Trap.cor"));
  receive.Write(static_cast<std::uint16_t>(77));
  receive.Write(true);
  starting.Write(true);
  starting.Write(RakNet::RakString("Mallory"));
  starting.Write(static_cast<std::int32_t>(7));
  starting.Write(RakNet::RakString("Mallory"));
  starting.Write(static_cast<std::int32_t>(8));
  starting.Write(static_cast<std::int32_t>(9));
  RakNet::BitStream ready_with_course = with_bool(true), ready_to_go = with_bool(false),
                    pick_up = with_bool(true), stopped = with_bool(false);
  // Marked before the first message: the game may answer it before the last one goes out.
  const size_t sent = creator_->line_count();
  stranger.signal("InGameChat", chat);
  stranger.signal("Stopped_Putting", stopped);
  stranger.signal("Putt_Pressed", aim);
  stranger.signal("Mouse_Putt_Pressed", shot);
  stranger.signal("Transfer_Course", course);
  stranger.signal("Ready_To_Receive", receive);
  stranger.signal("Ready_With_Course", ready_with_course);
  stranger.signal("Ready_To_Go", ready_to_go);
  stranger.signal("Starting", starting);
  stranger.signal("Pick_Up_Ball", pick_up);
  stranger.hang_up();
  // The first of them is dropped and the stranger disconnected, which the game says once.
  ASSERT_GE(creator_->wait_for("text: Dropped ID_RPC_PLUGIN from", sent), 0) << creator_->all_lines();
  EXPECT_EQ(state_of(*creator_), before);
  EXPECT_FALSE(creator_->seen("request quit_notice")) << creator_->all_lines();
  EXPECT_FALSE(creator_->seen("phase 2", sent)) << creator_->all_lines();
}

// Whether something takes TCP connections on port 80 within the deadline.
bool rooms_http_listening() {
  const auto end = std::chrono::steady_clock::now() + WAIT;
  while (std::chrono::steady_clock::now() < end) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class RefusingRoomsServer : public SessionNetwork {
 protected:
  void SetUp() override {
    SessionNetwork::SetUp();
    if (IsSkipped()) return;
    // The real facilitator stays on UDP 61111; its HTTP side moves out of the way.
    server_->kill_now();
    server_ = std::make_unique<Child>(std::vector<std::string>{ROOMS_SERVER, "--http-port", "8081"});
  }
};

TEST_F(RefusingRoomsServer, ARefusedPostLeavesTheRoomQuietlyAndListsTheRoomsAgain) {
  RefusingRoomsHttp http(R"({"GET": []})");
  ASSERT_TRUE(http.ok());
  auto creator = driver("Ann", "--create", "Solo");
  int in_room = creator->wait_for("phase 6");
  ASSERT_GE(in_room, 0) << creator->all_lines();
  int told = creator->wait_for("text: The server did not list your game: guid is not connected to the facilitator", in_room);
  ASSERT_GE(told, 0) << creator->all_lines();
  EXPECT_GE(creator->wait_for("phase 2", told), 0) << creator->all_lines();
  EXPECT_GE(creator->wait_for("request online_menu", told), 0) << creator->all_lines();
  EXPECT_FALSE(creator->seen("Posted game session")) << creator->all_lines();
  EXPECT_FALSE(creator->seen("request quit_notice")) << creator->all_lines();
  EXPECT_EQ(http.own_posts(), 1);
}

TEST_F(RefusingRoomsServer, ARefusedPlaceholderIsNotPostedAgainAfterEveryList) {
  // One real room: the placeholder is posted beside it, refused, and the list comes again.
  RefusingRoomsHttp http(R"({"GET": [{"roomName": "Lone", "natTypes": ["5"], "guid": "123"}]})");
  ASSERT_TRUE(http.ok());
  auto player = driver("Fay", "--join", "Nobody");  // looks at the list again every 300 ms
  ASSERT_GE(player->wait_for("request online_menu"), 0) << player->all_lines();
  for (int i = 0; i < 200 && http.lists() < 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(http.lists(), 6) << player->all_lines();
  EXPECT_EQ(http.placeholder_posts(), 1) << player->all_lines();
}

TEST_F(SessionNetwork, ALostRoomsHostBeforeAGameEndsTheSessionWithItsDialog) {
  auto creator = driver("Ann", "--create", "Solo");
  ASSERT_GE(creator->wait_for("phase 6"), 0) << creator->all_lines();
  server_->kill_now();
  int lost = creator->wait_for("text: Server connection lost");
  ASSERT_GE(lost, 0) << creator->all_lines();
  EXPECT_GE(creator->wait_for("request connect_failed 1", lost), 0) << creator->all_lines();
  EXPECT_GE(creator->wait_for("ended", lost), 0) << creator->all_lines();
}

TEST_F(SessionNetwork, ARunningGameOutlivesTheRoomsHostAndAJoinWithoutItEndsTheSession) {
  meet_and_play();
  size_t creator_playing = creator_->line_count(), joiner_playing = joiner_->line_count();
  server_->kill_now();
  ASSERT_GE(creator_->wait_for("text: Server connection lost", creator_playing), 0) << creator_->all_lines();
  ASSERT_GE(joiner_->wait_for("text: Server connection lost", joiner_playing), 0) << joiner_->all_lines();
  EXPECT_FALSE(creator_->seen("phase", creator_playing)) << creator_->all_lines();
  EXPECT_FALSE(joiner_->seen("phase", joiner_playing)) << joiner_->all_lines();
  EXPECT_FALSE(creator_->seen("request connect_failed")) << creator_->all_lines();

  // The rooms server comes back with a new room; the joiner, its game over, joins that one
  // without a facilitator: the join cannot start, and the session ends with the dialog.
  server_ = std::make_unique<Child>(std::vector<std::string>{ROOMS_SERVER});
  // A list request refused while nothing listens yet gets no answer, so no online menu opens
  // and nothing asks for the list again: the joiner would wait for ever. Its game ends (and
  // its list is asked for) only once the server takes requests.
  ASSERT_TRUE(rooms_http_listening());
  creator_->send("exit");
  ASSERT_GE(joiner_->wait_for("request quit_notice 1", joiner_playing), 0) << joiner_->all_lines();
  // (After the creator's leave, which deletes its room's name from the list.)
  ASSERT_GE(creator_->wait_for("request quit_notice 0", creator_playing), 0) << creator_->all_lines();
  auto newcomer = driver("Dee", "--create", "Bob");
  ASSERT_GE(newcomer->wait_for("text: Posted game session. In room."), 0) << newcomer->all_lines();
  int cannot = joiner_->wait_for("text: Cannot reach the server to join the game.", joiner_playing);
  ASSERT_GE(cannot, 0) << joiner_->all_lines() << "\nthe newcomer:\n" << newcomer->all_lines();
  EXPECT_GE(joiner_->wait_for("request connect_failed 1", cannot), 0) << joiner_->all_lines();
  EXPECT_GE(joiner_->wait_for("ended", cannot), 0) << joiner_->all_lines();
}

TEST_F(SessionNetwork, ANetworkThatCannotStartEndsTheSessionWithItsDialog) {
  auto player = std::make_unique<Child>(std::vector<std::string>{SESSION_DRIVER, "--create", "Solo", "--host",
                                                                   "localhost", "--no-free-descriptors", "1"});
  EXPECT_GE(player->wait_for("text: Could not start networking."), 0) << player->all_lines();
  EXPECT_GE(player->wait_for("request connect_failed 2"), 0) << player->all_lines();
  EXPECT_GE(player->wait_for("ended"), 0) << player->all_lines();
}

TEST_F(SessionNetwork, ALostOpponentGivesTheQuitNoticeAndTheRoomList) {
  meet_and_play();
  size_t before = creator_->line_count();
  joiner_->kill_now();
  int notice = creator_->wait_for("request quit_notice 1", before);
  ASSERT_GE(notice, 0) << creator_->all_lines();
  EXPECT_GE(creator_->wait_for("phase 2", notice), 0) << creator_->all_lines();
  EXPECT_GE(creator_->wait_for("request online_menu", notice), 0) << creator_->all_lines();
}

TEST_F(SessionNetwork, ASystemWithoutARoomRefusesAJoinAndTheRefusedOneHangsUp) {
  // The creator leaves its room again; its placeholder stays listed under its GUID.
  auto former_host = driver("Ann", "--create", "Bob");
  ASSERT_GE(former_host->wait_for("phase 6"), 0) << former_host->all_lines();
  former_host->send("exit");
  int left = former_host->wait_for("request quit_notice 0");
  ASSERT_GE(left, 0) << former_host->all_lines();

  auto joiner = driver("Cid", "--join", "zibs->zibs");
  ASSERT_GE(joiner->wait_for("phase 4"), 0) << joiner->all_lines();
  int denied = joiner->wait_for("text: Join request denied");
  ASSERT_GE(denied, 0) << joiner->all_lines();
  EXPECT_GE(joiner->wait_for("phase 2", denied), 0) << joiner->all_lines();
  // The refused system closes its connection, or the former host closes it first.
  bool closed = false;
  for (int i = 0; i < 900 && !closed; ++i) {
    closed = former_host->seen("text: Peer connection lost. Reason ID_DISCONNECTION_NOTIFICATION", left) ||
             former_host->seen("text: Closing the connection of", left);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(closed) << former_host->all_lines();
  EXPECT_FALSE(former_host->seen("request quit_notice 1", left)) << former_host->all_lines();
}

TEST_F(SessionNetwork, NoRoomsServerEndsTheSessionWithTheFailureDialog) {
  server_->kill_now();
  auto lonely = driver("Eve", "--create", "Solo");
  EXPECT_GE(lonely->wait_for("request connect_failed"), 0) << lonely->all_lines();
  EXPECT_GE(lonely->wait_for("ended"), 0) << lonely->all_lines();

  // An empty address is accepted by the dialogs and fails here, at the Connect call.
  auto nowhere = std::make_unique<Child>(std::vector<std::string>{SESSION_DRIVER, "--create", "Solo", "--host", ""});
  EXPECT_GE(nowhere->wait_for("text: Failed connect call to . Code"), 0) << nowhere->all_lines();
  EXPECT_GE(nowhere->wait_for("request connect_failed"), 0) << nowhere->all_lines();
  EXPECT_GE(nowhere->wait_for("ended"), 0) << nowhere->all_lines();
}

TEST_F(SessionNetwork, ARoomListFollowsTheUpnpStepWithoutAGateway) {
  auto player = driver("Fay", "--join", "Nobody");
  int discovering = player->wait_for("text: Discovering UPNP...");
  ASSERT_GE(discovering, 0) << player->all_lines();
  int listing = player->wait_for("text: Downloading rooms...", discovering);
  ASSERT_GE(listing, 0) << player->all_lines();
  EXPECT_EQ(listing, discovering + 2) << "only the phase line between them:\n" << player->all_lines();
  EXPECT_GE(player->wait_for("text: No Games.", listing), 0) << player->all_lines();
  player->send("stop");
  EXPECT_GE(player->wait_for("ended"), 0) << player->all_lines();
}

}  // namespace

// Punch-through against strangers: systems of our own on the networking layer that talk the
// punch protocol by hand, each bound to its own loopback address (127.0.0.2 and up: the real
// players all come from 127.0.0.1).
namespace {

constexpr unsigned short FACILITATOR_PORT = 61111;

class PunchPeer {
 public:
  explicit PunchPeer(const std::string& ip) {
    RakNet::SocketDescriptor socket(0, ip.c_str());
    started_ = peer_->Startup(4, &socket, 1) == RakNet::RAKNET_STARTED;
  }
  ~PunchPeer() {
    peer_->Shutdown(0);
    RakNet::RakPeerInterface::DestroyInstance(peer_);
  }
  // Starts connecting to the system on this loopback port (again, after a loss).
  void connect(unsigned short port) {
    if (started_ && !connected(port)) peer_->Connect("127.0.0.1", port, nullptr, 0);
  }
  bool connected(unsigned short port = FACILITATOR_PORT) {
    return peer_->GetConnectionState(RakNet::SystemAddress("127.0.0.1", port)) == RakNet::IS_CONNECTED;
  }
  void pump() {
    while (RakNet::Packet* packet = peer_->Receive()) {
      received_.emplace_back(packet->data, packet->data + packet->length);
      peer_->DeallocatePacket(packet);
    }
  }
  void send(const RakNet::BitStream& message, unsigned short port = FACILITATOR_PORT) {
    peer_->Send(&message, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, RakNet::SystemAddress("127.0.0.1", port),
                false);
  }
  // Asks the facilitator (connected on its port) for a punch to `target`.
  void ask_punch(RakNet::RakNetGUID target) {
    RakNet::BitStream ask;
    ask.Write(static_cast<RakNet::MessageID>(RakNet::ID_NAT_PUNCHTHROUGH_REQUEST));
    ask.Write(target);
    send(ask);
  }
  // The facilitator's go-aheads to this opener, and its refusals with this reason.
  int go_aheads() const { return count([](const Bytes& m) { return m[0] == RakNet::ID_NAT_CONNECT_AT_TIME; }); }
  int refusals(unsigned char reason) const {
    return count([&](const Bytes& m) { return m.size() > 1 && m[0] == RakNet::ID_NAT_PUNCHTHROUGH_RESULT && m[1] == reason; });
  }
  RakNet::RakNetGUID guid() const { return peer_->GetMyGUID(); }

 private:
  using Bytes = std::vector<unsigned char>;
  int count(const std::function<bool(const Bytes&)>& match) const {
    int n = 0;
    for (const Bytes& m : received_) n += !m.empty() && match(m);
    return n;
  }
  RakNet::RakPeerInterface* peer_ = RakNet::RakPeerInterface::GetInstance();
  std::vector<Bytes> received_;
  bool started_ = false;
};

bool pump_punch_peers(const std::vector<PunchPeer*>& peers, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + WAIT;
  while (std::chrono::steady_clock::now() < end) {
    for (PunchPeer* p : peers) p->pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A stranger connected only to the facilitator (four times, as one address may) asks it for a
// punch to the host every 60 ms on each connection, and another sends the host "connect at
// time" messages of its own, each naming another address as the opener; on a thread of their
// own until they are stopped. The host closes the forger at its first message, so the forger
// stays introduced (a punch request every few seconds, as often as the facilitator lets one
// through) and connects again each time from the same socket.
class PunchFlood {
 public:
  PunchFlood(RakNet::RakNetGUID host, unsigned short host_port)
      : thread_([this, host, host_port] { run(host, host_port); }) {}
  ~PunchFlood() {
    stop_ = true;
    thread_.join();
  }
  int requests() const { return requests_; }
  int go_aheads() const { return go_aheads_; }
  int forged() const { return forged_; }

 private:
  void run(RakNet::RakNetGUID host, unsigned short host_port) {
    std::vector<std::unique_ptr<PunchPeer>> askers;
    for (int i = 0; i < 4; ++i) askers.push_back(std::make_unique<PunchPeer>("127.0.0.2"));
    PunchPeer forger("127.0.0.3");
    auto next_ask = std::chrono::steady_clock::now();
    for (unsigned tick = 0; !stop_; ++tick) {
      forger.pump();
      forger.connect(FACILITATOR_PORT);
      if (forger.connected() && std::chrono::steady_clock::now() >= next_ask) {
        forger.ask_punch(host);
        next_ask = std::chrono::steady_clock::now() + std::chrono::milliseconds(3300);
      }
      if (forger.go_aheads() > 0) forger.connect(host_port);  // again whenever the host has closed it
      int go_aheads = 0;
      for (auto& asker : askers) {
        asker->pump();
        asker->connect(FACILITATOR_PORT);
        if (asker->connected()) {
          asker->ask_punch(host);
          ++requests_;
        }
        go_aheads += asker->go_aheads();
      }
      if (forger.connected(host_port)) {
        RakNet::BitStream go;
        go.Write(static_cast<RakNet::MessageID>(RakNet::ID_NAT_CONNECT_AT_TIME));
        go.Write(static_cast<std::uint64_t>(tick));
        go.Write(RakNet::RakNetGUID(1000 + tick));
        go.Write(RakNet::SystemAddress(("127.0.0." + std::to_string(10 + tick % 200)).c_str(), 9));
        go.Write(false);
        forger.send(go, host_port);
        ++forged_;
      }
      go_aheads_ = go_aheads;
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0}, go_aheads_{0}, forged_{0};
  std::thread thread_;
};

TEST_F(SessionNetwork, PunchSpamAtAListedHostLeavesTheRealJoinerItsJoin) {
  auto host = driver("Ann", "--create", "Bob");
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  const RakNet::RakNetGUID host_guid = guid_of(*host);
  const unsigned short host_port = started_port(*host);
  ASSERT_NE(host_port, 0) << host->all_lines();

  PunchFlood flood(host_guid, host_port);
  // Long enough for the host's answering punches to pile up, were they let.
  const auto end = std::chrono::steady_clock::now() + WAIT;
  while ((flood.go_aheads() < 1 || flood.forged() < 20) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(flood.go_aheads(), 1) << "the facilitator lets a stranger punch to a listed host now and then";
  ASSERT_GE(flood.forged(), 20);

  auto joiner = driver("Cid", "--join", "Bob");  // one try, as a player makes it
  ASSERT_GE(joiner->wait_for("phase 7"), 0) << joiner->all_lines() << "\nthe host:\n" << host->all_lines();
  EXPECT_GE(host->wait_for("phase 7"), 0) << host->all_lines();
  EXPECT_FALSE(joiner->seen("MUST CREATE ROOM")) << joiner->all_lines();
  EXPECT_GT(flood.requests(), flood.go_aheads());
}

TEST_F(SessionNetwork, TheFacilitatorPunchesOnlyToListedRoomsAndAFewTimesASecondPerAddress) {
  auto host = driver("Ann", "--create", "Bob");
  ASSERT_GE(host->wait_for("text: Posted game session. In room."), 0) << host->all_lines();
  const RakNet::RakNetGUID host_guid = guid_of(*host);

  // Six systems from one address, one from another, and one that lists no room.
  std::vector<std::unique_ptr<PunchPeer>> crowd;
  for (int i = 0; i < 6; ++i) crowd.push_back(std::make_unique<PunchPeer>("127.0.0.2"));
  PunchPeer loner("127.0.0.3"), roomless("127.0.0.4");
  std::vector<PunchPeer*> all{&loner, &roomless};
  for (auto& p : crowd) all.push_back(p.get());
  for (PunchPeer* p : all) p->connect(FACILITATOR_PORT);
  ASSERT_TRUE(pump_punch_peers(all, [&] {
    for (PunchPeer* p : all)
      if (!p->connected()) return false;
    return true;
  }));

  // Connected to the facilitator, but without a room: no punch goes there.
  loner.ask_punch(roomless.guid());
  auto loner_answers = [&] {
    return loner.go_aheads() + loner.refusals(RakNet::ID_NAT_TARGET_NOT_CONNECTED) +
           loner.refusals(RakNet::ID_NAT_TARGET_UNRESPONSIVE) + loner.refusals(RakNet::ID_NAT_ALREADY_IN_PROGRESS);
  };
  ASSERT_TRUE(pump_punch_peers(all, [&] { return loner_answers() == 1; }));
  EXPECT_EQ(loner.refusals(RakNet::ID_NAT_TARGET_NOT_CONNECTED), 1);

  // All at once from one address: a few go ahead, the rest are told to wait.
  for (auto& p : crowd) p->ask_punch(host_guid);
  auto answered = [&] {
    int n = 0;
    for (auto& p : crowd) n += p->go_aheads() + p->refusals(RakNet::ID_NAT_ALREADY_IN_PROGRESS);
    return n;
  };
  ASSERT_TRUE(pump_punch_peers(all, [&] { return answered() == 6; }));
  int went = 0;
  for (auto& p : crowd) went += p->go_aheads();
  EXPECT_EQ(went, 4);

  // Another address has its own count; the same opener again while its punch runs does not.
  loner.ask_punch(host_guid);
  ASSERT_TRUE(pump_punch_peers(all, [&] { return loner_answers() == 2; }));
  EXPECT_EQ(loner.go_aheads(), 1);
  loner.ask_punch(host_guid);
  ASSERT_TRUE(pump_punch_peers(all, [&] { return loner_answers() == 3; }));
  EXPECT_EQ(loner.refusals(RakNet::ID_NAT_ALREADY_IN_PROGRESS), 1);
  EXPECT_EQ(loner.go_aheads(), 1);
}

}  // namespace
