// RPC4 between two peers: global slots, Signal to one system, and names nobody registered.
#include <gtest/gtest.h>

#include <string>

#include "peer_net.h"
#include "rpc4.h"

using namespace RakNet;

namespace {

// What the handlers saw; reset by each test.
struct Heard {
  std::vector<std::string> calls;
  RakNetGUID lastSender;
} heard;

void HandleGreeting(BitStream* in, Packet* packet) {
  RakString text;
  int32_t number = 0;
  bool flag = false;
  if (in->Read(text) && in->Read(number) && in->Read(flag))
    heard.calls.push_back(std::string("greeting ") + text.C_String() + " " + std::to_string(number) +
                          (flag ? " yes" : " no"));
  else
    heard.calls.push_back("greeting unreadable");
  heard.lastSender = packet->guid;
}
void HandleEarly(BitStream*, Packet*) { heard.calls.push_back("early slot"); }
void HandleLate(BitStream*, Packet*) { heard.calls.push_back("late slot"); }

// Registered before main, as the game registers its messages.
RPC4GlobalRegistration registerGreeting("Greeting", HandleGreeting, 0);
RPC4GlobalRegistration registerLate("Ordered", HandleLate, 0);
RPC4GlobalRegistration registerEarly("Ordered", HandleEarly, 5);

struct Trio {
  PeerNet net;
  RakPeerInterface* a = net.Add();
  RakPeerInterface* b = net.Add();
  RakPeerInterface* c = net.Add();
  RPC4 ra, rb, rc;
  Trio() {
    heard = {};
    a->AttachPlugin(&ra);
    b->AttachPlugin(&rb);
    c->AttachPlugin(&rc);
  }
  ~Trio() {
    a->DetachPlugin(&ra);
    b->DetachPlugin(&rb);
    c->DetachPlugin(&rc);
  }
  bool WaitCalls(size_t n) {
    return net.RunUntil([&] { return heard.calls.size() >= n; });
  }
};

}  // namespace

TEST(Rpc4, SignalReachesTheOneNamedSystemWithItsPayload) {
  Trio t;
  ASSERT_TRUE(t.net.Connect(t.a, t.b));
  ASSERT_TRUE(t.net.Connect(t.a, t.c));
  BitStream payload;
  payload.Write("hello");
  payload.Write((int32_t)42);
  payload.Write(true);
  t.ra.Signal("Greeting", &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false, false);
  ASSERT_TRUE(t.WaitCalls(1));
  t.net.RunFor(150);
  // Exactly once: on b only, not on c (no broadcast) and not here (not invoked locally).
  ASSERT_EQ(heard.calls, std::vector<std::string>{"greeting hello 42 yes"});
  EXPECT_EQ(heard.lastSender, t.a->GetMyGUID());
  // The user never sees the plug-in's own messages.
  EXPECT_EQ(t.net.Find(t.b, ID_RPC_PLUGIN), nullptr);
}

TEST(Rpc4, RoundTripAndSlotsByPriority) {
  Trio t;
  ASSERT_TRUE(t.net.Connect(t.a, t.b));
  t.ra.Signal("Ordered", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false, false);
  ASSERT_TRUE(t.WaitCalls(2));
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"early slot", "late slot"}));
  // And back the other way.
  BitStream payload;
  payload.Write("back");
  payload.Write((int32_t)-1);
  payload.Write(false);
  t.rb.Signal("Greeting", &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.a->GetMyGUID(), false, false);
  ASSERT_TRUE(t.WaitCalls(3));
  EXPECT_EQ(heard.calls[2], "greeting back -1 no");
  EXPECT_EQ(heard.lastSender, t.b->GetMyGUID());
}

TEST(Rpc4, UnknownNamesAndBrokenCallsAreDropped) {
  Trio t;
  ASSERT_TRUE(t.net.Connect(t.a, t.b));
  t.ra.Signal("NobodyListens", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false, false);
  t.ra.Call("Greeting", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false);  // a slot, not a function
  // Hand-made plug-in messages: a name longer than its data, a payload longer than the message.
  const unsigned char broken1[] = {ID_RPC_PLUGIN, 1, 0xFF, 0xFF, 'G'};
  const unsigned char broken2[] = {ID_RPC_PLUGIN, 1, 0, 8, 'G', 'r', 'e', 'e', 't', 'i', 'n', 'g', 0, 0, 1, 0};
  const unsigned char broken3[] = {ID_RPC_PLUGIN, 9, 0, 0, 0, 0, 0, 0};
  t.a->Send(reinterpret_cast<const char*>(broken1), sizeof broken1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false);
  t.a->Send(reinterpret_cast<const char*>(broken2), sizeof broken2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false);
  t.a->Send(reinterpret_cast<const char*>(broken3), sizeof broken3, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false);
  // A good call after them still works: nothing above stopped the plug-in.
  t.ra.Signal("Ordered", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false, false);
  ASSERT_TRUE(t.WaitCalls(2));
  t.net.RunFor(100);
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"early slot", "late slot"}));
  EXPECT_EQ(t.net.Find(t.b, ID_RPC_PLUGIN), nullptr);
}

TEST(Rpc4, FunctionsAndLocalSignals) {
  Trio t;
  ASSERT_TRUE(t.net.Connect(t.a, t.b));
  ASSERT_TRUE(t.rb.RegisterFunction("Direct", HandleEarly));
  EXPECT_FALSE(t.rb.RegisterFunction("Direct", HandleLate));  // the name is taken
  t.ra.Call("Direct", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false);
  ASSERT_TRUE(t.WaitCalls(1));
  EXPECT_EQ(heard.calls[0], "early slot");
  heard = {};
  // invokeLocal runs the slots here too.
  t.ra.Signal("Ordered", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, t.b->GetMyGUID(), false, true);
  EXPECT_EQ(heard.calls.size(), 2u);  // at once, before any network step
  ASSERT_TRUE(t.WaitCalls(4));
}
