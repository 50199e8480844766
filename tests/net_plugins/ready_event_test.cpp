// Ready events: the bookkeeping alone, then systems on loopback waiting on each other.
#include <gtest/gtest.h>

#include "loopback_nodes.h"
#include "ready_event.h"

using namespace RakNet;
using nettest::Node;

namespace {

// Two remote system ids built from small numbers; the ReadyEventBook tests use them only as
// wait-list keys, with no network behind them.
const RakNetGUID kB(2), kC(3);

// Trace: with kB and kC on the wait list, the local set only reports changed; kB's set is visible
// but not completing; kC's set is the last one missing, so that call alone reports completed.
TEST(ReadyEventBookTest, CompletesOnceWhenThisSystemAndItsWholeWaitListHaveSet) {
  ReadyEventBook book;
  bool changed, completed, visible;
  book.AddToWaitList(0, kB);
  book.AddToWaitList(0, kC);
  // The out flags report what this one call did: whether the local status flipped, and whether the
  // event became complete on this call.
  ASSERT_TRUE(book.SetEvent(0, true, &changed, &completed));
  EXPECT_TRUE(changed);
  EXPECT_FALSE(completed);
  // The visible flag tells whether this remote status is news that the program should see; kB's
  // first set is news.
  ASSERT_TRUE(book.OnRemoteStatus(0, kB, ReadyEventBook::kSet, &visible, &completed));
  EXPECT_TRUE(visible);
  EXPECT_FALSE(completed) << "c has not set";
  ASSERT_TRUE(book.OnRemoteStatus(0, kC, ReadyEventBook::kSet, &visible, &completed));
  EXPECT_TRUE(completed);
  // Nothing after that completes it again.
  book.OnRemoteStatus(0, kC, ReadyEventBook::kUnset, &visible, &completed);
  book.OnRemoteStatus(0, kC, ReadyEventBook::kSet, &visible, &completed);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(book.SetEvent(0, true, &changed, &completed));
  EXPECT_FALSE(completed);
  // Once completed, a local unset is refused with false, and the event stays completed.
  EXPECT_FALSE(book.SetEvent(0, false, &changed, &completed)) << "a completed event cannot be unset";
  EXPECT_TRUE(book.IsEventCompleted(0));
}

// Each case starts a fresh book waiting on kB, replays the before statuses, then checks whether
// now is reported visible. For example, with repeated set, the first kSet was visible but the
// second changes nothing. Once kB reports kAllSet, its later set or unset is never visible.
TEST(ReadyEventBookTest, RemoteStatusesTable) {
  struct Case {
    const char* what;
    std::vector<ReadyEventBook::RemoteStatus> before;
    ReadyEventBook::RemoteStatus now;
    bool visible;
  } cases[] = {
      {"first set", {}, ReadyEventBook::kSet, true},
      {"repeated set", {ReadyEventBook::kSet}, ReadyEventBook::kSet, false},
      {"unset after set", {ReadyEventBook::kSet}, ReadyEventBook::kUnset, true},
      {"unset never set", {}, ReadyEventBook::kUnset, false},
      {"completed elsewhere", {}, ReadyEventBook::kAllSet, false},
      {"set after it completed elsewhere", {ReadyEventBook::kAllSet}, ReadyEventBook::kSet, false},
      {"unset after it completed elsewhere", {ReadyEventBook::kAllSet}, ReadyEventBook::kUnset, false},
  };
  for (const Case& c : cases) {
    ReadyEventBook book;
    bool visible, completed;
    book.AddToWaitList(0, kB);
    // The results of the replayed calls are ignored; only the final call is checked.
    for (auto s : c.before) book.OnRemoteStatus(0, kB, s, &visible, &completed);
    EXPECT_TRUE(book.OnRemoteStatus(0, kB, c.now, &visible, &completed)) << c.what;
    EXPECT_EQ(visible, c.visible) << c.what;
  }
  // OnRemoteStatus returns false for an unknown event, for a system not on the wait list, and for
  // event 1 even while event 0 waits on kB.
  ReadyEventBook book;
  bool visible, completed;
  EXPECT_FALSE(book.OnRemoteStatus(0, kB, ReadyEventBook::kSet, &visible, &completed)) << "no such event";
  book.AddToWaitList(0, kB);
  EXPECT_FALSE(book.OnRemoteStatus(0, kC, ReadyEventBook::kSet, &visible, &completed)) << "not waited on";
  EXPECT_FALSE(book.OnRemoteStatus(1, kB, ReadyEventBook::kSet, &visible, &completed)) << "another event";
}

// An empty wait list means the local set alone completes event 0 on that same call.
TEST(ReadyEventBookTest, AlonePlayerCompletesAtOnceAndForcedEventNeverCompletesAgain) {
  ReadyEventBook book;
  bool changed, completed, visible;
  book.SetEvent(0, true, &changed, &completed);
  EXPECT_TRUE(completed) << "an empty wait list holds nobody up";

  book.AddToWaitList(1, kB);
  // ForceCompletion marks event 1 complete without kB having set. Afterwards neither kB's set nor
  // the local set reports completed again.
  book.ForceCompletion(1);
  EXPECT_TRUE(book.IsEventCompleted(1));
  book.OnRemoteStatus(1, kB, ReadyEventBook::kSet, &visible, &completed);
  EXPECT_FALSE(completed);
  book.SetEvent(1, true, &changed, &completed);
  EXPECT_FALSE(completed);
  // Deleting forgets everything, the wait list too.
  EXPECT_TRUE(book.DeleteEvent(1));
  EXPECT_EQ(book.Find(1), nullptr);
}

// A loopback Node with a ReadyEvent plug-in attached when it is built.
struct ReadyNode : Node {
  ReadyEvent* ready = Attach(new ReadyEvent);
};

// Each of the three systems waits on the other two. After a and b set, c has two SET messages and
// a has b's one, but nobody has ALL_SET. Only c's set completes the event, and every system then
// sees ALL_SET once and two SETs, one per other system.
TEST(ReadyEventTest, AllSetArrivesEverywhereExactlyWhenTheLastSystemSets) {
  ReadyNode a, b, c;
  std::vector<Node*> all{&a, &b, &c};
  ASSERT_TRUE(nettest::Connect(b, a, all));
  ASSERT_TRUE(nettest::Connect(c, a, all));
  ASSERT_TRUE(nettest::Connect(c, b, all));
  for (ReadyNode* x : {&a, &b, &c})
    for (ReadyNode* y : {&a, &b, &c})
      if (x != y) x->ready->AddToWaitList(0, y->Guid());

  a.ready->SetEvent(0, true);
  b.ready->SetEvent(0, true);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.Count(ID_READY_EVENT_SET) == 2 && a.Count(ID_READY_EVENT_SET) == 1; }));
  // Extra pumping gives any late message time to arrive before the check that no ALL_SET came.
  nettest::PumpFor(all, 100);
  for (ReadyNode* n : {&a, &b, &c}) EXPECT_EQ(n->Count(ID_READY_EVENT_ALL_SET), 0);

  c.ready->SetEvent(0, true);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] {
    return a.Count(ID_READY_EVENT_ALL_SET) && b.Count(ID_READY_EVENT_ALL_SET) && c.Count(ID_READY_EVENT_ALL_SET);
  }));
  nettest::PumpFor(all, 200);
  for (ReadyNode* n : {&a, &b, &c}) {
    EXPECT_EQ(n->Count(ID_READY_EVENT_ALL_SET), 1);
    EXPECT_EQ(n->Count(ID_READY_EVENT_SET), 2) << "each other system's set, once";
    EXPECT_TRUE(n->ready->IsEventCompleted(0));
  }
  // The SET that a counts is tied to c's guid, so each message is reported as coming from the
  // system that set.
  EXPECT_EQ(a.Count(ID_READY_EVENT_SET, c.Guid()), 1);
}

