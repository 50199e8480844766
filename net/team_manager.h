// TeamManager: worlds of teams and team members, tied to replicated objects by their NetworkID.
//
// Teams and members are plain members of the program's replicated objects (SetOwner points back
// to the object). Their construction data names the world and the teams a member is on, so a
// system that downloads them puts them in the same places. 106 announces a member's new team.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "bit_stream.h"
#include "network_id_manager.h"
#include "plugin_interface.h"
#include "rak_types.h"

namespace RakNet {

class TeamManager;
class TM_World;
class TM_TeamMember;

class TM_Team {
 public:
  TM_Team() = default;
  virtual ~TM_Team();
  TM_Team(const TM_Team&) = delete;
  TM_Team& operator=(const TM_Team&) = delete;

  void SetOwner(void* owner) { owner_ = owner; }
  void* GetOwner() const { return owner_; }
  NetworkID GetNetworkID() const { return networkId_; }
  TM_World* GetTM_World() const { return world_; }
  unsigned int GetTeamMembersCount() const { return (unsigned int)members_.size(); }
  TM_TeamMember* GetTeamMemberByIndex(unsigned int index) const {
    return index < members_.size() ? members_[index] : nullptr;
  }
  // World and id; the other side finds or references the team by them.
  void SerializeConstruction(BitStream* constructionBitstream);
  bool DeserializeConstruction(TeamManager* teamManager, BitStream* constructionBitstream);

 private:
  friend class TM_World;
  friend class TM_TeamMember;
  void* owner_ = nullptr;
  NetworkID networkId_ = UNASSIGNED_NETWORK_ID;
  TM_World* world_ = nullptr;
  std::vector<TM_TeamMember*> members_;
};

class TM_TeamMember {
 public:
  TM_TeamMember() = default;
  virtual ~TM_TeamMember();
  TM_TeamMember(const TM_TeamMember&) = delete;
  TM_TeamMember& operator=(const TM_TeamMember&) = delete;

  void SetOwner(void* owner) { owner_ = owner; }
  void* GetOwner() const { return owner_; }
  NetworkID GetNetworkID() const { return networkId_; }
  TM_World* GetTM_World() const { return world_; }
  // The first team the member is on, or nullptr.
  TM_Team* GetCurrentTeam() const { return teams_.empty() ? nullptr : teams_.front(); }
  unsigned int GetCurrentTeamCount() const { return (unsigned int)teams_.size(); }
  TM_Team* GetCurrentTeamByIndex(unsigned int index) const { return index < teams_.size() ? teams_[index] : nullptr; }
  // World, id and the ids of its teams; the other side joins the teams it knows.
  void SerializeConstruction(BitStream* constructionBitstream);
  bool DeserializeConstruction(TeamManager* teamManager, BitStream* constructionBitstream);

 private:
  friend class TM_World;
  friend class TM_Team;
  friend class TeamManager;
  void JoinTeam(TM_Team* team);
  void LeaveAllTeams();
  void* owner_ = nullptr;
  NetworkID networkId_ = UNASSIGNED_NETWORK_ID;
  TM_World* world_ = nullptr;
  std::vector<TM_Team*> teams_;
};

class TM_World {
 public:
  explicit TM_World(WorldId worldId) : worldId_(worldId) {}
  ~TM_World();
  TM_World(const TM_World&) = delete;
  TM_World& operator=(const TM_World&) = delete;

  WorldId GetWorldId() const { return worldId_; }
  // Puts the team in this world under the given id (again harmlessly).
  void ReferenceTeam(TM_Team* team, NetworkID networkId, bool applyBalancing);
  void DereferenceTeam(TM_Team* team);
  void ReferenceTeamMember(TM_TeamMember* teamMember, NetworkID networkId);
  void DereferenceTeamMember(TM_TeamMember* teamMember);
  TM_Team* GetTeamByNetworkID(NetworkID id) const;
  TM_TeamMember* GetTeamMemberByNetworkID(NetworkID id) const;
  unsigned int GetTeamCount() const { return (unsigned int)teams_.size(); }
  TM_Team* GetTeamByIndex(unsigned int index) const { return index < teams_.size() ? teams_[index] : nullptr; }
  unsigned int GetTeamMemberCount() const { return (unsigned int)members_.size(); }
  TM_TeamMember* GetTeamMemberByIndex(unsigned int index) const {
    return index < members_.size() ? members_[index] : nullptr;
  }
  // Systems that share this world's teams.
  void AddParticipant(RakNetGUID guid);
  void RemoveParticipant(RakNetGUID guid);
  bool HasParticipant(RakNetGUID guid) const;
  unsigned int GetParticipantCount() const { return (unsigned int)participants_.size(); }

 private:
  WorldId worldId_;
  std::vector<TM_Team*> teams_;
  std::vector<TM_TeamMember*> members_;
  std::vector<RakNetGUID> participants_;
};

class TeamManager : public PluginInterface2 {
 public:
  TeamManager() = default;
  ~TeamManager() override;
  static TeamManager* GetInstance() { return new TeamManager; }
  static void DestroyInstance(TeamManager* t) { delete t; }

  TM_World* AddWorld(WorldId worldId);
  void RemoveWorld(WorldId worldId);
  TM_World* GetWorldWithId(WorldId worldId) const;
  TM_World* GetWorldAtIndex(unsigned int index) const;
  unsigned int GetWorldCount() const { return (unsigned int)worlds_.size(); }
  // true: every new connection becomes a participant of every world.
  void SetAutoManageConnections(bool autoAdd) { autoAdd_ = autoAdd; }

  // For a 106 packet (the stream at its start, id byte included): the world and the member.
  // Both nullptr (and false) when the packet is malformed or names what this system does not know.
  bool DecodeTeamAssigned(BitStream* bsIn, TM_World** world, TM_TeamMember** teamMember);
  // Wire body of 106: world, member id and its team's id.
  static void EncodeTeamAssigned(BitStream* out, WorldId worldId, NetworkID member, NetworkID team);

  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnNewConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID, bool isIncoming) override;
  void OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                          PI2_LostConnectionReason lostConnectionReason) override;

 private:
  std::map<WorldId, TM_World*> worlds_;
  bool autoAdd_ = true;
};

}  // namespace RakNet
