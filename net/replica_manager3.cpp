// ReplicaManager3: construction, serialization and destruction of shared objects per connection.
#include "replica_manager3.h"

#include <algorithm>
#include <cstring>

#include "rak_peer.h"

namespace RakNet {

namespace {

// Each entry of a construction message starts with one of these kinds. kMaxEntries bounds the
// entry count a received message may claim.
enum EntryKind : uint8_t { kNewObject = 0, kExistingObject = 1, kDestroyedObject = 2 };
const unsigned int kMaxEntries = 4096;

// Writes the bit length as a uint32, then the bits, so that ReadBlob can split consecutive blobs.
// The read pointer is reset so the whole blob is copied.
void WriteBlob(BitStream& out, BitStream& blob) {
  blob.ResetReadPointer();
  out.Write((uint32_t)blob.GetNumberOfBitsUsed());
  out.Write(&blob);
}

bool ReadBlob(BitStream& in, BitStream& blob) {
  uint32_t bits = 0;
  // A length larger than the bits left is rejected before any read. For example, 24 claimed with
  // 16 unread returns false. A zero-length blob succeeds and leaves blob empty.
  if (!in.Read(bits) || bits > in.GetNumberOfUnreadBits()) return false;
  blob.Reset();
  return bits == 0 || in.Read(&blob, bits);
}

}  // namespace

// --- Replica3 ---------------------------------------------------------------------------

Replica3::~Replica3() {
  // Removes the replica from the manager's world and connection tables, so no list keeps a pointer
  // to a destroyed object.
  if (replicaManager) replicaManager->Dereference(this);
}

RakNetGUID Replica3::MyGUID() const {
  // Returns UNASSIGNED_RAKNET_GUID when the replica is not referenced or the manager has no peer,
  // so it then matches no connected creator.
  return replicaManager && replicaManager->GetRakPeerInterface() ? replicaManager->GetRakPeerInterface()->GetMyGUID()
                                                                 : UNASSIGNED_RAKNET_GUID;
}

RM3ConstructionState Replica3::QueryConstruction_PeerToPeer(Connection_RM3* destinationConnection, Replica3P2PMode mode) {
  switch (mode) {
    case R3P2PM_SINGLE_OWNER:
      // The owner creates it everywhere itself, so no other copy ever sends it on.
      return creatingSystemGUID == MyGUID() ? RM3CS_SEND_CONSTRUCTION : RM3CS_NEVER_CONSTRUCT;
    // Each copy of a multi-owner object that is currently authoritative sends a full construction.
    // A static object is assumed to exist on both sides and only sends its existing state.
    case R3P2PM_MULTI_OWNER_CURRENTLY_AUTHORITATIVE:
      return RM3CS_SEND_CONSTRUCTION;
    case R3P2PM_STATIC_OBJECT_CURRENTLY_AUTHORITATIVE:
      return RM3CS_ALREADY_EXISTS_REMOTELY;
    case R3P2PM_MULTI_OWNER_NOT_CURRENTLY_AUTHORITATIVE:
    case R3P2PM_STATIC_OBJECT_NOT_CURRENTLY_AUTHORITATIVE:
    default:
      return RM3CS_ALREADY_EXISTS_REMOTELY_DO_NOT_CONSTRUCT;
  }
}

RM3QuerySerializationResult Replica3::QuerySerialization_PeerToPeer(Connection_RM3* destinationConnection,
                                                                    Replica3P2PMode mode) {
  switch (mode) {
    case R3P2PM_SINGLE_OWNER:
      // A non-creator copy answers NEVER, so SerializeReplica sets neverSerialize and asks it no
      // further.
      return creatingSystemGUID == MyGUID() ? RM3QSR_CALL_SERIALIZE : RM3QSR_NEVER_CALL_SERIALIZE;
    case R3P2PM_MULTI_OWNER_CURRENTLY_AUTHORITATIVE:
    case R3P2PM_STATIC_OBJECT_CURRENTLY_AUTHORITATIVE:
      return RM3QSR_CALL_SERIALIZE;
    default:
      return RM3QSR_DO_NOT_CALL_SERIALIZE;
  }
}

RM3ActionOnPopConnection Replica3::QueryActionOnPopConnection_PeerToPeer(Connection_RM3* droppedConnection) const {
  // Copies created by the dropped system are deleted. Other systems are not told, because this
  // result takes RemoveConnection's no-broadcast path.
  return droppedConnection && creatingSystemGUID == droppedConnection->GetRakNetGUID() ? RM3AOPC_DELETE_REPLICA
                                                                                        : RM3AOPC_DO_NOTHING;
}

void Replica3::BroadcastDestruction() {
  if (replicaManager) replicaManager->BroadcastDestruction(this);
}

// --- ReplicaManager3: bookkeeping ----------------------------------------------------------

// By pointer only: a program callback may have deleted objects of a list being walked.
bool ReplicaManager3::Referenced(const World& world, const Replica3* replica) {
  // A linear search over the world's replicas.
  return std::find(world.replicas.begin(), world.replicas.end(), replica) != world.replicas.end();
}

ReplicaManager3::~ReplicaManager3() {
  for (auto& [id, world] : worlds_) {
    // Clearing the back pointer keeps later Replica3 destructors from calling Dereference on this
    // destroyed manager.
    for (Replica3* r : world.replicas) r->replicaManager = nullptr;
    world.replicas.clear();
    // Connections belong to the program's AllocConnection; the derived class is gone by now,
    // so they are only forgotten here. Programs pop them (or let them drop) before.
    world.connections.clear();
  }
}

ReplicaManager3::World* ReplicaManager3::FindWorld(WorldId worldId) {
  // Lookup only. SetNetworkIDManager, PushConnection and Reference create worlds through
  // operator[] instead.
  auto it = worlds_.find(worldId);
  return it == worlds_.end() ? nullptr : &it->second;
}

const ReplicaManager3::World* ReplicaManager3::FindWorld(WorldId worldId) const {
  auto it = worlds_.find(worldId);
  return it == worlds_.end() ? nullptr : &it->second;
}

void ReplicaManager3::SetNetworkIDManager(NetworkIDManager* manager, WorldId worldId) {
  worlds_[worldId].networkIDManager = manager;
}

NetworkIDManager* ReplicaManager3::GetNetworkIDManager(WorldId worldId) const {
  const World* w = FindWorld(worldId);
  return w ? w->networkIDManager : nullptr;
}

// Refuses null, the same pointer, or another connection with the same guid in this world. On false
// the caller keeps ownership; OnNewConnection deallocates it then.
bool ReplicaManager3::PushConnection(Connection_RM3* connection, WorldId worldId) {
  if (!connection) return false;
  World& world = worlds_[worldId];
  for (Connection_RM3* c : world.connections)
    if (c == connection || c->GetRakNetGUID() == connection->GetRakNetGUID()) return false;
  connection->worldId_ = worldId;
  world.connections.push_back(connection);
  auto held = held_.find(connection->GetRakNetGUID());
  if (held != held_.end()) held->second.replay = true;  // handled on the next update, in arrival order
  return true;
}

Connection_RM3* ReplicaManager3::PopConnection(RakNetGUID guid, WorldId worldId) {
  // The connection is removed but not deallocated, and it is returned to the caller. Returns null
  // when no connection in that world has the guid.
  Connection_RM3* connection = GetConnectionByGUID(guid, worldId);
  if (connection) RemoveConnection(connection, false);
  return connection;
}

void ReplicaManager3::RemoveConnection(Connection_RM3* connection, bool deallocate) {
  World* world = FindWorld(connection->worldId_);
  if (!world) return;
  auto& cs = world->connections;
  // The connection leaves the list before the replica callbacks run, so anything they trigger no
  // longer sees it.
  cs.erase(std::remove(cs.begin(), cs.end(), connection), cs.end());
  // The loop walks a copy because Dereference and DeallocReplica shrink world->replicas.
  // Referenced skips replicas that a callback already removed.
  std::vector<Replica3*> replicas = world->replicas;  // objects may die below
  for (Replica3* r : replicas) {
    if (!Referenced(*world, r)) continue;
    RM3ActionOnPopConnection action = r->QueryActionOnPopConnection(connection);
    r->OnPoppedConnection(connection);
    if (action == RM3AOPC_DO_NOTHING) continue;
    // Broadcasting comes before Dereference because BroadcastDestruction returns early for a
    // replica this manager no longer holds.
    if (action == RM3AOPC_DELETE_REPLICA_AND_BROADCAST_DESTRUCTION) BroadcastDestruction(r, connection->GetRakNetGUID());
    r->PreDestruction(connection);
    Dereference(r);
    r->DeallocReplica(connection);
  }
  // true only on the automatic paths, OnClosedConnection and OnRakPeerShutdown. PopConnection
  // passes false.
  if (deallocate) DeallocConnection(connection);
}

Connection_RM3* ReplicaManager3::GetConnectionByGUID(RakNetGUID guid, WorldId worldId) const {
  const World* w = FindWorld(worldId);
  if (!w) return nullptr;
  for (Connection_RM3* c : w->connections)
    if (c->GetRakNetGUID() == guid) return c;
  return nullptr;
}

unsigned int ReplicaManager3::GetConnectionCount(WorldId worldId) const {
  const World* w = FindWorld(worldId);
  return w ? (unsigned int)w->connections.size() : 0;
}

bool ReplicaManager3::GetAllConnectionDownloadsCompleted(WorldId worldId) const {
  const World* w = FindWorld(worldId);
  // A missing world, or one with no connections, counts as complete.
  if (!w) return true;
  for (Connection_RM3* c : w->connections)
    if (!c->downloadReceived_) return false;
  return true;
}

void ReplicaManager3::Reference(Replica3* replica, WorldId worldId) {
  if (!replica) return;
  // A replica held by another manager is taken from it first.
  if (replica->replicaManager && replica->replicaManager != this) replica->replicaManager->Dereference(replica);
  World& world = worlds_[worldId];
  if (std::find(world.replicas.begin(), world.replicas.end(), replica) != world.replicas.end()) return;
  // A replica held by this manager in a different world is removed there before it is added to
  // this one.
  if (replica->replicaManager == this) Dereference(replica);  // referenced in another world
  if (!replica->GetNetworkIDManager() && world.networkIDManager) replica->SetNetworkIDManager(world.networkIDManager);
  replica->GetNetworkID();  // draws an id when it has none
  replica->replicaManager = this;
  replica->worldId_ = worldId;
  // Without a peer yet, the creator stays unassigned until Update fills it in.
  if (replica->creatingSystemGUID == UNASSIGNED_RAKNET_GUID && rakPeerInterface)
    replica->creatingSystemGUID = rakPeerInterface->GetMyGUID();
  world.replicas.push_back(replica);
}

void ReplicaManager3::Dereference(Replica3* replica) {
  if (!replica || replica->replicaManager != this) return;
  World* world = FindWorld(replica->worldId_);
  if (world) {
    auto& rs = world->replicas;
    rs.erase(std::remove(rs.begin(), rs.end(), replica), rs.end());
    // Every connection's per-replica state is erased too, so a replica referenced again starts
    // fresh with each connection.
    for (Connection_RM3* c : world->connections) c->replicas_.erase(replica);
  }
  replica->replicaManager = nullptr;
}

unsigned int ReplicaManager3::GetReplicaCount(WorldId worldId) const {
  const World* w = FindWorld(worldId);
  return w ? (unsigned int)w->replicas.size() : 0;
}

Replica3* ReplicaManager3::GetReplicaAtIndex(unsigned int index, WorldId worldId) {
  World* w = FindWorld(worldId);
  // The index follows reference order and shifts when a replica is dereferenced. An index out of
  // range gives null.
  return w && index < w->replicas.size() ? w->replicas[index] : nullptr;
}

// --- sending ------------------------------------------------------------------------------

void ReplicaManager3::SendDestruction(Replica3* replica, Connection_RM3* connection) {
  BitStream destruction;
  replica->SerializeDestruction(&destruction, connection);
  BitStream out;
  out.Write((MessageID)ID_REPLICA_MANAGER_CONSTRUCTION);
  out.Write((WorldId)connection->worldId_);
  // A one-entry construction message with the same layout as UpdateConnection's entries, so the
  // receiver's HandleConstruction handles it.
  out.Write((uint16_t)1);
  out.Write((uint8_t)kDestroyedObject);
  out.Write(replica->GetNetworkID());
  WriteBlob(out, destruction);
  SendUnified(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, connection->GetRakNetGUID(), false);
}

// Sends only to connections where the replica is present, and skips exclude, which is usually the
// system the destruction came from.
void ReplicaManager3::BroadcastDestruction(Replica3* replica, RakNetGUID exclude) {
  World* world = replica ? FindWorld(replica->worldId_) : nullptr;
  if (!world || replica->replicaManager != this) return;
  for (Connection_RM3* c : world->connections) {
    auto it = c->replicas_.find(replica);
    if (c->GetRakNetGUID() == exclude || it == c->replicas_.end() || it->second.presence != Connection_RM3::kPresent)
      continue;
    SendDestruction(replica, c);
    // Resetting to kUndecided means that, while the replica stays referenced, the next
    // UpdateConnection asks QueryConstruction again for that connection.
    it->second.presence = Connection_RM3::kUndecided;
  }
}

// One pass per connection on each Update. Every construction, existing-state and destruction entry
// is batched into one message whose count precedes them.
void ReplicaManager3::UpdateConnection(World& world, Connection_RM3* connection) {
  BitStream entries;
  uint16_t count = 0;
  std::vector<Replica3*> replicas = world.replicas;
  for (Replica3* r : replicas) {
    if (!Referenced(world, r)) continue;  // gone during this pass
    // operator[] creates the entry the first time a replica meets this connection.
    Connection_RM3::PerReplica& st = connection->replicas_[r];
    if (st.presence == Connection_RM3::kUndecided) {
      RM3ConstructionState cs = r->QueryConstruction(connection, this);
      if (cs == RM3CS_SEND_CONSTRUCTION) {
        BitStream allocation, construction, post;
        r->WriteAllocationID(connection, &allocation);
        r->SerializeConstruction(&construction, connection);
        r->PostSerializeConstruction(&post, connection);
        entries.Write((uint8_t)kNewObject);
        entries.Write(r->GetNetworkID());
        WriteBlob(entries, allocation);
        WriteBlob(entries, construction);
        // The blobs go in allocation, construction, post order, which HandleConstruction reads
        // back in the same order.
        WriteBlob(entries, post);
        ++count;
        st.presence = Connection_RM3::kPresent;
      } else if (cs == RM3CS_ALREADY_EXISTS_REMOTELY) {
        BitStream existing;
        r->SerializeConstructionExisting(&existing, connection);
        entries.Write((uint8_t)kExistingObject);
        entries.Write(r->GetNetworkID());
        WriteBlob(entries, existing);
        ++count;
        st.presence = Connection_RM3::kPresent;
      } else if (cs == RM3CS_ALREADY_EXISTS_REMOTELY_DO_NOT_CONSTRUCT) {
        st.presence = Connection_RM3::kPresent;
      } else if (cs == RM3CS_NEVER_CONSTRUCT) {
        // Any construction result not handled above leaves the state as it is, so the replica is
        // asked again on the next update.
        st.presence = Connection_RM3::kNever;
      }
    } else if (st.presence == Connection_RM3::kPresent && st.queryDestruction &&
               connection->QueryConstructionMode() == QUERY_REPLICA_FOR_CONSTRUCTION_AND_DESTRUCTION) {
      RM3DestructionState ds = r->QueryDestruction(connection, this);
      if (ds == RM3DS_DO_NOT_QUERY_DESTRUCTION) {
        st.queryDestruction = false;
      } else if (ds == RM3DS_SEND_DESTRUCTION) {
        BitStream destruction;
        r->SerializeDestruction(&destruction, connection);
        entries.Write((uint8_t)kDestroyedObject);
        entries.Write(r->GetNetworkID());
        WriteBlob(entries, destruction);
        ++count;
        // After a destruction is sent, the state goes back to its defaults for this connection.
        st = Connection_RM3::PerReplica{};
      }
    }
  }
  if (count > 0) {
    BitStream out;
    out.Write((MessageID)ID_REPLICA_MANAGER_CONSTRUCTION);
    out.Write((WorldId)connection->worldId_);
    out.Write(count);
    out.Write(&entries);
    SendUnified(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, connection->GetRakNetGUID(), false);
  }
  // Sent once per connection, after its first pass. It goes on the same ordered channel 0, so the
  // receiver gets the initial constructions before the completion notice.
  if (!connection->downloadSent_) {
    connection->downloadSent_ = true;
    BitStream out;
    out.Write((MessageID)ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE);
    out.Write((WorldId)connection->worldId_);
    SendUnified(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, connection->GetRakNetGUID(), false);
  }
}

// Each non-empty channel is compared with the last bytes sent to this connection for it. Unchanged
// channels are skipped unless always is set. Bit i of mask marks channel i; for example, channels
// 0 and 2 changed gives mask 5. The blobs follow in channel order.
void ReplicaManager3::SendChannels(Replica3* replica, Connection_RM3* connection, SerializeParameters& sp, bool always) {
  Connection_RM3::PerReplica& st = connection->replicas_[replica];
  uint8_t mask = 0;
  for (int i = 0; i < RM3_NUM_OUTPUT_BITSTREAM_CHANNELS; ++i) {
    BitStream& ch = sp.outputBitstream[i];
    BitSize_t bits = ch.GetNumberOfBitsUsed();
    if (bits == 0) continue;
    Connection_RM3::Channel& last = st.lastSent[i];
    // memcmp is reached only when the bit counts match and are nonzero, so last.bytes then holds
    // that many bytes.
    bool same = last.bits == bits && memcmp(last.bytes.data(), ch.GetData(), BITS_TO_BYTES(bits)) == 0;
    if (same && !always) continue;
    mask |= (uint8_t)(1u << i);
    last.bits = bits;
    last.bytes.assign(ch.GetData(), ch.GetData() + BITS_TO_BYTES(bits));
  }
  if (!mask) return;
  BitStream out;
  out.Write((MessageID)ID_REPLICA_MANAGER_SERIALIZE);
  out.Write((WorldId)connection->worldId_);
  out.Write(replica->GetNetworkID());
  out.Write(mask);
  for (int i = 0; i < RM3_NUM_OUTPUT_BITSTREAM_CHANNELS; ++i)
    if (mask & (1u << i)) WriteBlob(out, sp.outputBitstream[i]);
  SendUnified(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, connection->GetRakNetGUID(), false);
}

void ReplicaManager3::SerializeReplica(World& world, Replica3* replica) {
  std::vector<Connection_RM3*> targets;
  for (Connection_RM3* c : world.connections) {
    auto it = c->replicas_.find(replica);
    // Targets are connections where the replica is present, not marked never, and whose
    // QuerySerialization asks for a call.
    if (it == c->replicas_.end() || it->second.presence != Connection_RM3::kPresent || it->second.neverSerialize)
      continue;
    RM3QuerySerializationResult q = replica->QuerySerialization(c);
    if (q == RM3QSR_NEVER_CALL_SERIALIZE) it->second.neverSerialize = true;
    if (q == RM3QSR_CALL_SERIALIZE) targets.push_back(c);
  }
  if (targets.empty()) return;
  SerializeParameters sp;
  sp.destinationConnection = targets.front();
  sp.curTime = GetTime();
  // Serialize is called once, with the first target as destination. For the identical cases that
  // output goes to every target.
  RM3SerializationResult result = replica->Serialize(&sp);
  switch (result) {
    case RM3SR_BROADCAST_IDENTICALLY:
    case RM3SR_BROADCAST_IDENTICALLY_FORCE_SERIALIZATION:
    case RM3SR_SERIALIZED_ALWAYS_IDENTICALLY:
      for (Connection_RM3* c : targets) {
        for (auto& ch : sp.outputBitstream) ch.ResetReadPointer();
        // Only the forcing results resend unchanged channels. Plain RM3SR_BROADCAST_IDENTICALLY
        // sends only the channels that changed.
        SendChannels(replica, c, sp, result != RM3SR_BROADCAST_IDENTICALLY);
      }
      break;
    case RM3SR_SERIALIZED_UNIQUELY:
    case RM3SR_SERIALIZED_ALWAYS:
      // Each later target gets fresh parameters and its own Serialize call. Their return values
      // are not used; the first result decides the branch for all targets.
      for (size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) {
          sp = SerializeParameters{};
          sp.destinationConnection = targets[i];
          sp.curTime = GetTime();
          replica->Serialize(&sp);
        }
        SendChannels(replica, targets[i], sp, result == RM3SR_SERIALIZED_ALWAYS);
      }
      break;
    case RM3SR_NEVER_SERIALIZE_FOR_THIS_CONNECTION:
      for (Connection_RM3* c : targets) c->replicas_[replica].neverSerialize = true;
      break;
    case RM3SR_DO_NOT_SERIALIZE:
      break;
  }
}

