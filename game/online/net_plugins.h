// The objects of one online session, created by the network thread at its start and
// destroyed at its end; every other part of the session reaches them through here.
#pragma once

#include <chrono>
#include <map>
#include <vector>

#include "net/fully_connected_mesh2.h"
#include "net/http_connection2.h"
#include "net/nat_punchthrough.h"
#include "net/network_id_manager.h"
#include "net/rak_peer.h"
#include "net/ready_event.h"
#include "net/rpc4.h"
#include "net/tcp_interface.h"
#include "net/team_manager.h"

class Game;
class User;
class SampleRM3;
class FileReceiver;

// The join this system is making: set on 'J', cleared on every give-up and whenever the room
// list is entered. Only the system with the listed room's GUID at the address the punch
// reached is the host being joined.
struct JoinTarget {
  RakNet::RakNetGUID host_guid = RakNet::UNASSIGNED_RAKNET_GUID;
  RakNet::SystemAddress host_address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
  std::vector<RakNet::RakNetGUID> mesh_guids;  // the members the host's 87 names, punched to
  std::vector<RakNet::SystemAddress> mesh_addresses;  // where those punches reached them
};

// An incoming connection that is not (yet) a member of our room.
struct Visitor {
  std::chrono::steady_clock::time_point since;
  bool answered = false;  // its join request was answered with 87 and awaits the answer
  std::chrono::steady_clock::time_point answered_at;
  bool refused = false;
};

// A visitor that sends no join request within this time, or was refused, is closed; the
// session driver shortens it for tests.
extern unsigned visitor_idle_limit_ms;
constexpr unsigned DEFAULT_VISITOR_IDLE_LIMIT_MS = 5000;
// A visitor whose join we started keeps its connection this long at most.
constexpr unsigned ANSWERED_JOIN_LIMIT_MS = 30000;
// Connections others open from one IPv4 address, each counted from its first datagram,
// half open and closing ones too; ours to that address do not count, and a half-open or
// closing one gives way to a newer connect from there. Two: a closing connection beside its
// retry (the game answers only introduced connects, and an address that holds a connection
// that is not closing is not introduced again).
constexpr unsigned MAX_INCOMING_PER_ADDRESS = 2;

// Null between sessions. Set and cleared only by the network thread.
struct NetPlugins {
  RakNet::RakPeerInterface* rak_peer = nullptr;
  RakNet::TeamManager* team_manager = nullptr;
  RakNet::FullyConnectedMesh2* mesh = nullptr;
  RakNet::NetworkIDManager* network_id_manager = nullptr;
  RakNet::TCPInterface* tcp = nullptr;
  RakNet::NatPunchthroughClient* nat_punch = nullptr;
  RakNet::RPC4* rpc = nullptr;
  RakNet::ReadyEvent* ready_event = nullptr;
  SampleRM3* replica_manager = nullptr;
  RakNet::HTTPConnection2* http = nullptr;
  Game* game = nullptr;
  User* own_user = nullptr;
  FileReceiver* file_receiver = nullptr;
  // Network thread only.
  JoinTarget join;
  std::map<RakNet::RakNetGUID, Visitor> visitors;
};

extern NetPlugins net_plugins;

// The ready event every player of a room sets before a game begins.
constexpr int READY_EVENT_ID = 0;
// The one team world of a room.
constexpr int TEAM_WORLD = 0;
