// Which connect gets one of the peer's ENet slots. Each IPv4 address has a share, and a
// handshake that has not finished, or a connection we are closing, gives way when a new
// connect needs its slot, never by the clock: an honest handshake finishes within one round
// trip, however slow that round trip is, while a stranger who never finishes must keep sending
// faster than the slots fill. A peer may answer only the systems a facilitator introduced;
// an introduction is worth one connection: while its address holds one, its further connects
// are nobody's introduction, unless that one has gone and does not answer when asked.
#include <cstddef>
#include <cstring>

#include <enet/time.h>

#include "peer_internal.h"

namespace RakNet {

namespace {

// The connect id of a datagram ENet would take a slot for: addressed to no peer yet, not
// compressed (we set no decompressor, so ENet drops those), a whole CONNECT command first,
// a channel count ENet accepts. ENet keeps and compares the id as it came on the wire.
bool ReadConnect(const ENetHost* host, enet_uint32* connectID) {
  const size_t length = host->receivedDataLength;
  const enet_uint8* data = host->receivedData;
  if (length < 2) return false;
  const unsigned header = (unsigned)data[0] << 8 | data[1];
  if ((header & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID) return false;
  if (header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;
  size_t at = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader)
                                                             : offsetof(ENetProtocolHeader, sentTime);
  if (host->checksum) at += sizeof(enet_uint32);
  ENetProtocolConnect connect;
  if (length < at + sizeof connect) return false;
  std::memcpy(&connect, data + at, sizeof connect);
  if ((connect.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return false;
  const enet_uint32 channels = ENET_NET_TO_HOST_32(connect.channelCount);
  if (channels < ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT || channels > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT) return false;
  *connectID = connect.connectID;
  return true;
}

bool SameEndpoint(const ENetAddress& a, const ENetAddress& b) { return a.host == b.host && a.port == b.port; }

// A slot ENet took for someone else's connect whose handshake has not finished: the other
// side has not acknowledged our answer. Our own connects and every connection ENet has
// reported (a Conn of ours is attached) are never that.
bool Unfinished(const ENetPeer& peer) { return !peer.data && peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT; }

// A connection we have chosen to end (closed or refused): it waits only for the other side
// to acknowledge our goodbye, which nobody needs.
bool Closing(const ENetPeer& peer) {
  const Conn* c = static_cast<const Conn*>(peer.data);
  return c && c->state == Conn::CLOSING;
}

// The oldest slot of one kind, by the order its connect was let in.
struct Oldest {
  ENetPeer* peer = nullptr;
  uint64_t order = 0;
  void Consider(ENetPeer* candidate, uint64_t candidateOrder) {
    if (!peer || candidateOrder < order) {
      peer = candidate;
      order = candidateOrder;
    }
  }
};

// What a connect from one IPv4 address finds, in one walk over the slots.
struct Candidates {
  ENetPeer* free = nullptr;      // the first free slot: the one ENet takes next
  Oldest closing;                // a connection we are ending, anyone's
  Oldest closingFromAddress;     // the same, opened by the connect's address
  Oldest unfinished;             // an unfinished handshake, from anywhere
  Oldest unfinishedFromAddress;  // the same, from the connect's address
  size_t openedFromAddress = 0;  // slots others opened from the address, closing ones too: its share
  size_t heldFromAddress = 0;    // of those, the ones neither closing nor unfinished
  ENetPeer* held = nullptr;      // one of those
};

// Walks the slots once. A slot whose record does not match the connect it holds (not let in
// here) counts as the oldest.
Candidates FindCandidates(RakPeerInterface::Impl* impl, const ENetAddress* from) {
  ENetHost* host = impl->host;
  Candidates found;
  for (size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer* peer = &host->peers[i];
    if (peer->state == ENET_PEER_STATE_DISCONNECTED) {
      if (!found.free) found.free = peer;
      continue;
    }
    const Conn* c = static_cast<const Conn*>(peer->data);
    const bool fromAddress = from && peer->address.host == from->host && (!c || c->incoming);
    const RakPeerInterface::Impl::Handshake& h = impl->handshakes[i];
    const bool known = h.stamped && h.connectID == peer->connectID && SameEndpoint(h.from, peer->address);
    const uint64_t order = known ? h.order : 0;
    const bool unfinished = Unfinished(*peer), closing = Closing(*peer);
    if (fromAddress) {
      ++found.openedFromAddress;
      if (!unfinished && !closing) {
        ++found.heldFromAddress;
        found.held = peer;
      }
    }
    if (closing) {
      found.closing.Consider(peer, order);
      if (fromAddress) found.closingFromAddress.Consider(peer, order);
    }
    if (!unfinished) continue;
    found.unfinished.Consider(peer, order);
    if (fromAddress) found.unfinishedFromAddress.Consider(peer, order);
  }
  return found;
}

// Frees the slot at once, unanswered, and forgets the connection if it had become one.
void GiveWay(RakPeerInterface::Impl* impl, ENetPeer* victim) {
  Conn* c = static_cast<Conn*>(victim->data);
  enet_peer_reset(victim);
  if (c) PeerForget(impl, c);
}

// A connect from the exact endpoint of a connection it opened, under a connect id of its own:
// the system there has let that connection go, or is about to (a peer of ours opens one
// connection to an endpoint at a time), unless the connect is forged: a datagram's source
// address and port prove nothing. So only a connect this peer would answer counts (on a game,
// an introduced one). A connection we are closing there gives way at once: its goodbye,
// resent until acknowledged, would reach the new attempt, which has no session yet to tell
// the two apart, and end it. The one it holds is marked as connecting anew, so it is never
// sent a goodbye. A greeted connection is then treated as an introduced connect's address
// holder is, with one shortcut for its own endpoint: when it has already been silent for a
// whole probe window, which is what a probe would find, it is lost at once, silently, and the
// connect goes on to be admitted; otherwise it is asked, and the connect waits for the answer
// (ENet resends it). One still waiting for its greeting frees its slot by its own deadline.
void ConnectFromOwnEndpoint(RakPeerInterface::Impl* impl, const ENetAddress& from, bool introduced) {
  if (impl->onlyIntroduced && !introduced) return;
  ENetHost* host = impl->host;
  for (size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer* peer = &host->peers[i];
    Conn* c = static_cast<Conn*>(peer->data);
    if (!c || !c->incoming || peer->state == ENET_PEER_STATE_DISCONNECTED || !SameEndpoint(peer->address, from))
      continue;
    if (c->state == Conn::CLOSING) {
      GiveWay(impl, peer);
      continue;
    }
    c->connectSeenAt = GetTimeMS() | 1;  // 0 means never
    if (!introduced || c->state != Conn::CONNECTED) continue;
    if (SilentForAProbeWindow(*peer, *c, host->serviceTime))
      PeerTakeForLost(impl, c, false, LOST_TO_ITS_OWN_ENDPOINT);
    else
      AskIfStillThere(peer, host->serviceTime);
  }
}

}  // namespace

bool IntroducedEndpoint(const RakPeerInterface::Impl* impl, const ENetAddress& from, TimeMS now) {
  const SystemAddress endpoint = FromEnet(from);
  for (const auto& i : impl->introductions)
    if (i.endpoint == endpoint && (int32_t)(now - i.until) < 0) return true;
  for (const Conn* c : impl->conns)
    if (!c->incoming && c->state == Conn::GREETING && c->address == endpoint) return true;
  return false;
}

// The rules, for a connect from endpoint E at IPv4 address A:
// - A repeat of a connect whose slot ENet already holds goes on: ENet ignores it.
// - E counts as introduced only while A holds no connection that is neither closing nor an
//   unfinished handshake: an introduction is worth one connection, however many a stranger
//   asks for. A peer that answers only introduced connects drops the rest unanswered.
// - But when E was introduced, A's one such connection is asked whether it is still there
//   (silence_probe.cpp; E's introduction has asked already) and E's connect is dropped. A
//   connection that answers nothing for the probe's whole window is taken for lost and told
//   so; ENet's next resend of E's connect then gets in. When that connection is E's own (the
//   same address and port) and already silent for a probe's window, it is lost at once,
//   untold, and E's connect goes on (ConnectFromOwnEndpoint). So a player whose game went down
//   without a goodbye comes back within seconds, and a live connection (a neighbour behind
//   the same address who is playing, however lossy its line) never gives way. A connect
//   nobody introduced asks nothing.
// - Introduced, E's connect replaces A's older unfinished handshake (its own earlier attempt),
//   so that A holds one slot at most that is not closing.
// - A holds its share: A's oldest connection that we are closing gives way, else A's oldest
//   unfinished handshake; without either the connect is dropped. A full share never pushes
//   out another address's handshake.
// - No slot is free: the oldest connection we are closing gives way, else the oldest
//   unfinished handshake, from anywhere. Otherwise the connect is dropped, as ENet drops it.
//   A connection that ENet has finished and we are not closing never gives way, nor does our
//   own connect.
// Three walks over the slots, one over the introductions and our own attempts: the cost per
// connect stays linear in the slots, and other datagrams cost a look at their header.
bool AdmitConnect(RakPeerInterface::Impl* impl) {
  ENetHost* host = impl->host;
  enet_uint32 connectID = 0;
  if (!ReadConnect(host, &connectID)) return true;
  const ENetAddress from = host->receivedAddress;
  for (size_t i = 0; i < host->peerCount; ++i) {
    const ENetPeer& peer = host->peers[i];
    if (peer.state != ENET_PEER_STATE_DISCONNECTED && peer.state != ENET_PEER_STATE_CONNECTING &&
        SameEndpoint(peer.address, from) && peer.connectID == connectID)
      return true;
  }
  const bool endpointIntroduced = IntroducedEndpoint(impl, from, GetTimeMS());
  ConnectFromOwnEndpoint(impl, from, endpointIntroduced);
  Candidates found = FindCandidates(impl, &from);
  if (endpointIntroduced && found.heldFromAddress == 1) AskIfStillThere(found.held, host->serviceTime);
  const bool introduced = found.heldFromAddress == 0 && endpointIntroduced;
  if (impl->onlyIntroduced && !introduced) return false;
  ENetPeer* victim = introduced ? found.unfinishedFromAddress.peer : nullptr;
  const bool shareFull = impl->incomingPerAddress != 0 && found.openedFromAddress >= impl->incomingPerAddress;
  if (!victim && shareFull) {
    victim = found.closingFromAddress.peer ? found.closingFromAddress.peer : found.unfinishedFromAddress.peer;
    if (!victim) return false;
  }
  if (!victim && !found.free) {
    victim = found.closing.peer ? found.closing.peer : found.unfinished.peer;
    if (!victim) return false;
  }
  if (victim) GiveWay(impl, victim);
  // ENet gives the connect the first free slot.
  ENetPeer* taken = found.free && (!victim || found.free < victim) ? found.free : victim;
  RakPeerInterface::Impl::Handshake& h = impl->handshakes[(size_t)(taken - host->peers)];
  h.stamped = true;
  h.connectID = connectID;
  h.from = from;
  h.order = ++impl->connectsLetIn;
  return true;
}

// A new introduction of an address asks its one connection at once: the system introduced
// may be that connection's own, back after its game went down, and its connect follows within
// a round trip or two, so the probe is done sooner. The facilitator's request paid for it.
void AskHolderOf(RakPeerInterface::Impl* impl, const SystemAddress& endpoint) {
  if (!impl->host) return;
  const ENetAddress from = ToEnet(endpoint);
  const Candidates found = FindCandidates(impl, &from);
  if (found.heldFromAddress == 1) AskIfStillThere(found.held, enet_time_get());
}

// Our own connect is one we chose to make: when every slot is taken, it takes one as a connect
// from an address without a full share would.
bool MakeRoomForOwnConnect(RakPeerInterface::Impl* impl) {
  Candidates found = FindCandidates(impl, nullptr);
  if (found.free) return true;
  ENetPeer* victim = found.closing.peer ? found.closing.peer : found.unfinished.peer;
  if (victim) GiveWay(impl, victim);
  return victim != nullptr;
}

}  // namespace RakNet
