// Strangers that claim to be someone, against real sessions: connections under the GUID of
// the room host being joined (public in the room list), claimed again without end, a visitor
// whose join request was answered and that then floods the host, and a facilitator that
// answers a punch with "already in progress".
#include <enet/enet.h>

#include <functional>
#include <random>

#include "net/nat_punchthrough.h"
#include "net/packet_names.h"
#include "net/peer_wire.h"
#include "scripted_peers.h"
#include "session_fixture.h"

namespace {

using namespace RakNet;

// A stranger that claims a GUID of its choosing at a game, as anyone can, again and again. One
// bare ENet host (one socket) connects to the facilitator under a GUID of its own and asks it
// for a punch to the game, which is refused until the game lists a room; the go-ahead names
// the game's address, and the game's answer introduces our socket to it. From that socket the
// stranger then connects to the game, greets it under the claimed GUID and, whenever the
// connection ends (closed, refused or never answered), connects anew, asking for a punch again
// every few seconds to stay introduced.
class GuidClaimer {
 public:
  GuidClaimer(const char* bind_ip, RakNetGUID game, RakNetGUID claimed)
      : own_(std::random_device{}() | static_cast<uint64_t>(std::random_device{}()) << 32) {
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, bind_ip);
    bind.port = 0;
    host_ = enet_host_create(&bind, 2, NUMBER_OF_ORDERED_STREAMS, 0, 0);
    if (!host_) return;
    thread_ = std::thread([this, game, claimed] { serve(game, claimed); });
  }
  ~GuidClaimer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (host_) enet_host_destroy(host_);
  }
  // The GUID our facilitator connection is greeted under, once it is up.
  RakNetGUID own_guid() const { return own_; }
  bool at_facilitator() const { return at_facilitator_; }
  // Go-aheads for our punches: the game answered, so it introduced us.
  int go_aheads() const { return go_aheads_; }
  // Connections the game refused because another holds the GUID, and ones it closed later.
  int refused() const { return refused_; }
  int closed() const { return closed_; }

 private:
  static void send(ENetPeer* peer, const BitStream& message) {
    ENetPacket* packet =
        enet_packet_create(message.GetData(), message.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
  }
  static void greet(ENetPeer* peer, RakNetGUID guid) {
    BitStream greeting;
    PeerWire::WriteGreeting(greeting, guid);
    send(peer, greeting);
  }
  // The game's address from the facilitator's go-ahead (59: session, target, its address, opener).
  static bool read_go_ahead(const ENetPacket* packet, ENetAddress* game) {
    if (packet->dataLength == 0 || packet->data[0] != ID_NAT_CONNECT_AT_TIME) return false;
    BitStream in(packet->data, static_cast<unsigned>(packet->dataLength), false);
    in.IgnoreBytes(1);
    uint64_t session = 0;
    RakNetGUID target;
    SystemAddress at;
    if (!in.Read(session) || !in.Read(target) || !in.Read(at)) return false;
    game->host = at.address;
    game->port = at.port;
    return true;
  }

  void serve(RakNetGUID game, RakNetGUID claimed) {
    using Clock = std::chrono::steady_clock;
    ENetAddress facilitator_address{}, game_address{};
    enet_address_set_host_ip(&facilitator_address, "127.0.0.1");
    facilitator_address.port = 61111;
    ENetPeer* facilitator =
        enet_host_connect(host_, &facilitator_address, NUMBER_OF_ORDERED_STREAMS, PeerWire::PROTOCOL_VERSION);
    ENetPeer* peer = nullptr;  // at the game
    auto next_ask = Clock::now(), next_connect = Clock::now();
    while (!stop_) {
      ENetEvent event;
      while (enet_host_service(host_, &event, 5) > 0) {
        if (facilitator && event.peer == facilitator) {
          if (event.type == ENET_EVENT_TYPE_CONNECT) {
            greet(facilitator, own_);
            at_facilitator_ = true;
          } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            if (read_go_ahead(event.packet, &game_address)) ++go_aheads_;
            enet_packet_destroy(event.packet);
          } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            at_facilitator_ = false;
            facilitator = nullptr;
          }
        } else if (event.type == ENET_EVENT_TYPE_CONNECT) {
          greet(event.peer, claimed);
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
          if (event.data == PeerWire::DISCONNECT_ALREADY_CONNECTED) ++refused_;
          if (event.data == PeerWire::DISCONNECT_CLOSED) ++closed_;
          peer = nullptr;
          next_connect = Clock::now() + std::chrono::milliseconds(20);
        }
      }
      const auto now = Clock::now();
      if (at_facilitator_ && now >= next_ask) {
        BitStream request;
        request.Write(static_cast<MessageID>(ID_NAT_PUNCHTHROUGH_REQUEST));
        request.Write(game);
        send(facilitator, request);
        // Until the game lists a room the facilitator refuses at once; after a go-ahead it
        // refuses the same request for a little over three seconds.
        next_ask = now + std::chrono::milliseconds(go_aheads_ ? 3300 : 300);
      }
      if (go_aheads_ && !peer && now >= next_connect)
        peer = enet_host_connect(host_, &game_address, NUMBER_OF_ORDERED_STREAMS, PeerWire::PROTOCOL_VERSION);
      enet_host_flush(host_);
    }
  }

  const RakNetGUID own_;
  ENetHost* host_ = nullptr;
  std::atomic<bool> stop_{false}, at_facilitator_{false};
  std::atomic<int> go_aheads_{0}, refused_{0}, closed_{0};
  std::thread thread_;
};

