// A game in a running match on loopback peers: its mesh holds the opponent, and a stranger is
// connected but never joined. Shared by the tests of who may make a peer message act.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "loopback_nodes.h"
#include "net/fully_connected_mesh2.h"
#include "online/course_transfer.h"
#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/session_objects.h"

// A system of a room: the mesh plug-in, answering the verified join as the game does.
struct MeshNode : nettest::Node {
  RakNet::FullyConnectedMesh2* mesh = Attach(new RakNet::FullyConnectedMesh2);
  MeshNode() {
    mesh->SetAutoparticipateConnections(false);
    onPacket = [this](RakNet::Packet* p) {
      if (p->data[0] == RakNet::ID_FCM2_VERIFIED_JOIN_START) {
        RakNet::DataStructures::List<RakNet::SystemAddress> addresses;
        RakNet::DataStructures::List<RakNet::RakNetGUID> guids;
        mesh->GetVerifiedJoinRequiredProcessingList(p->guid, addresses, guids);
      } else if (p->data[0] == RakNet::ID_FCM2_VERIFIED_JOIN_CAPABLE) {
        mesh->RespondOnVerifiedJoinCapable(p, true, nullptr);
      }
    };
  }
};

class OpponentMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_traffic = PeerTraffic{};
    net_plugins = NetPlugins{};
    ASSERT_TRUE(nettest::Connect(opponent, game_side, nodes));
    ASSERT_TRUE(nettest::Connect(stranger, game_side, nodes));
    game_side.mesh->StartVerifiedJoin(opponent.Guid());
    ASSERT_TRUE(nettest::PumpUntil(nodes, [&] { return game_side.mesh->HasParticipant(opponent.Guid()); }));
    ASSERT_FALSE(game_side.mesh->HasParticipant(stranger.Guid()));
    net_plugins.rak_peer = game_side.peer;
    net_plugins.mesh = game_side.mesh;
    net_plugins.game = &game;
    attach_file_transfer(game_side.peer);
  }
  void TearDown() override {
    detach_file_transfer(game_side.peer);
    net_plugins = NetPlugins{};
  }

  Game game;
  MeshNode game_side, opponent;
  nettest::Node stranger;
  std::vector<nettest::Node*> nodes{&game_side, &opponent, &stranger};
};
