// Garbage from strangers, generated from fixed seeds: bit-stream reads, the greeting decoder,
// and a live peer with its plug-ins fed thousands of mangled messages and datagrams.
// Run under AddressSanitizer, any out-of-bounds read fails the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "nat_punchthrough.h"
#include "peer_net.h"
#include "peer_wire.h"
#include "rak_string.h"
#include "rpc4.h"

using namespace RakNet;

namespace {

std::vector<unsigned char> RandomBytes(std::mt19937& rng, size_t maxLength) {
  std::vector<unsigned char> bytes(rng() % (maxLength + 1));
  for (auto& b : bytes) b = (unsigned char)rng();
  return bytes;
}

int slotCalls = 0;
void FuzzSlot(BitStream* in, Packet*) {
  // Reads as a real handler does; every read may fail.
  RakString text;
  float f;
  int32_t i;
  bool b;
  in->Read(b);
  in->Read(text);
  in->Read(f);
  in->Read(i);
  ++slotCalls;
}
RPC4GlobalRegistration fuzzSlot("Fuzz", FuzzSlot, 0);

}  // namespace

TEST(Mutation, BitStreamReadsNeverOverrunOrChangeOnFailure) {
  std::mt19937 rng(20261214);
  for (int round = 0; round < 20000; ++round) {
    std::vector<unsigned char> bytes = RandomBytes(rng, 40);
    BitStream in(bytes.data(), (unsigned)bytes.size(), false);
    in.IgnoreBits(rng() % 8);
    for (int step = 0; step < 12; ++step) {
      BitSize_t before = in.GetReadOffset();
      bool ok = false;
      switch (rng() % 8) {
        case 0: { bool v = true; ok = in.Read(v); if (!ok) { EXPECT_TRUE(v); } break; }
        case 1: { uint16_t v = 0xABCD; ok = in.Read(v); if (!ok) { EXPECT_EQ(v, 0xABCD); } break; }
        case 2: { int32_t v = 77; ok = in.Read(v); if (!ok) { EXPECT_EQ(v, 77); } break; }
        case 3: { float v = 1.5f; ok = in.Read(v); if (!ok) { EXPECT_EQ(v, 1.5f); } break; }
        case 4: { RakString v("keep"); ok = in.Read(v); if (!ok) { EXPECT_STREQ(v.C_String(), "keep"); } break; }
        case 5: { RakNetGUID v(5); ok = in.Read(v); if (!ok) { EXPECT_EQ(v.g, 5u); } break; }
        case 6: { SystemAddress v("1.2.3.4", 5); ok = in.Read(v); if (!ok) { EXPECT_EQ(v.GetPort(), 5); } break; }
        case 7: { unsigned char raw[9]; ok = in.Read(raw, rng() % 10); break; }
      }
      if (!ok) {
        ASSERT_EQ(in.GetReadOffset(), before);
      }
      ASSERT_LE(in.GetReadOffset(), in.GetNumberOfBitsUsed());
    }
  }
}

TEST(Mutation, GreetingDecoderTakesOnlyExactGreetings) {
  std::mt19937 rng(7);
  BitStream good;
  PeerWire::WriteGreeting(good, RakNetGUID(123456789));
  std::vector<unsigned char> valid(good.GetData(), good.GetData() + good.GetNumberOfBytesUsed());
  RakNetGUID guid;
  ASSERT_EQ(PeerWire::ReadGreeting(valid.data(), valid.size(), &guid), PeerWire::GreetingResult::Ok);
  EXPECT_EQ(guid.g, 123456789u);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<unsigned char> bytes = round % 2 ? RandomBytes(rng, 24) : valid;
    if (round % 2 == 0) {
      // A mutated greeting: flipped bytes, cut or grown.
      for (int k = 0, n = 1 + rng() % 3; k < n; ++k) bytes[rng() % bytes.size()] ^= (unsigned char)(1 + rng() % 255);
      if (rng() % 4 == 0) bytes.resize(rng() % 20);
    }
    RakNetGUID out(42);
    PeerWire::GreetingResult r = PeerWire::ReadGreeting(bytes.data(), bytes.size(), &out);
    if (r == PeerWire::GreetingResult::Ok) {
      ++accepted;
      EXPECT_EQ(bytes.size(), 13u);
      EXPECT_EQ(bytes[0], ID_CONNECTION_REQUEST);
    } else {
      EXPECT_EQ(out.g, 42u);
    }
    bool deliverable = PeerWire::IsDeliverableFromWire(bytes.data(), bytes.size());
    if (!bytes.empty()) {
      EXPECT_EQ(deliverable, bytes[0] > ID_IP_RECENTLY_CONNECTED);
    }
  }
  EXPECT_GT(accepted, 0);  // mutations that only touched the GUID are still greetings
}