void ReplicaManager3::Update() {
  if (!rakPeerInterface) return;
  // Messages that waited for their connection go first, in the order they came.
  for (auto it = held_.begin(); it != held_.end();) {
    if (!it->second.replay) {
      ++it;
      continue;
    }
    RakNetGUID sender = it->first;
    std::deque<std::vector<unsigned char>> messages = std::move(it->second.messages);
    // Each held message is handled once. If HandleMessage still finds no connection, its false
    // result is ignored and the message is lost.
    it = held_.erase(it);
    for (auto& m : messages) HandleMessage(m.data(), (unsigned)m.size(), sender, true);
  }
  for (auto& [id, world] : worlds_) {
    // Objects referenced before the peer was attached are ours all the same.
    for (Replica3* r : world.replicas)
      if (r->creatingSystemGUID == UNASSIGNED_RAKNET_GUID) r->creatingSystemGUID = rakPeerInterface->GetMyGUID();
    // Connections go first and serialization after, so a replica constructed in this update is
    // serialized after its construction entry on the same ordered channel.
    std::vector<Connection_RM3*> connections = world.connections;
    for (Connection_RM3* c : connections)
      if (std::find(world.connections.begin(), world.connections.end(), c) != world.connections.end())
        UpdateConnection(world, c);
    std::vector<Replica3*> replicas = world.replicas;
    for (Replica3* r : replicas)
      if (Referenced(world, r)) SerializeReplica(world, r);
  }
}

