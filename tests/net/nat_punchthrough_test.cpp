// NAT punch-through between two peers through a facilitator on a free loopback port.
#include <gtest/gtest.h>

#include <chrono>

#include "connect_flood.h"
#include "nat_punchthrough.h"
#include "peer_net.h"

using namespace RakNet;

namespace {

// Watches the facilitator's traffic (attached before the facilitator plug-in).
struct Watch : PluginInterface2 {
  std::function<void(unsigned char)> onId;
  PluginReceiveResult OnReceive(Packet* p) override {
    if (onId) onId(p->data[0]);
    return RR_CONTINUE_PROCESSING;
  }
};

struct PunchSetup {
  PeerNet net;
  RakPeerInterface* facilitator = net.Add(16, 16);
  RakPeerInterface* opener = net.Add();
  RakPeerInterface* target = net.Add();
  Watch watch;
  NatPunchthroughServer server;
  NatPunchthroughClient openerNat, targetNat;
  SystemAddress facilitatorAddress;
  PunchSetup() {
    facilitator->AttachPlugin(&watch);
    facilitator->AttachPlugin(&server);
    opener->AttachPlugin(&openerNat);
    target->AttachPlugin(&targetNat);
    server.SetTargetAnswerTimeout(2000);
    openerNat.GetPunchthroughConfiguration()->punchAttempts = 10;
    openerNat.GetPunchthroughConfiguration()->punchIntervalMS = 100;
    facilitatorAddress = SystemAddress("127.0.0.1", PeerNet::PortOf(facilitator));
    targetNat.SetFacilitator(facilitatorAddress);
    // As a game: only a system a punch introduced may connect to the target.
    target->SetOnlyIntroducedConnects(true);
  }
  ~PunchSetup() {
    facilitator->DetachPlugin(&watch);
    facilitator->DetachPlugin(&server);
    opener->DetachPlugin(&openerNat);
    target->DetachPlugin(&targetNat);
  }
  bool ConnectBoth() { return net.Connect(opener, facilitator) && net.Connect(target, facilitator); }
  // The id at the opener and the GUID it names.
  void ExpectOnlyOpenerGets(unsigned char id) {
    ASSERT_TRUE(net.WaitFor(opener, id)) << PacketNames(id);
    EXPECT_EQ(net.Find(opener, id)->guid, target->GetMyGUID());
    for (unsigned char other = ID_NAT_TARGET_NOT_CONNECTED; other <= ID_NAT_PUNCHTHROUGH_SUCCEEDED; ++other) {
      EXPECT_EQ(net.Find(target, other), nullptr);
      if (other != id) {
        EXPECT_EQ(net.Find(opener, other), nullptr) << (int)other;
      }
    }
  }
  static const char* PacketNames(unsigned char id) { return id == 67 ? "67" : "a NAT result"; }
};

}  // namespace

TEST(NatPunchthrough, OpenerGets67NamingTheTargetThenConnectsThere) {
  PunchSetup s;
  ASSERT_TRUE(s.ConnectBoth());
  EXPECT_EQ(s.server.GetConnectedGuids().size(), 2u);
  EXPECT_TRUE(s.server.IsConnected(s.target->GetMyGUID()));
  ASSERT_TRUE(s.openerNat.OpenNAT(s.target->GetMyGUID(), s.facilitatorAddress));
  s.ExpectOnlyOpenerGets(ID_NAT_PUNCHTHROUGH_SUCCEEDED);
  Packet* done = s.net.Find(s.opener, ID_NAT_PUNCHTHROUGH_SUCCEEDED);
  EXPECT_EQ(done->systemAddress, SystemAddress("127.0.0.1", PeerNet::PortOf(s.target)));
  // The punched address takes a connection.
  ASSERT_EQ(s.opener->Connect(done->systemAddress.ToString(false), done->systemAddress.GetPort(), nullptr, 0),
            CONNECTION_ATTEMPT_STARTED);
  EXPECT_TRUE(s.net.RunUntil([&] { return s.opener->GetConnectionState(s.target->GetMyGUID()) == IS_CONNECTED; }));
  EXPECT_EQ(s.net.Count(s.opener, ID_CONNECTION_REQUEST_ACCEPTED), 2);  // facilitator, then target
}

