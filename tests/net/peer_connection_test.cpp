// Two or three peers on loopback: connect, accept, refuse, full, close, lose, and what plug-ins see.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <enet/enet.h>

#include "peer_net.h"
#include "peer_wire.h"

using namespace RakNet;

namespace {

// The first id above the library's own ids. ID_TEST + 1 serves as the id a plug-in swallows.
const unsigned char ID_TEST = ID_USER_PACKET_ENUM + 1;

// The message is the id followed by the string, which tests read back after skipping one byte. A
// failed ASSERT here returns from this helper only, and the calling test goes on.
void SendText(RakPeerInterface* from, RakNetGUID to, const char* text, char channel = 0) {
  BitStream bs;
  bs.Write((MessageID)ID_TEST);
  bs.Write(text);
  ASSERT_NE(from->Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, channel, to, false), 0u);
}

// Records what a plug-in is told, to check the peer tells plug-ins everything.
struct RecordingPlugin : PluginInterface2 {
  // Strings such as "packet 19", "closed 2" or "failed 17", which Saw matches whole.
  std::vector<std::string> events;
  unsigned char swallow = 0;  // id consumed by this plug-in
  int updates = 0;
  void Update() override { ++updates; }
  PluginReceiveResult OnReceive(Packet* p) override {
    events.push_back("packet " + std::to_string(p->data[0]));
    // Stopping and deallocating keeps the packet from every later plug-in and from the user's
    // inbox.
    return p->data[0] == swallow ? RR_STOP_PROCESSING_AND_DEALLOCATE : RR_CONTINUE_PROCESSING;
  }
  void OnNewConnection(const SystemAddress&, RakNetGUID, bool incoming) override {
    events.push_back(incoming ? "new incoming" : "new outgoing");
  }
  void OnClosedConnection(const SystemAddress&, RakNetGUID, PI2_LostConnectionReason why) override {
    events.push_back("closed " + std::to_string(why));
  }
  void OnFailedConnectionAttempt(Packet* p, int reason) override {
    // Records the id of the failure packet, not the reason argument.
    events.push_back("failed " + std::to_string(p->data[0]));
  }
  bool Saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

// A loopback port that is bound (so nobody else gets it) but never answers.
struct DeadPort {
  // The socket binds to port 0 on loopback so the system picks a free port, which getsockname then
  // reads back. Nothing ever reads the socket, so connect datagrams get no answer.
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  unsigned short port = 0;
  DeadPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~DeadPort() { close(s); }
};

}  // namespace

