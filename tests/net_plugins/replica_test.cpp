// Replication on loopback: a static object and owned objects, late joiners, changes, owners leaving, liars.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bit_stream.h"
#include "loopback_nodes.h"
#include "network_id_manager.h"
#include "rak_string.h"
#include "replica_manager3.h"

using namespace RakNet;
using nettest::Node;

namespace {

// Declared ahead because State, Player and Conn keep a RepNode pointer, and their out-of-line
// methods read node->host and node->players.
struct RepNode;

// Shaped like the session's objects: a static state object written by the host, players owned
// by their systems, and teams created by the host.
struct State : Replica3 {
  // Gives QueryConstruction and QuerySerialization the node's host flag, which chooses
  // authoritative or not.
  RepNode* node;
  int32_t value = 0;
  // Counts how often the value arrived inside a download. Tests expect 1 on a joiner and 0 on the
  // host.
  int existingDownloads = 0;
  std::vector<int32_t> changes;  // every value Deserialize found written
  explicit State(RepNode* n) : node(n) {}
  // Nothing is written: State is never allocated remotely, because every node references its own
  // copy under NetworkID 0.
  void WriteAllocationID(Connection_RM3*, BitStream*) const override {}
  RM3ConstructionState QueryConstruction(Connection_RM3* c, ReplicaManager3*) override;
  bool QueryRemoteConstruction(Connection_RM3*) override { return true; }
  void SerializeConstruction(BitStream*, Connection_RM3*) override {}
  bool DeserializeConstruction(BitStream*, Connection_RM3*) override { return true; }
  // The value rides in the existing-object construction, so a joiner has the host's value before
  // ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE.
  void SerializeConstructionExisting(BitStream* bs, Connection_RM3*) override { bs->Write(value); }
  void DeserializeConstructionExisting(BitStream* bs, Connection_RM3*) override {
    bs->Read(value);
    ++existingDownloads;
  }
  void SerializeDestruction(BitStream*, Connection_RM3*) override {}
  bool DeserializeDestruction(BitStream*, Connection_RM3*) override { return true; }
  // No destruction is queried and a lost connection does nothing, so State lives as long as its
  // node.
  RM3DestructionState QueryDestruction(Connection_RM3*, ReplicaManager3*) override { return RM3DS_DO_NOT_QUERY_DESTRUCTION; }
  RM3ActionOnPopConnection QueryActionOnPopConnection(Connection_RM3*) const override { return RM3AOPC_DO_NOTHING; }
  // Empty because State is a member of RepNode, not a heap object.
  void DeallocReplica(Connection_RM3*) override {}
  RM3QuerySerializationResult QuerySerialization(Connection_RM3* c) override;
  RM3SerializationResult Serialize(SerializeParameters* sp) override {
    sp->outputBitstream[0].Write(value);
    // The same bits go to every connection. The changed-state test shows that an unchanged value
    // is not delivered again.
    return RM3SR_BROADCAST_IDENTICALLY;
  }
  void Deserialize(DeserializeParameters* dp) override {
    // Reads only when the sender wrote channel 0; changes records every value received, for the
    // once-only checks.
    if (!dp->bitstreamWrittenTo[0]) return;
    dp->serializationBitstream[0].Read(value);
    changes.push_back(value);
  }
};

// The constructor adds the object to node->players and the destructor removes it, so that list
// always mirrors the live Player and Team objects on the node, whether own or downloaded.
struct Player : Replica3 {
  RepNode* node;
  std::string name;
  int32_t score = 0;
  std::vector<int32_t> changes;
  std::string kind = "Player";
  explicit Player(RepNode* n);
  ~Player() override;
  // The kind string is the allocation id; Conn::AllocReplica reads it to build a Player or a Team.
  // Team overwrites kind in its constructor before any send.
  void WriteAllocationID(Connection_RM3*, BitStream* bs) const override { bs->Write(RakString(kind.c_str())); }
  RM3ConstructionState QueryConstruction(Connection_RM3* c, ReplicaManager3*) override {
    return QueryConstruction_PeerToPeer(c, R3P2PM_SINGLE_OWNER);
  }
  bool QueryRemoteConstruction(Connection_RM3*) override { return true; }
  void SerializeConstruction(BitStream* bs, Connection_RM3*) override {
    bs->Write(RakString(name.c_str()));
    bs->Write(score);
  }
  bool DeserializeConstruction(BitStream* bs, Connection_RM3*) override {
    RakString n;
    // Fails if either read runs short; name is assigned only after both succeed.
    if (!bs->Read(n) || !bs->Read(score)) return false;
    name = n.C_String();
    return true;
  }
  void SerializeDestruction(BitStream*, Connection_RM3*) override {}
  bool DeserializeDestruction(BitStream*, Connection_RM3*) override { return true; }
  RM3DestructionState QueryDestruction(Connection_RM3*, ReplicaManager3*) override { return RM3DS_DO_NOT_QUERY_DESTRUCTION; }
  RM3ActionOnPopConnection QueryActionOnPopConnection(Connection_RM3* c) const override {
    // The owner-leaving test shows that this lets copies go when their creator's connection is
    // popped.
    return QueryActionOnPopConnection_PeerToPeer(c);
  }
  // Deleting runs ~Player, which also takes the object out of node->players.
  void DeallocReplica(Connection_RM3*) override { delete this; }
  RM3QuerySerializationResult QuerySerialization(Connection_RM3* c) override {
    return QuerySerialization_PeerToPeer(c, R3P2PM_SINGLE_OWNER);
  }
  RM3SerializationResult Serialize(SerializeParameters* sp) override {
    sp->outputBitstream[0].Write(score);
    return RM3SR_BROADCAST_IDENTICALLY;
  }
  void Deserialize(DeserializeParameters* dp) override {
    // A score is recorded only when it was written and read in full.
    if (dp->bitstreamWrittenTo[0] && dp->serializationBitstream[0].Read(score)) changes.push_back(score);
  }
};

// Created by the host and served as multi-owner. Doing nothing on a popped connection keeps the
// team alive after a system leaves.
struct Team : Player {
  explicit Team(RepNode* n) : Player(n) { kind = "Team"; }
  RM3ConstructionState QueryConstruction(Connection_RM3* c, ReplicaManager3*) override;
  RM3QuerySerializationResult QuerySerialization(Connection_RM3* c) override;
  RM3ActionOnPopConnection QueryActionOnPopConnection(Connection_RM3*) const override { return RM3AOPC_DO_NOTHING; }
};

// Keeps the node so that AllocReplica registers new copies with the right node.
struct Conn : Connection_RM3 {
  RepNode* node;
  Conn(const SystemAddress& a, RakNetGUID g, RepNode* n) : Connection_RM3(a, g), node(n) {}
  Replica3* AllocReplica(BitStream* bs, ReplicaManager3*) override;
  // Each replica's Query methods decide its construction and destruction on this connection.
  ConstructionMode QueryConstructionMode() const override { return QUERY_REPLICA_FOR_CONSTRUCTION_AND_DESTRUCTION; }
};

// Builds Conn objects bound to its node; DeallocConnection deletes what AllocConnection made.
struct RM : ReplicaManager3 {
  RepNode* node;
  explicit RM(RepNode* n) : node(n) {}
  Connection_RM3* AllocConnection(const SystemAddress& a, RakNetGUID g) const override { return new Conn(a, g, node); }
  void DeallocConnection(Connection_RM3* c) const override { delete c; }
};

struct RepNode : Node {
  NetworkIDManager ids;
  RM* rm = Attach(new RM(this));
  bool host = false;
  State state{this};
  std::vector<Player*> players;  // every Player and Team here, own and downloaded
  // Stays -1 until the node sees ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE while all connections report
  // their downloads completed. It then holds the number of players known at that moment, so tests
  // can check which objects came before that message.
  int downloadsCompleteAt43 = -1;  // players known when the last connection's 43 arrived

