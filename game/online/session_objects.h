// The replicated objects of an online session: the room's Game, its two Teams and one User
// per player, and the replica manager that creates remote ones.
#pragma once

#include <jansson.h>

#include <vector>

#include "online/message_window.h"
#include "net/bit_stream.h"
#include "net/rak_string.h"
#include "net/replica_manager3.h"
#include "net/team_manager.h"

class User;
class Team;

constexpr int SERVER_HOST_TEXT_SIZE = 256;

// One per system, never created or destroyed by replication: the mesh host's copy sends its
// state to the others. Lives as long as the network thread.
class Game : public RakNet::Replica3 {
 public:
  Game();
  ~Game() override;

  void reset_session();  // not locked, in the lobby
  void set_rooms_json(json_t* root);
  json_t* get_room_rows();
  void enter_phase(int phase);
  void request_room_list();

  void WriteAllocationID(RakNet::Connection_RM3* destination, RakNet::BitStream* allocation) const override;
  RakNet::RM3ConstructionState QueryConstruction(RakNet::Connection_RM3* destination,
                                                 RakNet::ReplicaManager3* manager) override;
  RakNet::RM3DestructionState QueryDestruction(RakNet::Connection_RM3* destination,
                                               RakNet::ReplicaManager3* manager) override;
  bool QueryRemoteConstruction(RakNet::Connection_RM3* source) override;
  bool QueryRelayDestruction(RakNet::Connection_RM3* source) const override;
  void SerializeConstruction(RakNet::BitStream* out, RakNet::Connection_RM3* destination) override;
  bool DeserializeConstruction(RakNet::BitStream* in, RakNet::Connection_RM3* source) override;
  void SerializeConstructionExisting(RakNet::BitStream* out, RakNet::Connection_RM3* destination) override;
  void DeserializeConstructionExisting(RakNet::BitStream* in, RakNet::Connection_RM3* source) override;
  void SerializeDestruction(RakNet::BitStream* out, RakNet::Connection_RM3* destination) override;
  bool DeserializeDestruction(RakNet::BitStream* in, RakNet::Connection_RM3* source) override;
  RakNet::RM3ActionOnPopConnection QueryActionOnPopConnection(RakNet::Connection_RM3* dropped) const override;
  void DeallocReplica(RakNet::Connection_RM3* source) override;
  RakNet::RM3QuerySerializationResult QuerySerialization(RakNet::Connection_RM3* destination) override;
  RakNet::RM3SerializationResult Serialize(RakNet::SerializeParameters* parameters) override;
  void Deserialize(RakNet::DeserializeParameters* parameters) override;

  char print_buffer[PRINT_BUFFER_SIZE] = "";
  RakNet::RakString room_name;
  bool locked = false;
  bool in_lobby = true;
  int row_id = -1;
  int phase = 0;
  RakNet::RakNetGUID server_guid = RakNet::UNASSIGNED_RAKNET_GUID;
  RakNet::SystemAddress server_address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
  char server_host_text[SERVER_HOST_TEXT_SIZE] = "";
  std::vector<User*> users;
  std::vector<Team*> teams;
  json_t* rooms_json = nullptr;
  // The rooms server's answers still awaited or already known in this session (network
  // thread only): the post of our own room, and a refused placeholder post, after which a
  // lone listed room no longer gets another one.
  bool own_post_pending = false;
  bool placeholder_refused = false;

 private:
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// What a Team and a User answer alike: constructions are taken from any system, destruction
// is never queried but is relayed, no state changes after construction, and replication
// deletes them when it lets them go.
class SessionReplica : public RakNet::Replica3 {
 public:
  RakNet::RM3DestructionState QueryDestruction(RakNet::Connection_RM3* destination,
                                               RakNet::ReplicaManager3* manager) override;
  bool QueryRemoteConstruction(RakNet::Connection_RM3* source) override;
  bool QueryRelayDestruction(RakNet::Connection_RM3* source) const override;
  void SerializeConstructionExisting(RakNet::BitStream* out, RakNet::Connection_RM3* destination) override;
  void DeserializeConstructionExisting(RakNet::BitStream* in, RakNet::Connection_RM3* source) override;
  void SerializeDestruction(RakNet::BitStream* out, RakNet::Connection_RM3* destination) override;
  bool DeserializeDestruction(RakNet::BitStream* in, RakNet::Connection_RM3* source) override;
  void DeallocReplica(RakNet::Connection_RM3* source) override;
  RakNet::RM3SerializationResult Serialize(RakNet::SerializeParameters* parameters) override;
  void Deserialize(RakNet::DeserializeParameters* parameters) override;
};

class Team : public SessionReplica {
 public:
  Team();
  ~Team() override;

