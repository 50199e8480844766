// Who may make a system punch, and how often: the client answers only its own facilitator
// and one opener address at a time; the facilitator refuses a repeat while a punch still runs,
// and the rooms server's gate lets each address ask a few times a second.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bit_stream.h"
#include "facilitator_gate.h"
#include "nat_punchthrough.h"
#include "rak_peer.h"

using namespace RakNet;

namespace {

// One peer bound to a loopback address of the test's choice, keeping what its program sees.
struct System {
  explicit System(const char* ip) : peer(RakPeerInterface::GetInstance()), ip(ip) {
    SocketDescriptor sd(0, ip);
    started = peer->Startup(16, &sd, 1) == RAKNET_STARTED;
    peer->SetMaximumIncomingConnections(16);
    peer->SetTimeoutTime(5000, UNASSIGNED_SYSTEM_ADDRESS);
  }
  ~System() {
    peer->Shutdown(0);
    for (PluginInterface2* p : attached) peer->DetachPlugin(p);
    RakPeerInterface::DestroyInstance(peer);
  }
  void Attach(PluginInterface2* plugin) {
    attached.push_back(plugin);
    peer->AttachPlugin(plugin);
  }
  void Pump() {
    while (Packet* p = peer->Receive()) {
      seen.push_back({p->length ? p->data[0] : (unsigned char)0, p->guid, p->wasGeneratedLocally});
      peer->DeallocatePacket(p);
    }
  }
  int Count(unsigned char id, RakNetGUID about = UNASSIGNED_RAKNET_GUID) const {
    int n = 0;
    for (const Seen& s : seen) n += s.id == id && (about == UNASSIGNED_RAKNET_GUID || s.guid == about);
    return n;
  }
  RakNetGUID Guid() const { return peer->GetMyGUID(); }
  SystemAddress Address() { return SystemAddress(ip, peer->GetMyBoundAddress().GetPort()); }

