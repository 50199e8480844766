// Peers on 127.0.0.1 in one test process, pumped together until a condition holds.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rak_peer.h"

namespace nettest {

// One peer with its plug-ins; keeps the id and sender of every packet the program would see.
struct Node {
  Node();
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  template <class T>
  T* Attach(T* plugin) {
    plugins.emplace_back(plugin);
    peer->AttachPlugin(plugin);
    return plugin;
  }
  void Pump();
  unsigned short Port() const;
  RakNet::RakNetGUID Guid() const { return peer->GetMyGUID(); }
  RakNet::SystemAddress AddressOf(const Node& other) const { return peer->GetSystemAddressFromGuid(other.Guid()); }
  int Count(unsigned char id) const;
  int Count(unsigned char id, RakNet::RakNetGUID from) const;
  void Disconnect(const Node& other);

  struct Seen {
    std::vector<unsigned char> data;
    RakNet::RakNetGUID guid;
  };
  RakNet::RakPeerInterface* peer;
  std::vector<std::unique_ptr<RakNet::PluginInterface2>> plugins;  // destroyed after the peer
  std::vector<Seen> seen;
  std::function<void(RakNet::Packet*)> onPacket;  // the program's handling, if any
};

// Pumps every node (a few ms apart) until done() holds or timeoutMs passes; returns done().
bool PumpUntil(const std::vector<Node*>& nodes, const std::function<bool()>& done, int timeoutMs = 15000);
// Pumps for a while, for checks that something does not happen.
void PumpFor(const std::vector<Node*>& nodes, int ms);
// a connects to b; returns when each sees the other connected.
bool Connect(Node& a, Node& b, const std::vector<Node*>& others = {});

}  // namespace nettest