  void WriteAllocationID(RakNet::Connection_RM3* destination, RakNet::BitStream* allocation) const override;
  RakNet::RM3ConstructionState QueryConstruction(RakNet::Connection_RM3* destination,
                                                 RakNet::ReplicaManager3* manager) override;
  void SerializeConstruction(RakNet::BitStream* out, RakNet::Connection_RM3* destination) override;
  bool DeserializeConstruction(RakNet::BitStream* in, RakNet::Connection_RM3* source) override;
  RakNet::RM3ActionOnPopConnection QueryActionOnPopConnection(RakNet::Connection_RM3* dropped) const override;
  RakNet::RM3QuerySerializationResult QuerySerialization(RakNet::Connection_RM3* destination) override;
  void PostSerializeConstruction(RakNet::BitStream* out, RakNet::Connection_RM3* destination) override;
  void PostDeserializeConstruction(RakNet::BitStream* in, RakNet::Connection_RM3* source) override;

  char print_buffer[PRINT_BUFFER_SIZE] = "";
  RakNet::TM_Team tm_team;
  RakNet::RakString team_name;
};

class User : public SessionReplica {
 public:
  User();
  ~User() override;

  void WriteAllocationID(RakNet::Connection_RM3* destination, RakNet::BitStream* allocation) const override;
  RakNet::RM3ConstructionState QueryConstruction(RakNet::Connection_RM3* destination,
                                                 RakNet::ReplicaManager3* manager) override;
  void SerializeConstruction(RakNet::BitStream* out, RakNet::Connection_RM3* destination) override;
  bool DeserializeConstruction(RakNet::BitStream* in, RakNet::Connection_RM3* source) override;
  RakNet::RM3ActionOnPopConnection QueryActionOnPopConnection(RakNet::Connection_RM3* dropped) const override;
  RakNet::RM3QuerySerializationResult QuerySerialization(RakNet::Connection_RM3* destination) override;
  void PostSerializeConstruction(RakNet::BitStream* out, RakNet::Connection_RM3* destination) override;
  void PostDeserializeConstruction(RakNet::BitStream* in, RakNet::Connection_RM3* source) override;

  char print_buffer[PRINT_BUFFER_SIZE] = "";
  RakNet::TM_TeamMember tm_team_member;
  RakNet::RakString user_name;
  int nat_type = 5;
  RakNet::RakNetGUID system_guid = RakNet::UNASSIGNED_RAKNET_GUID;
  RakNet::SystemAddress system_address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
};

// A room holds two Teams and one User per player, so one connection may create at most that
// many: a peer cannot fill our memory with objects. The Game is never created remotely.
constexpr int MAX_REMOTE_TEAMS = 2;
constexpr int MAX_REMOTE_USERS = 1;

class SampleConnectionRM3 : public RakNet::Connection_RM3 {
 public:
  SampleConnectionRM3(const RakNet::SystemAddress& address, RakNet::RakNetGUID guid);
  ~SampleConnectionRM3() override;
  RakNet::Replica3* AllocReplica(RakNet::BitStream* allocation, RakNet::ReplicaManager3* manager) override;
  RakNet::ConstructionMode QueryConstructionMode() const override;

 private:
  int teams_created_ = 0, users_created_ = 0;
};

class SampleRM3 : public RakNet::ReplicaManager3 {
 public:
  SampleRM3();
  ~SampleRM3() override;
  RakNet::Connection_RM3* AllocConnection(const RakNet::SystemAddress& address, RakNet::RakNetGUID guid) const override;
  void DeallocConnection(RakNet::Connection_RM3* connection) const override;
};
