// Strangers that claim to be someone, against real sessions: connections under the GUID of
// the room host being joined (public in the room list), claimed again without end, a visitor
// whose join request was answered and that then floods the host, and a facilitator that
// answers a punch with "already in progress".
#include <enet/enet.h>

#include "net/nat_punchthrough.h"
#include "net/packet_names.h"
#include "net/peer_wire.h"
#include "scripted_peers.h"
#include "session_fixture.h"

namespace {

using namespace RakNet;

// A raw ENet client that connects to a game and greets it under a GUID of its choosing, as
// anyone can, and claims it again and again: whenever its connection ends (closed, refused or
// never answered) it connects anew.
class GuidClaimer {
 public:
  GuidClaimer(const char* bind_ip, unsigned short game_port, RakNetGUID claimed) {
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, bind_ip);
    bind.port = 0;
    host_ = enet_host_create(&bind, 1, NUMBER_OF_ORDERED_STREAMS, 0, 0);
    if (!host_) return;
    enet_address_set_host_ip(&game_, "127.0.0.1");
    game_.port = game_port;
    thread_ = std::thread([this, claimed] { serve(claimed); });
  }
  ~GuidClaimer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (host_) enet_host_destroy(host_);
  }
  // Connections the game refused because another holds the GUID, and ones it closed later.
  int refused() const { return refused_; }
  int closed() const { return closed_; }

 private:
  void serve(RakNetGUID claimed) {
    ENetPeer* peer = enet_host_connect(host_, &game_, NUMBER_OF_ORDERED_STREAMS, PeerWire::PROTOCOL_VERSION);
    while (!stop_) {
      ENetEvent event;
      while (enet_host_service(host_, &event, 5) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
          BitStream greeting;
          PeerWire::WriteGreeting(greeting, claimed);
          ENetPacket* packet =
              enet_packet_create(greeting.GetData(), greeting.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
          enet_peer_send(peer, 0, packet);
          enet_host_flush(host_);
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
          if (event.data == PeerWire::DISCONNECT_ALREADY_CONNECTED) ++refused_;
          if (event.data == PeerWire::DISCONNECT_CLOSED) ++closed_;
          peer = nullptr;
        }
      }
      if (!peer && !stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        peer = enet_host_connect(host_, &game_, NUMBER_OF_ORDERED_STREAMS, PeerWire::PROTOCOL_VERSION);
      }
    }
  }

  ENetHost* host_ = nullptr;
  ENetAddress game_{};
  std::atomic<bool> stop_{false};
  std::atomic<int> refused_{0}, closed_{0};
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

// The host's GUID is public in the room list. One stranger holds it on a connection to the
// joiner before the join starts; from then on two strangers, on two addresses, claim it again
// each time their connection ends, for the whole join. The holder is closed when the punch
// starts, every later claim is refused, and the join reaches the lobby on its one try.
TEST_F(ClaimedIdentity, StrangersThatClaimTheRoomHostsGuidWithoutEndNeitherEndNorBlockAJoin) {
  ScriptedRoomHost host;
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.connect_facilitator());
  // Visitors are kept for the whole test, so only the join itself can close the holder.
  joiner_ = driver("Cid", "--join", "Bob", 1, {"--visitor-idle-ms", "60000"});
  const unsigned short port = started_port(*joiner_);
  ASSERT_NE(port, 0) << joiner_->all_lines();
  ASSERT_GE(joiner_->wait_for("phase 2"), 0) << joiner_->all_lines();  // the room is not listed yet

  GuidClaimer first("127.0.0.2", port, host.guid());
  ASSERT_GE(joiner_->wait_for("text: ID_NEW_INCOMING_CONNECTION from 127.0.0.2"), 0) << joiner_->all_lines();
  GuidClaimer second("127.0.0.3", port, host.guid());

  ASSERT_TRUE(post_room("Bob", host.guid().ToString()));
  const int punching = joiner_->wait_for("phase 3");
  ASSERT_GE(punching, 0) << joiner_->all_lines();
  EXPECT_GE(joiner_->wait_for("text: Closing 127.0.0.2|", static_cast<size_t>(punching)), 0) << joiner_->all_lines();
  for (int i = 0; i < 500 && first.closed() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(first.closed(), 1) << "the holder was told its connection is closed";
  const int refusedBefore = first.refused() + second.refused();

  // The join waits in the connect phase while the strangers keep claiming: more times than
  // any count of closes would allow.
  const int connecting = joiner_->wait_for("phase 4", static_cast<size_t>(punching));
  ASSERT_GE(connecting, 0) << joiner_->all_lines();
  ASSERT_TRUE(host.wait_received(ID_USER_PACKET_ENUM)) << joiner_->all_lines();
  const auto end = std::chrono::steady_clock::now() + WAIT;
  while ((first.refused() < 5 || second.refused() < 5) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(first.refused(), 5);
  EXPECT_GE(second.refused(), 5);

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
  const unsigned short port = started_port(*creator_);
  ASSERT_NE(port, 0) << creator_->all_lines();

  Intruder visitor(0);
  ASSERT_TRUE(visitor.started());
  ASSERT_TRUE(visitor.connect(port)) << creator_->all_lines();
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
