// Which connect gets one of the peer's ENet slots. Each IPv4 address has a share, and a
// handshake that has not finished gives way when a new connect needs its slot, never by the
// clock: an honest handshake finishes within one round trip, however slow that round trip is,
// while a stranger who never finishes must keep sending faster than the slots fill. A system
// a facilitator introduced goes first; for it even a connection that never greeted gives way.
#include <cstddef>
#include <cstring>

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

// A facilitator introduced this endpoint and its time has not run out, or we are connecting
// to it ourselves.
bool Introduced(const RakPeerInterface::Impl* impl, const ENetAddress& from, TimeMS now) {
  const SystemAddress endpoint = FromEnet(from);
  for (const auto& i : impl->introductions)
    if (i.endpoint == endpoint && (int32_t)(now - i.until) < 0) return true;
  for (const Conn* c : impl->conns)
    if (!c->incoming && c->state == Conn::GREETING && c->address == endpoint) return true;
  return false;
}

// A slot ENet took for someone else's connect whose handshake has not finished: the other
// side has not acknowledged our answer. Our own connects and every connection ENet has
// reported (a Conn of ours is attached) are never that.
bool Unfinished(const ENetPeer& peer) { return !peer.data && peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT; }

// A connection someone else opened that ENet has finished but that has not greeted us yet:
// the program has not heard of it.
bool Ungreeted(const ENetPeer& peer) {
  const Conn* c = static_cast<const Conn*>(peer.data);
  return c && c->incoming && c->state == Conn::GREETING && peer.state == ENET_PEER_STATE_CONNECTED;
}

// The oldest unfinished handshake of each kind, and the oldest ungreeted connection, found in
// one walk over the slots.
struct Candidates {
  ENetPeer* free = nullptr;               // the first free slot: the one ENet takes next
  ENetPeer* plainFromAddress = nullptr;   // nobody introduced it, from the connect's IPv4 address
  ENetPeer* plain = nullptr;              // nobody introduced it, from anywhere
  ENetPeer* introduced = nullptr;         // introduced, from anywhere
  ENetPeer* ungreeted = nullptr;          // finished by ENet, never greeted, nobody introduced it
  uint64_t plainFromAddressOrder = 0, plainOrder = 0, introducedOrder = 0, ungreetedOrder = 0;
  size_t openedFromAddress = 0;  // slots others opened from the connect's IPv4 address

  void Consider(ENetPeer*& oldest, uint64_t& oldestOrder, ENetPeer* peer, uint64_t order) {
    if (!oldest || order < oldestOrder) {
      oldest = peer;
      oldestOrder = order;
    }
  }
};

// Walks the slots once. A slot whose record does not match the connect it holds (not let in
// here) counts as the oldest, and as nobody's introduction.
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
    const bool fromAddress = from && peer->address.host == from->host;
    if (fromAddress && (!c || c->incoming)) ++found.openedFromAddress;
    const bool unfinished = Unfinished(*peer);
    if (!unfinished && !Ungreeted(*peer)) continue;
    const RakPeerInterface::Impl::Handshake& h = impl->handshakes[i];
    const bool known = h.stamped && h.connectID == peer->connectID && SameEndpoint(h.from, peer->address);
    const uint64_t order = known ? h.order : 0;
    if (!unfinished) {
      if (!(known && h.introduced)) found.Consider(found.ungreeted, found.ungreetedOrder, peer, order);
    } else if (known && h.introduced) {
      found.Consider(found.introduced, found.introducedOrder, peer, order);
    } else {
      found.Consider(found.plain, found.plainOrder, peer, order);
      if (fromAddress) found.Consider(found.plainFromAddress, found.plainFromAddressOrder, peer, order);
    }
  }
  return found;
}

// Frees the slot at once, unanswered, and forgets the connection if it had become one.
void GiveWay(RakPeerInterface::Impl* impl, ENetPeer* victim) {
  Conn* c = static_cast<Conn*>(victim->data);
  enet_peer_reset(victim);
  if (c) PeerForget(impl, c);
}

}  // namespace

// The rules, for a connect from endpoint E at IPv4 address A:
// - A repeat of a connect whose slot ENet already holds goes on: ENet ignores it.
// - A holds its share and nobody introduced E: the oldest unfinished handshake from A that
//   nobody introduced gives way; without one the connect is dropped.
// - E was introduced: its share does not stop it, but when A's share is full an unfinished
//   handshake from A that nobody introduced still gives way first.
// - No slot is free: the oldest unfinished handshake that nobody introduced gives way. An
//   introduced E is never dropped for that while anything else can give way: then the oldest
//   connection nobody introduced that ENet finished but that never greeted us (a stranger
//   with a few real addresses could keep every slot full with those until their greeting
//   time runs out, again and again), and last the oldest introduced unfinished handshake.
//   Otherwise the connect is dropped, as ENet drops it. A greeted connection never gives way.
// Once ENet has finished E's handshake, the connections may be full (the slot kept to answer
// "no free connections"): see MakePlaceForIntroduced.
// Two walks over the slots, one over the introductions and our own attempts: the cost per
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
  const bool introduced = Introduced(impl, from, GetTimeMS());
  Candidates found = FindCandidates(impl, &from);
  ENetPeer* victim = nullptr;
  const bool shareFull = impl->incomingPerAddress != 0 && found.openedFromAddress >= impl->incomingPerAddress;
  if (shareFull) {
    victim = found.plainFromAddress;
    if (!victim && !introduced) return false;
  }
  if (!victim && !found.free) {
    victim = found.plain ? found.plain : !introduced ? nullptr : found.ungreeted ? found.ungreeted : found.introduced;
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
  h.introduced = introduced;
  return true;
}

// An introduced system whose handshake ENet has just finished finds our connections full
// (their number, not ENet's slots): the oldest connection nobody introduced that has not
// greeted us gives way, so strangers that finish ENet's handshake and never greet cannot
// keep it out. False when it was not introduced or nothing can give way.
bool MakePlaceForIntroduced(RakPeerInterface::Impl* impl, const ENetPeer* arrived) {
  const RakPeerInterface::Impl::Handshake& h = impl->handshakes[(size_t)(arrived - impl->host->peers)];
  const bool introduced =
      h.stamped && h.introduced && h.connectID == arrived->connectID && SameEndpoint(h.from, arrived->address);
  if (!introduced) return false;
  Candidates found = FindCandidates(impl, nullptr);  // the arrived one is introduced, so never a candidate
  if (!found.ungreeted) return false;
  GiveWay(impl, found.ungreeted);
  return true;
}

// Our own connect is one we chose to make: like an introduced one, it takes the place of
// whatever an introduced connect would replace.
bool MakeRoomForOwnConnect(RakPeerInterface::Impl* impl, bool full) {
  Candidates found = FindCandidates(impl, nullptr);
  ENetPeer* victim = full        ? found.ungreeted
                     : found.free ? nullptr
                     : found.plain ? found.plain
                     : found.ungreeted ? found.ungreeted
                                       : found.introduced;
  if (victim) GiveWay(impl, victim);
  return victim || (!full && found.free);
}

}  // namespace RakNet
