// ReplicaManager3: objects shared between the systems of a session, peer to peer.
//
// The program references its objects; for each pushed connection the manager asks every object
// whether and how it exists there (QueryConstruction), sends new objects with their allocation
// id and construction data, tells the other side about objects it already has (static objects,
// same NetworkID everywhere), and then reports the end of that first download (43). Afterwards
// each object is serialized once per update and sent only when the written bits changed. A
// connection that is popped (or drops) lets each object decide whether it dies with it.
//
// Nothing a remote system sends is trusted: unknown allocation ids create nothing, ids already in
// use are refused, and state or destruction for an object is taken only from the system that may
// write it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "bit_stream.h"
#include "network_id_manager.h"
#include "plugin_interface.h"
#include "rak_types.h"

namespace RakNet {


const int RM3_NUM_OUTPUT_BITSTREAM_CHANNELS = 8;

class Connection_RM3;
class ReplicaManager3;
class Replica3;

enum RM3ConstructionState {
  RM3CS_SEND_CONSTRUCTION,                         // create it there
  RM3CS_ALREADY_EXISTS_REMOTELY,                   // it exists there: send SerializeConstructionExisting
  RM3CS_ALREADY_EXISTS_REMOTELY_DO_NOT_CONSTRUCT,  // it exists there; send nothing
  RM3CS_NEVER_CONSTRUCT,                           // never there, never serialized to it
  RM3CS_NO_ACTION                                  // ask again next update
};
enum RM3DestructionState { RM3DS_SEND_DESTRUCTION, RM3DS_DO_NOT_QUERY_DESTRUCTION, RM3DS_NO_ACTION };
enum RM3QuerySerializationResult { RM3QSR_CALL_SERIALIZE, RM3QSR_DO_NOT_CALL_SERIALIZE, RM3QSR_NEVER_CALL_SERIALIZE };
enum RM3SerializationResult {
  RM3SR_BROADCAST_IDENTICALLY,                  // same data to all; sent where the bits changed
  RM3SR_BROADCAST_IDENTICALLY_FORCE_SERIALIZATION,  // same data to all; sent even when unchanged
  RM3SR_SERIALIZED_UNIQUELY,                    // Serialize is called per connection; sent when changed
  RM3SR_SERIALIZED_ALWAYS,                      // per connection, always sent
  RM3SR_SERIALIZED_ALWAYS_IDENTICALLY,          // same data to all, always sent
  RM3SR_DO_NOT_SERIALIZE,                       // nothing this update
  RM3SR_NEVER_SERIALIZE_FOR_THIS_CONNECTION
};
enum RM3ActionOnPopConnection {
  RM3AOPC_DO_NOTHING,
  RM3AOPC_DELETE_REPLICA,
  RM3AOPC_DELETE_REPLICA_AND_BROADCAST_DESTRUCTION
};
enum Replica3P2PMode {
  R3P2PM_SINGLE_OWNER,                             // only the creating system writes it; it dies with it
  R3P2PM_MULTI_OWNER_CURRENTLY_AUTHORITATIVE,      // this copy writes it and creates it elsewhere
  R3P2PM_MULTI_OWNER_NOT_CURRENTLY_AUTHORITATIVE,  // another copy writes it
  R3P2PM_STATIC_OBJECT_CURRENTLY_AUTHORITATIVE,    // on every system from the start; this copy writes it
  R3P2PM_STATIC_OBJECT_NOT_CURRENTLY_AUTHORITATIVE
};
enum ConstructionMode {
  QUERY_REPLICA_FOR_CONSTRUCTION,                 // QueryConstruction only
  QUERY_REPLICA_FOR_CONSTRUCTION_AND_DESTRUCTION  // QueryDestruction too, for objects constructed there
};

struct SerializeParameters {
  BitStream outputBitstream[RM3_NUM_OUTPUT_BITSTREAM_CHANNELS];
  Connection_RM3* destinationConnection = nullptr;
  Time curTime = 0;
};

struct DeserializeParameters {
  BitStream serializationBitstream[RM3_NUM_OUTPUT_BITSTREAM_CHANNELS];
  bool bitstreamWrittenTo[RM3_NUM_OUTPUT_BITSTREAM_CHANNELS] = {};
  Connection_RM3* sourceConnection = nullptr;
};

class Replica3 : public NetworkIDObject {
 public:
  Replica3() = default;
  // Leaves the manager; tells nobody (BroadcastDestruction does that).
  ~Replica3() override;

