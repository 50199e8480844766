// The replicated objects of an online session and the replica manager that creates them.
#include "online/session_objects.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/room_list.h"
#include "online/session_phases.h"

namespace {

// Formats into an object's print buffer (cut to it) and prints it.
void print_into(char (&buffer)[PRINT_BUFFER_SIZE], const char* format, va_list args) {
  // vsnprintf cuts the text to PRINT_BUFFER_SIZE - 1 characters and ends it with a terminator, so
  // a long name from a peer cannot run past the object's buffer before it is printed.
  std::vsnprintf(buffer, PRINT_BUFFER_SIZE, format, args);
  print_status_text(buffer);
}

// The printf format attribute lets the compiler check each call's arguments against its format;
// the overload above takes a list already started with va_start.
void print_into(char (&buffer)[PRINT_BUFFER_SIZE], const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void print_into(char (&buffer)[PRINT_BUFFER_SIZE], const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_into(buffer, format, args);
  va_end(args);
}

// True only when the mesh plug-in exists and reports this system as host; with no mesh plug-in,
// every object answers as not authoritative.
bool is_host() { return net_plugins.mesh && net_plugins.mesh->IsHostSystem(); }

// A room name from a peer is kept to the size every room name has.
RakNet::RakString bounded_room_name(const RakNet::RakString& name) {
  // For example, if ROOM_NAME_SIZE were 32, a 40-character name would be cut to its first 31
  // characters, which leaves room for a terminator wherever room names are copied into fixed
  // buffers.
  std::string text = name.C_String();
  if (text.size() > ROOM_NAME_SIZE - 1) text.resize(ROOM_NAME_SIZE - 1);
  return RakNet::RakString(text.c_str());
}

template <typename T>
void remove_from(std::vector<T*>& list, T* item) {
  // Erase-remove drops every copy of the pointer; if it is absent, the list is unchanged.
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---- Game ----

Game::Game() { reset_session(); }

// The Game holds one reference to rooms_json and releases it here.
Game::~Game() {
  if (rooms_json) json_decref(rooms_json);
  rooms_json = nullptr;
}

// Only the lock and lobby flags go back to their start; the room name, row and phase are left as
// they are.
void Game::reset_session() {
  locked = false;
  in_lobby = true;
}

// Takes over root's reference and releases the one held before; passing nullptr just releases it.
void Game::set_rooms_json(json_t* root) {
  if (rooms_json) json_decref(rooms_json);
  rooms_json = root;
}

// The qualified name calls the free function, not this member, which would call itself.
json_t* Game::get_room_rows() { return ::get_room_rows(rooms_json); }

void Game::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_into(print_buffer, format, args);
  va_end(args);
}

// Nothing is written because the Game is never created remotely: AllocReplica refuses every kind
// but "User" and "Team".
void Game::WriteAllocationID(RakNet::Connection_RM3*, RakNet::BitStream*) const {}

// Only the mesh host claims authority over the static Game, so the host's copy sends state and the
// others receive it.
RakNet::RM3ConstructionState Game::QueryConstruction(RakNet::Connection_RM3* destination,
                                                     RakNet::ReplicaManager3*) {
  return QueryConstruction_PeerToPeer(destination, is_host() ? RakNet::R3P2PM_STATIC_OBJECT_CURRENTLY_AUTHORITATIVE
                                                             : RakNet::R3P2PM_STATIC_OBJECT_NOT_CURRENTLY_AUTHORITATIVE);
}

RakNet::RM3DestructionState Game::QueryDestruction(RakNet::Connection_RM3*, RakNet::ReplicaManager3*) {
  return RakNet::RM3DS_DO_NOT_QUERY_DESTRUCTION;
}

bool Game::QueryRemoteConstruction(RakNet::Connection_RM3*) { return true; }
bool Game::QueryRelayDestruction(RakNet::Connection_RM3*) const { return true; }
void Game::SerializeConstruction(RakNet::BitStream*, RakNet::Connection_RM3*) {}
bool Game::DeserializeConstruction(RakNet::BitStream*, RakNet::Connection_RM3*) { return true; }

// The write order must match the reads in DeserializeConstructionExisting: name, locked, in_lobby,
// then row. The row goes as a 32-bit value so its width is the same on every system.
void Game::SerializeConstructionExisting(RakNet::BitStream* out, RakNet::Connection_RM3*) {
  out->Write(room_name);
  out->Write(locked);
  out->Write(in_lobby);
  out->Write(static_cast<std::int32_t>(row_id));
}

void Game::DeserializeConstructionExisting(RakNet::BitStream* in, RakNet::Connection_RM3*) {
  RakNet::RakString name;
  // The new values start as the current ones. If any read fails, the function returns before
  // assigning, so a short stream leaves the Game whole rather than half updated.
  bool new_locked = locked, new_in_lobby = in_lobby;
  std::int32_t new_row = row_id;
  if (!in->Read(name) || !in->Read(new_locked) || !in->Read(new_in_lobby) || !in->Read(new_row)) return;
  room_name = bounded_room_name(name);
  locked = new_locked;
  in_lobby = new_in_lobby;
  row_id = new_row;
  print("Downloaded game. locked=%i. inLobby=%i\n", locked ? 1 : 0, in_lobby ? 1 : 0);
}

void Game::SerializeDestruction(RakNet::BitStream*, RakNet::Connection_RM3*) {}
bool Game::DeserializeDestruction(RakNet::BitStream*, RakNet::Connection_RM3*) { return true; }

RakNet::RM3ActionOnPopConnection Game::QueryActionOnPopConnection(RakNet::Connection_RM3*) const {
  return RakNet::RM3AOPC_DO_NOTHING;
}

void Game::DeallocReplica(RakNet::Connection_RM3*) { delete this; }

// The same host rule as for construction decides which copy sends its changes.
RakNet::RM3QuerySerializationResult Game::QuerySerialization(RakNet::Connection_RM3* destination) {
  return QuerySerialization_PeerToPeer(destination, is_host() ? RakNet::R3P2PM_STATIC_OBJECT_CURRENTLY_AUTHORITATIVE
                                                              : RakNet::R3P2PM_STATIC_OBJECT_NOT_CURRENTLY_AUTHORITATIVE);
}

// The fields go in the order Deserialize reads them. The same bytes go to every connection.
RakNet::RM3SerializationResult Game::Serialize(RakNet::SerializeParameters* parameters) {
  parameters->outputBitstream[0].Write(locked);
  parameters->outputBitstream[0].Write(in_lobby);
  parameters->outputBitstream[0].Write(static_cast<std::int32_t>(row_id));
  return RakNet::RM3SR_BROADCAST_IDENTICALLY;
}

void Game::Deserialize(RakNet::DeserializeParameters* parameters) {
  // Nothing was written to channel 0, so there is nothing to read.
  if (!parameters->bitstreamWrittenTo[0]) return;
  RakNet::BitStream& in = parameters->serializationBitstream[0];
  bool new_locked;
  // A failed read stops here, and the fields after it keep their current values.
  if (!in.Read(new_locked)) return;
  if (new_locked != locked) {
    locked = new_locked;
    print(locked ? "Game is now locked\n" : "Game is no longer locked\n");
  }
  bool new_in_lobby;
  if (!in.Read(new_in_lobby)) return;
  if (new_in_lobby != in_lobby) {
    in_lobby = new_in_lobby;
    // On a return to the lobby, the ready event is deleted so readiness is gathered afresh. On
    // leaving the lobby, it is forced complete, so the match goes on even for players not marked
    // ready. Each case then moves the phase by its own event.
    if (in_lobby) {
      if (net_plugins.ready_event) net_plugins.ready_event->DeleteEvent(READY_EVENT_ID);
      enter_phase(next_phase(phase, SessionEvent::HostEnteredLobby));
      print("Game is now in the lobby\n");
    } else {
      if (net_plugins.ready_event) net_plugins.ready_event->ForceCompletion(READY_EVENT_ID);
      enter_phase(next_phase(phase, SessionEvent::HostLeftLobby));
    }
  }
  std::int32_t new_row;
  // A missing row value leaves row_id as it was.
  if (in.Read(new_row)) row_id = new_row;
}

// ---- what Teams and Users answer alike ----

RakNet::RM3DestructionState SessionReplica::QueryDestruction(RakNet::Connection_RM3*, RakNet::ReplicaManager3*) {
  return RakNet::RM3DS_DO_NOT_QUERY_DESTRUCTION;
}

bool SessionReplica::QueryRemoteConstruction(RakNet::Connection_RM3*) { return true; }
bool SessionReplica::QueryRelayDestruction(RakNet::Connection_RM3*) const { return true; }
void SessionReplica::SerializeConstructionExisting(RakNet::BitStream*, RakNet::Connection_RM3*) {}
void SessionReplica::DeserializeConstructionExisting(RakNet::BitStream*, RakNet::Connection_RM3*) {}
void SessionReplica::SerializeDestruction(RakNet::BitStream*, RakNet::Connection_RM3*) {}
bool SessionReplica::DeserializeDestruction(RakNet::BitStream*, RakNet::Connection_RM3*) { return true; }
// Deleting runs the Team or User destructor, which takes the object out of the Game's list.
void SessionReplica::DeallocReplica(RakNet::Connection_RM3*) { delete this; }

RakNet::RM3SerializationResult SessionReplica::Serialize(RakNet::SerializeParameters*) {
  return RakNet::RM3SR_BROADCAST_IDENTICALLY;
}

void SessionReplica::Deserialize(RakNet::DeserializeParameters*) {}

// ---- Team ----

Team::Team() {
  // A Team registers with the Game whether it is made locally or by AllocReplica. SetOwner lets a
  // TM_Team be mapped back to its Team, as User::PostDeserializeConstruction does.
  if (net_plugins.game) net_plugins.game->teams.push_back(this);
  tm_team.SetOwner(this);
}

Team::~Team() {
  if (net_plugins.game) remove_from(net_plugins.game->teams, this);
}

void Team::WriteAllocationID(RakNet::Connection_RM3*, RakNet::BitStream* allocation) const {
  // AllocReplica reads this string to choose the type, so the two spellings must match.
  allocation->Write(RakNet::RakString("Team"));
}

RakNet::RM3ConstructionState Team::QueryConstruction(RakNet::Connection_RM3* destination,
                                                     RakNet::ReplicaManager3*) {
  return QueryConstruction_PeerToPeer(destination, is_host() ? RakNet::R3P2PM_MULTI_OWNER_CURRENTLY_AUTHORITATIVE
                                                             : RakNet::R3P2PM_MULTI_OWNER_NOT_CURRENTLY_AUTHORITATIVE);
}

void Team::SerializeConstruction(RakNet::BitStream* out, RakNet::Connection_RM3*) { out->Write(team_name); }

bool Team::DeserializeConstruction(RakNet::BitStream* in, RakNet::Connection_RM3*) {
  // Returning false refuses the construction. On success, the team is referenced in TEAM_WORLD
  // under its network ID so the team manager can find it.
  if (!in->Read(team_name)) return false;
  print_into(print_buffer, "Downloaded team. name=%s\n", team_name.C_String());
  if (net_plugins.team_manager) {
    RakNet::TM_World* world = net_plugins.team_manager->GetWorldWithId(TEAM_WORLD);
    if (world) world->ReferenceTeam(&tm_team, GetNetworkID(), false);
  }
  return true;
}

RakNet::RM3ActionOnPopConnection Team::QueryActionOnPopConnection(RakNet::Connection_RM3*) const {
  return RakNet::RM3AOPC_DO_NOTHING;
}

RakNet::RM3QuerySerializationResult Team::QuerySerialization(RakNet::Connection_RM3* destination) {
  return QuerySerialization_PeerToPeer(destination, is_host() ? RakNet::R3P2PM_MULTI_OWNER_CURRENTLY_AUTHORITATIVE
                                                              : RakNet::R3P2PM_MULTI_OWNER_NOT_CURRENTLY_AUTHORITATIVE);
}

// The team manager's state follows the construction data, and PostDeserializeConstruction reads it
// from the same place. Without a team manager, that data is not read.
void Team::PostSerializeConstruction(RakNet::BitStream* out, RakNet::Connection_RM3*) {
  tm_team.SerializeConstruction(out);
}

void Team::PostDeserializeConstruction(RakNet::BitStream* in, RakNet::Connection_RM3*) {
  if (net_plugins.team_manager) tm_team.DeserializeConstruction(net_plugins.team_manager, in);
}

// ---- User ----

User::User() {
  if (net_plugins.game) net_plugins.game->users.push_back(this);
  tm_team_member.SetOwner(this);
  nat_type = 5;
}

User::~User() {
  if (net_plugins.game) remove_from(net_plugins.game->users, this);
}

void User::WriteAllocationID(RakNet::Connection_RM3*, RakNet::BitStream* allocation) const {
  allocation->Write(RakNet::RakString("User"));
}

RakNet::RM3ConstructionState User::QueryConstruction(RakNet::Connection_RM3* destination,
                                                     RakNet::ReplicaManager3*) {
  // Each User belongs to the one system that created it, and only that system sends its changes.
  return QueryConstruction_PeerToPeer(destination, RakNet::R3P2PM_SINGLE_OWNER);
}

// The write order must match the reads in DeserializeConstruction. The NAT type goes as a 32-bit
// value.
void User::SerializeConstruction(RakNet::BitStream* out, RakNet::Connection_RM3*) {
  out->Write(user_name);
  out->Write(static_cast<std::int32_t>(nat_type));
  out->Write(system_guid);
  out->Write(system_address);
}

bool User::DeserializeConstruction(RakNet::BitStream* in, RakNet::Connection_RM3*) {
  // The member is referenced in the world before the fields are read, so it is referenced even
  // when a later read fails.
  if (net_plugins.team_manager) {
    RakNet::TM_World* world = net_plugins.team_manager->GetWorldWithId(TEAM_WORLD);
    if (world) world->ReferenceTeamMember(&tm_team_member, GetNetworkID());
  }
  std::int32_t nat = nat_type;
  // On a failed read, the fields already read keep their new values, nat_type is left unchanged
  // and the construction is refused.
  if (!in->Read(user_name) || !in->Read(nat) || !in->Read(system_guid) || !in->Read(system_address)) return false;
  nat_type = nat;
  return true;
}

RakNet::RM3ActionOnPopConnection User::QueryActionOnPopConnection(RakNet::Connection_RM3* dropped) const {
  return QueryActionOnPopConnection_PeerToPeer(dropped);
}

RakNet::RM3QuerySerializationResult User::QuerySerialization(RakNet::Connection_RM3* destination) {
  return QuerySerialization_PeerToPeer(destination, RakNet::R3P2PM_SINGLE_OWNER);
}

void User::PostSerializeConstruction(RakNet::BitStream* out, RakNet::Connection_RM3*) {
  tm_team_member.SerializeConstruction(out);
}

void User::PostDeserializeConstruction(RakNet::BitStream* in, RakNet::Connection_RM3*) {
  if (net_plugins.team_manager) tm_team_member.DeserializeConstruction(net_plugins.team_manager, in);
  print_into(print_buffer, "Downloaded user. name=%s\n", user_name.C_String());
  // GetOwner returns what SetOwner stored in the Team constructor, so the cast leads back to the
  // Team that registered itself.
  RakNet::TM_Team* team = tm_team_member.GetCurrentTeam();
  Team* owner = team ? static_cast<Team*>(team->GetOwner()) : nullptr;
  if (owner)
    print_into(print_buffer, " on team %s\n", owner->team_name.C_String());
  else
    print_into(print_buffer, " not on a team\n");
}

// ---- replica manager ----

SampleConnectionRM3::SampleConnectionRM3(const RakNet::SystemAddress& address, RakNet::RakNetGUID guid)
    : RakNet::Connection_RM3(address, guid) {}

SampleConnectionRM3::~SampleConnectionRM3() = default;

// Each connection counts what it created, and the counts never go down. With MAX_REMOTE_USERS at
// 1, a second "User" from the same connection, even after the first is destroyed, gets nullptr.
// Unknown kinds, including any Game, also get nullptr.
RakNet::Replica3* SampleConnectionRM3::AllocReplica(RakNet::BitStream* allocation, RakNet::ReplicaManager3*) {
  RakNet::RakString kind;
  if (!allocation->Read(kind)) return nullptr;
  if (kind == RakNet::RakString("User")) {
    if (users_created_ >= MAX_REMOTE_USERS) return nullptr;
    ++users_created_;
    return new User;
  }
  if (kind == RakNet::RakString("Team")) {
    if (teams_created_ >= MAX_REMOTE_TEAMS) return nullptr;
    ++teams_created_;
    return new Team;
  }
  return nullptr;
}

RakNet::ConstructionMode SampleConnectionRM3::QueryConstructionMode() const {
  // The manager asks each replica's QueryConstruction and QueryDestruction for each connection.
  return RakNet::QUERY_REPLICA_FOR_CONSTRUCTION_AND_DESTRUCTION;
}

SampleRM3::SampleRM3() = default;
SampleRM3::~SampleRM3() = default;

RakNet::Connection_RM3* SampleRM3::AllocConnection(const RakNet::SystemAddress& address,
                                                   RakNet::RakNetGUID guid) const {
  // Each connection gets its own object and so its own creation counts; DeallocConnection deletes
  // it.
  return new SampleConnectionRM3(address, guid);
}

void SampleRM3::DeallocConnection(RakNet::Connection_RM3* connection) const { delete connection; }
