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
// How long a probe of a connection (silence_probe.cpp) goes unanswered before that connection
// is taken for gone: this many of its ping intervals plus two round trips. The probe's pings
// are acknowledged whatever else is outstanding: a live system answers one of them within the
// window unless it loses every one, or its line is out for longer than the window (2.2 s for
// a game's connection, 500 ms pings, across a line of 50 ms each way).
const unsigned SILENT_PING_INTERVALS = 4;
// A probe sends one ping this often, each in a datagram of its own.
const enet_uint32 PROBE_PING_MS = 100;
// The longest wait before ENet resends a reliable command, at least, while the connection is
// being acknowledged: ENet doubles the wait with every resend and keeps no cap, so on a lossy
// line one command could hang for many seconds between resends (acknowledgement_watch.cpp
// adds the line's own round trip to this).
const enet_uint32 RESEND_WAIT_CAP_MS = 1000;
// Once nothing of ours has been acknowledged for this long, the cap is lifted and ENet's
// doubling backs off toward a peer that may be gone: a live one on a line that loses half its
// datagrams each way is acknowledged far more often.
const enet_uint32 BACK_OFF_AFTER_MS = 4000;
// While backing off, a ping goes out every this many ping intervals: it keeps us heard within
// the other side's time-out when the line comes back, and its acknowledgement ends the back-off.
const enet_uint32 KEEP_ALIVE_PINGS = 2;
// A connection whose oldest reliable send goes unacknowledged for this many of its time-outs
// is lost, whatever else comes from it. On a line losing half its datagrams each way a live
// player's slowest reliable message took under 10 s.
const TimeMS UNACKNOWLEDGED_TIMEOUTS = 2;
// ENet's own time-out, set out of reach: a connection is lost by our rule alone (nothing heard
// for its time-out), never by ENet's, which counts from unacknowledged sends.
const enet_uint32 ENET_TIMEOUT_OUT_OF_REACH_MS = 3600000;
// How long a connect seen from a connection's own endpoint keeps that endpoint counted as
// connecting to us: a game's attempt lasts 12 tries 500 ms apart.
const TimeMS CONNECTING_MEMORY_MS = 6000;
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
  // In ENet's clock: the last datagram of this connection (its time-out counts from here), and
  // a probe asking whether it is still there (silence_probe.cpp).
  enet_uint32 heardAt = 0;
  bool probing = false;
  enet_uint32 probeSince = 0, nextProbePing = 0;
  // In our clock: the last connect from this connection's own endpoint under another connect
  // id that this peer would answer, 0 for none. That system is connecting to us anew, so it
  // is never sent a goodbye.
  TimeMS connectSeenAt = 0;
  // Per channel, the last slot for ENet's own commands, as the last pump found them: how many
  // reliable sends are not yet acknowledged, the oldest and newest of them, and since when
  // that oldest has waited (ENet's clock); when one of ours was last acknowledged, or none was
  // outstanding; the next keep-alive ping while backing off (acknowledgement_watch.cpp).
  struct Outstanding {
    size_t count = 0;
    enet_uint16 oldest = 0, newest = 0;
    enet_uint32 since = 0;
  };
  Outstanding outstanding[CHANNEL_COUNT + 1];
  enet_uint32 acknowledgedAt = 0, nextKeepAlive = 0;  // set before use: ENet's clock may be anywhere
  // Taken for lost and reported so: while its goodbye goes out it is no connection to anyone.
  bool lost = false;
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
  // Connections taken for lost, already freed and off the connected list, whose plug-ins and
  // user are yet to be told: admission frees a slot inside ENet's service, where nobody may be
  // called, and a pump tells every loss of its pass only after its own walk over the
  // connections. Emptied by every pump.
  struct Lost {
    SystemAddress address;
    RakNetGUID guid;
    LostBy why;
  };
  std::vector<Lost> lost;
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
// A facilitator has introduced this endpoint: its address's one connection, if it holds one,
// is asked whether it is still there (connect_admission.cpp).
void AskHolderOf(RakPeerInterface::Impl* impl, const SystemAddress& endpoint);
void ApplyTimeout(Conn* conn);

// Probes of connections (silence_probe.cpp). NoteHeard stamps the connection the datagram
// ENet is about to read belongs to; AskIfStillThere starts a probe of an address's one
// connection (from `now`, in ENet's clock), when an introduction or an introduced connect of
// that address finds it held; ProbeUnanswered sends a probe's pings and tells whether it has
// let a whole window pass without a word.
void NoteHeard(RakPeerInterface::Impl* impl);
void AskIfStillThere(ENetPeer* held, enet_uint32 now);
bool ProbeUnanswered(Conn* conn, enet_uint32 now);
// The last word of a connection, in ENet's clock.
enet_uint32 LastHeard(const ENetPeer& peer, const Conn& c);
// Whether it has already been silent for as long as a probe waits for an answer.
bool SilentForAProbeWindow(const ENetPeer& peer, const Conn& c, enet_uint32 now);

// Our own time-out (silence_timeout.cpp): ENet's own time-out out of reach, so that a
// connection is lost when nothing came from it for its time-out, never sooner or later.
bool SilentForItsTimeout(const ENetPeer& peer, const Conn& c, enet_uint32 now);
// Our reliable sends (acknowledgement_watch.cpp), looked at in every pump: PaceResends notes
// which were acknowledged, then caps ENet's resend waits while acknowledgements come and backs
// off with a keep-alive ping once they stop; UnacknowledgedForItsBound tells whether the
// oldest has waited for its acknowledgement longer than the connection may.
void PaceResends(ENetPeer* peer, Conn* c, enet_uint32 now);
bool UnacknowledgedForItsBound(const Conn& c, enet_uint32 now);
// Whether the system at this connection's endpoint is connecting to us anew (its connect came,
// or it is introduced and about to): a goodbye to that endpoint would end its new attempt.
bool EndpointConnecting(const RakPeerInterface::Impl* impl, const Conn& c);
// Whether a facilitator has introduced this endpoint and its time has not run out, or we are
// connecting to it ourselves (connect_admission.cpp).
bool IntroducedEndpoint(const RakPeerInterface::Impl* impl, const ENetAddress& from, TimeMS now);

// The connection steps, run on the thread that calls Receive.
void PeerStartConnect(RakPeerInterface::Impl* impl, RakNetGUID myGuid, unsigned maxConnections,
                      const ResolveBox::Result& request);
void PeerPump(RakPeerInterface::Impl* impl, RakNetGUID myGuid, unsigned maxConnections, unsigned maxIncoming);
void PeerForget(RakPeerInterface::Impl* impl, Conn* conn);
// Gives up our own attempt before its greeting. When ENet's handshake has finished the other
// side holds a slot for us, so with `goodbye` it is told (the attempt closes like a
// connection); otherwise the slot is freed silently.
void PeerAbandonAttempt(RakPeerInterface::Impl* impl, Conn* conn, bool goodbye);
// Takes a connection for lost: off the connected list, its slot freed at once (without a word)
// or, with `goodbye`, closing with ENet's disconnect, and its loss queued in impl->lost for the
// pump to tell.
void PeerTakeForLost(RakPeerInterface::Impl* impl, Conn* conn, bool goodbye, LostBy why);

}  // namespace RakNet
