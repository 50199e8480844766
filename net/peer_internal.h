// Inside the peer: its connections, its ENet host and the steps that serve them.
// Shared by rak_peer.cpp (the public calls), peer_events.cpp (the ENet events) and
// connect_admission.cpp (which connect gets a slot).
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
// A connection counts as silent once nothing has been heard from it for this many of its ping
// intervals plus two round trips. A live system answers every ping within a round trip, and
// ENet pings whenever it has heard nothing for one interval, so only a system that has lost
// several pings in a row, or is gone, stays quiet that long: 2.2 s for a game's connection
// (500 ms pings) across a line of 50 ms each way, well inside the 6 s a returning player's
// connect goes on trying.
const unsigned SILENT_PING_INTERVALS = 4;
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
  bool onlyIntroduced = false;      // connects nobody introduced are dropped unanswered
  // Per ENet slot: the connect that took it, in the order connects were let in, so that the
  // oldest unfinished handshake can give way (connect_admission.cpp). Valid only while the
  // slot still holds that connect, so a slot freed and taken again starts anew.
  struct Handshake {
    bool stamped = false;
    enet_uint32 connectID = 0;
    ENetAddress from{};
    uint64_t order = 0;
  };
  std::vector<Handshake> handshakes;
  uint64_t connectsLetIn = 0;
  // Endpoints a facilitator introduced, each until its time ends; one per IPv4 address.
  struct Introduction {
    SystemAddress endpoint;
    TimeMS until;
  };
  std::vector<Introduction> introductions;
  // Connections taken for lost because they had gone silent when their address connected
  // again (connect_admission.cpp); already off ENet and `connected`, reported by the pump
  // as soon as ENet's service returns, as their time-out would have been.
  std::vector<Conn*> lostToSilence;
  // While set, only a greeting from reservedAt may claim reservedGuid.
  RakNetGUID reservedGuid = UNASSIGNED_RAKNET_GUID;
  SystemAddress reservedAt = UNASSIGNED_SYSTEM_ADDRESS;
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
// The datagram ENet has just received, if it is a connect ENet would take a slot for: false
// when it must be dropped unanswered; otherwise a slot is ready for it (an unfinished
// handshake or a connection we are closing may have given way).
bool AdmitConnect(RakPeerInterface::Impl* impl);
// Before our own connect: when every slot is taken, a connection we are closing or the oldest
// unfinished handshake gives way; false when there is none.
bool MakeRoomForOwnConnect(RakPeerInterface::Impl* impl);
void ApplyTimeout(Conn* conn);

// The connection steps, run on the thread that calls Receive.
void PeerStartConnect(RakPeerInterface::Impl* impl, RakNetGUID myGuid, unsigned maxConnections,
                      const ResolveBox::Result& request);
void PeerPump(RakPeerInterface::Impl* impl, RakNetGUID myGuid, unsigned maxConnections, unsigned maxIncoming);
void PeerForget(RakPeerInterface::Impl* impl, Conn* conn);
// Gives up our own attempt before its greeting. When ENet's handshake has finished the other
// side holds a slot for us, so with `goodbye` it is told (the attempt closes like a
// connection); otherwise the slot is freed silently.
void PeerAbandonAttempt(RakPeerInterface::Impl* impl, Conn* conn, bool goodbye);

}  // namespace RakNet