// --- receiving ----------------------------------------------------------------------------

bool ReplicaManager3::MaySetState(Replica3* replica, Connection_RM3* connection) {
  // Our own authoritative copy is never written from outside; another system's object only by
  // that system (or by anyone once it has gone, as with a host's objects after a hand-over).
  if (replica->QuerySerialization(connection) == RM3QSR_CALL_SERIALIZE) return false;
  RakNetGUID creator = replica->creatingSystemGUID;
  if (creator == connection->GetRakNetGUID() || creator == rakPeerInterface->GetMyGUID()) return true;
  // Example: a replica made by system A arriving from system B is accepted only while A is not
  // connected to us.
  return rakPeerInterface->GetConnectionState(creator) != IS_CONNECTED;
}

bool ReplicaManager3::DestroyFromRemote(World& world, Replica3* replica, Connection_RM3* connection,
                                        BitStream* destruction) {
  RakNetGUID creator = replica->creatingSystemGUID;
  // Stricter than MaySetState: an object this system created can never be destroyed from outside,
  // even when its creator is reported disconnected.
  bool allowed = creator == connection->GetRakNetGUID() ||
                 (creator != rakPeerInterface->GetMyGUID() && rakPeerInterface->GetConnectionState(creator) != IS_CONNECTED);
  if (!allowed) return false;
  auto it = connection->replicas_.find(replica);
  if (it != connection->replicas_.end()) it->second.presence = Connection_RM3::kUndecided;
  // Deserialization may refuse. The object then survives, but its presence toward this sender is
  // already reset to undecided.
  if (!replica->DeserializeDestruction(destruction, connection)) return false;
  replica->deletingSystemGUID = connection->GetRakNetGUID();
  // Relaying comes before Dereference, which BroadcastDestruction needs. DeallocReplica runs last,
  // after every use of the pointer.
  if (replica->QueryRelayDestruction(connection)) BroadcastDestruction(replica, connection->GetRakNetGUID());
  replica->PreDestruction(connection);
  Dereference(replica);
  replica->DeallocReplica(connection);
  return true;
}

