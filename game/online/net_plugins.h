// The objects of one online session, created by the network thread at its start and
// destroyed at its end; every other part of the session reaches them through here.
#pragma once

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
};

extern NetPlugins net_plugins;

// The ready event every player of a room sets before a game begins.
constexpr int READY_EVENT_ID = 0;
// The one team world of a room.
constexpr int TEAM_WORLD = 0;