  RepNode() {
    rm->SetNetworkIDManager(&ids, 0);
    // With the first argument false, connections exist only once Admit pushes them. The disconnect
    // test shows they are removed when the peer drops.
    rm->SetAutoManageConnections(false, true);
    state.SetNetworkIDManager(&ids);
    // Every node gives State NetworkID 0, so all copies match without any construction message.
    state.SetNetworkID(0);
    rm->Reference(&state);
    // Samples players.size() when the last download completes; later packets of that id cannot
    // overwrite it once every connection is complete? No: each qualifying packet sets it again.
    onPacket = [this](Packet* p) {
      if (p->data[0] == ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE && rm->GetAllConnectionDownloadsCompleted(0))
        downloadsCompleteAt43 = (int)players.size();
    };
  }
  // Deletes from the back; each Player destructor erases itself from players, so the loop shrinks
  // the list to empty.
  ~RepNode() {
    while (!players.empty()) delete players.back();
  }
  Player* Own(const char* name, bool team = false) {
    // The network id manager is set before Reference, so the object gets an id when it is
    // registered.
    Player* p = team ? new Team(this) : new Player(this);
    p->name = name;
    p->SetNetworkIDManager(&ids);
    rm->Reference(p);
    return p;
  }
  // The program admits a system to replication (a connection pushed for it).
  void Admit(const Node& other) {
    // PushConnection refuses a second connection for the same system; the refused object is then
    // freed here, because the manager did not take it.
    Connection_RM3* c = rm->AllocConnection(peer->GetSystemAddressFromGuid(other.Guid()), other.Guid());
    if (!rm->PushConnection(c)) rm->DeallocConnection(c);
  }
  Player* Find(const std::string& name) {
    for (Player* p : players)
      if (p->name == name) return p;
    return nullptr;
  }
};

Player::Player(RepNode* n) : node(n) { node->players.push_back(this); }
Player::~Player() { node->players.erase(std::find(node->players.begin(), node->players.end(), this)); }

RM3ConstructionState State::QueryConstruction(Connection_RM3* c, ReplicaManager3*) {
  // Only the host serves the static State; other copies only receive it.
  return QueryConstruction_PeerToPeer(c, node->host ? R3P2PM_STATIC_OBJECT_CURRENTLY_AUTHORITATIVE
                                                    : R3P2PM_STATIC_OBJECT_NOT_CURRENTLY_AUTHORITATIVE);
}
RM3QuerySerializationResult State::QuerySerialization(Connection_RM3* c) {
  return QuerySerialization_PeerToPeer(c, node->host ? R3P2PM_STATIC_OBJECT_CURRENTLY_AUTHORITATIVE
                                                     : R3P2PM_STATIC_OBJECT_NOT_CURRENTLY_AUTHORITATIVE);
}
RM3ConstructionState Team::QueryConstruction(Connection_RM3* c, ReplicaManager3*) {
  // Teams follow the same host rule, but as multi-owner objects.
  return QueryConstruction_PeerToPeer(c, node->host ? R3P2PM_MULTI_OWNER_CURRENTLY_AUTHORITATIVE
                                                    : R3P2PM_MULTI_OWNER_NOT_CURRENTLY_AUTHORITATIVE);
}
RM3QuerySerializationResult Team::QuerySerialization(Connection_RM3* c) {
  return QuerySerialization_PeerToPeer(c, node->host ? R3P2PM_MULTI_OWNER_CURRENTLY_AUTHORITATIVE
                                                     : R3P2PM_MULTI_OWNER_NOT_CURRENTLY_AUTHORITATIVE);
}

Replica3* Conn::AllocReplica(BitStream* bs, ReplicaManager3*) {
  RakString kind;
  // Returns nullptr when the kind is unreadable or unknown, so a construction naming another kind
  // creates nothing.
  if (!bs->Read(kind)) return nullptr;
  if (kind == "Player") return new Player(node);
  if (kind == "Team") return new Team(node);
  return nullptr;
}

// Two admitted systems: a is host with state 7, a team and its player; b has its player.
struct ReplicaPair : ::testing::Test {
  RepNode a, b;
  std::vector<Node*> all{&a, &b};
  Player* pa = nullptr;
  Player* pb = nullptr;
  // a is host with state 7, team1 and alice; b has bob. Both sides admit each other, then wait
  // until each has seen its download complete.
  void SetUp() override {
    a.host = true;
    a.state.value = 7;
    a.Own("team1", true);
    pa = a.Own("alice");
    pb = b.Own("bob");
    ASSERT_TRUE(nettest::Connect(b, a, all));
    a.Admit(b);
    b.Admit(a);
    ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.downloadsCompleteAt43 >= 0 && b.downloadsCompleteAt43 >= 0; }));
  }
};