void ReplicaManager3::HandleConstruction(World& world, Connection_RM3* connection, BitStream& in) {
  uint16_t count = 0;
  // A count above kMaxEntries drops the whole message without applying any entry.
  if (!in.Read(count) || count > kMaxEntries) return;
  struct Made {
    Replica3* replica;
    BitStream post;
  };
  std::vector<Made> made;
  for (unsigned i = 0; i < count; ++i) {
    uint8_t kind = 0;
    NetworkID id = 0;
    // A truncated or unknown entry stops the loop, because later entries can no longer be located.
    // Entries already applied stay applied.
    if (!in.Read(kind) || !in.Read(id)) break;
    NetworkIDObject* existing = world.networkIDManager ? world.networkIDManager->GET_BASE_OBJECT_FROM_ID(id) : nullptr;
    Replica3* known = dynamic_cast<Replica3*>(existing);
    // Only replicas of this manager and of the sender's world are treated as known.
    if (known && (known->replicaManager != this || known->worldId_ != connection->worldId_)) known = nullptr;
    if (kind == kNewObject) {
      BitStream allocation, construction, post;
      if (!ReadBlob(in, allocation) || !ReadBlob(in, construction) || !ReadBlob(in, post)) break;
      // Refused entries still had their blobs read above, so the next entry starts at the right
      // place. A taken id refuses the object even when it belongs to another manager.
      if (existing || id == UNASSIGNED_NETWORK_ID || !world.networkIDManager) continue;  // id taken: refused
      Replica3* r = connection->AllocReplica(&allocation, this);
      if (!r) continue;  // an allocation id this program does not know
      r->SetNetworkIDManager(world.networkIDManager);
      r->SetNetworkID(id);
      // The creator is set before the program's callbacks run, so QueryRemoteConstruction and
      // deserialization can see it.
      r->creatingSystemGUID = connection->GetRakNetGUID();
      if (!r->QueryRemoteConstruction(connection) || !r->DeserializeConstruction(&construction, connection)) {
        // A rejected replica is freed before Reference, so the manager never lists it.
        r->DeallocReplica(connection);
        continue;
      }
      Reference(r, connection->worldId_);
      r->creatingSystemGUID = connection->GetRakNetGUID();
      // Marked present, so this connection never sends the sender a construction of its own
      // object.
      connection->replicas_[r].presence = Connection_RM3::kPresent;
      made.push_back({r, std::move(post)});
    } else if (kind == kExistingObject) {
      BitStream data;
      if (!ReadBlob(in, data)) break;
      // Updates from a system that may not write this replica are consumed and ignored.
      if (!known || !MaySetState(known, connection)) continue;
      known->DeserializeConstructionExisting(&data, connection);
      connection->replicas_[known].presence = Connection_RM3::kPresent;
    } else if (kind == kDestroyedObject) {
      BitStream data;
      if (!ReadBlob(in, data)) break;
      if (!known || !DestroyFromRemote(world, known, connection, &data)) continue;
      // An object made earlier in this batch must not get its post-construction call once gone.
      made.erase(std::remove_if(made.begin(), made.end(), [&](const Made& m) { return m.replica == known; }),
                 made.end());
    } else {
      break;
    }
  }
  // After the whole batch, so that objects can find each other.
  for (Made& m : made) m.replica->PostDeserializeConstruction(&m.post, connection);
}

