// Every decoder of the session plug-ins fed with mutated messages (fixed seed, under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "bit_stream.h"
#include "file_list_transfer.h"
#include "fully_connected_mesh2.h"
#include "network_id_manager.h"
#include "rak_peer.h"
#include "rak_string.h"
#include "ready_event.h"
#include "replica_manager3.h"
#include "team_manager.h"

using namespace RakNet;

namespace {

// The fixed sender of every fed packet. It is registered below as a replication connection, a team
// participant and a ready-event waiter, so decoders find it known.
const RakNetGUID kStranger(0x1234);

// A replica whose whole state is one int32. Its allocation id "Thing" is what Conn::AllocReplica
// checks for.
struct Thing : Replica3 {
  int32_t value = 0;
  void WriteAllocationID(Connection_RM3*, BitStream* bs) const override { bs->Write(RakString("Thing")); }
  RM3ConstructionState QueryConstruction(Connection_RM3* c, ReplicaManager3*) override {
    return QueryConstruction_PeerToPeer(c, R3P2PM_SINGLE_OWNER);
  }
  bool QueryRemoteConstruction(Connection_RM3*) override { return true; }
  void SerializeConstruction(BitStream* bs, Connection_RM3*) override { bs->Write(value); }
  // Returning the read result makes a construction cut short before the value count as failed.
  bool DeserializeConstruction(BitStream* bs, Connection_RM3*) override { return bs->Read(value); }
  void SerializeConstructionExisting(BitStream* bs, Connection_RM3*) override { bs->Write(value); }
  void DeserializeConstructionExisting(BitStream* bs, Connection_RM3*) override { bs->Read(value); }
  void SerializeDestruction(BitStream*, Connection_RM3*) override {}
  bool DeserializeDestruction(BitStream*, Connection_RM3*) override { return true; }
  RM3ActionOnPopConnection QueryActionOnPopConnection(Connection_RM3* c) const override {
    return QueryActionOnPopConnection_PeerToPeer(c);
  }
  // The replica owns itself and is deleted when replication lets it go.
  void DeallocReplica(Connection_RM3*) override { delete this; }
  RM3QuerySerializationResult QuerySerialization(Connection_RM3* c) override {
    return QuerySerialization_PeerToPeer(c, R3P2PM_SINGLE_OWNER);
  }
  // Reads the value from each channel flagged as written, so a mutated flag set drives reads from
  // every channel.
  void Deserialize(DeserializeParameters* dp) override {
    for (int i = 0; i < RM3_NUM_OUTPUT_BITSTREAM_CHANNELS; ++i)
      if (dp->bitstreamWrittenTo[i]) dp->serializationBitstream[i].Read(value);
  }
};

struct Conn : Connection_RM3 {
  using Connection_RM3::Connection_RM3;
  // Any allocation id other than a readable "Thing" gives nullptr, so the manager must cope with
  // no replica.
  Replica3* AllocReplica(BitStream* bs, ReplicaManager3*) override {
    RakString kind;
    return bs->Read(kind) && kind == "Thing" ? new Thing : nullptr;
  }
};

struct RM : ReplicaManager3 {
  Connection_RM3* AllocConnection(const SystemAddress& a, RakNetGUID g) const override { return new Conn(a, g); }
  void DeallocConnection(Connection_RM3* c) const override { delete c; }
};

// Receives file data. OnFile returns true for every file.
struct Sink : FileListTransferCBInterface {
  bool OnFile(OnFileStruct*) override { return true; }
  void OnFileProgress(FileProgressStruct* fps) override {
    // Touch every byte the transfer says it hands over.
    volatile char x = 0;
    // Reads every byte the reported length covers, so a sanitizer catches a chunk shorter than its
    // length. volatile keeps the loop from being dropped.
    for (unsigned i = 0; i < fps->dataChunkLength; ++i) x = x ^ fps->iriDataChunk[i];
  }
};

std::vector<unsigned char> Bytes(const BitStream& bs) {
  // Only the used bytes, so the vector length is the real message length.
  return std::vector<unsigned char>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
}

// Well-formed messages of every kind the plug-ins read, as starting points for mutation.
std::vector<std::vector<unsigned char>> Seeds(NetworkID known, unsigned short setId) {
  std::vector<std::vector<unsigned char>> seeds;
  BitStream bs;
  FCM2Wire::WriteJoinStart(bs, {RakNetGUID(5), RakNetGUID(6)}, {SystemAddress("127.0.0.1", 1), SystemAddress("127.0.0.1", 2)});
  seeds.push_back(Bytes(bs));
  // One acceptance each way, since the decoders branch on toJoiner.
  for (bool toJoiner : {false, true}) {
    FCM2Acceptance a;
    a.toJoiner = toJoiner;
    a.joinerRank = 3;
    a.members = {{RakNetGUID(5), 1}, {kStranger, 2}};
    a.additionalData = {1, 2, 3};
    bs.Reset();
    FCM2Wire::WriteAcceptance(bs, a);
    seeds.push_back(Bytes(bs));
  }
  BitStream reason;
  reason.Write(RakString("Game is locked"));
  bs.Reset();
  FCM2Wire::WriteRejection(bs, &reason);
  seeds.push_back(Bytes(bs));
  seeds.push_back({ID_FCM2_VERIFIED_JOIN_CAPABLE});
  for (MessageID id : {ID_READY_EVENT_SET, ID_READY_EVENT_UNSET, ID_READY_EVENT_FORCE_ALL_SET, ID_READY_EVENT_QUERY})
    seeds.push_back({id, 0, 0, 0, 0});
  bs.Reset();
  // Names the known NetworkID in both positions, so the decoder finds registered objects.
  TeamManager::EncodeTeamAssigned(&bs, 0, known, known);
  seeds.push_back(Bytes(bs));

  // Replication: a construction of each kind, a serialize, a download report.
  BitStream alloc, value, empty;
  alloc.Write(RakString("Thing"));
  value.Write((int32_t)7);
  // Writes the bit count as uint32 and then the stream. Resetting the read pointer first makes
  // every reuse of alloc or value write it whole.
  auto blob = [](BitStream& out, BitStream& b) {
    b.ResetReadPointer();
    out.Write((uint32_t)b.GetNumberOfBitsUsed());
    out.Write(&b);
  };
  bs.Reset();
  // A construction message for world 0 with three entries tagged 0, 1 and 2, the second naming the
  // known replica.
  bs.Write((MessageID)ID_REPLICA_MANAGER_CONSTRUCTION);
  bs.Write((WorldId)0);
  bs.Write((uint16_t)3);
  bs.Write((uint8_t)0);
  bs.Write((NetworkID)99);
  blob(bs, alloc);
  blob(bs, value);
  blob(bs, empty);
  bs.Write((uint8_t)1);
  bs.Write(known);
  blob(bs, value);
  bs.Write((uint8_t)2);
  bs.Write((NetworkID)99);
  blob(bs, empty);
  seeds.push_back(Bytes(bs));
  bs.Reset();
  // A serialize for the known replica with a flag byte and two value blobs.
  bs.Write((MessageID)ID_REPLICA_MANAGER_SERIALIZE);
  bs.Write((WorldId)0);
  bs.Write(known);
  bs.Write((uint8_t)0x81);
  blob(bs, value);
  blob(bs, value);
  seeds.push_back(Bytes(bs));
  seeds.push_back({ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE, 0});

  // File transfer: an announcement and blocks of both kinds.
  bs.Reset();
  // An announcement for the set just opened, followed by fixed fields.
  bs.Write((MessageID)ID_FILE_LIST_TRANSFER_HEADER);
  bs.Write((uint16_t)setId);
  bs.Write((uint32_t)4);
  bs.Write((uint16_t)1);
  bs.Write((uint16_t)5);
  bs.Write("a.cor", 5);
  bs.Write((uint32_t)10);
  bs.Write((uint8_t)0);
  bs.Write((uint32_t)0);
  bs.Write((uint32_t)0);
  bs.Write((uint32_t)0);
  seeds.push_back(Bytes(bs));
  // Both block kinds target the same set and carry four data bytes.
  for (MessageID id : {ID_FILE_LIST_TRANSFER_FILE, ID_FILE_LIST_REFERENCE_PUSH}) {
    bs.Reset();
    bs.Write(id);
    bs.Write((uint16_t)setId);
    bs.Write((uint16_t)0);
    bs.Write((uint32_t)0);
    bs.Write((uint32_t)4);
    bs.Write("abcd", 4);
    seeds.push_back(Bytes(bs));
  }
  seeds.push_back({ID_FILE_LIST_REFERENCE_PUSH_ACK, 0, 0, 0, 0, 0, 0, 0, 4});
  return seeds;
}

// Works on a copy, so the seed stays intact for the next mutation. Byte 0 is never edited; only
// appending adds bytes.
std::vector<unsigned char> Mutate(std::vector<unsigned char> m, std::mt19937& random) {
  // One to four edits, for example random() % 4 == 2 gives three.
  int edits = 1 + random() % 4;
  for (int e = 0; e < edits; ++e) {
    switch (random() % 5) {
      case 0:  // flip a bit (never the id byte, so every plug-in keeps getting its own messages)
        if (m.size() > 1) m[1 + random() % (m.size() - 1)] ^= (unsigned char)(1u << (random() % 8));
        break;
      case 1:  // cut the end
        // New size is 1 to the old size, for example 1 to 10 for 10 bytes, so the id byte always
        // stays.
        if (m.size() > 1) m.resize(1 + random() % m.size());
        break;
      case 2:  // a random byte somewhere
        if (m.size() > 1) m[1 + random() % (m.size() - 1)] = (unsigned char)random();
        break;
      case 3:  // extra bytes
        // i starts at 0 to 7 and runs down to 0, so one to eight bytes are added.
        for (int i = random() % 8; i >= 0; --i) m.push_back((unsigned char)random());
        break;
      case 4:  // a length or count field turned huge
        if (m.size() > 4) {
          // at lies in 1 to size-4, so at+1 always stays inside the message.
          size_t at = 1 + random() % (m.size() - 4);
          m[at] = m[at + 1] = 0xFF;
        }
        break;
    }
  }
  return m;
}

TEST(PluginMutationTest, MutatedMessagesAreDroppedOrHandledWithinBounds) {
  RakPeerInterface* peer = RakPeerInterface::GetInstance();
  SocketDescriptor sd(0, "127.0.0.1");
  ASSERT_EQ(peer->Startup(8, &sd, 1), RAKNET_STARTED);
  FullyConnectedMesh2 mesh;
  ReadyEvent ready;
  TeamManager teams;
  FileListTransfer files;
  NetworkIDManager ids;
  RM rm;
  // Attached in the same order as plugins below, so direct feeding matches the order the peer
  // would use.
  for (PluginInterface2* p : std::initializer_list<PluginInterface2*>{&mesh, &ready, &teams, &files, &rm})
    peer->AttachPlugin(p);

  rm.SetNetworkIDManager(&ids);
  rm.SetAutoManageConnections(false, true);
  // The connection for kStranger is pushed by hand, since automatic adding is off above.
  ASSERT_TRUE(rm.PushConnection(rm.AllocConnection(UNASSIGNED_SYSTEM_ADDRESS, kStranger)));
  Thing* mine = new Thing;
  rm.Reference(mine);
  // A locally referenced replica gets an id from ids; the seeds use it as the known object.
  NetworkID known = mine->GetNetworkID();
  TM_World* world = teams.AddWorld(0);
  world->AddParticipant(kStranger);
  TM_TeamMember member;
  TM_Team team;
  world->ReferenceTeamMember(&member, known);
  // Team member and team are registered under the known id in world 0, which kStranger joined.
  world->ReferenceTeam(&team, known, false);
  ready.AddToWaitList(0, kStranger);
  Sink sink;

  std::mt19937 random(20261214);
  std::vector<PluginInterface2*> plugins{&mesh, &ready, &teams, &files, &rm};
  int fed = 0;
  // 17 seeds of 8 messages over 400 rounds feed 54400 packets.
  for (int round = 0; round < 400; ++round) {
    // A fresh set now and then, so announcements keep meeting a set they may fill.
    unsigned short setId = files.SetupReceive(&sink, false, UNASSIGNED_SYSTEM_ADDRESS);
    for (const auto& seed : Seeds(known, setId)) {
      for (int i = 0; i < 8; ++i, ++fed) {
        // The first of each eight is the unmodified seed, so well-formed input is fed too.
        std::vector<unsigned char> m = i == 0 ? seed : Mutate(seed, random);
        // The packet borrows m's storage, and m lives to the end of this iteration.
        Packet packet;
        packet.data = m.data();
        packet.length = (unsigned)m.size();
        packet.bitSize = packet.length * 8;
        packet.guid = kStranger;
        for (PluginInterface2* p : plugins)
          if (p->OnReceive(&packet) != RR_CONTINUE_PROCESSING) break;
        // The decoders the program calls on packets handed to it.
        bool accepted = false;
        DataStructures::List<RakNetGUID> guids;
        BitStream extra;
        // Every decoder below gets every packet whatever its id, so each also meets other
        // plug-ins' messages.
        mesh.GetVerifiedJoinAcceptedAdditionalData(&packet, &accepted, guids, &extra);
        mesh.GetVerifiedJoinRejectedAdditionalData(&packet, &extra);
        BitStream in(m.data(), (unsigned)m.size(), false);
        TM_World* w;
        TM_TeamMember* tm;
        teams.DecodeTeamAssigned(&in, &w, &tm);
        in.ResetReadPointer();
        // The member reads past the id byte, while the team reads from the very start.
        in.IgnoreBytes(1);
        member.DeserializeConstruction(&teams, &in);
        in.ResetReadPointer();
        team.DeserializeConstruction(&teams, &in);
      }
    }
    // Updating after each round lets the replica manager and the transfer act on the state the
    // messages left.
    rm.Update();
    files.Update();
    files.CancelReceive(setId);
  }
  EXPECT_GT(fed, 20000);
  // Exactly one connection, the one pushed for kStranger, must survive every message.
  EXPECT_EQ(rm.GetConnectionCount(), 1u);
  peer->Shutdown(0);
  // Plug-ins are locals, so they are detached before the peer is destroyed.
  for (PluginInterface2* p : plugins) peer->DetachPlugin(p);
  RakPeerInterface::DestroyInstance(peer);
  delete mine;
}

}  // namespace