TEST_F(ReplicaPair, FirstDownloadBringsStaticStateAndOwnedObjectsBefore43) {
  // Three players: b's own bob, plus team1 and alice from a. State is not a Player and is not
  // counted.
  EXPECT_EQ(b.downloadsCompleteAt43, 3) << "b's own player, a's team and a's player before 43";
  EXPECT_EQ(a.downloadsCompleteAt43, 3);
  EXPECT_EQ(b.state.value, 7);
  EXPECT_EQ(b.state.existingDownloads, 1);
  EXPECT_EQ(a.state.existingDownloads, 0) << "only the host's copy is sent";
  ASSERT_NE(b.Find("alice"), nullptr);
  EXPECT_EQ(b.Find("alice")->GetNetworkID(), pa->GetNetworkID());
  EXPECT_EQ(b.Find("alice")->creatingSystemGUID, a.Guid());
  ASSERT_NE(a.Find("bob"), nullptr);
  EXPECT_EQ(a.Count(ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE), 1);
}

// a admits b first, but b has pushed no connection for a, so a's download waits: b sees no
// download complete and no alice. After b admits a, the download finishes with one player, alice.
TEST(ReplicaAdmissionTest, DownloadThatArrivesBeforeTheSystemIsAdmittedWaitsForIt) {
  RepNode a, b;
  std::vector<Node*> all{&a, &b};
  a.host = true;
  a.state.value = 3;
  a.Own("alice");
  ASSERT_TRUE(nettest::Connect(b, a, all));
  a.Admit(b);  // a sends its download at once; b admits a only later, as a slower mesh would
  nettest::PumpFor(all, 200);
  EXPECT_EQ(b.Count(ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE), 0);
  EXPECT_EQ(b.Find("alice"), nullptr);
  b.Admit(a);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return b.downloadsCompleteAt43 >= 0; }));
  EXPECT_EQ(b.downloadsCompleteAt43, 1);
  EXPECT_EQ(b.state.value, 3);
  // Admitting the same system again is refused and changes nothing.
  Connection_RM3* again = b.rm->AllocConnection(b.AddressOf(a), a.Guid());
  EXPECT_FALSE(b.rm->PushConnection(again));
  b.rm->DeallocConnection(again);
  nettest::PumpFor(all, 100);
  EXPECT_EQ(b.rm->GetConnectionCount(), 1u);
  EXPECT_EQ(b.Count(ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE), 1);
  EXPECT_EQ(b.players.size(), 1u);
}

