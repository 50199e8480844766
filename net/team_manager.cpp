// TeamManager: membership bookkeeping of teams and members and their construction data.
#include "team_manager.h"

#include <algorithm>

namespace RakNet {

namespace {
// Most team ids a member's construction data may list; DeserializeConstruction refuses a larger
// count before allocating anything.
const unsigned int kMaxTeamsPerMember = 64;

// Removes every copy of value from v, keeping the order of the rest.
template <class T>
void EraseValue(std::vector<T>& v, const T& value) {
  v.erase(std::remove(v.begin(), v.end(), value), v.end());
}
}  // namespace

// Unlinks the team on both sides: from its world's list and from each member's team list, so no
// member keeps a pointer to it.
TM_Team::~TM_Team() {
  if (world_) world_->DereferenceTeam(this);
  for (TM_TeamMember* m : members_) EraseValue(m->teams_, this);
}

// World id (0 when in no world), then network id; DeserializeConstruction reads the same two
// fields in this order.
void TM_Team::SerializeConstruction(BitStream* out) {
  out->Write((WorldId)(world_ ? world_->GetWorldId() : 0));
  out->Write(networkId_);
}

// Fails with no change when a field is missing or no world has that id; the team is re-registered
// only when its world or id differs.
bool TM_Team::DeserializeConstruction(TeamManager* teamManager, BitStream* in) {
  WorldId worldId = 0;
  NetworkID id = 0;
  if (!teamManager || !in->Read(worldId) || !in->Read(id)) return false;
  TM_World* world = teamManager->GetWorldWithId(worldId);
  if (!world) return false;
  if (world_ != world || networkId_ != id) world->ReferenceTeam(this, id, false);
  return true;
}

// Leaves its teams first so each team drops its pointer to this member.
TM_TeamMember::~TM_TeamMember() {
  LeaveAllTeams();
  if (world_) world_->DereferenceTeamMember(this);
}

// Keeps both lists in step; joining a team already joined does nothing.
void TM_TeamMember::JoinTeam(TM_Team* team) {
  if (std::find(teams_.begin(), teams_.end(), team) != teams_.end()) return;
  teams_.push_back(team);
  team->members_.push_back(this);
}

void TM_TeamMember::LeaveAllTeams() {
  for (TM_Team* t : teams_) EraseValue(t->members_, this);
  teams_.clear();
}

// Layout: world id, network id, a 16-bit team count, then each team's network id.
void TM_TeamMember::SerializeConstruction(BitStream* out) {
  out->Write((WorldId)(world_ ? world_->GetWorldId() : 0));
  out->Write(networkId_);
  out->Write((uint16_t)teams_.size());
  for (TM_Team* t : teams_) out->Write(t->GetNetworkID());
}

bool TM_TeamMember::DeserializeConstruction(TeamManager* teamManager, BitStream* in) {
  WorldId worldId = 0;
  NetworkID id = 0;
  uint16_t count = 0;
  // Everything is read before any state changes, so truncated data or a count above 64 leaves this
  // member as it was.
  if (!teamManager || !in->Read(worldId) || !in->Read(id) || !in->Read(count) || count > kMaxTeamsPerMember)
    return false;
  TM_World* world = teamManager->GetWorldWithId(worldId);
  if (!world) return false;
  std::vector<NetworkID> teamIds(count);
  for (NetworkID& t : teamIds)
    if (!in->Read(t)) return false;
  if (world_ != world || networkId_ != id) world->ReferenceTeamMember(this, id);
  // Membership is replaced, not merged: a member in team C whose data lists A and B ends up in
  // those of A and B this world knows.
  LeaveAllTeams();
  for (NetworkID t : teamIds)
    if (TM_Team* team = world->GetTeamByNetworkID(t)) JoinTeam(team);  // teams we do not know yet are skipped
  return true;
}

// Only clears back-pointers; teams and members outlive the world, and their destructors then skip
// it.
TM_World::~TM_World() {
  for (TM_Team* t : teams_) t->world_ = nullptr;
  for (TM_TeamMember* m : members_) m->world_ = nullptr;
}

// Takes a team away from another world; referencing it again in this world only updates its
// network id, and the list holds each team once.
void TM_World::ReferenceTeam(TM_Team* team, NetworkID networkId, bool) {
  if (!team) return;
  if (team->world_ && team->world_ != this) team->world_->DereferenceTeam(team);
  team->networkId_ = networkId;
  team->world_ = this;
  if (std::find(teams_.begin(), teams_.end(), team) == teams_.end()) teams_.push_back(team);
}

void TM_World::DereferenceTeam(TM_Team* team) {
  EraseValue(teams_, team);
  if (team->world_ == this) team->world_ = nullptr;
}

void TM_World::ReferenceTeamMember(TM_TeamMember* member, NetworkID networkId) {
  if (!member) return;
  if (member->world_ && member->world_ != this) member->world_->DereferenceTeamMember(member);
  member->networkId_ = networkId;
  member->world_ = this;
  if (std::find(members_.begin(), members_.end(), member) == members_.end()) members_.push_back(member);
}

void TM_World::DereferenceTeamMember(TM_TeamMember* member) {
  EraseValue(members_, member);
  if (member->world_ == this) member->world_ = nullptr;
}

// Linear search: the first team with the id, or null.
TM_Team* TM_World::GetTeamByNetworkID(NetworkID id) const {
  for (TM_Team* t : teams_)
    if (t->networkId_ == id) return t;
  return nullptr;
}

TM_TeamMember* TM_World::GetTeamMemberByNetworkID(NetworkID id) const {
  for (TM_TeamMember* m : members_)
    if (m->networkId_ == id) return m;
  return nullptr;
}

// Participants are the systems whose team assignments OnReceive accepts; each guid is held once.
void TM_World::AddParticipant(RakNetGUID guid) {
  if (!HasParticipant(guid)) participants_.push_back(guid);
}

void TM_World::RemoveParticipant(RakNetGUID guid) { EraseValue(participants_, guid); }

bool TM_World::HasParticipant(RakNetGUID guid) const {
  return std::find(participants_.begin(), participants_.end(), guid) != participants_.end();
}

// Each deleted world clears its teams' and members' world pointers, so their later destruction
// does not touch it.
TeamManager::~TeamManager() {
  for (auto& [id, world] : worlds_) delete world;
}

TM_World* TeamManager::AddWorld(WorldId worldId) {
  // The reference makes an empty entry on first use, which is then filled; an existing world is
  // returned unchanged.
  TM_World*& w = worlds_[worldId];
  if (!w) w = new TM_World(worldId);
  return w;
}

void TeamManager::RemoveWorld(WorldId worldId) {
  auto it = worlds_.find(worldId);
  if (it == worlds_.end()) return;
  delete it->second;
  worlds_.erase(it);
}

TM_World* TeamManager::GetWorldWithId(WorldId worldId) const {
  auto it = worlds_.find(worldId);
  return it == worlds_.end() ? nullptr : it->second;
}

// Walks the map in world-id order; an index at or past the count gives null.
TM_World* TeamManager::GetWorldAtIndex(unsigned int index) const {
  auto it = worlds_.begin();
  for (unsigned int i = 0; it != worlds_.end() && i < index; ++i) ++it;
  return it == worlds_.end() ? nullptr : it->second;
}

void TeamManager::EncodeTeamAssigned(BitStream* out, WorldId worldId, NetworkID member, NetworkID team) {
  out->Write((MessageID)ID_TEAM_BALANCER_TEAM_ASSIGNED);
  out->Write(worldId);
  out->Write(member);
  out->Write(team);
}

// Outputs are reset first so every failure leaves them null; only the world and member must be
// known, the team id is read but not checked.
bool TeamManager::DecodeTeamAssigned(BitStream* in, TM_World** world, TM_TeamMember** teamMember) {
  *world = nullptr;
  *teamMember = nullptr;
  MessageID id = 0;
  WorldId worldId = 0;
  NetworkID member = 0, team = 0;
  if (!in || !in->Read(id) || id != ID_TEAM_BALANCER_TEAM_ASSIGNED || !in->Read(worldId) || !in->Read(member) ||
      !in->Read(team))
    return false;
  TM_World* w = GetWorldWithId(worldId);
  TM_TeamMember* m = w ? w->GetTeamMemberByNetworkID(member) : nullptr;
  if (!m) return false;
  *world = w;
  *teamMember = m;
  return true;
}

PluginReceiveResult TeamManager::OnReceive(Packet* packet) {
  // Packets generated locally are passed on untouched.
  if (packet->length < 1 || packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  switch (packet->data[0]) {
    case ID_TEAM_BALANCER_TEAM_ASSIGNED: {
      // Taken only from a system that shares the world, and only for members and teams we know.
      BitStream in(packet->data, packet->length, false);
      TM_World* world = nullptr;
      TM_TeamMember* member = nullptr;
      // An assignment that cannot be decoded or comes from a system not registered in that world
      // is consumed here.
      if (!DecodeTeamAssigned(&in, &world, &member) || !world->HasParticipant(packet->guid))
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
      // The team id, which DecodeTeamAssigned reads but does not return, is read again from this
      // bit offset.
      in.SetReadOffset(8 + 8 + 64);
      NetworkID teamId = 0;
      in.Read(teamId);
      TM_Team* team = world->GetTeamByNetworkID(teamId);
      // An unknown team id leaves the member in no team; the packet still goes on to later
      // handlers.
      member->LeaveAllTeams();
      if (team) member->JoinTeam(team);
      return RR_CONTINUE_PROCESSING;
    }
    case ID_TEAM_BALANCER_INTERNAL:
    case ID_TEAM_BALANCER_REQUESTED_TEAM_FULL:
    case ID_TEAM_BALANCER_REQUESTED_TEAM_LOCKED:
    case ID_TEAM_BALANCER_TEAM_REQUESTED_CANCELLED:
      return RR_STOP_PROCESSING_AND_DEALLOCATE;  // answers to team requests, which we never make
    default:
      return RR_CONTINUE_PROCESSING;
  }
}

// Adds the new system to every world that exists now; worlds added later do not get it.
void TeamManager::OnNewConnection(const SystemAddress&, RakNetGUID guid, bool) {
  if (!autoAdd_) return;
  for (auto& [id, world] : worlds_) world->AddParticipant(guid);
}

// Removes the system from every world whether or not autoAdd_ is set.
void TeamManager::OnClosedConnection(const SystemAddress&, RakNetGUID guid, PI2_LostConnectionReason) {
  for (auto& [id, world] : worlds_) world->RemoveParticipant(guid);
}

}  // namespace RakNet
