// Inside the peer: its connections, its ENet host and the steps that serve them.
// Shared by rak_peer.cpp (the public calls) and peer_events.cpp (the ENet events).
#pragma once

#include <enet/enet.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rak_peer.h"

namespace RakNet {


const size_t CHANNEL_COUNT = NUMBER_OF_ORDERED_STREAMS;
// A system that connected must greet within this time or its slot is freed again.
const TimeMS GREETING_TIMEOUT_MS = 5000;
// A connection that is being closed gets this long to say goodbye, then it is dropped.
const TimeMS CLOSING_TIMEOUT_MS = 3000;
// A slot whose ENet handshake has not finished this long after we first saw it is freed
// (ENet itself keeps one for about half a minute). An honest handshake takes one round trip.
const TimeMS HANDSHAKE_TIMEOUT_MS = 3000;
// Messages that arrive before the greeting (on another channel) wait at most this many.
const size_t EARLY_MESSAGE_LIMIT = 256;
// Largest message a peer accepts (a course file chunk is 500000 bytes plus its header).
const size_t MAXIMUM_MESSAGE_BYTES = 2 * 1024 * 1024;
// Events handled in one Receive at most, so a flood cannot hold the caller.
const int EVENTS_PER_RECEIVE = 4096;
const TimeMS DEFAULT_TIMEOUT_MS = 10000;

inline SystemAddress FromEnet(const ENetAddress& a) {
  SystemAddress s;
  s.address = a.host;
  s.port = a.port;
  return s;
}

inline ENetAddress ToEnet(const SystemAddress& s) {
  ENetAddress a;
  a.host = s.address;
  a.port = s.port;
  return a;
}

// Name look-ups finished on their own threads, waiting to be picked up by Receive.
struct ResolveBox {
  struct Result {
    std::string host;
    unsigned short port;
    bool ok;
    uint32_t address;
    unsigned attempts, intervalMS;
    TimeMS timeout;
  };
  std::mutex mutex;
  std::vector<Result> done;
};

struct Conn {
  enum State { GREETING, CONNECTED, CLOSING };
  ENetPeer* peer = nullptr;
  SystemAddress address;
  RakNetGUID guid;
  bool incoming = false;
  State state = GREETING;
  TimeMS deadline = 0;  // GREETING: attempt or greeting ends; CLOSING: dropped
  TimeMS timeout = DEFAULT_TIMEOUT_MS;
  std::vector<ENetPacket*> early;  // messages that came before the greeting
};

struct RakPeerInterface::Impl {
  ENetHost* host = nullptr;
  std::vector<Conn*> conns;      // every ENet peer in use
  std::vector<Conn*> connected;  // greeted connections, oldest first
  std::deque<Packet*> queue;
  std::vector<PluginInterface2*> plugins;
  TimeMS defaultTimeout = DEFAULT_TIMEOUT_MS;
  unsigned incomingPerAddress = 0;  // 0: no limit per remote IPv4 address
  // Per ENet slot: the handshake it holds and when the pump first saw it unfinished.
  struct Handshake {
    bool seen = false;
    enet_uint32 connectID = 0;
    TimeMS since = 0;
  };
  std::vector<Handshake> handshakes;
  std::shared_ptr<ResolveBox> resolves = std::make_shared<ResolveBox>();
  unsigned pendingResolves = 0;
  struct RawHandler {
    char prefix[8];
    RawDatagramHandler handler;
    void* context;
  };
  std::vector<RawHandler> rawHandlers;
  RakNetSocket2 socket;
  uint32_t sendCounter = 0;
};

// Datagrams with a registered prefix go to their handler instead of ENet's protocol.
int ENET_CALLBACK InterceptRaw(ENetHost* host, ENetEvent* event);
void ApplyTimeout(Conn* conn);

// The connection steps, run on the thread that calls Receive.
void PeerStartConnect(RakPeerInterface::Impl* impl, RakNetGUID myGuid, unsigned maxConnections,
                      const ResolveBox::Result& request);
void PeerPump(RakPeerInterface::Impl* impl, RakNetGUID myGuid, unsigned maxConnections, unsigned maxIncoming);
void PeerForget(RakPeerInterface::Impl* impl, Conn* conn);

}  // namespace RakNet