// c joins last. a and b admit c but not each other again, since SetUp already did that, and c
// admits both. c waits for two download completes; four players means carol, team1, alice and bob,
// with the team sent only by the host.
TEST_F(ReplicaPair, LateJoinerGetsEveryonesObjectsAndItsOwnReachEveryone) {
  RepNode c;
  all.push_back(&c);
  c.Own("carol");
  ASSERT_TRUE(nettest::Connect(c, a, all));
  ASSERT_TRUE(nettest::Connect(c, b, all));
  for (RepNode* x : {&a, &b})
    for (RepNode* y : {&a, &b, &c})
      if (x != y && !(x == &a && y == &b) && !(x == &b && y == &a)) x->Admit(*y);
  c.Admit(a);
  c.Admit(b);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.Count(ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE) == 2; }));
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Find("carol") && b.Find("carol"); }));
  nettest::PumpFor(all, 100);
  EXPECT_EQ(c.downloadsCompleteAt43, 4) << "carol, team1, alice and bob before the last 43";
  EXPECT_EQ(c.state.value, 7);
  EXPECT_EQ(c.players.size(), 4u) << "the team came once, from the host only";
  EXPECT_EQ(a.players.size(), 4u);
  EXPECT_EQ(b.players.size(), 4u);
}

TEST_F(ReplicaPair, ChangedStateArrivesOnceFromItsWriter) {
  // Lets the first serialize after construction land before the change lists are cleared, so only
  // the new values are counted.
  nettest::PumpFor(all, 100);  // the first serialize after construction has arrived
  b.state.changes.clear();
  a.Find("bob")->changes.clear();
  a.state.value = 9;
  pb->score = 5;
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return !b.state.changes.empty() && !a.Find("bob")->changes.empty(); }));
  nettest::PumpFor(all, 200);  // many updates with nothing new
  EXPECT_EQ(b.state.changes, std::vector<int32_t>{9});
  EXPECT_EQ(a.Find("bob")->changes, std::vector<int32_t>{5});
  EXPECT_TRUE(a.state.changes.empty()) << "the host's state is never written from outside";
  // A copy that is not the writer sends nothing even when it changes locally.
  b.state.value = 100;
  b.Find("alice")->score = 100;
  nettest::PumpFor(all, 200);
  EXPECT_EQ(a.state.value, 9);
  EXPECT_EQ(pa->score, 0);
}