TEST(ReadyEventTest, UnsetIsReportedAndHoldsCompletionBack) {
  ReadyNode a, b;
  std::vector<Node*> all{&a, &b};
  ASSERT_TRUE(nettest::Connect(b, a, all));
  a.ready->AddToWaitList(0, b.Guid());
  b.ready->AddToWaitList(0, a.Guid());
  // b sets and unsets before any pumping; a still sees the UNSET. a's own set then cannot complete
  // the event while b is unset, and only b's second set completes it on both sides.
  b.ready->SetEvent(0, true);
  b.ready->SetEvent(0, false);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Count(ID_READY_EVENT_UNSET) == 1; }));
  a.ready->SetEvent(0, true);
  nettest::PumpFor(all, 100);
  EXPECT_EQ(a.Count(ID_READY_EVENT_ALL_SET) + b.Count(ID_READY_EVENT_ALL_SET), 0);
  b.ready->SetEvent(0, true);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Count(ID_READY_EVENT_ALL_SET) == 1 && b.Count(ID_READY_EVENT_ALL_SET) == 1; }));
}

TEST(ReadyEventTest, SetBeforeBeingWaitedOnIsLearntWhenTheWaitBegins) {
  ReadyNode a, b;
  std::vector<Node*> all{&a, &b};
  ASSERT_TRUE(nettest::Connect(b, a, all));
  b.ready->AddToWaitList(0, a.Guid());
  // While a does not wait on b, b's set reaches a's program as nothing. Once a adds b to its wait
  // list, a learns b's status, sees exactly one SET, and both complete.
  b.ready->SetEvent(0, true);  // a does not wait on b yet: the set is not news to it
  nettest::PumpFor(all, 100);
  EXPECT_EQ(a.Count(ID_READY_EVENT_SET), 0);
  a.ready->AddToWaitList(0, b.Guid());
  a.ready->SetEvent(0, true);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Count(ID_READY_EVENT_ALL_SET) == 1 && b.Count(ID_READY_EVENT_ALL_SET) == 1; }));
  EXPECT_EQ(a.Count(ID_READY_EVENT_SET), 1);
}