// A peer with every plug-in of this layer attached takes thousands of mangled messages on a
// connection and mangled datagrams on its socket, and still serves its real connection.
TEST(Mutation, LivePeerSurvivesGarbageMessagesAndDatagrams) {
  PeerNet net;
  RakPeerInterface* victim = net.Add(8, 4, 5000);
  RakPeerInterface* attacker = net.Add();
  RakPeerInterface* friendPeer = net.Add();
  RPC4 rpcVictim, rpcFriend;
  NatPunchthroughServer server;
  NatPunchthroughClient client;
  victim->AttachPlugin(&rpcVictim);
  victim->AttachPlugin(&server);
  victim->AttachPlugin(&client);
  friendPeer->AttachPlugin(&rpcFriend);
  ASSERT_TRUE(net.Connect(attacker, victim));
  ASSERT_TRUE(net.Connect(friendPeer, victim));

  std::mt19937 rng(424242);
  const unsigned char interesting[] = {ID_RPC_PLUGIN, ID_NAT_PUNCHTHROUGH_REQUEST, ID_NAT_CONNECT_AT_TIME,
                                       ID_NAT_CLIENT_READY, ID_NAT_PUNCHTHROUGH_RESULT, ID_CONNECTION_REQUEST,
                                       ID_CONNECTION_LOST, ID_NAT_PUNCHTHROUGH_SUCCEEDED};
  for (int round = 0; round < 6000; ++round) {
    std::vector<unsigned char> m = RandomBytes(rng, 64);
    if (m.empty()) m.push_back(0);
    if (rng() % 4 != 0) m[0] = interesting[rng() % sizeof interesting];
    if (m[0] == ID_RPC_PLUGIN && rng() % 2) {
      // A plausible call of the registered slot with a mangled payload.
      BitStream call;
      call.Write((MessageID)ID_RPC_PLUGIN);
      call.Write((uint8_t)1);
      call.Write("Fuzz");
      std::vector<unsigned char> payload = RandomBytes(rng, 24);
      call.Write((uint32_t)(rng() % 2 ? payload.size() * 8 : rng()));
      call.Write(payload.data(), (unsigned)payload.size());
      m.assign(call.GetData(), call.GetData() + call.GetNumberOfBytesUsed());
    }
    // Addresses inside a go-ahead would make the victim send punch datagrams there: keep
    // them on loopback (offset 18 is the first byte of the IPv4 address).
    if (m[0] == ID_NAT_CONNECT_AT_TIME && m.size() > 18) m[18] = 127;
    attacker->Send(reinterpret_cast<const char*>(m.data()), (int)m.size(), HIGH_PRIORITY,
                   rng() % 3 ? RELIABLE_ORDERED : UNRELIABLE, (char)(rng() % 4), victim->GetMyGUID(), false);
    if (round % 50 == 0) net.Pump();
  }

  // Raw datagrams on the victim's socket: random, punch-shaped and ENet-shaped headers.
  int raw = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(PeerNet::PortOf(victim));
  for (int round = 0; round < 4000; ++round) {
    std::vector<unsigned char> d = RandomBytes(rng, 80);
    if (round % 3 == 0 && d.size() >= 8) std::memcpy(d.data(), "ZbPunch!", 8);
    if (round % 3 == 1 && d.size() >= 2) d[0] &= 0x0F;  // small peer ids, as ENet uses
    sendto(raw, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (round % 50 == 0) net.Pump();
  }
  close(raw);

  // The real connection still carries a call both ways.
  slotCalls = 0;
  rpcFriend.Signal("Fuzz", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, victim->GetMyGUID(), false, false);
  int before = slotCalls;
  ASSERT_TRUE(net.RunUntil([&] { return slotCalls > before; }, 30000));
  EXPECT_EQ(victim->GetConnectionState(friendPeer->GetMyGUID()), IS_CONNECTED);
  // Nothing from the wire posed as a connection report or a punch result.
  for (Packet* p : net.Inbox(victim)) {
    if (p->guid == attacker->GetMyGUID() && !p->wasGeneratedLocally) {
      EXPECT_GT(p->data[0], ID_IP_RECENTLY_CONNECTED);
      EXPECT_FALSE(p->data[0] >= ID_NAT_TARGET_NOT_CONNECTED && p->data[0] <= ID_NAT_PUNCHTHROUGH_SUCCEEDED);
    }
  }
  victim->DetachPlugin(&rpcVictim);
  victim->DetachPlugin(&server);
  victim->DetachPlugin(&client);
  friendPeer->DetachPlugin(&rpcFriend);
}

// Many systems connecting at once to a peer that takes four: each gets an answer, the peer
// keeps at most four, and its existing connection goes on working.
TEST(Mutation, ConnectFloodIsAnsweredWithoutStallingTheRest) {
  PeerNet net;
  RakPeerInterface* server = net.Add(8, 4);
  RakPeerInterface* regular = net.Add();
  ASSERT_TRUE(net.Connect(regular, server));
  std::vector<RakPeerInterface*> flood;
  for (int i = 0; i < 16; ++i) {
    flood.push_back(net.Add());
    ASSERT_EQ(flood.back()->Connect("127.0.0.1", PeerNet::PortOf(server), nullptr, 0, nullptr, 0, 6, 250),
              CONNECTION_ATTEMPT_STARTED);
  }
  ASSERT_TRUE(net.RunUntil(
      [&] {
        for (RakPeerInterface* p : flood)
          if (!net.Find(p, ID_CONNECTION_REQUEST_ACCEPTED) && !net.Find(p, ID_NO_FREE_INCOMING_CONNECTIONS) &&
              !net.Find(p, ID_CONNECTION_ATTEMPT_FAILED))
            return false;
        return true;
      },
      30000));
  int accepted = 0;
  for (RakPeerInterface* p : flood) accepted += net.Find(p, ID_CONNECTION_REQUEST_ACCEPTED) != nullptr;
  EXPECT_EQ(accepted, 3);  // four incoming in all, one of them the regular
  EXPECT_LE(server->NumberOfConnections(), 4);
  BitStream bs;
  bs.Write((MessageID)ID_USER_PACKET_ENUM);
  regular->Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetMyGUID(), false);
  EXPECT_TRUE(net.WaitFor(server, ID_USER_PACKET_ENUM));
}
