// Peers on 127.0.0.1 in one test process.
#include "loopback_nodes.h"

#include <chrono>
#include <thread>

using namespace RakNet;

namespace nettest {

// Binding port 0 on loopback lets the system pick a free port, which Port() reads back. Up to
// eight links are allowed each way. The 3000 ms timeout is set for every system at once, so a peer
// that vanishes is noticed well inside PumpUntil's 15000 ms default.
Node::Node() : peer(RakPeerInterface::GetInstance()) {
  SocketDescriptor sd(0, "127.0.0.1");
  peer->Startup(8, &sd, 1);
  peer->SetMaximumIncomingConnections(8);
  peer->SetTimeoutTime(3000, UNASSIGNED_SYSTEM_ADDRESS);
}

Node::~Node() {
  // The body runs before the members are destroyed, so the plug-ins in plugins are still alive
  // while the peer shuts down.
  peer->Shutdown(0);
  RakPeerInterface::DestroyInstance(peer);
}

unsigned short Node::Port() const { return peer->GetMyBoundAddress().GetPort(); }

// Drains every queued packet. The bytes are copied into seen before onPacket runs, so a handler
// that counts already includes the current packet. The copy also outlives DeallocatePacket, which
// frees the peer's packet memory.
void Node::Pump() {
  while (Packet* p = peer->Receive()) {
    seen.push_back({std::vector<unsigned char>(p->data, p->data + p->length), p->guid});
    if (onPacket) onPacket(p);
    peer->DeallocatePacket(p);
  }
}

int Node::Count(unsigned char id) const {
  int n = 0;
  // Empty packets have no id byte and are never counted.
  for (const Seen& s : seen) n += !s.data.empty() && s.data[0] == id;
  return n;
}

int Node::Count(unsigned char id, RakNetGUID from) const {
  int n = 0;
  for (const Seen& s : seen) n += !s.data.empty() && s.data[0] == id && s.guid == from;
  return n;
}

void Node::Disconnect(const Node& other) { peer->CloseConnection(other.Guid(), true); }

// The condition is checked after each full round of pumping, never in the middle of one. The last
// check after the deadline still counts anything that arrived during the final 2 ms sleep. With
// timeoutMs 0 the loop never runs and done() is read without pumping.
bool PumpUntil(const std::vector<Node*>& nodes, const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    for (Node* n : nodes) n->Pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

void PumpFor(const std::vector<Node*>& nodes, int ms) {
  // The condition is never true, so every node is pumped for the whole ms.
  PumpUntil(nodes, [] { return false; }, ms);
}

bool Connect(Node& a, Node& b, const std::vector<Node*>& others) {
  // The return of Connect is not checked; a failed attempt only shows as a timeout below.
  a.peer->Connect("127.0.0.1", b.Port(), nullptr, 0);
  std::vector<Node*> all{&a, &b};
  all.insert(all.end(), others.begin(), others.end());
  // Both directions must report IS_CONNECTED; the others are pumped meanwhile so their queues keep
  // draining.
  return PumpUntil(all, [&] {
    return a.peer->GetConnectionState(b.Guid()) == IS_CONNECTED && b.peer->GetConnectionState(a.Guid()) == IS_CONNECTED;
  });
}

}  // namespace nettest