TEST(ReadyEventTest, ForceCompletionRaisesNoAllSetOnItsCaller) {
  ReadyNode host, other;
  std::vector<Node*> all{&host, &other};
  ASSERT_TRUE(nettest::Connect(other, host, all));
  host.ready->AddToWaitList(0, other.Guid());
  other.ready->AddToWaitList(0, host.Guid());
  other.ready->SetEvent(0, true);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return host.Count(ID_READY_EVENT_SET) == 1; }));
  // The host forces completion after hearing the other's set, then sets. The other completes and
  // sees ALL_SET, but the host's program gets no ALL_SET even though the event counts as completed
  // there.
  host.ready->ForceCompletion(0);
  host.ready->SetEvent(0, true);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return other.Count(ID_READY_EVENT_ALL_SET) == 1; }));
  nettest::PumpFor(all, 200);
  EXPECT_EQ(host.Count(ID_READY_EVENT_ALL_SET), 0);
  EXPECT_TRUE(host.ready->IsEventCompleted(0));
}

TEST(ReadyEventTest, StatusFromASystemNotWaitedOnAndForgedAllSetNeverReachTheProgram) {
  ReadyNode a, b;
  std::vector<Node*> all{&a, &b};
  ASSERT_TRUE(nettest::Connect(b, a, all));
  // Event 0 exists on a with an empty wait list, so b's statuses about it come from a system that
  // is not waited on.
  a.ready->SetEvent(0, false);  // the event exists, b is not on its wait list
  // Each crafted message is a message id followed by zero bytes. shortSet carries only one byte
  // after its id.
  const unsigned char set[] = {ID_READY_EVENT_SET, 0, 0, 0, 0};
  const unsigned char allSet[] = {ID_READY_EVENT_ALL_SET, 0, 0, 0, 0};
  const unsigned char shortSet[] = {ID_READY_EVENT_SET, 0};
  for (auto* m : {set, allSet}) b.peer->Send((const char*)m, 5, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a.Guid(), false);
  b.peer->Send((const char*)shortSet, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a.Guid(), false);
  // A one-byte marker sent last on the same ordered channel. Once a counts one
  // ID_USER_PACKET_ENUM, every earlier message has been handled, so the zero counts below are
  // final.
  b.peer->Send("\x86", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a.Guid(), false);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Count(ID_USER_PACKET_ENUM) == 1; }));
  EXPECT_EQ(a.Count(ID_READY_EVENT_SET), 0);
  EXPECT_EQ(a.Count(ID_READY_EVENT_ALL_SET), 0);
}

}  // namespace