class ClaimedIdentity : public SessionNetwork {
 protected:
  void SetUp() override {
    SessionNetwork::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(enet_initialize(), 0);
  }
  void TearDown() override { enet_deinitialize(); }
};

// Waits until `done` holds, within the tests' deadline.
bool wait_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + WAIT;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The host's GUID is public in the room list. Two strangers, on two addresses, claim it at a
// joiner from before the join starts to its end, again each time their connection ends. To
// reach the joiner at all they get it listed: one of them lists a room of its own, the joiner
// finds that one real room in its list and posts the placeholder beside it under its own GUID,
// and from then on the facilitator punches to the joiner for anyone. One stranger holds the
// GUID before the join; it is closed as soon as the joiner punches to the host, before the
// joiner connects there, every later claim is refused, and the join reaches the lobby on its
// one try.
TEST_F(ClaimedIdentity, StrangersThatClaimTheRoomHostsGuidWithoutEndNeitherEndNorBlockAJoin) {
  ScriptedRoomHost host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.connect_facilitator());
  // Visitors are kept for the whole test, so only the join itself can close the holder.
  joiner_ = driver("Cid", "--join", "Bob", 1, {"--visitor-idle-ms", "60000"});
  const RakNetGUID joiner_guid = guid_of(*joiner_);
  ASSERT_NE(joiner_guid, UNASSIGNED_RAKNET_GUID) << joiner_->all_lines();
  ASSERT_GE(joiner_->wait_for("phase 2"), 0) << joiner_->all_lines();  // Bob is not listed yet

  GuidClaimer first("127.0.0.2", joiner_guid, host.guid());
  ASSERT_TRUE(wait_until([&] { return first.at_facilitator(); }));
  ASSERT_TRUE(post_room("Lure", first.own_guid().ToString(), "127.0.0.2"));
  ASSERT_GE(joiner_->wait_for("text: Posted game session. In room."), 0) << joiner_->all_lines();  // the placeholder
  ASSERT_GE(joiner_->wait_for("text: ID_NEW_INCOMING_CONNECTION from 127.0.0.2"), 0) << joiner_->all_lines();
  GuidClaimer second("127.0.0.3", joiner_guid, host.guid());
  ASSERT_TRUE(wait_until([&] { return second.refused() >= 1; })) << joiner_->all_lines();

  ASSERT_TRUE(post_room("Bob", host.guid().ToString()));
  const int punching = joiner_->wait_for("phase 3");
  ASSERT_GE(punching, 0) << joiner_->all_lines();
  const int closing = joiner_->wait_for("text: Closing 127.0.0.2|", static_cast<size_t>(punching));
  ASSERT_GE(closing, 0) << joiner_->all_lines();
  const int connecting = joiner_->wait_for("phase 4", static_cast<size_t>(punching));
  ASSERT_GE(connecting, 0) << joiner_->all_lines();
  EXPECT_LT(closing, connecting) << "the holder kept the host's GUID while the joiner punched\n"
                                 << joiner_->all_lines();
  EXPECT_TRUE(wait_until([&] { return first.closed() >= 1; })) << "the holder was told its connection is closed";
  const int refusedBefore = first.refused() + second.refused();

  // The join waits in the connect phase while the strangers keep claiming: more times than
  // any count of closes would allow.
  ASSERT_TRUE(host.wait_received(ID_USER_PACKET_ENUM)) << joiner_->all_lines();
  EXPECT_TRUE(wait_until([&] { return first.refused() >= 5 && second.refused() >= 5; })) << joiner_->all_lines();

  host.start_join();
  ASSERT_TRUE(host.wait_received(ID_FCM2_VERIFIED_JOIN_CAPABLE)) << joiner_->all_lines();
  host.accept();
  ASSERT_GE(joiner_->wait_for("ID_FCM2_NEW_HOST: System", static_cast<size_t>(connecting)), 0) << joiner_->all_lines();
  host.send_download_complete();
  EXPECT_GE(joiner_->wait_for("phase 7", static_cast<size_t>(connecting)), 0) << joiner_->all_lines();
  EXPECT_GT(first.refused() + second.refused(), refusedBefore);
  EXPECT_FALSE(joiner_->seen("Already connected to a system with that host's GUID")) << joiner_->all_lines();
  EXPECT_FALSE(joiner_->seen("phase 2", static_cast<size_t>(punching))) << joiner_->all_lines();
  EXPECT_FALSE(joiner_->seen("ID_NEW_INCOMING_CONNECTION from 127.0.0.3")) << joiner_->all_lines();
  EXPECT_TRUE(host.joiner_connected()) << joiner_->all_lines();
}