TEST(PeerConnection, ConnectorGets16AcceptorGets19WithGuidsAndAddresses) {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  RakPeerInterface* b = net.Add();
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->Connect("127.0.0.1", PeerNet::PortOf(b), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(net.WaitFor(a, ID_CONNECTION_REQUEST_ACCEPTED));
  ASSERT_TRUE(net.WaitFor(b, ID_NEW_INCOMING_CONNECTION));
  Packet* accepted = net.Find(a, ID_CONNECTION_REQUEST_ACCEPTED);
  Packet* incoming = net.Find(b, ID_NEW_INCOMING_CONNECTION);
  EXPECT_EQ(accepted->guid, b->GetMyGUID());
  // ToString with its default argument joins address and port with '|'.
  EXPECT_EQ(accepted->systemAddress.ToString(), "127.0.0.1|" + std::to_string(PeerNet::PortOf(b)));
  EXPECT_EQ(incoming->guid, a->GetMyGUID());
  EXPECT_EQ(incoming->systemAddress.GetPort(), PeerNet::PortOf(a));
  EXPECT_EQ(net.Find(a, ID_NEW_INCOMING_CONNECTION), nullptr);
  EXPECT_EQ(net.Find(b, ID_CONNECTION_REQUEST_ACCEPTED), nullptr);

  EXPECT_EQ(a->GetSystemAddressFromGuid(b->GetMyGUID()), accepted->systemAddress);
  EXPECT_EQ(a->GetGuidFromSystemAddress(accepted->systemAddress), b->GetMyGUID());
  EXPECT_EQ(a->GetSystemAddressFromIndex(0), accepted->systemAddress);
  // Only one connection exists, so index 1 names no system.
  EXPECT_EQ(a->GetSystemAddressFromIndex(1), UNASSIGNED_SYSTEM_ADDRESS);
  EXPECT_EQ(a->GetConnectionState(b->GetMyGUID()), IS_CONNECTED);
  // A second connect to a connected endpoint is refused, not restarted.
  EXPECT_EQ(a->Connect("127.0.0.1", PeerNet::PortOf(b), nullptr, 0), ALREADY_CONNECTED_TO_ENDPOINT);

  // Messages both ways, with the sender named.
  SendText(a, b->GetMyGUID(), "to b", 3);
  // Sent on channel 0 while a's message used channel 3; both directions must carry the sender's
  // GUID.
  SendText(b, a->GetMyGUID(), "to a");
  ASSERT_TRUE(net.WaitFor(b, ID_TEST));
  ASSERT_TRUE(net.WaitFor(a, ID_TEST));
  Packet* got = net.Find(b, ID_TEST);
  EXPECT_EQ(got->guid, a->GetMyGUID());
  BitStream in(got->data, got->length, false);
  in.IgnoreBytes(1);
  RakString text;
  // Read must succeed on a string written by BitStream::Write(const char*).
  ASSERT_TRUE(in.Read(text));
  EXPECT_STREQ(text.C_String(), "to b");
}

TEST(PeerConnection, IndexFollowsConnectionOrderAndHostNamesResolve) {
  PeerNet net;
  RakPeerInterface* hub = net.Add();
  RakPeerInterface* first = net.Add();
  RakPeerInterface* second = net.Add();
  ASSERT_TRUE(net.Connect(hub, first));
  // A host name is looked up off the calling thread; the attempt then goes on as usual.
  ASSERT_EQ(hub->Connect("localhost", PeerNet::PortOf(second), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(net.WaitFor(second, ID_NEW_INCOMING_CONNECTION));
  // second's report can come before hub counts the connection, so the test waits for hub's own
  // count.
  ASSERT_TRUE(net.RunUntil([&] { return hub->NumberOfConnections() == 2; }));
  EXPECT_EQ(hub->GetGUIDFromIndex(0), first->GetMyGUID());
  EXPECT_EQ(hub->GetGUIDFromIndex(1), second->GetMyGUID());
  EXPECT_EQ(hub->GetSystemAddressFromIndex(1).GetPort(), PeerNet::PortOf(second));
  // Closing index 0 moves second down to index 0, so indices stay packed in connection order.
  hub->CloseConnection(first->GetMyGUID(), true);
  EXPECT_EQ(hub->GetGUIDFromIndex(0), second->GetMyGUID());
}

TEST(PeerConnection, UnansweredConnectGives17AfterItsAttempts) {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  RecordingPlugin plugin;
  a->AttachPlugin(&plugin);
  DeadPort dead;
  // Three attempts, 100 ms apart, at a port that never answers.
  ASSERT_EQ(a->Connect("127.0.0.1", dead.port, nullptr, 0, nullptr, 0, 3, 100), CONNECTION_ATTEMPT_STARTED);
  // A second connect to the same endpoint while the first is still trying is refused.
  EXPECT_EQ(a->Connect("127.0.0.1", dead.port, nullptr, 0, nullptr, 0, 3, 100), CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS);
  EXPECT_EQ(a->GetConnectionState(SystemAddress("127.0.0.1", dead.port)), IS_CONNECTING);
  ASSERT_TRUE(net.WaitFor(a, ID_CONNECTION_ATTEMPT_FAILED));
  // The extra 100 ms shows that the failure is reported once, not once per attempt.
  net.RunFor(100);
  EXPECT_EQ(net.Count(a, ID_CONNECTION_ATTEMPT_FAILED), 1);
  Packet* failed = net.Find(a, ID_CONNECTION_ATTEMPT_FAILED);
  EXPECT_EQ(failed->systemAddress.GetPort(), dead.port);
  EXPECT_TRUE(plugin.Saw("failed 17"));
  EXPECT_EQ(a->NumberOfConnections(), 0);
  a->DetachPlugin(&plugin);
}

TEST(PeerConnection, BadConnectCallsAreRefusedAtOnce) {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  // An instance that was never started.
  RakPeerInterface* idle = RakPeerInterface::GetInstance();
  EXPECT_EQ(a->Connect(nullptr, 1000, nullptr, 0), INVALID_PARAMETER);
  EXPECT_EQ(a->Connect("", 1000, nullptr, 0), INVALID_PARAMETER);
  EXPECT_EQ(a->Connect("127.0.0.1", 0, nullptr, 0), INVALID_PARAMETER);
  EXPECT_EQ(idle->Connect("127.0.0.1", 1000, nullptr, 0), INVALID_PARAMETER);  // not started
  EXPECT_EQ(idle->Receive(), nullptr);
  RakPeerInterface::DestroyInstance(idle);
}

TEST(PeerConnection, StartupRefusesWhatItCannotDo) {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  // a's own port, already bound, so a second bind fails.
  SocketDescriptor taken(PeerNet::PortOf(a), "127.0.0.1");
  SocketDescriptor any(0, "127.0.0.1");
  SocketDescriptor badHost(0, "not-an-address");
  SocketDescriptor ipv6(0, "");
  // A socket family value other than the one the peer supports.
  ipv6.socketFamily = 10;
  struct Case {
    const char* what;
    unsigned maxConnections;
    SocketDescriptor* sd;
    StartupResult expected;
  } cases[] = {
      {"port in use", 8, &taken, SOCKET_PORT_ALREADY_IN_USE},
      {"no connections", 0, &any, INVALID_MAX_CONNECTIONS},
      {"no descriptor", 8, nullptr, INVALID_SOCKET_DESCRIPTORS},
      {"bind address not dotted IPv4", 8, &badHost, INVALID_SOCKET_DESCRIPTORS},
      {"other family", 8, &ipv6, SOCKET_FAMILY_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    RakPeerInterface* peer = RakPeerInterface::GetInstance();
    // With no descriptor the count passed is 0.
    EXPECT_EQ(peer->Startup(c.maxConnections, c.sd, c.sd ? 1 : 0), c.expected) << c.what;
    // Every refused Startup must leave the instance inactive.
    EXPECT_FALSE(peer->IsActive()) << c.what;
    RakPeerInterface::DestroyInstance(peer);
  }
  // A started peer refuses a second Startup and keeps its one socket on the original port.
  EXPECT_EQ(a->Startup(8, &any, 1), RAKNET_ALREADY_STARTED);
  DataStructures::List<RakNetSocket2*> sockets;
  a->GetSockets(sockets);
  ASSERT_EQ(sockets.Size(), 1u);
  EXPECT_EQ(sockets[0]->GetBoundAddress().GetPort(), PeerNet::PortOf(a));
  EXPECT_NE(PeerNet::PortOf(a), 0);
}

TEST(PeerConnection, FullPeerAnswers20AndKeepsItsConnections) {
  PeerNet net;
  RakPeerInterface* full = net.Add(1, 1);  // every slot it allows is taken by the first
  RakPeerInterface* first = net.Add();
  RakPeerInterface* second = net.Add();
  ASSERT_TRUE(net.Connect(first, full));
  ASSERT_EQ(second->Connect("127.0.0.1", PeerNet::PortOf(full), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  // The refusal names the full peer's port.
  ASSERT_TRUE(net.WaitFor(second, ID_NO_FREE_INCOMING_CONNECTIONS));
  EXPECT_EQ(net.Find(second, ID_NO_FREE_INCOMING_CONNECTIONS)->systemAddress.GetPort(), PeerNet::PortOf(full));
  net.RunFor(200);
  EXPECT_EQ(net.Count(full, ID_NEW_INCOMING_CONNECTION), 1);
  EXPECT_EQ(full->NumberOfConnections(), 1);
  EXPECT_EQ(net.Find(second, ID_CONNECTION_REQUEST_ACCEPTED), nullptr);
  // The spare slot is free again: the refusal can be repeated.
  ASSERT_EQ(second->Connect("127.0.0.1", PeerNet::PortOf(full), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  // A second refusal proves the refused attempt left no slot taken.
  ASSERT_TRUE(net.RunUntil([&] { return net.Count(second, ID_NO_FREE_INCOMING_CONNECTIONS) == 2; }));
  SendText(first, full->GetMyGUID(), "still here");
  EXPECT_TRUE(net.WaitFor(full, ID_TEST));
}

TEST(PeerConnection, ZeroIncomingAllowedRefusesEveryone) {
  PeerNet net;
  // No incoming connections allowed at all.
  RakPeerInterface* closed = net.Add(8, 0);
  RakPeerInterface* a = net.Add();
  ASSERT_EQ(a->Connect("127.0.0.1", PeerNet::PortOf(closed), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  EXPECT_TRUE(net.WaitFor(a, ID_NO_FREE_INCOMING_CONNECTIONS));
}

TEST(PeerConnection, CloseWithNotificationGives21OnTheOtherSideOnly) {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  RakPeerInterface* b = net.Add();
  RecordingPlugin pa, pb;
  a->AttachPlugin(&pa);
  b->AttachPlugin(&pb);
  ASSERT_TRUE(net.Connect(a, b));
  // Messages queued before the close still arrive before the notification.
  SendText(a, b->GetMyGUID(), "last words");
  // Right after the close, the state is disconnecting while the address lookup already finds
  // nothing.
  a->CloseConnection(b->GetMyGUID(), true);
  EXPECT_EQ(a->GetConnectionState(b->GetMyGUID()), IS_DISCONNECTING);
  EXPECT_EQ(a->GetSystemAddressFromGuid(b->GetMyGUID()), UNASSIGNED_SYSTEM_ADDRESS);
  ASSERT_TRUE(net.WaitFor(b, ID_DISCONNECTION_NOTIFICATION));
  EXPECT_EQ(net.Find(b, ID_DISCONNECTION_NOTIFICATION)->guid, a->GetMyGUID());
  ASSERT_NE(net.Find(b, ID_TEST), nullptr);
  auto& inbox = net.Inbox(b);
  // The text must come before the notification in b's inbox.
  EXPECT_LT(std::find(inbox.begin(), inbox.end(), net.Find(b, ID_TEST)),
            std::find(inbox.begin(), inbox.end(), net.Find(b, ID_DISCONNECTION_NOTIFICATION)));
  // 100 ms gives any late report time to reach a; the side that closed gets none.
  net.RunFor(100);
  EXPECT_EQ(net.Find(a, ID_DISCONNECTION_NOTIFICATION), nullptr);
  EXPECT_EQ(net.Find(a, ID_CONNECTION_LOST), nullptr);
  // Each plug-in hears its own reason: closed by the user on a, notified on b.
  EXPECT_TRUE(pa.Saw("closed " + std::to_string(LCR_CLOSED_BY_USER)));
  EXPECT_TRUE(pb.Saw("closed " + std::to_string(LCR_DISCONNECTION_NOTIFICATION)));
  EXPECT_EQ(b->NumberOfConnections(), 0);
  a->DetachPlugin(&pa);
  b->DetachPlugin(&pb);
}

TEST(PeerConnection, ShutdownNotifiesWithinItsGrace) {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  RakPeerInterface* b = net.Add();
  ASSERT_TRUE(net.Connect(a, b));
  // A 300 ms grace to send the goodbye; the peer is inactive as soon as Shutdown returns.
  a->Shutdown(300);
  EXPECT_FALSE(a->IsActive());
  EXPECT_EQ(a->Receive(), nullptr);
  ASSERT_TRUE(net.WaitFor(b, ID_DISCONNECTION_NOTIFICATION));
  EXPECT_EQ(net.Find(b, ID_CONNECTION_LOST), nullptr);
}

TEST(PeerConnection, SilentPeerIsLostAfterTheTimeout) {
  PeerNet net;
  // Both peers use a 1000 ms time-out, so the loss is detected quickly.
  RakPeerInterface* a = net.Add(8, 8, 1000);
  RakPeerInterface* b = net.Add(8, 8, 1000);
  RecordingPlugin plugin;
  a->AttachPlugin(&plugin);
  ASSERT_TRUE(net.Connect(a, b));
  // b stays connected in its own state but sends nothing, so a must detect the loss by time-out.
  net.Mute(b);  // b stops answering
  ASSERT_TRUE(net.WaitFor(a, ID_CONNECTION_LOST));
  EXPECT_EQ(net.Find(a, ID_CONNECTION_LOST)->guid, b->GetMyGUID());
  EXPECT_EQ(net.Find(a, ID_DISCONNECTION_NOTIFICATION), nullptr);
  EXPECT_TRUE(plugin.Saw("closed " + std::to_string(LCR_CONNECTION_LOST)));
  EXPECT_EQ(a->GetConnectionState(b->GetMyGUID()), IS_NOT_CONNECTED);
  a->DetachPlugin(&plugin);
}

TEST(PeerPlugins, SeeEveryPacketAndConnectionBeforeTheUser) {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  RakPeerInterface* b = net.Add();
  RecordingPlugin first, second;
  // Only the first plug-in swallows ID_TEST + 1; the second keeps the default id 0.
  first.swallow = ID_TEST + 1;
  b->AttachPlugin(&first);
  b->AttachPlugin(&second);
  // A plug-in knows its peer while attached and nullptr after detaching.
  EXPECT_EQ(first.GetRakPeerInterface(), b);
  ASSERT_TRUE(net.Connect(a, b));
  SendText(a, b->GetMyGUID(), "for everyone");
  BitStream own;
  own.Write((MessageID)(ID_TEST + 1));
  a->Send(&own, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b->GetMyGUID(), false);
  SendText(a, b->GetMyGUID(), "after");
  // The two ID_TEST messages are "for everyone" and "after". The swallowed message was sent
  // between them on the same ordered channel, so by then the plug-ins had handled it.
  ASSERT_TRUE(net.RunUntil([&] { return net.Count(b, ID_TEST) == 2; }));
  EXPECT_TRUE(first.Saw("new incoming"));
  // Packet 19 is the report of the new incoming connection.
  EXPECT_TRUE(first.Saw("packet 19"));
  EXPECT_TRUE(first.Saw("packet " + std::to_string(ID_TEST)));
  EXPECT_TRUE(first.Saw("packet " + std::to_string(ID_TEST + 1)));
  // The first plug-in consumed its own message: neither the second nor the user saw it.
  EXPECT_FALSE(second.Saw("packet " + std::to_string(ID_TEST + 1)));
  EXPECT_EQ(net.Find(b, ID_TEST + 1), nullptr);
  EXPECT_TRUE(second.Saw("packet " + std::to_string(ID_TEST)));
  EXPECT_GT(first.updates, 0);
  b->DetachPlugin(&first);
  EXPECT_EQ(first.GetRakPeerInterface(), nullptr);
  b->DetachPlugin(&second);
  {
    // A plug-in that goes away while attached is never called again.
    RecordingPlugin shortLived;
    // shortLived is destroyed at the end of the block while still attached to b.
    b->AttachPlugin(&shortLived);
  }
  SendText(a, b->GetMyGUID(), "after the plug-in");
  // A third ID_TEST still arrives after the plug-in is gone.
  EXPECT_TRUE(net.RunUntil([&] { return net.Count(b, ID_TEST) == 3; }));
}

TEST(PeerHostile, ConnectionReportsFromTheWireAreDropped) {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  RakPeerInterface* b = net.Add();
  ASSERT_TRUE(net.Connect(a, b));
  // A stranger pretending b lost a connection, or a new one arrived, or a greeting again.
  for (unsigned char id : {(unsigned char)ID_CONNECTION_LOST, (unsigned char)ID_DISCONNECTION_NOTIFICATION, (unsigned char)ID_NEW_INCOMING_CONNECTION,
                           (unsigned char)ID_CONNECTION_REQUEST_ACCEPTED, (unsigned char)ID_CONNECTION_REQUEST, (unsigned char)0}) {
    // 13 bytes with the id first and zeros after it: the length the greeting decoder accepts as a
    // greeting.
    char forged[13] = {(char)id};
    a->Send(forged, sizeof forged, HIGH_PRIORITY, RELIABLE_ORDERED, 0, b->GetMyGUID(), false);
  }
  SendText(a, b->GetMyGUID(), "real");
  ASSERT_TRUE(net.WaitFor(b, ID_TEST));
  // The real connection's report is still the only one.
  EXPECT_EQ(net.Count(b, ID_NEW_INCOMING_CONNECTION), 1);
  EXPECT_EQ(net.Find(b, ID_CONNECTION_LOST), nullptr);
  EXPECT_EQ(net.Find(b, ID_DISCONNECTION_NOTIFICATION), nullptr);
  EXPECT_EQ(net.Find(b, ID_CONNECTION_REQUEST_ACCEPTED), nullptr);
  EXPECT_EQ(b->GetConnectionState(a->GetMyGUID()), IS_CONNECTED);
}

namespace {
// A bare ENet client speaking to a peer without our layer, to send things in any order.
struct RawClient {
  // A client-only host (null address) with one peer slot, a channel per ordered stream and no
  // bandwidth limits.
  ENetHost* host = enet_host_create(nullptr, 1, NUMBER_OF_ORDERED_STREAMS, 0, 0);
  ENetPeer* peer = nullptr;
  ~RawClient() {
    if (host) enet_host_destroy(host);
  }
  void Connect(unsigned short port, uint32_t version) {
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    // version travels as ENet's connect data, which the peer compares with its own protocol
    // version.
    peer = enet_host_connect(host, &address, NUMBER_OF_ORDERED_STREAMS, version);
  }
  // Serves the client while the net runs, until an event of this type arrives.
  bool WaitEvent(PeerNet& net, ENetEventType type, uint32_t* data = nullptr) {
    // Each pump services the host without waiting. Received payloads are freed, and the helper
    // returns at the first event of the wanted type.
    return net.RunUntil([&] {
      ENetEvent ev;
      while (enet_host_service(host, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        if (ev.type == type) {
          if (data) *data = ev.data;
          return true;
        }
      }
      return false;
    });
  }
  void Send(const BitStream& bs, enet_uint8 channel) {
    // A reliable ENet packet holding the stream's bytes; enet_peer_send hands it to the peer.
    enet_peer_send(peer, channel, enet_packet_create(bs.GetData(), bs.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE));
  }
};
}  // namespace

// A message on another channel may overtake the greeting; it waits and follows the 19.
TEST(PeerHostile, MessageBeforeTheGreetingIsHeldUntilTheGreeting) {
  PeerNet net;
  RakPeerInterface* b = net.Add();
  RawClient raw;
  ASSERT_NE(raw.host, nullptr);
  raw.Connect(PeerNet::PortOf(b), PeerWire::PROTOCOL_VERSION);
  ASSERT_TRUE(raw.WaitEvent(net, ENET_EVENT_TYPE_CONNECT));
  BitStream early;
  early.Write((MessageID)ID_TEST);
  early.Write("early");
  // Channel 5, while the greeting goes on channel 0. ENet orders only within a channel, so this
  // message can arrive first.
  raw.Send(early, 5);
  // Flushes at once so the early message is on the wire before the greeting is written.
  enet_host_flush(raw.host);
  net.RunFor(50);
  // After 50 ms b has the message but no greeting yet.
  EXPECT_EQ(net.Find(b, ID_TEST), nullptr);  // nobody greeted yet: nothing is handed out
  BitStream greeting;
  PeerWire::WriteGreeting(greeting, RakNetGUID(4242));
  raw.Send(greeting, 0);
  enet_host_flush(raw.host);
  ASSERT_TRUE(net.WaitFor(b, ID_TEST));
  auto& inbox = net.Inbox(b);
  // Exactly the connection report, then the held message, now named with the greeting's GUID 4242.
  ASSERT_EQ(inbox.size(), 2u);
  EXPECT_EQ(inbox[0]->data[0], ID_NEW_INCOMING_CONNECTION);
  EXPECT_EQ(inbox[1]->guid.g, 4242u);
}

// Our attempt reaches a system that finishes ENet's handshake and never greets: when the
// attempt runs out, the other side holds a slot for us, so it is told at once (with the
// goodbye of a closed connection) instead of holding a connection nobody uses until its own
// time-out.
TEST(PeerHostile, AnAttemptThatRunsOutAfterTheHandshakeSaysGoodbye) {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  ENetAddress at;
  enet_address_set_host_ip(&at, "127.0.0.1");
  at.port = 0;
  RawClient other;
  // The client-only host is replaced by one bound to loopback with port 0, so the peer has
  // something to connect to.
  enet_host_destroy(other.host);
  other.host = enet_host_create(&at, 1, NUMBER_OF_ORDERED_STREAMS, 0, 0);
  ASSERT_NE(other.host, nullptr);
  // Two attempts 500 ms apart, so the attempt runs out soon after the handshake.
  ASSERT_EQ(a->Connect("127.0.0.1", other.host->address.port, nullptr, 0, nullptr, 0, 2, 500), CONNECTION_ATTEMPT_STARTED);
  // ENet's handshake completes, but this side never sends a greeting.
  ASSERT_TRUE(other.WaitEvent(net, ENET_EVENT_TYPE_CONNECT));
  ASSERT_TRUE(net.WaitFor(a, ID_CONNECTION_ATTEMPT_FAILED));
  const auto failed = std::chrono::steady_clock::now();
  uint32_t why = 0;
  // why receives the disconnect's data, which carries the peer's reason code.
  ASSERT_TRUE(other.WaitEvent(net, ENET_EVENT_TYPE_DISCONNECT, &why));
  // The goodbye must follow the failure within a second, well before any time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - failed, std::chrono::seconds(1));
  EXPECT_EQ(why, PeerWire::DISCONNECT_CLOSED);
}

TEST(PeerHostile, OtherProtocolVersionsAreRefusedWithoutAReport) {
  PeerNet net;
  RakPeerInterface* b = net.Add();
  RawClient raw;
  // A version no peer speaks, in ENet's connect data.
  raw.Connect(PeerNet::PortOf(b), 12345);
  uint32_t why = 0;
  ASSERT_TRUE(raw.WaitEvent(net, ENET_EVENT_TYPE_DISCONNECT, &why));
  EXPECT_EQ(why, PeerWire::DISCONNECT_INCOMPATIBLE);

  // Right version on connect, wrong one in the greeting.
  RawClient second;
  second.Connect(PeerNet::PortOf(b), PeerWire::PROTOCOL_VERSION);
  ASSERT_TRUE(second.WaitEvent(net, ENET_EVENT_TYPE_CONNECT));
  BitStream greeting;
  greeting.Write((MessageID)ID_CONNECTION_REQUEST);
  // The greeting claims the next protocol version while ENet's connect carried the right one.
  greeting.Write(PeerWire::PROTOCOL_VERSION + 1);
  greeting.Write(RakNetGUID(7));
  second.Send(greeting, 0);
  ASSERT_TRUE(second.WaitEvent(net, ENET_EVENT_TYPE_DISCONNECT, &why));
  EXPECT_EQ(why, PeerWire::DISCONNECT_INCOMPATIBLE);
  // Neither refusal produced a report or a connection at b.
  EXPECT_TRUE(net.Inbox(b).empty());
  EXPECT_EQ(b->NumberOfConnections(), 0);
}