void ReplicaManager3::HandleSerialize(World& world, Connection_RM3* connection, BitStream& in) {
  NetworkID id = 0;
  uint8_t mask = 0;
  // Each set bit of mask means a blob for that channel follows, in channel order.
  if (!in.Read(id) || !in.Read(mask) || !world.networkIDManager) return;
  Replica3* r = dynamic_cast<Replica3*>(world.networkIDManager->GET_BASE_OBJECT_FROM_ID(id));
  if (!r || r->replicaManager != this || r->worldId_ != connection->worldId_ || !MaySetState(r, connection)) return;
  DeserializeParameters dp;
  dp.sourceConnection = connection;
  for (int i = 0; i < RM3_NUM_OUTPUT_BITSTREAM_CHANNELS; ++i) {
    if (!(mask & (1u << i))) continue;
    // A truncated channel returns before Deserialize, so a partial update is never applied.
    if (!ReadBlob(in, dp.serializationBitstream[i])) return;
    dp.bitstreamWrittenTo[i] = true;
  }
  r->Deserialize(&dp);
}

void ReplicaManager3::PushDownloadComplete(RakNetGUID sender, WorldId worldId) {
  // A two-byte packet: the id, then the world. It is marked wasGeneratedLocally so that OnReceive
  // passes it to the program.
  Packet* p = AllocatePacketUnified(2);
  if (!p) return;
  p->data[0] = ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE;
  p->data[1] = worldId;
  p->guid = sender;
  p->systemAddress = rakPeerInterface->GetSystemAddressFromGuid(sender);
  p->wasGeneratedLocally = true;
  PushBackPacketUnified(p, false);
}

