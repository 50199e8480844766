// FullyConnectedMesh2: who is in the session's mesh, which member is host, and the verified join.
//
// Members join only through the verified join: the host starts it (87 to the joiner, with the
// members it must reach), the joiner reports itself capable once connected to all of them (88 on
// the host), and the host accepts (90 to everyone) or refuses (91 to the joiner). Every accepted
// system gets a join rank from the accepting member; the host is the member with the lowest rank
// (the one in the mesh longest, GUID breaking ties), so every member agrees on it without a vote.
// A change of host is reported locally as 82 whose GUID is the new host and whose body holds the
// old host's GUID (unassigned for the mesh's first host).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "bit_stream.h"
#include "plugin_interface.h"
#include "rak_types.h"

namespace RakNet {

// One member as the verified-join messages carry it.
struct FCM2Member {
  RakNetGUID guid;
  uint64_t rank = 0;  // order of joining the mesh; lower is older
};

// The decoded body of a verified-join acceptance (90). kind 1 goes to the joiner and lists the
// members it joins (with its own rank); kind 0 goes to the members and lists the joiners.
struct FCM2Acceptance {
  bool toJoiner = false;
  uint64_t joinerRank = 0;
  std::vector<FCM2Member> members;
  std::vector<unsigned char> additionalData;
};

// Wire bodies of the verified join. Decoders take the whole packet (id byte first) and return
// false for anything malformed or oversized.
namespace FCM2Wire {
const unsigned int kMaxMembers = 64;
void WriteJoinStart(BitStream& out, const std::vector<RakNetGUID>& guids, const std::vector<SystemAddress>& addresses);
bool ReadJoinStart(const unsigned char* data, unsigned int length, std::vector<RakNetGUID>& guids,
                   std::vector<SystemAddress>& addresses);
void WriteAcceptance(BitStream& out, const FCM2Acceptance& acceptance);
bool ReadAcceptance(const unsigned char* data, unsigned int length, FCM2Acceptance& acceptance);
void WriteRejection(BitStream& out, const BitStream* additionalData);
bool ReadRejection(const unsigned char* data, unsigned int length, std::vector<unsigned char>& additionalData);
// The oldest of the given members: lowest rank, then lowest GUID. Unassigned for none.
RakNetGUID OldestMember(const std::vector<FCM2Member>& members);
}  // namespace FCM2Wire

class FullyConnectedMesh2 : public PluginInterface2 {
 public:
  static FullyConnectedMesh2* GetInstance() { return new FullyConnectedMesh2; }
  static void DestroyInstance(FullyConnectedMesh2* mesh) { delete mesh; }

  // Only false is supported: systems join through the verified join alone.
  void SetAutoparticipateConnections(bool autoParticipate) { autoParticipate_ = autoParticipate; }
  // Before joining a mesh: forget any earlier rank so this system counts as new.
  void ResetHostCalculation();
  bool IsHostSystem() const;
  // The host when it is this system or connected; unassigned otherwise (also when alone).
  RakNetGUID GetConnectedHost() const;
  RakNetGUID GetHostSystem() const { return host_; }
  // The other members, oldest first.
  void GetParticipantList(DataStructures::List<RakNetGUID>& participantList) const;
  unsigned int GetParticipantCount() const { return (unsigned int)participants_.size(); }
  bool HasParticipant(RakNetGUID guid) const { return participants_.count(guid) != 0; }
  // Leaves the mesh locally: no members, no host, no pending joins; no 82.
  void Clear();

  // Host side: send 87 to a connected system that is not a member yet.
  void StartVerifiedJoin(RakNetGUID client);
  // Joiner side, for the 87 of a host: the members not connected yet (never the host).
  void GetVerifiedJoinRequiredProcessingList(RakNetGUID host, DataStructures::List<SystemAddress>& addresses,
                                             DataStructures::List<RakNetGUID>& guids);
  void GetVerifiedJoinRequiredProcessingList(RakNetGUID host, DataStructures::List<SystemAddress>& addresses,
                                             DataStructures::List<RakNetGUID>& guids,
                                             DataStructures::List<BitStream*>& userData);
  // Host side, for an 88: accept (90 to the joiner, the members and this system) or refuse (91).
  void RespondOnVerifiedJoinCapable(Packet* packet, bool accept, BitStream* additionalData);
  // Host side, for a join request that cannot be taken (a locked game): 91 to the client at
  // once, without starting a verified join, so the member list never reaches it.
  void RejectVerifiedJoinAtOnce(RakNetGUID client, BitStream* additionalData);
  // Joiner side: this system asked `host` to let it join, so a 91 from it is taken even
  // before this system sent 88.
  void ExpectVerifiedJoinAnswer(RakNetGUID host);
  // Joiner side: gives up the join to `host`; 89 tells it so when an 87 had come from it.
  void AbandonVerifiedJoin(RakNetGUID host);
  // For a 90: whether this system was accepted and which other systems were.
  void GetVerifiedJoinAcceptedAdditionalData(Packet* packet, bool* thisSystemAccepted,
                                             DataStructures::List<RakNetGUID>& systemsAccepted,
                                             BitStream* additionalData);
  // For a 91: the host's additional data.
  void GetVerifiedJoinRejectedAdditionalData(Packet* packet, BitStream* additionalData);

  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                          PI2_LostConnectionReason lostConnectionReason) override;
  void OnFailedConnectionAttempt(Packet* packet, int reason) override;
  void OnRakPeerShutdown() override { Clear(); }

 private:
  struct JoinAsJoiner {
    std::vector<RakNetGUID> guids;
    std::vector<SystemAddress> addresses;
    bool capableSent = false;
    bool started = false;  // the host's 87 came; before it only a 91 is awaited
  };
  RakNetGUID MyGUID() const;
  bool IsConnected(RakNetGUID guid) const;
  void SendTo(const BitStream& bs, RakNetGUID target);
  void PushLocal(const BitStream& bs, RakNetGUID guid);
  void SendCapableWhenReady();
  void RecalculateHost();
  PluginReceiveResult OnJoinStart(Packet* packet);
  PluginReceiveResult OnAcceptance(Packet* packet);

  bool autoParticipate_ = false;
  uint64_t myRank_ = 0;                          // 0: not in a mesh
  std::map<RakNetGUID, uint64_t> participants_;  // the other members and their ranks
  RakNetGUID host_ = UNASSIGNED_RAKNET_GUID;
  bool hostDirty_ = false;  // members changed; the host is worked out on the next Update
  // Hosts announced by a queued 82: each takes effect as its 82 reaches the program, so the
  // program never sees a host before the packets queued ahead of that 82.
  std::deque<RakNetGUID> announcedHosts_;
  std::set<RakNetGUID> joinsStarted_;            // host side: 87 sent, waiting for 88
  std::set<RakNetGUID> joinsCapable_;            // host side: 88 arrived, waiting for the answer
  std::map<RakNetGUID, JoinAsJoiner> joinsAsJoiner_;  // joiner side, by host
};

}  // namespace RakNet
