// The plug-ins together, driven the way the session drives them: verified join, then replication
// and the ready event for every system the mesh admits.
#include <gtest/gtest.h>

#include <algorithm>

#include "bit_stream.h"
#include "fully_connected_mesh2.h"
#include "loopback_nodes.h"
#include "network_id_manager.h"
#include "rak_string.h"
#include "ready_event.h"
#include "replica_manager3.h"

using namespace RakNet;
using nettest::Node;

namespace {

struct SessionNode;

// A player object owned by its system.
struct Member : Replica3 {
  SessionNode* node;
  explicit Member(SessionNode* n);
  ~Member() override;
  void WriteAllocationID(Connection_RM3*, BitStream* bs) const override { bs->Write(RakString("User")); }
  RM3ConstructionState QueryConstruction(Connection_RM3* c, ReplicaManager3*) override {
    return QueryConstruction_PeerToPeer(c, R3P2PM_SINGLE_OWNER);
  }
  bool QueryRemoteConstruction(Connection_RM3*) override { return true; }
  void SerializeConstruction(BitStream*, Connection_RM3*) override {}
  bool DeserializeConstruction(BitStream*, Connection_RM3*) override { return true; }
  void SerializeDestruction(BitStream*, Connection_RM3*) override {}
  bool DeserializeDestruction(BitStream*, Connection_RM3*) override { return true; }
  RM3DestructionState QueryDestruction(Connection_RM3*, ReplicaManager3*) override { return RM3DS_DO_NOT_QUERY_DESTRUCTION; }
  RM3ActionOnPopConnection QueryActionOnPopConnection(Connection_RM3* c) const override {
    return QueryActionOnPopConnection_PeerToPeer(c);
  }
  void DeallocReplica(Connection_RM3*) override { delete this; }
  RM3QuerySerializationResult QuerySerialization(Connection_RM3* c) override {
    return QuerySerialization_PeerToPeer(c, R3P2PM_SINGLE_OWNER);
  }
};

struct Conn : Connection_RM3 {
  SessionNode* node;
  Conn(const SystemAddress& a, RakNetGUID g, SessionNode* n) : Connection_RM3(a, g), node(n) {}
  Replica3* AllocReplica(BitStream* bs, ReplicaManager3*) override;
};

struct RM : ReplicaManager3 {
  SessionNode* node;
  explicit RM(SessionNode* n) : node(n) {}
  Connection_RM3* AllocConnection(const SystemAddress& a, RakNetGUID g) const override { return new Conn(a, g, node); }
  void DeallocConnection(Connection_RM3* c) const override { delete c; }
};

struct SessionNode : Node {
  FullyConnectedMesh2* mesh = Attach(new FullyConnectedMesh2);
  ReadyEvent* ready = Attach(new ReadyEvent);
  RM* rm = Attach(new RM(this));
  NetworkIDManager ids;
  std::vector<Member*> members;
  Member* own;
  bool inLobby = false;

  SessionNode() {
    mesh->SetAutoparticipateConnections(false);
    rm->SetNetworkIDManager(&ids, 0);
    rm->SetAutoManageConnections(false, true);
    own = new Member(this);
    own->SetNetworkIDManager(&ids);
    onPacket = [this](Packet* p) { Handle(p); };
  }
  ~SessionNode() {
    while (!members.empty()) delete members.back();
  }
  void AddParticipant(RakNetGUID guid) {
    Connection_RM3* c = rm->AllocConnection(peer->GetSystemAddressFromGuid(guid), guid);
    if (!rm->PushConnection(c, 0)) rm->DeallocConnection(c);
    ready->AddToWaitList(0, guid);
  }
  void Handle(Packet* p) {
    switch (p->data[0]) {
      case ID_FCM2_VERIFIED_JOIN_START: {
        DataStructures::List<SystemAddress> addresses;
        DataStructures::List<RakNetGUID> guids;
        mesh->GetVerifiedJoinRequiredProcessingList(p->guid, addresses, guids);
        for (unsigned i = 0; i < addresses.Size(); ++i) peer->Connect("127.0.0.1", addresses[i].GetPort(), nullptr, 0);
        break;
      }
      case ID_FCM2_VERIFIED_JOIN_CAPABLE:
        mesh->RespondOnVerifiedJoinCapable(p, true, nullptr);
        break;
      case ID_FCM2_VERIFIED_JOIN_ACCEPTED: {
        DataStructures::List<RakNetGUID> accepted;
        bool me = false;
        mesh->GetVerifiedJoinAcceptedAdditionalData(p, &me, accepted, nullptr);
        if (mesh->GetConnectedHost() != UNASSIGNED_RAKNET_GUID)
          for (RakNetGUID g : accepted) AddParticipant(g);
        break;
      }
      case ID_FCM2_NEW_HOST: {
        BitStream in(p->data, p->length, false);
        in.IgnoreBytes(1);
        RakNetGUID old;
        in.Read(old);
        if (old != UNASSIGNED_RAKNET_GUID) break;
        DataStructures::List<RakNetGUID> list;
        mesh->GetParticipantList(list);
        for (RakNetGUID g : list) AddParticipant(g);
        rm->Reference(own);
        break;
      }
      case ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE:
        if (rm->GetAllConnectionDownloadsCompleted(0) && !inLobby) {
          inLobby = true;
          ready->SetEvent(0, true);
        }
        break;
    }
  }
};

Member::Member(SessionNode* n) : node(n) { node->members.push_back(this); }
Member::~Member() { node->members.erase(std::find(node->members.begin(), node->members.end(), this)); }

Replica3* Conn::AllocReplica(BitStream* bs, ReplicaManager3*) {
  RakString kind;
  return bs->Read(kind) && kind == "User" ? new Member(node) : nullptr;
}

TEST(SessionFlowTest, ThreeSystemsJoinReplicateTheirPlayersAndAllBecomeReady) {
  SessionNode a, b, c;
  std::vector<Node*> all{&a, &b, &c};
  ASSERT_TRUE(nettest::Connect(b, a, all));
  a.mesh->StartVerifiedJoin(b.Guid());
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Count(ID_READY_EVENT_ALL_SET) && b.Count(ID_READY_EVENT_ALL_SET); }));
  EXPECT_EQ(a.members.size(), 2u);
  EXPECT_EQ(b.members.size(), 2u);

  // A late joiner: its first 82 admits both members; they admit it on their 90.
  ASSERT_TRUE(nettest::Connect(c, a, all));
  a.mesh->StartVerifiedJoin(c.Guid());
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.inLobby && a.members.size() == 3 && b.members.size() == 3; }));
  EXPECT_EQ(c.members.size(), 3u);
  c.ready->SetEvent(0, true);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.Count(ID_READY_EVENT_ALL_SET) == 1; }));
  EXPECT_EQ(c.mesh->GetConnectedHost(), a.Guid());

  // The host leaves: its player goes everywhere, and b takes over.
  a.peer->Shutdown(100);
  std::vector<Node*> rest{&b, &c};
  ASSERT_TRUE(nettest::PumpUntil(rest, [&] { return b.members.size() == 2 && c.members.size() == 2 && b.mesh->IsHostSystem(); }));
  EXPECT_EQ(c.Count(ID_FCM2_NEW_HOST, b.Guid()), 1);
}

}  // namespace
