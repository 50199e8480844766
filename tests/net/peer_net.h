// Test helper: a few peers on 127.0.0.1, received in turn, with their packets kept per peer.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "rak_peer.h"

class PeerNet {
 public:
  PeerNet() = default;
  PeerNet(const PeerNet&) = delete;
  ~PeerNet() {
    for (auto& [peer, packets] : inbox_)
      for (RakNet::Packet* p : packets) peer->DeallocatePacket(p);
    for (RakNet::RakPeerInterface* peer : peers_) RakNet::RakPeerInterface::DestroyInstance(peer);
  }

  // A started peer on 127.0.0.1 (or another loopback address), any free port unless one is
  // given, with short time-outs.
  RakNet::RakPeerInterface* Add(unsigned maxConnections = 8, unsigned short maxIncoming = 8,
                                RakNet::TimeMS timeoutMs = 3000, const char* bindAddress = "127.0.0.1",
                                unsigned short port = 0) {
    RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
    RakNet::SocketDescriptor sd(port, bindAddress);
    if (peer->Startup(maxConnections, &sd, 1) != RakNet::RAKNET_STARTED) {
      RakNet::RakPeerInterface::DestroyInstance(peer);
      return nullptr;
    }
    peer->SetMaximumIncomingConnections(maxIncoming);
    peer->SetTimeoutTime(timeoutMs, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    peers_.push_back(peer);
    return peer;
  }

  static unsigned short PortOf(RakNet::RakPeerInterface* peer) { return peer->GetMyBoundAddress().GetPort(); }

  // Peers that are not received any more (to make them fall silent), and received again.
  void Mute(RakNet::RakPeerInterface* peer) { muted_.push_back(peer); }
  void Unmute(RakNet::RakPeerInterface* peer) { muted_.erase(std::remove(muted_.begin(), muted_.end(), peer), muted_.end()); }

  // Receives on every peer, keeping the packets, until done() or the limit. The limit only
  // bounds a failing test; passing tests finish as soon as done() holds.
  bool RunUntil(const std::function<bool()>& done, int limitMs = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  void Pump() {
    for (RakNet::RakPeerInterface* peer : peers_) {
      if (std::find(muted_.begin(), muted_.end(), peer) != muted_.end()) continue;
      while (RakNet::Packet* p = peer->Receive()) inbox_[peer].push_back(p);
    }
  }
  void RunFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // The first kept packet at peer with this id, or nullptr. Stays owned by PeerNet.
  RakNet::Packet* Find(RakNet::RakPeerInterface* peer, unsigned char id) {
    for (RakNet::Packet* p : inbox_[peer])
      if (p->length > 0 && p->data[0] == id) return p;
    return nullptr;
  }
  int Count(RakNet::RakPeerInterface* peer, unsigned char id) {
    int n = 0;
    for (RakNet::Packet* p : inbox_[peer]) n += p->length > 0 && p->data[0] == id;
    return n;
  }
  bool WaitFor(RakNet::RakPeerInterface* peer, unsigned char id, int limitMs = 15000) {
    return RunUntil([&] { return Find(peer, id) != nullptr; }, limitMs);
  }
  std::vector<RakNet::Packet*>& Inbox(RakNet::RakPeerInterface* peer) { return inbox_[peer]; }

  // Connects a to b on loopback and waits for both reports.
  bool Connect(RakNet::RakPeerInterface* a, RakNet::RakPeerInterface* b) {
    if (a->Connect("127.0.0.1", PortOf(b), nullptr, 0) != RakNet::CONNECTION_ATTEMPT_STARTED) return false;
    return RunUntil([&] {
      return a->GetConnectionState(b->GetMyGUID()) == RakNet::IS_CONNECTED &&
             b->GetConnectionState(a->GetMyGUID()) == RakNet::IS_CONNECTED;
    });
  }

 private:
  std::vector<RakNet::RakPeerInterface*> peers_, muted_;
  std::map<RakNet::RakPeerInterface*, std::vector<RakNet::Packet*>> inbox_;
};