// Both sides of a punch introduce each other to their peers. The target is set up as a
// hosting game is (two per address, connects only from introduced endpoints) and strangers
// send it connects, six addresses with two each every 250 ms, the opener's own among them:
// it answers none of them. The opener's connect is answered, and then the opener stays
// silent for a second and a half, as on a line that loses its datagrams: the target keeps
// that handshake for it all the while, and the opener gets in.
TEST(NatPunchthrough, ThePunchedOpenersConnectKeepsItsSlotWhileStrangersFloodTheTarget) {
  PunchSetup s;
  s.target->SetMaximumIncomingConnectionsPerAddress(2);
  ASSERT_TRUE(s.ConnectBoth());
  ASSERT_TRUE(s.openerNat.OpenNAT(s.target->GetMyGUID(), s.facilitatorAddress));
  ASSERT_TRUE(s.net.WaitFor(s.opener, ID_NAT_PUNCHTHROUGH_SUCCEEDED));
  const SystemAddress punched = s.net.Find(s.opener, ID_NAT_PUNCHTHROUGH_SUCCEEDED)->systemAddress;

  ConnectFlood flood(PeerNet::PortOf(s.target),
                     {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}, 2,
                     std::chrono::milliseconds(250));
  ASSERT_TRUE(s.net.RunUntil([&] { return flood.rounds() >= 2; }));
  ASSERT_EQ(s.opener->Connect(punched.ToString(false), punched.GetPort(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  while (Packet* p = s.opener->Receive()) s.opener->DeallocatePacket(p);  // sends the connect
  s.net.Mute(s.opener);
  s.net.RunFor(1500);
  s.net.Unmute(s.opener);
  EXPECT_TRUE(s.net.RunUntil([&] { return s.opener->GetConnectionState(s.target->GetMyGUID()) == IS_CONNECTED; }));
  EXPECT_EQ(s.net.Find(s.opener, ID_CONNECTION_ATTEMPT_FAILED), nullptr);
  EXPECT_EQ(flood.answered(), 0);
}

TEST(NatPunchthrough, TargetNotConnectedToTheFacilitatorGives62) {
  PunchSetup s;
  ASSERT_TRUE(s.net.Connect(s.opener, s.facilitator));
  // Not connected to the facilitator: nothing to ask.
  EXPECT_FALSE(s.openerNat.OpenNAT(s.target->GetMyGUID(), SystemAddress("127.0.0.1", PeerNet::PortOf(s.target))));
  ASSERT_TRUE(s.openerNat.OpenNAT(s.target->GetMyGUID(), s.facilitatorAddress));
  s.ExpectOnlyOpenerGets(ID_NAT_TARGET_NOT_CONNECTED);
}

TEST(NatPunchthrough, SilentTargetGives63) {
  PunchSetup s;
  ASSERT_TRUE(s.ConnectBoth());
  s.net.Mute(s.target);
  ASSERT_TRUE(s.openerNat.OpenNAT(s.target->GetMyGUID(), s.facilitatorAddress));
  s.ExpectOnlyOpenerGets(ID_NAT_TARGET_UNRESPONSIVE);
}

TEST(NatPunchthrough, LosingTheFacilitatorWhileWaitingGives64) {
  PunchSetup s;
  ASSERT_TRUE(s.ConnectBoth());
  s.net.Mute(s.target);
  bool asked = false;
  s.watch.onId = [&](unsigned char id) { asked = asked || id == ID_NAT_PUNCHTHROUGH_REQUEST; };
  ASSERT_TRUE(s.openerNat.OpenNAT(s.target->GetMyGUID(), s.facilitatorAddress));
  ASSERT_TRUE(s.net.RunUntil([&] { return asked; }));
  s.facilitator->CloseConnection(s.opener->GetMyGUID(), true);
  s.ExpectOnlyOpenerGets(ID_NAT_CONNECTION_TO_TARGET_LOST);
}

TEST(NatPunchthrough, SecondOpenToTheSameTargetGives65AndTheFirstGoesOn) {
  PunchSetup s;
  ASSERT_TRUE(s.ConnectBoth());
  ASSERT_TRUE(s.openerNat.OpenNAT(s.target->GetMyGUID(), s.facilitatorAddress));
  ASSERT_TRUE(s.openerNat.OpenNAT(s.target->GetMyGUID(), s.facilitatorAddress));
  ASSERT_TRUE(s.net.WaitFor(s.opener, ID_NAT_ALREADY_IN_PROGRESS));
  ASSERT_TRUE(s.net.WaitFor(s.opener, ID_NAT_PUNCHTHROUGH_SUCCEEDED));
}

TEST(NatPunchthrough, NoPunchDatagramBackGives66) {
  PunchSetup s;
  ASSERT_TRUE(s.ConnectBoth());
  // The target agrees through the facilitator, then falls silent.
  s.watch.onId = [&](unsigned char id) {
    if (id == ID_NAT_CLIENT_READY) s.net.Mute(s.target);
  };
  ASSERT_TRUE(s.openerNat.OpenNAT(s.target->GetMyGUID(), s.facilitatorAddress));
  s.ExpectOnlyOpenerGets(ID_NAT_PUNCHTHROUGH_FAILED);
}

TEST(NatPunchthrough, ResultsFromTheWireAreForgeriesAndDropped) {
  PunchSetup s;
  ASSERT_TRUE(s.ConnectBoth());
  ASSERT_TRUE(s.net.Connect(s.target, s.opener));
  for (unsigned char id = ID_NAT_TARGET_NOT_CONNECTED; id <= ID_NAT_PUNCHTHROUGH_SUCCEEDED; ++id) {
    char forged[16] = {(char)id};
    s.target->Send(forged, sizeof forged, HIGH_PRIORITY, RELIABLE_ORDERED, 0, s.opener->GetMyGUID(), false);
  }
  // A go-ahead the opener never asked for starts nothing.
  BitStream goAhead;
  goAhead.Write((MessageID)ID_NAT_CONNECT_AT_TIME);
  goAhead.Write((uint64_t)1);
  goAhead.Write(s.target->GetMyGUID());
  goAhead.Write(SystemAddress("127.0.0.1", PeerNet::PortOf(s.target)));
  goAhead.Write(true);
  s.facilitator->Send(&goAhead, HIGH_PRIORITY, RELIABLE_ORDERED, 0, s.opener->GetMyGUID(), false);
  BitStream marker;
  marker.Write((MessageID)(ID_USER_PACKET_ENUM + 9));
  s.target->Send(&marker, HIGH_PRIORITY, RELIABLE_ORDERED, 0, s.opener->GetMyGUID(), false);
  ASSERT_TRUE(s.net.WaitFor(s.opener, ID_USER_PACKET_ENUM + 9));
  s.net.RunFor(800);
  for (unsigned char id = ID_NAT_TARGET_NOT_CONNECTED; id <= ID_NAT_PUNCHTHROUGH_SUCCEEDED; ++id)
    EXPECT_EQ(s.net.Find(s.opener, id), nullptr) << (int)id;
}
