// Whether a quiet connection is still there. Before an introduced connect may take the place
// of its address's one connection, that connection is asked: pings go out to it for a window,
// and only one that answers none of them, and sends nothing else, is taken for gone. How long
// it has been quiet says little by itself: on a lossy line a live player can go unheard for
// seconds, and a probe costs a live connection a few pings, ended by its first word.
#include <enet/time.h>

#include "peer_internal.h"

namespace RakNet {

// The later of ENet's acknowledgement stamp and our own stamp of any datagram.
enet_uint32 LastHeard(const ENetPeer& peer, const Conn& c) {
  return ENET_TIME_LESS(peer.lastReceiveTime, c.heardAt) ? c.heardAt : peer.lastReceiveTime;
}

namespace {

bool HeardSince(const ENetPeer& peer, const Conn& c, enet_uint32 since) {
  return ENET_TIME_GREATER_EQUAL(LastHeard(peer, c), since);
}

// How long a probe runs unanswered before its connection is taken for gone: several ping
// intervals of probes, so that one lost datagram or a short outage costs nobody, and two
// round trips, so that a slow line's answers have time to come back.
enet_uint32 ProbeWindow(const ENetPeer& peer) {
  return SILENT_PING_INTERVALS * peer.pingInterval + 2 * peer.roundTripTime;
}

}  // namespace

bool SilentForAProbeWindow(const ENetPeer& peer, const Conn& c, enet_uint32 now) {
  return ENET_TIME_DIFFERENCE(now, LastHeard(peer, c)) > ProbeWindow(peer);
}

// The datagram ENet is about to read, if it belongs to one of our connections (the same
// checks ENet makes: its slot, its endpoint and its session), stamps that connection.
void NoteHeard(RakPeerInterface::Impl* impl) {
  ENetHost* host = impl->host;
  if (host->receivedDataLength < 2) return;
  const unsigned header = (unsigned)host->receivedData[0] << 8 | host->receivedData[1];
  const unsigned peerID = header & ENET_PROTOCOL_MAXIMUM_PEER_ID;
  if (peerID >= host->peerCount) return;
  ENetPeer& peer = host->peers[peerID];
  Conn* c = static_cast<Conn*>(peer.data);
  if (!c || peer.state != ENET_PEER_STATE_CONNECTED || peer.address.host != host->receivedAddress.host ||
      peer.address.port != host->receivedAddress.port)
    return;
  const unsigned session = (header & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
  if (peer.outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer.incomingSessionID) return;
  c->heardAt = host->serviceTime;
}

// Asked whatever it was last heard from: how recent that was says little on a lossy line, and
// a probe costs a live connection a few pings, ended by its first word.
void AskIfStillThere(ENetPeer* held, enet_uint32 now) {
  Conn* c = static_cast<Conn*>(held->data);
  if (!c || c->probing || held->state != ENET_PEER_STATE_CONNECTED) return;
  c->probing = true;
  c->probeSince = now;
  c->nextProbePing = now;
}

// Sends the probe's pings, one a datagram, spread over the window: a live peer acknowledges a
// ping whatever else is outstanding, and one lost datagram loses only one of them. Anything
// heard since the probe began ends it; so does a connection that is no longer there to ask.
bool ProbeUnanswered(Conn* c, enet_uint32 now) {
  if (!c->probing) return false;
  ENetPeer* peer = c->peer;
  if (c->state != Conn::CONNECTED || !peer || peer->state != ENET_PEER_STATE_CONNECTED ||
      HeardSince(*peer, *c, c->probeSince)) {
    c->probing = false;
    return false;
  }
  if (ENET_TIME_DIFFERENCE(now, c->probeSince) > ProbeWindow(*peer)) return true;
  if (!ENET_TIME_LESS(now, c->nextProbePing)) {
    enet_peer_ping(peer);
    c->nextProbePing = now + PROBE_PING_MS;
  }
  return false;
}

}  // namespace RakNet