bool ReplicaManager3::HandleMessage(const unsigned char* data, unsigned int length, RakNetGUID sender, bool replayed) {
  // Returns false only when the world or the sender's connection is unknown, which tells OnReceive
  // to hold the message. Messages under two bytes are treated as handled and dropped.
  if (length < 2) return true;
  WorldId worldId = data[1];
  World* world = FindWorld(worldId);
  Connection_RM3* connection = GetConnectionByGUID(sender, worldId);
  if (!world || !connection) return false;
  BitStream in(const_cast<unsigned char*>(data), length, false);
  in.IgnoreBytes(2);
  switch (data[0]) {
    case ID_REPLICA_MANAGER_CONSTRUCTION:
      HandleConstruction(*world, connection, in);
      break;
    case ID_REPLICA_MANAGER_SERIALIZE:
      HandleSerialize(*world, connection, in);
      break;
    case ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE:
      // Only the first download-complete from each connection is raised to the program.
      if (!connection->downloadReceived_) {
        connection->downloadReceived_ = true;
        PushDownloadComplete(sender, worldId);
      }
      break;
  }
  return true;
}

PluginReceiveResult ReplicaManager3::OnReceive(Packet* packet) {
  if (packet->length < 1) return RR_CONTINUE_PROCESSING;
  MessageID id = packet->data[0];
  if (id != ID_REPLICA_MANAGER_CONSTRUCTION && id != ID_REPLICA_MANAGER_SERIALIZE &&
      id != ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE && id != ID_REPLICA_MANAGER_DOWNLOAD_STARTED &&
      id != ID_REPLICA_MANAGER_SCOPE_CHANGE)
    return RR_CONTINUE_PROCESSING;
  if (packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;  // our own 43 for the program
  // These two ids are consumed without any effect.
  if (id == ID_REPLICA_MANAGER_DOWNLOAD_STARTED || id == ID_REPLICA_MANAGER_SCOPE_CHANGE)
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (!HandleMessage(packet->data, packet->length, packet->guid, false) &&
      rakPeerInterface->GetConnectionState(packet->guid) == IS_CONNECTED) {
    // Its connection is not pushed yet (the program admits systems a moment after they connect).
    Held& held = held_[packet->guid];
    // Messages are held only while the sender is still connected, and only up to kMaxHeldMessages
    // and kMaxHeldBytes per system. Messages beyond those limits are dropped.
    if (held.messages.size() < kMaxHeldMessages && held.bytes + packet->length <= kMaxHeldBytes) {
      held.messages.emplace_back(packet->data, packet->data + packet->length);
      held.bytes += packet->length;
    }
  }
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void ReplicaManager3::OnNewConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID, bool) {
  // With autoCreate_ set, each new system gets a connection in the default world. A refused
  // connection is freed at once.
  if (!autoCreate_) return;
  Connection_RM3* c = AllocConnection(systemAddress, rakNetGUID);
  if (c && !PushConnection(c)) DeallocConnection(c);
}

void ReplicaManager3::OnClosedConnection(const SystemAddress&, RakNetGUID rakNetGUID, PI2_LostConnectionReason) {
  // Held messages are discarded on disconnect even when autoDestroy_ is off.
  held_.erase(rakNetGUID);
  if (!autoDestroy_) return;
  for (auto& [id, world] : worlds_) {
    Connection_RM3* c = GetConnectionByGUID(rakNetGUID, id);
    if (c) RemoveConnection(c, true);
  }
}

void ReplicaManager3::OnRakPeerShutdown() {
  held_.clear();
  if (!autoDestroy_) return;
  for (auto& [id, world] : worlds_) {
    // Walks a copy, because RemoveConnection erases from world.connections.
    std::vector<Connection_RM3*> cs = world.connections;
    for (Connection_RM3* c : cs) RemoveConnection(c, true);
  }
}

}  // namespace RakNet