TEST_F(ClaimedIdentity, AnAnsweredVisitorThatFloodsTheHostIsClosedAndARealJoinerJoins) {
  creator_ = driver("Ann", "--create", "Bob");
  ASSERT_GE(creator_->wait_for("text: Posted game session. In room."), 0) << creator_->all_lines();
  const RakNetGUID host_guid = guid_of(*creator_);
  ASSERT_NE(host_guid, UNASSIGNED_RAKNET_GUID) << creator_->all_lines();

  // Its room listed, the host takes a stranger that a punch introduced.
  Intruder visitor(0);
  ASSERT_TRUE(visitor.started());
  ASSERT_TRUE(visitor.connect(host_guid)) << creator_->all_lines();
  BitStream ask;
  ask.Write(static_cast<MessageID>(ID_USER_PACKET_ENUM));
  visitor.send(ask);
  ASSERT_TRUE(visitor.wait_received(ID_FCM2_VERIFIED_JOIN_START)) << creator_->all_lines();

  // Answered, it sends what its join does not expect: small RPC packets, thousands at once.
  const size_t flooded = creator_->line_count();
  BitStream rpc;
  rpc.Write(static_cast<MessageID>(ID_RPC_PLUGIN));
  rpc.Write(static_cast<unsigned char>(0));
  const int FLOOD = 5000;
  visitor.send_many(rpc, FLOOD);
  // Closed well before its answered join would run out (30 s).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!visitor.received(ID_DISCONNECTION_NOTIFICATION) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(visitor.received(ID_DISCONNECTION_NOTIFICATION), 1) << creator_->all_lines();
  EXPECT_GE(creator_->wait_for("text: Dropped ID_RPC_PLUGIN from " + visitor.guid_text() + " and closed", flooded), 0)
      << creator_->all_lines();

  // The real joiner joins; by then the host has said what it has to say of the visitor.
  joiner_ = driver("Cid", "--join", "Bob");
  EXPECT_GE(joiner_->wait_for("phase 7"), 0) << joiner_->all_lines();
  EXPECT_GE(creator_->wait_for("phase 7", flooded), 0) << creator_->all_lines();
  int about_visitor = 0;
  for (size_t i = flooded; i < creator_->line_count(); ++i)
    about_visitor += creator_->line(i).find(visitor.guid_text()) != std::string::npos;
  EXPECT_LE(about_visitor, 4) << creator_->all_lines();
}

