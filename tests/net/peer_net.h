// Test helper: a few peers on 127.0.0.1, received in turn, with their packets kept per peer.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "packet_names.h"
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

  // Destroys one peer now, with the packets kept for it (its goodbye goes out, unanswered).
  void Remove(RakNet::RakPeerInterface* peer) {
    for (RakNet::Packet* p : inbox_[peer]) peer->DeallocatePacket(p);
    inbox_.erase(peer);
    Unmute(peer);
    peers_.erase(std::remove(peers_.begin(), peers_.end(), peer), peers_.end());
    RakNet::RakPeerInterface::DestroyInstance(peer);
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
  // Runs on every pump, after the peers are received: traffic a test keeps going, or a change
  // it makes at a given time.
  void EachPump(std::function<void()> work) { eachPump_ = std::move(work); }
  void Pump() {
    if (eachPump_) eachPump_();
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

  // How the connect attempt of `from` to `to` ended: accepted, or the failure it reported; 0
  // when nothing came within the limit. Only packets kept from index `after` on count.
  unsigned char AttemptOutcome(RakNet::RakPeerInterface* from, const RakNet::SystemAddress& to, size_t after = 0,
                               int limitMs = 30000) {
    const unsigned char ends[] = {RakNet::ID_CONNECTION_REQUEST_ACCEPTED, RakNet::ID_CONNECTION_ATTEMPT_FAILED,
                                  RakNet::ID_NO_FREE_INCOMING_CONNECTIONS, RakNet::ID_ALREADY_CONNECTED,
                                  RakNet::ID_INCOMPATIBLE_PROTOCOL_VERSION};
    unsigned char outcome = 0;
    RunUntil(
        [&] {
          std::vector<RakNet::Packet*>& inbox = inbox_[from];
          for (size_t i = after; i < inbox.size(); ++i)
            for (unsigned char id : ends)
              if (inbox[i]->length > 0 && inbox[i]->data[0] == id && inbox[i]->systemAddress == to)
                return outcome = id, true;
          return false;
        },
        limitMs);
    return outcome;
  }
  static std::string Named(unsigned char id) { return id ? RakNet::PacketLogger::BaseIDTOString(id) : "nothing"; }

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
  std::function<void()> eachPump_;
};