  virtual void WriteAllocationID(Connection_RM3* destinationConnection, BitStream* allocationIdBitstream) const = 0;
  virtual RM3ConstructionState QueryConstruction(Connection_RM3* destinationConnection, ReplicaManager3* replicaManager3) = 0;
  virtual RM3DestructionState QueryDestruction(Connection_RM3* destinationConnection, ReplicaManager3* replicaManager3) {
    return RM3DS_SEND_DESTRUCTION;
  }
  virtual bool QueryRemoteConstruction(Connection_RM3* sourceConnection) = 0;
  virtual bool QueryRelayDestruction(Connection_RM3* sourceConnection) const { return true; }
  virtual void SerializeConstruction(BitStream* constructionBitstream, Connection_RM3* destinationConnection) = 0;
  virtual bool DeserializeConstruction(BitStream* constructionBitstream, Connection_RM3* sourceConnection) = 0;
  virtual void SerializeConstructionExisting(BitStream* constructionBitstream, Connection_RM3* destinationConnection) {}
  virtual void DeserializeConstructionExisting(BitStream* constructionBitstream, Connection_RM3* sourceConnection) {}
  virtual void SerializeDestruction(BitStream* destructionBitstream, Connection_RM3* destinationConnection) = 0;
  virtual bool DeserializeDestruction(BitStream* destructionBitstream, Connection_RM3* sourceConnection) = 0;
  virtual RM3ActionOnPopConnection QueryActionOnPopConnection(Connection_RM3* droppedConnection) const = 0;
  virtual void OnPoppedConnection(Connection_RM3* droppedConnection) {}
  virtual void DeallocReplica(Connection_RM3* sourceConnection) = 0;
  virtual RM3QuerySerializationResult QuerySerialization(Connection_RM3* destinationConnection) {
    return RM3QSR_CALL_SERIALIZE;
  }
  virtual RM3SerializationResult Serialize(SerializeParameters* serializeParameters) { return RM3SR_DO_NOT_SERIALIZE; }
  virtual void Deserialize(DeserializeParameters* deserializeParameters) {}
  virtual void PostSerializeConstruction(BitStream* constructionBitstream, Connection_RM3* destinationConnection) {}
  virtual void PostDeserializeConstruction(BitStream* constructionBitstream, Connection_RM3* sourceConnection) {}
  virtual void PreDestruction(Connection_RM3* sourceConnection) {}

  // The usual answers for a peer-to-peer session, by how the object is owned.
  RM3ConstructionState QueryConstruction_PeerToPeer(Connection_RM3* destinationConnection,
                                                    Replica3P2PMode p2pMode = R3P2PM_SINGLE_OWNER);
  bool QueryRemoteConstruction_PeerToPeer(Connection_RM3* sourceConnection) { return true; }
  RM3QuerySerializationResult QuerySerialization_PeerToPeer(Connection_RM3* destinationConnection,
                                                            Replica3P2PMode p2pMode = R3P2PM_SINGLE_OWNER);
  RM3ActionOnPopConnection QueryActionOnPopConnection_PeerToPeer(Connection_RM3* droppedConnection) const;

  // Sends a destruction to every system where this object exists.
  void BroadcastDestruction();
  RakNetGUID GetCreatingSystemGUID() const { return creatingSystemGUID; }

  RakNetGUID creatingSystemGUID = UNASSIGNED_RAKNET_GUID;
  RakNetGUID deletingSystemGUID = UNASSIGNED_RAKNET_GUID;
  ReplicaManager3* replicaManager = nullptr;

 private:
  friend class ReplicaManager3;
  WorldId worldId_ = 0;
  RakNetGUID MyGUID() const;
};

class Connection_RM3 {
 public:
  Connection_RM3(const SystemAddress& systemAddress, RakNetGUID guid) : systemAddress_(systemAddress), guid_(guid) {}
  virtual ~Connection_RM3() = default;
  Connection_RM3(const Connection_RM3&) = delete;
  Connection_RM3& operator=(const Connection_RM3&) = delete;

  // Makes the local object for a remote construction; nullptr for an allocation id it does not know.
  virtual Replica3* AllocReplica(BitStream* allocationIdBitstream, ReplicaManager3* replicaManager3) = 0;
  virtual ConstructionMode QueryConstructionMode() const { return QUERY_REPLICA_FOR_CONSTRUCTION; }

  SystemAddress GetSystemAddress() const { return systemAddress_; }
  RakNetGUID GetRakNetGUID() const { return guid_; }
  // The remote system's first download to us has arrived (its 43).
  bool IsInitialDownloadComplete() const { return downloadReceived_; }
  WorldId GetWorldID() const { return worldId_; }