TEST_F(ReplicaPair, OwnedObjectsDieWithTheirOwnersConnection) {
  ASSERT_NE(a.Find("bob"), nullptr);
  // When b leaves, its bob goes from a and a's alice goes from b. team1 stays on both, and a keeps
  // two players: team1 and alice.
  b.Disconnect(a);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Find("bob") == nullptr && b.Find("alice") == nullptr; }));
  EXPECT_NE(a.Find("team1"), nullptr);
  EXPECT_NE(b.Find("team1"), nullptr) << "a team is not owned by one system";
  EXPECT_EQ(a.rm->GetConnectionCount(), 0u);
  EXPECT_EQ(a.players.size(), 2u);
}

TEST_F(ReplicaPair, BroadcastDestructionRemovesTheCopies) {
  Player* team = a.Find("team1");
  // Destruction is broadcast before the object is deleted; delete then runs ~Player, removing it
  // from a.players.
  team->BroadcastDestruction();
  delete team;
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return b.Find("team1") == nullptr; }));
}

// Raw replication messages, as a lying member would send them.
struct Lie {
  BitStream out;
  // Every forged message starts with the message id, then a zero WorldId.
  explicit Lie(MessageID id) {
    out.Write(id);
    out.Write((WorldId)0);
  }
  // A blob is its bit count as uint32 followed by its bits.
  void Blob(BitStream& b) {
    out.Write((uint32_t)b.GetNumberOfBitsUsed());
    out.Write(&b);
  }
  void Send(Node& from, Node& to) {
    from.peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to.Guid(), false);
  }
};

TEST_F(ReplicaPair, LiesFromAMemberAreIgnored) {
  // Builds a construction message with a count of one, then per entry a byte, the NetworkID and
  // three blobs: allocation, construction and post.
  auto construct = [&](const char* kind, NetworkID id) {
    Lie lie(ID_REPLICA_MANAGER_CONSTRUCTION);
    lie.out.Write((uint16_t)1);
    lie.out.Write((uint8_t)0);
    lie.out.Write(id);
    BitStream alloc, construction, post;
    alloc.Write(RakString(kind));
    construction.Write(RakString("mallory"));
    construction.Write((int32_t)1);
    lie.Blob(alloc);
    lie.Blob(construction);
    lie.Blob(post);
    lie.Send(b, a);
  };
  // Ghost is no known kind, so AllocReplica returns nullptr.
  construct("Ghost", 12345);              // an allocation id nobody knows
  // The id already belongs to alice.
  construct("Player", pa->GetNetworkID());  // an id already in use
  {
    Lie lie(ID_REPLICA_MANAGER_SERIALIZE);  // state for alice, who is a's
    lie.out.Write(pa->GetNetworkID());
    lie.out.Write((uint8_t)1);
    BitStream v;
    v.Write((int32_t)666);
    lie.Blob(v);
    lie.Send(b, a);
  }
  {
    Lie lie(ID_REPLICA_MANAGER_SERIALIZE);  // state for the host's static object
    lie.out.Write((NetworkID)0);
    lie.out.Write((uint8_t)1);
    BitStream v;
    v.Write((int32_t)666);
    lie.Blob(v);
    lie.Send(b, a);
  }
  {
    Lie lie(ID_REPLICA_MANAGER_CONSTRUCTION);  // destruction of alice and of the team
    lie.out.Write((uint16_t)2);
    for (Player* p : {pa, a.Find("team1")}) {
      lie.out.Write((uint8_t)2);
      lie.out.Write(p->GetNetworkID());
      BitStream none;
      lie.Blob(none);
    }
    lie.Send(b, a);
  }
  {
    // Claims 60000 entries but carries one byte. a must still create nothing.
    Lie lie(ID_REPLICA_MANAGER_CONSTRUCTION);  // a count far beyond the bytes that follow
    lie.out.Write((uint16_t)60000);
    lie.out.Write((uint8_t)0);
    lie.Send(b, a);
  }
  // A marker sent last on the same ordered channel; once a counts it, every forged message has
  // been handled.
  b.peer->Send((const char*)"\x86", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a.Guid(), false);  // marker
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Count(ID_USER_PACKET_ENUM) == 1; }));
  nettest::PumpFor(all, 50);
  // Three players: team1, alice and bob, as before the forged messages.
  EXPECT_EQ(a.players.size(), 3u) << "nothing created";
  EXPECT_EQ(a.Find("mallory"), nullptr);
  EXPECT_EQ(pa->score, 0);
  EXPECT_EQ(a.state.value, 7);
  EXPECT_NE(a.Find("alice"), nullptr) << "not destroyed by another system";
  EXPECT_NE(a.Find("team1"), nullptr);
}

}  // namespace
