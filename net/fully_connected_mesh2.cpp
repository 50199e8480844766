// FullyConnectedMesh2: membership by verified join, host by join rank, hand-over on leave.
#include "fully_connected_mesh2.h"

#include <algorithm>
#include <cstring>

#include "rak_peer.h"

namespace RakNet {

namespace FCM2Wire {

// The blob is length-prefixed: a 32-bit byte count followed by the bytes. An empty blob is only
// the count.
static void WriteBlob(BitStream& out, const unsigned char* data, unsigned int bytes) {
  out.Write((uint32_t)bytes);
  if (bytes) out.Write(data, bytes);
}

static bool ReadBlob(BitStream& in, std::vector<unsigned char>& blob) {
  uint32_t bytes = 0;
  // The count is checked against the bits left in the packet before resize, so a forged count
  // cannot force a large allocation.
  if (!in.Read(bytes) || (uint64_t)bytes * 8 > in.GetNumberOfUnreadBits()) return false;
  blob.resize(bytes);
  return bytes == 0 || in.Read(blob.data(), bytes);
}

// guids and addresses are parallel and must be the same length; each GUID is written with the
// address at its index.
void WriteJoinStart(BitStream& out, const std::vector<RakNetGUID>& guids, const std::vector<SystemAddress>& addresses) {
  out.Write((MessageID)ID_FCM2_VERIFIED_JOIN_START);
  out.Write((uint16_t)guids.size());
  for (size_t i = 0; i < guids.size(); ++i) {
    out.Write(guids[i]);
    out.Write(addresses[i]);
  }
}

bool ReadJoinStart(const unsigned char* data, unsigned int length, std::vector<RakNetGUID>& guids,
                   std::vector<SystemAddress>& addresses) {
  BitStream in(const_cast<unsigned char*>(data), length, false);
  uint16_t count = 0;
  in.IgnoreBytes(1);
  // A count above kMaxMembers is refused before any entry is read.
  if (length < 1 || !in.Read(count) || count > kMaxMembers) return false;
  guids.clear();
  addresses.clear();
  for (unsigned i = 0; i < count; ++i) {
    RakNetGUID g;
    SystemAddress a;
    if (!in.Read(g) || !in.Read(a)) return false;
    guids.push_back(g);
    addresses.push_back(a);
  }
  return true;
}

// One form serves both audiences. For the joiner, toJoiner is set and every existing member is
// listed with its rank; for members, it is cleared and only the joiner is listed.
void WriteAcceptance(BitStream& out, const FCM2Acceptance& acceptance) {
  out.Write((MessageID)ID_FCM2_VERIFIED_JOIN_ACCEPTED);
  out.Write(acceptance.toJoiner);
  out.Write(acceptance.joinerRank);
  out.Write((uint16_t)acceptance.members.size());
  for (const FCM2Member& m : acceptance.members) {
    out.Write(m.guid);
    out.Write(m.rank);
  }
  WriteBlob(out, acceptance.additionalData.data(), (unsigned)acceptance.additionalData.size());
}

bool ReadAcceptance(const unsigned char* data, unsigned int length, FCM2Acceptance& acceptance) {
  if (length < 1) return false;
  BitStream in(const_cast<unsigned char*>(data), length, false);
  in.IgnoreBytes(1);
  uint16_t count = 0;
  if (!in.Read(acceptance.toJoiner) || !in.Read(acceptance.joinerRank) || !in.Read(count) || count > kMaxMembers)
    return false;
  acceptance.members.clear();
  for (unsigned i = 0; i < count; ++i) {
    FCM2Member m;
    if (!in.Read(m.guid) || !in.Read(m.rank)) return false;
    acceptance.members.push_back(m);
  }
  return ReadBlob(in, acceptance.additionalData);
}

// A null additionalData still writes an empty blob, so the reader always finds a count.
void WriteRejection(BitStream& out, const BitStream* additionalData) {
  out.Write((MessageID)ID_FCM2_VERIFIED_JOIN_REJECTED);
  if (additionalData)
    WriteBlob(out, additionalData->GetData(), additionalData->GetNumberOfBytesUsed());
  else
    WriteBlob(out, nullptr, 0);
}

bool ReadRejection(const unsigned char* data, unsigned int length, std::vector<unsigned char>& additionalData) {
  if (length < 1) return false;
  BitStream in(const_cast<unsigned char*>(data), length, false);
  in.IgnoreBytes(1);
  return ReadBlob(in, additionalData);
}

// The oldest member is the one with the lowest rank, with ties going to the lower GUID. Ranks
// {A:2, B:1, C:1} pick whichever of B and C has the lower GUID. An empty list gives
// UNASSIGNED_RAKNET_GUID.
RakNetGUID OldestMember(const std::vector<FCM2Member>& members) {
  const FCM2Member* best = nullptr;
  for (const FCM2Member& m : members)
    if (!best || m.rank < best->rank || (m.rank == best->rank && m.guid < best->guid)) best = &m;
  return best ? best->guid : UNASSIGNED_RAKNET_GUID;
}

}  // namespace FCM2Wire

// A null target is skipped; otherwise its previous contents are discarded before the bytes are
// written.
static void CopyInto(BitStream* target, const std::vector<unsigned char>& bytes) {
  if (!target) return;
  target->Reset();
  if (!bytes.empty()) target->Write(bytes.data(), (unsigned)bytes.size());
}

RakNetGUID FullyConnectedMesh2::MyGUID() const {
  return rakPeerInterface ? rakPeerInterface->GetMyGUID() : UNASSIGNED_RAKNET_GUID;
}

bool FullyConnectedMesh2::IsConnected(RakNetGUID guid) const {
  return rakPeerInterface && rakPeerInterface->GetConnectionState(guid) == IS_CONNECTED;
}

void FullyConnectedMesh2::SendTo(const BitStream& bs, RakNetGUID target) {
  SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

// Delivers the message to this system's own application as if it came from guid.
// wasGeneratedLocally keeps OnReceive from treating it as a remote message.
void FullyConnectedMesh2::PushLocal(const BitStream& bs, RakNetGUID guid) {
  Packet* p = AllocatePacketUnified(bs.GetNumberOfBytesUsed());
  if (!p) return;
  memcpy(p->data, bs.GetData(), bs.GetNumberOfBytesUsed());
  p->guid = guid;
  p->systemAddress = rakPeerInterface->GetSystemAddressFromGuid(guid);
  p->wasGeneratedLocally = true;
  PushBackPacketUnified(p, false);
}

// Rank 0 means this system is not in a mesh. Returning to it when there are no participants makes
// RecalculateHost clear the host.
void FullyConnectedMesh2::ResetHostCalculation() {
  if (participants_.empty()) myRank_ = 0;
  hostDirty_ = true;
}

bool FullyConnectedMesh2::IsHostSystem() const {
  return host_ != UNASSIGNED_RAKNET_GUID && host_ == MyGUID();
}

// Gives the host only while it is this system or a current participant; otherwise the result is
// UNASSIGNED_RAKNET_GUID.
RakNetGUID FullyConnectedMesh2::GetConnectedHost() const {
  if (host_ == UNASSIGNED_RAKNET_GUID) return host_;
  if (host_ == MyGUID() || participants_.count(host_)) return host_;
  return UNASSIGNED_RAKNET_GUID;
}

// The list is sorted oldest first by the same rule as OldestMember. This system itself is not
// included.
void FullyConnectedMesh2::GetParticipantList(DataStructures::List<RakNetGUID>& participantList) const {
  std::vector<FCM2Member> members;
  for (auto& [guid, rank] : participants_) members.push_back({guid, rank});
  std::sort(members.begin(), members.end(), [](const FCM2Member& a, const FCM2Member& b) {
    return a.rank < b.rank || (a.rank == b.rank && a.guid < b.guid);
  });
  participantList.Clear();
  for (const FCM2Member& m : members) participantList.Push(m.guid);
}

void FullyConnectedMesh2::Clear() {
  participants_.clear();
  myRank_ = 0;
  host_ = UNASSIGNED_RAKNET_GUID;
  hostDirty_ = false;
  announcedHosts_.clear();
  joinsStarted_.clear();
  joinsCapable_.clear();
  joinsAsJoiner_.clear();
}

// Sends the client the members, oldest first, with their addresses. joinsStarted_ then lets only a
// later CAPABLE from this client through.
void FullyConnectedMesh2::StartVerifiedJoin(RakNetGUID client) {
  if (!rakPeerInterface || client == MyGUID() || participants_.count(client) || !IsConnected(client)) return;
  std::vector<RakNetGUID> guids;
  std::vector<SystemAddress> addresses;
  DataStructures::List<RakNetGUID> ordered;
  GetParticipantList(ordered);
  for (RakNetGUID g : ordered) {
    guids.push_back(g);
    addresses.push_back(rakPeerInterface->GetSystemAddressFromGuid(g));
  }
  BitStream bs;
  FCM2Wire::WriteJoinStart(bs, guids, addresses);
  // Erasing from joinsCapable_ restarts a join that was already waiting for an answer.
  joinsCapable_.erase(client);
  joinsStarted_.insert(client);
  SendTo(bs, client);
}

// Lists only the members the joiner still has to connect to; the host, the joiner itself and
// connected systems are skipped.
void FullyConnectedMesh2::GetVerifiedJoinRequiredProcessingList(RakNetGUID host,
                                                                DataStructures::List<SystemAddress>& addresses,
                                                                DataStructures::List<RakNetGUID>& guids) {
  addresses.Clear();
  guids.Clear();
  auto it = joinsAsJoiner_.find(host);
  if (it == joinsAsJoiner_.end()) return;
  for (size_t i = 0; i < it->second.guids.size(); ++i) {
    RakNetGUID g = it->second.guids[i];
    if (g == host || g == MyGUID() || IsConnected(g)) continue;
    guids.Push(g);
    addresses.Push(it->second.addresses[i]);
  }
}

void FullyConnectedMesh2::GetVerifiedJoinRequiredProcessingList(RakNetGUID host,
                                                                DataStructures::List<SystemAddress>& addresses,
                                                                DataStructures::List<RakNetGUID>& guids,
                                                                DataStructures::List<BitStream*>& userData) {
  GetVerifiedJoinRequiredProcessingList(host, addresses, guids);
  userData.Clear();  // no per-member data travels with the join
}

void FullyConnectedMesh2::RespondOnVerifiedJoinCapable(Packet* packet, bool accept, BitStream* additionalData) {
  if (!packet || !rakPeerInterface) return;
  RakNetGUID joiner = packet->guid;
  // erase succeeds at most once per CAPABLE, so each join is answered once.
  if (!joinsCapable_.erase(joiner)) return;  // no 88 of this system is waiting for an answer
  if (!accept) {
    BitStream bs;
    FCM2Wire::WriteRejection(bs, additionalData);
    SendTo(bs, joiner);
    return;
  }
  if (myRank_ == 0) myRank_ = 1;  // the first acceptance founds the mesh
  // The joiner ranks one above the highest known rank. With my rank 1 and participants at 2 and 3,
  // the joiner gets 4, so joining never makes it the oldest.
  uint64_t newest = myRank_;
  for (auto& [g, r] : participants_) newest = std::max(newest, r);
  uint64_t joinerRank = newest + 1;

  std::vector<unsigned char> extra;
  if (additionalData && additionalData->GetNumberOfBytesUsed())
    extra.assign(additionalData->GetData(), additionalData->GetData() + additionalData->GetNumberOfBytesUsed());

  FCM2Acceptance toJoiner;
  toJoiner.toJoiner = true;
  toJoiner.joinerRank = joinerRank;
  toJoiner.members.push_back({MyGUID(), myRank_});
  for (auto& [g, r] : participants_) toJoiner.members.push_back({g, r});
  toJoiner.additionalData = extra;
  BitStream joinerMessage;
  FCM2Wire::WriteAcceptance(joinerMessage, toJoiner);

  FCM2Acceptance toMembers;
  toMembers.members.push_back({joiner, joinerRank});
  toMembers.additionalData = extra;
  BitStream memberMessage;
  FCM2Wire::WriteAcceptance(memberMessage, toMembers);

  // Members are told before the joiner is added to participants_, so the member message does not
  // reach the joiner, which gets its own full list.
  for (auto& [g, r] : participants_) SendTo(memberMessage, g);
  SendTo(joinerMessage, joiner);
  participants_[joiner] = joinerRank;
  hostDirty_ = true;
  // The member form of the acceptance is delivered to the local application, attributed to the
  // joiner, so the host sees the join like the other members do.
  PushLocal(memberMessage, joiner);
}

// Rejects without waiting for CAPABLE and clears any join state held for the client.
void FullyConnectedMesh2::RejectVerifiedJoinAtOnce(RakNetGUID client, BitStream* additionalData) {
  if (!rakPeerInterface || client == MyGUID() || participants_.count(client) || !IsConnected(client)) return;
  joinsStarted_.erase(client);
  joinsCapable_.erase(client);
  BitStream bs;
  FCM2Wire::WriteRejection(bs, additionalData);
  SendTo(bs, client);
}

// Registers an expected answer with started false, which lets a rejection arrive before any join
// start.
void FullyConnectedMesh2::ExpectVerifiedJoinAnswer(RakNetGUID host) {
  if (host == UNASSIGNED_RAKNET_GUID || host == MyGUID() || participants_.count(host)) return;
  joinsAsJoiner_[host] = JoinAsJoiner();
}

// FAILED is sent only if the host had started the join and is still connected.
void FullyConnectedMesh2::AbandonVerifiedJoin(RakNetGUID host) {
  auto it = joinsAsJoiner_.find(host);
  if (it == joinsAsJoiner_.end()) return;
  const bool started = it->second.started;
  joinsAsJoiner_.erase(it);
  if (!started || !IsConnected(host)) return;
  BitStream bs;
  bs.Write((MessageID)ID_FCM2_VERIFIED_JOIN_FAILED);
  SendTo(bs, host);
}

// For members, systemsAccepted lists the accepted systems other than this one. For the joiner, the
// list stays empty and thisSystemAccepted is true. An unparsable packet gives empty data.
void FullyConnectedMesh2::GetVerifiedJoinAcceptedAdditionalData(Packet* packet, bool* thisSystemAccepted,
                                                                DataStructures::List<RakNetGUID>& systemsAccepted,
                                                                BitStream* additionalData) {
  systemsAccepted.Clear();
  if (thisSystemAccepted) *thisSystemAccepted = false;
  FCM2Acceptance acceptance;
  if (!packet || !FCM2Wire::ReadAcceptance(packet->data, packet->length, acceptance)) {
    CopyInto(additionalData, {});
    return;
  }
  if (thisSystemAccepted) *thisSystemAccepted = acceptance.toJoiner;
  if (!acceptance.toJoiner)
    for (const FCM2Member& m : acceptance.members)
      if (m.guid != MyGUID()) systemsAccepted.Push(m.guid);
  CopyInto(additionalData, acceptance.additionalData);
}

void FullyConnectedMesh2::GetVerifiedJoinRejectedAdditionalData(Packet* packet, BitStream* additionalData) {
  std::vector<unsigned char> extra;
  if (packet) FCM2Wire::ReadRejection(packet->data, packet->length, extra);
  CopyInto(additionalData, extra);
}

// CAPABLE goes out once per join, when the host and every listed member other than this system are
// connected.
void FullyConnectedMesh2::SendCapableWhenReady() {
  for (auto& [host, join] : joinsAsJoiner_) {
    if (!join.started || join.capableSent || !IsConnected(host)) continue;
    bool all = true;
    for (RakNetGUID g : join.guids)
      if (g != host && g != MyGUID() && !IsConnected(g)) all = false;
    if (!all) continue;
    join.capableSent = true;
    BitStream bs;
    bs.Write((MessageID)ID_FCM2_VERIFIED_JOIN_CAPABLE);
    SendTo(bs, host);
  }
}

// host_ changes only when the locally pushed NEW_HOST passes through OnReceive. announcedHosts_
// queues announcements not yet delivered, and comparing with its last entry keeps the same host
// from being announced twice.
void FullyConnectedMesh2::RecalculateHost() {
  hostDirty_ = false;
  RakNetGUID newHost = UNASSIGNED_RAKNET_GUID;
  if (myRank_ != 0) {
    std::vector<FCM2Member> members{{MyGUID(), myRank_}};
    for (auto& [g, r] : participants_) members.push_back({g, r});
    newHost = FCM2Wire::OldestMember(members);
  }
  RakNetGUID current = announcedHosts_.empty() ? host_ : announcedHosts_.back();
  if (newHost == current) return;
  RakNetGUID oldHost = current;
  // Leaving the mesh clears the host at once and drops pending announcements. Their packets then
  // match nothing in OnReceive.
  if (newHost == UNASSIGNED_RAKNET_GUID) {
    host_ = newHost;
    announcedHosts_.clear();
    return;
  }
  announcedHosts_.push_back(newHost);
  BitStream bs;
  bs.Write((MessageID)ID_FCM2_NEW_HOST);
  bs.Write(oldHost);
  // The packet carries the previous host and is attributed to the new host's GUID, which OnReceive
  // compares with the front of the queue.
  PushLocal(bs, newHost);
}

void FullyConnectedMesh2::Update() {
  if (!rakPeerInterface) return;
  SendCapableWhenReady();
  if (hostDirty_) RecalculateHost();
}

PluginReceiveResult FullyConnectedMesh2::OnJoinStart(Packet* packet) {
  JoinAsJoiner join;
  if (!FCM2Wire::ReadJoinStart(packet->data, packet->length, join.guids, join.addresses))
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (participants_.count(packet->guid)) return RR_STOP_PROCESSING_AND_DEALLOCATE;  // already together
  join.started = true;
  // Replaces any earlier entry for this host, including one from ExpectVerifiedJoinAnswer. started
  // makes a rejection acceptable only after CAPABLE. CONTINUE lets the application fetch the list
  // to connect to.
  joinsAsJoiner_[packet->guid] = std::move(join);
  SendCapableWhenReady();
  return RR_CONTINUE_PROCESSING;
}

PluginReceiveResult FullyConnectedMesh2::OnAcceptance(Packet* packet) {
  FCM2Acceptance acceptance;
  if (!FCM2Wire::ReadAcceptance(packet->data, packet->length, acceptance)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (acceptance.toJoiner) {
    auto it = joinsAsJoiner_.find(packet->guid);
    if (it == joinsAsJoiner_.end() || !it->second.capableSent || acceptance.joinerRank == 0)
      return RR_STOP_PROCESSING_AND_DEALLOCATE;  // we never told this system we could join
    joinsAsJoiner_.erase(it);
    // Once in a mesh, our rank and the ranks of the members we know are settled: an acceptance
    // only adds systems, so nobody can make itself host by naming ranks.
    if (myRank_ == 0) myRank_ = acceptance.joinerRank;
    for (const FCM2Member& m : acceptance.members)
      if (m.guid != MyGUID() && (m.guid == packet->guid || IsConnected(m.guid))) participants_.emplace(m.guid, m.rank);
    // emplace keeps the accepter's listed rank. If the accepter did not list itself, it gets rank
    // 0, which sorts before every other rank in OldestMember.
    participants_.emplace(packet->guid, 0);  // the accepting member is one whatever its list says
  } else {
    if (!participants_.count(packet->guid)) return RR_STOP_PROCESSING_AND_DEALLOCATE;  // not a member
    for (const FCM2Member& m : acceptance.members)
      if (m.guid != MyGUID() && IsConnected(m.guid)) participants_.emplace(m.guid, m.rank);
  }
  hostDirty_ = true;
  return RR_CONTINUE_PROCESSING;
}

PluginReceiveResult FullyConnectedMesh2::OnReceive(Packet* packet) {
  if (packet->length < 1) return RR_CONTINUE_PROCESSING;
  if (packet->wasGeneratedLocally) {
    // Only the oldest pending announcement is applied, in the order RecalculateHost queued them.
    if (packet->data[0] == ID_FCM2_NEW_HOST && !announcedHosts_.empty() && announcedHosts_.front() == packet->guid) {
      host_ = announcedHosts_.front();
      announcedHosts_.pop_front();
    }
    return RR_CONTINUE_PROCESSING;
  }
  switch (packet->data[0]) {
    case ID_FCM2_NEW_HOST:
      return RR_STOP_PROCESSING_AND_DEALLOCATE;  // only ever worked out locally
    case ID_FCM2_VERIFIED_JOIN_START:
      return OnJoinStart(packet);
    case ID_FCM2_VERIFIED_JOIN_CAPABLE:
      // CAPABLE is accepted only from a system whose join was started; that system then waits in
      // joinsCapable_ for the answer.
      if (!joinsStarted_.erase(packet->guid)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
      joinsCapable_.insert(packet->guid);
      return RR_CONTINUE_PROCESSING;
    case ID_FCM2_VERIFIED_JOIN_FAILED:
      // FAILED reaches the application only from a system with a started join.
      return joinsStarted_.erase(packet->guid) ? RR_CONTINUE_PROCESSING : RR_STOP_PROCESSING_AND_DEALLOCATE;
    case ID_FCM2_VERIFIED_JOIN_ACCEPTED:
      return OnAcceptance(packet);
    case ID_FCM2_VERIFIED_JOIN_REJECTED: {
      auto it = joinsAsJoiner_.find(packet->guid);
      // A locked game answers the join request with 91 before any 87.
      if (it == joinsAsJoiner_.end() || (it->second.started && !it->second.capableSent))
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
      joinsAsJoiner_.erase(it);
      return RR_CONTINUE_PROCESSING;
    }
    case ID_FCM2_REQUEST_FCMGUID:
    case ID_FCM2_RESPOND_CONNECTION_COUNT:
    case ID_FCM2_INFORM_FCMGUID:
    case ID_FCM2_UPDATE_MIN_TOTAL_CONNECTION_COUNT:
    case ID_FCM2_UPDATE_USER_CONTEXT:
      return RR_STOP_PROCESSING_AND_DEALLOCATE;  // not part of our protocol
    default:
      return RR_CONTINUE_PROCESSING;
  }
}

// Drops all join state for the GUID. Losing a participant marks the host for recalculation on the
// next Update.
void FullyConnectedMesh2::OnClosedConnection(const SystemAddress&, RakNetGUID guid, PI2_LostConnectionReason) {
  joinsStarted_.erase(guid);
  joinsCapable_.erase(guid);
  joinsAsJoiner_.erase(guid);
  if (participants_.erase(guid)) hostDirty_ = true;
}

void FullyConnectedMesh2::OnFailedConnectionAttempt(Packet* packet, int) {
  // A member the joiner had to reach cannot be reached: tell the host the join failed.
  for (auto it = joinsAsJoiner_.begin(); it != joinsAsJoiner_.end(); ++it) {
    const JoinAsJoiner& join = it->second;
    if (std::find(join.addresses.begin(), join.addresses.end(), packet->systemAddress) == join.addresses.end())
      continue;
    BitStream bs;
    bs.Write((MessageID)ID_FCM2_VERIFIED_JOIN_FAILED);
    SendTo(bs, it->first);
    // Erasing invalidates the iterator, so the loop returns at once; only the first join naming
    // the address is failed.
    joinsAsJoiner_.erase(it);
    return;
  }
}

}  // namespace RakNet