 private:
  friend class ReplicaManager3;
  struct Channel {
    std::vector<unsigned char> bytes;
    BitSize_t bits = 0;
  };
  enum Presence : uint8_t { kUndecided, kPresent, kNever };
  struct PerReplica {
    Presence presence = kUndecided;
    bool neverSerialize = false;
    bool queryDestruction = true;
    Channel lastSent[RM3_NUM_OUTPUT_BITSTREAM_CHANNELS];
  };
  SystemAddress systemAddress_;
  RakNetGUID guid_;
  WorldId worldId_ = 0;
  bool downloadSent_ = false;
  bool downloadReceived_ = false;
  std::unordered_map<Replica3*, PerReplica> replicas_;
};

class ReplicaManager3 : public PluginInterface2 {
 public:
  ReplicaManager3() = default;
  ~ReplicaManager3() override;

  virtual Connection_RM3* AllocConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID) const = 0;
  virtual void DeallocConnection(Connection_RM3* connection) const = 0;

  // autoCreate: a connection for every new system; autoDestroy: pop and free it when it closes.
  void SetAutoManageConnections(bool autoCreate, bool autoDestroy) {
    autoCreate_ = autoCreate;
    autoDestroy_ = autoDestroy;
  }
  void SetNetworkIDManager(NetworkIDManager* manager, WorldId worldId = 0);
  NetworkIDManager* GetNetworkIDManager(WorldId worldId = 0) const;
  // False (and nothing changes) for a connection of a system that already has one in the world.
  bool PushConnection(Connection_RM3* connection, WorldId worldId = 0);
  // Takes the system's connection out; each object decides whether it dies with it.
  Connection_RM3* PopConnection(RakNetGUID guid, WorldId worldId = 0);
  Connection_RM3* GetConnectionByGUID(RakNetGUID guid, WorldId worldId = 0) const;
  unsigned int GetConnectionCount(WorldId worldId = 0) const;
  bool GetAllConnectionDownloadsCompleted(WorldId worldId = 0) const;

  void Reference(Replica3* replica, WorldId worldId = 0);
  void Dereference(Replica3* replica);
  unsigned int GetReplicaCount(WorldId worldId = 0) const;
  Replica3* GetReplicaAtIndex(unsigned int index, WorldId worldId = 0);
  void BroadcastDestruction(Replica3* replica, RakNetGUID exclude = UNASSIGNED_RAKNET_GUID);

  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnNewConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID, bool isIncoming) override;
  void OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                          PI2_LostConnectionReason lostConnectionReason) override;
  void OnRakPeerShutdown() override;

  // Messages that arrive before their system's connection is pushed wait, up to these bounds.
  static constexpr size_t kMaxHeldMessages = 256;
  static constexpr size_t kMaxHeldBytes = 4 * 1024 * 1024;

 private:
  struct World {
    NetworkIDManager* networkIDManager = nullptr;
    std::vector<Replica3*> replicas;
    std::vector<Connection_RM3*> connections;
  };
  struct Held {
    std::deque<std::vector<unsigned char>> messages;
    size_t bytes = 0;
    bool replay = false;
  };
  static bool Referenced(const World& world, const Replica3* replica);
  World* FindWorld(WorldId worldId);
  const World* FindWorld(WorldId worldId) const;
  void UpdateConnection(World& world, Connection_RM3* connection);
  void SerializeReplica(World& world, Replica3* replica);
  void SendChannels(Replica3* replica, Connection_RM3* connection, SerializeParameters& sp, bool always);
  void SendDestruction(Replica3* replica, Connection_RM3* connection);
  // Returns false when the message must wait for its connection.
  bool HandleMessage(const unsigned char* data, unsigned int length, RakNetGUID sender, bool local);
  void HandleConstruction(World& world, Connection_RM3* connection, BitStream& in);
  void HandleSerialize(World& world, Connection_RM3* connection, BitStream& in);
  bool MaySetState(Replica3* replica, Connection_RM3* connection);
  bool DestroyFromRemote(World& world, Replica3* replica, Connection_RM3* connection, BitStream* destruction);
  void PushDownloadComplete(RakNetGUID sender, WorldId worldId);
  void RemoveConnection(Connection_RM3* connection, bool deallocate);

  std::map<WorldId, World> worlds_;
  std::map<RakNetGUID, Held> held_;
  bool autoCreate_ = true;
  bool autoDestroy_ = true;
};

}  // namespace RakNet