// The real facilitator's punch protocol on UDP 61111 whose requests the test allows or
// refuses (a refused one is answered "already in progress", 65), and a rooms list on port 80
// that shows the scripted host's room.
class RefusingFacilitator : public SessionNetwork {
 protected:
  void SetUp() override {
    SessionNetwork::SetUp();
    if (IsSkipped()) return;
    server_->kill_now();
    facilitator_ = std::make_unique<Facilitator>();
    ASSERT_TRUE(facilitator_->started());
  }

  class Facilitator : public PumpedPeer {
   public:
    Facilitator() : PumpedPeer("127.0.0.1", 8, 61111) {
      server_.SetRequestLimit([this](const SystemAddress&) { return allowed_-- > 0; });
      peer_->AttachPlugin(&server_);
      start();
    }
    ~Facilitator() { stop(); }
    std::atomic<int> allowed_{0};  // requests let through before the rest are refused

   private:
    NatPunchthroughServer server_;
  };

  // A joiner of the scripted host's room "Bob", listed by a rooms list of its own.
  void list_and_join(ScriptedRoomHost& host) {
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.connect_facilitator());
    http_ = std::make_unique<RefusingRoomsHttp>(R"({"GET": [{"roomName": "Bob", "natTypes": ["5"], "guid": ")" +
                                                std::string(host.guid().ToString()) + R"("}]})");
    ASSERT_TRUE(http_->ok());
    joiner_ = driver("Cid", "--join", "Bob");
  }

  std::unique_ptr<Facilitator> facilitator_;
  std::unique_ptr<RefusingRoomsHttp> http_;
};

TEST_F(RefusingFacilitator, APunchAlreadyInProgressEndsTheJoinInPhaseThree) {
  ScriptedRoomHost host;
  ASSERT_NO_FATAL_FAILURE(list_and_join(host));
  const int punching = joiner_->wait_for("phase 3");
  ASSERT_GE(punching, 0) << joiner_->all_lines();
  const int failed = joiner_->wait_for(
      "text: NAT punch to " + std::string(host.guid().ToString()) + " failed. Reason ID_NAT_ALREADY_IN_PROGRESS",
      static_cast<size_t>(punching));
  ASSERT_GE(failed, 0) << joiner_->all_lines();
  EXPECT_GE(joiner_->wait_for("phase 2", static_cast<size_t>(failed)), 0) << joiner_->all_lines();
  EXPECT_FALSE(joiner_->seen("phase 4")) << joiner_->all_lines();
}

TEST_F(RefusingFacilitator, APunchAlreadyInProgressEndsTheJoinInPhaseFive) {
  facilitator_->allowed_ = 1;  // the punch to the host; the one to the member it names is refused
  ScriptedRoomHost host;
  ASSERT_NO_FATAL_FAILURE(list_and_join(host));
  ASSERT_GE(joiner_->wait_for("phase 4"), 0) << joiner_->all_lines();
  ASSERT_TRUE(host.wait_received(ID_USER_PACKET_ENUM)) << joiner_->all_lines();
  host.start_join_with_unreachable_member();
  const int punching = joiner_->wait_for("phase 5");
  ASSERT_GE(punching, 0) << joiner_->all_lines();
  const int failed = joiner_->wait_for("failed. Reason ID_NAT_ALREADY_IN_PROGRESS", static_cast<size_t>(punching));
  ASSERT_GE(failed, 0) << joiner_->all_lines();
  EXPECT_GE(joiner_->wait_for("phase 2", static_cast<size_t>(failed)), 0) << joiner_->all_lines();
  // The host learns that the join is over.
  EXPECT_TRUE(host.wait_received(ID_FCM2_VERIFIED_JOIN_FAILED)) << joiner_->all_lines();
}

}  // namespace