  struct Seen {
    unsigned char id;
    RakNetGUID guid;
    bool local;
  };
  RakPeerInterface* peer;
  const char* ip;
  bool started = false;
  std::vector<PluginInterface2*> attached;
  std::vector<Seen> seen;
};

bool PumpUntil(const std::vector<System*>& systems, const std::function<bool()>& done, int limitMs = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    for (System* s : systems) s->Pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

bool Connect(System& from, System& to, const std::vector<System*>& all) {
  if (from.peer->Connect(to.ip, to.peer->GetMyBoundAddress().GetPort(), nullptr, 0) != CONNECTION_ATTEMPT_STARTED)
    return false;
  return PumpUntil(all, [&] {
    return from.peer->GetConnectionState(to.Guid()) == IS_CONNECTED &&
           to.peer->GetConnectionState(from.Guid()) == IS_CONNECTED;
  });
}

// Counts a facilitator's incoming punch traffic (attached before the facilitator plug-in).
struct Watch : PluginInterface2 {
  int ready = 0;
  PluginReceiveResult OnReceive(Packet* p) override {
    if (p->length && p->data[0] == ID_NAT_CLIENT_READY) ++ready;
    return RR_CONTINUE_PROCESSING;
  }
};

// A facilitator, a target that uses it, and openers.
// (Plug-ins first: each system detaches its plug-ins before they go.)
struct PunchWorld {
  Watch watch;
  NatPunchthroughServer server;
  NatPunchthroughClient targetNat;
  std::vector<std::unique_ptr<NatPunchthroughClient>> openerNats;
  System facilitator{"127.0.0.1"}, target{"127.0.0.1"};
  std::vector<std::unique_ptr<System>> openers;

  PunchWorld() {
    facilitator.Attach(&watch);
    facilitator.Attach(&server);
    target.Attach(&targetNat);
    server.SetTargetAnswerTimeout(1500);
  }
  std::vector<System*> All() {
    std::vector<System*> all{&facilitator, &target};
    for (auto& o : openers) all.push_back(o.get());
    return all;
  }
  SystemAddress FacilitatorAddress() { return facilitator.Address(); }
  bool ConnectTarget() {
    if (!Connect(target, facilitator, All())) return false;
    targetNat.SetFacilitator(target.peer->GetSystemAddressFromGuid(facilitator.Guid()));
    return true;
  }
  System& AddOpener(const char* ip) {
    openers.push_back(std::make_unique<System>(ip));
    openerNats.push_back(std::make_unique<NatPunchthroughClient>());
    openers.back()->Attach(openerNats.back().get());
    return *openers.back();
  }
  NatPunchthroughClient& NatOf(System& opener) {
    for (size_t i = 0; i < openers.size(); ++i)
      if (openers[i].get() == &opener) return *openerNats[i];
    return *openerNats.front();
  }
  // Opens a punch to the target and waits for its result at the opener; the result's id.
  unsigned char Punch(System& opener) {
    const size_t before = opener.seen.size();
    SystemAddress f = opener.peer->GetSystemAddressFromGuid(facilitator.Guid());
    if (!NatOf(opener).OpenNAT(target.Guid(), f)) return 0;
    unsigned char result = 0;
    PumpUntil(All(), [&] {
      for (size_t i = before; i < opener.seen.size(); ++i) {
        const System::Seen& s = opener.seen[i];
        if (s.local && s.id >= ID_NAT_TARGET_NOT_CONNECTED && s.id <= ID_NAT_PUNCHTHROUGH_SUCCEEDED &&
            s.guid == target.Guid())
          return result = s.id, true;
      }
      return false;
    });
    return result;
  }
};

// Counts punch datagrams that reach a socket.
void CountDatagram(void* context, const SystemAddress&, const unsigned char*, unsigned int) {
  ++*static_cast<int*>(context);
}
const char PUNCH_PREFIX[8] = {'Z', 'b', 'P', 'u', 'n', 'c', 'h', '!'};

}  // namespace

TEST(PunchthroughGate, OnlyTheFacilitatorInUseMakesASystemPunch) {
  PunchWorld w;
  System& opener = w.AddOpener("127.0.0.1");
  // A stranger connected straight to the target, and a second facilitator the target is
  // connected to but does not use.
  int datagrams = 0;
  NatPunchthroughServer otherServer;
  System stranger("127.0.0.2"), other("127.0.0.1");
  other.Attach(&otherServer);
  stranger.peer->RegisterRawHandler(PUNCH_PREFIX, CountDatagram, &datagrams);
  std::vector<System*> all = w.All();
  all.push_back(&stranger);
  all.push_back(&other);
  ASSERT_TRUE(w.ConnectTarget());
  ASSERT_TRUE(Connect(opener, w.facilitator, all));
  ASSERT_TRUE(Connect(stranger, w.target, all));
  ASSERT_TRUE(Connect(w.target, other, all));
  ASSERT_TRUE(Connect(stranger, other, all));

  // Go-aheads naming the stranger as opener, straight from the stranger, and a real request
  // of the stranger's through the facilitator the target does not use.
  const int forged = 12;
  for (int i = 0; i < forged; ++i) {
    BitStream go;
    go.Write((MessageID)ID_NAT_CONNECT_AT_TIME);
    go.Write((uint64_t)(1000 + i));
    go.Write(stranger.Guid());
    go.Write(stranger.Address());
    go.Write(false);
    stranger.peer->Send(&go, HIGH_PRIORITY, RELIABLE_ORDERED, 0, w.target.Guid(), false);
  }
  BitStream ask;
  ask.Write((MessageID)ID_NAT_PUNCHTHROUGH_REQUEST);
  ask.Write(w.target.Guid());
  stranger.peer->Send(&ask, HIGH_PRIORITY, RELIABLE_ORDERED, 0, other.Guid(), false);
  // The other facilitator answers once the target has said it is ready there or it gives up
  // on the target (by then the forged messages, sent before, have arrived): it gives up.
  ASSERT_TRUE(PumpUntil(all, [&] {
    return stranger.Count(ID_NAT_PUNCHTHROUGH_RESULT, other.Guid()) + stranger.Count(ID_NAT_CONNECT_AT_TIME) > 0;
  }));
  EXPECT_EQ(stranger.Count(ID_NAT_CONNECT_AT_TIME), 0);
  EXPECT_EQ(stranger.Count(ID_NAT_CLIENT_READY), 0);
  EXPECT_EQ(datagrams, 0);
  // They are not the punch protocol: the target's program sees them as they came.
  EXPECT_EQ(w.target.Count(ID_NAT_CONNECT_AT_TIME, stranger.Guid()), forged);
  EXPECT_EQ(w.target.Count(ID_NAT_CONNECT_AT_TIME, other.Guid()), 1);

  // The facilitator in use still gets its punch.
  EXPECT_EQ(w.Punch(opener), ID_NAT_PUNCHTHROUGH_SUCCEEDED);
  stranger.peer->RegisterRawHandler(PUNCH_PREFIX, nullptr, nullptr);
}

TEST(PunchthroughGate, OneOpenerAddressHoldsOneAnsweringPunch) {
  PunchWorld w;
  // The target keeps answering each punch long after its opener is through.
  w.targetNat.GetPunchthroughConfiguration()->punchAttempts = 100;
  w.targetNat.GetPunchthroughConfiguration()->punchIntervalMS = 100;
  std::vector<System*> crowd;
  for (size_t i = 0; i < NatPunchthroughClient::MAX_ANSWERING_PUNCHES; ++i) crowd.push_back(&w.AddOpener("127.0.0.2"));
  System& last = w.AddOpener("127.0.0.1");
  ASSERT_TRUE(w.ConnectTarget());
  for (auto& o : w.openers) ASSERT_TRUE(Connect(*o, w.facilitator, w.All()));

  // Each opener from one address gets through; each takes the place of the one before.
  for (System* o : crowd) EXPECT_EQ(w.Punch(*o), ID_NAT_PUNCHTHROUGH_SUCCEEDED);
  // While those would still be answered, an opener from another address is answered too.
  EXPECT_EQ(w.Punch(last), ID_NAT_PUNCHTHROUGH_SUCCEEDED);
  EXPECT_EQ(w.watch.ready, static_cast<int>(crowd.size()) + 1);
}

TEST(PunchthroughGate, TheFacilitatorRefusesARepeatWhileThePunchRunsWith65) {
  PunchWorld w;
  const TimeMS repeat = 1500;
  w.server.SetRepeatInterval(repeat);
  System& opener = w.AddOpener("127.0.0.1");
  System& another = w.AddOpener("127.0.0.1");
  ASSERT_TRUE(w.ConnectTarget());
  ASSERT_TRUE(Connect(opener, w.facilitator, w.All()));
  ASSERT_TRUE(Connect(another, w.facilitator, w.All()));

  ASSERT_EQ(w.Punch(opener), ID_NAT_PUNCHTHROUGH_SUCCEEDED);
  const auto firstGoAhead = std::chrono::steady_clock::now();
  // The refusal reaches the opener's program as the plug-in's own 65 about the target.
  EXPECT_EQ(w.Punch(opener), ID_NAT_ALREADY_IN_PROGRESS);
  EXPECT_EQ(opener.Count(ID_NAT_PUNCHTHROUGH_RESULT), 0);
  // Another opener to the same target is not held up.
  EXPECT_EQ(w.Punch(another), ID_NAT_PUNCHTHROUGH_SUCCEEDED);
  EXPECT_EQ(w.watch.ready, 2);

  // Once the punch time has passed, the same pair may punch again.
  PumpUntil(w.All(), [&] {
    return std::chrono::steady_clock::now() - firstGoAhead > std::chrono::milliseconds(repeat + 100);
  });
  EXPECT_EQ(w.Punch(opener), ID_NAT_PUNCHTHROUGH_SUCCEEDED);
}

TEST(PunchthroughGate, EachAddressMayAskAFewTimesInAnySecond) {
  rooms::FacilitatorGate gate(4);
  const auto t0 = rooms::FacilitatorGate::Clock::now();
  auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(gate.AllowPunchRequest("10.0.0.1", at(i * 100))) << i;
  EXPECT_FALSE(gate.AllowPunchRequest("10.0.0.1", at(400)));
  EXPECT_FALSE(gate.AllowPunchRequest("10.0.0.1", at(999)));
  EXPECT_TRUE(gate.AllowPunchRequest("10.0.0.2", at(999))) << "another address has its own count";
  // A second after the first request its place is free again (the refused ones took none),
  // and only its place.
  EXPECT_TRUE(gate.AllowPunchRequest("10.0.0.1", at(1000)));
  EXPECT_FALSE(gate.AllowPunchRequest("10.0.0.1", at(1050)));
  EXPECT_TRUE(gate.AllowPunchRequest("10.0.0.1", at(1100)));
  // After a quiet second, four go again.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(gate.AllowPunchRequest("10.0.0.1", at(2500 + i))) << i;
  EXPECT_FALSE(gate.AllowPunchRequest("10.0.0.1", at(2504)));
}
