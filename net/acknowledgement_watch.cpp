// How a connection's reliable sends fare: the oldest one still unacknowledged, and the resend
// pace that follows from it. A connection whose oldest reliable send goes unacknowledged for
// its bound is lost, however much else keeps arriving from it: a path that loses only large
// datagrams (small pings and acknowledgements pass, the course never does), or a stranger who
// sends a small datagram now and then and acknowledges nothing, would otherwise keep us
// resending for good. While acknowledgements come, resends wait little (a live peer on a lossy
// line keeps sending, and a resend that gets through is acknowledged); once they stop, ENet's
// doubling backs off toward a peer that may be gone, and a ping now and then keeps us heard and
// brings the short waits back as soon as one is acknowledged.
#include <enet/time.h>

#include <algorithm>

#include "peer_internal.h"

namespace RakNet {

namespace {

// A resend waits at most RESEND_WAIT_CAP_MS longer than ENet's first wait on this line.
enet_uint32 ResendWaitCap(const ENetPeer& peer) {
  return RESEND_WAIT_CAP_MS + peer.roundTripTime + 4 * peer.roundTripTimeVariance;
}

void CapCommands(ENetList* commands, enet_uint32 cap, bool* any, enet_uint32* due) {
  for (ENetListIterator it = enet_list_begin(commands); it != enet_list_end(commands); it = enet_list_next(it)) {
    ENetOutgoingCommand* command = reinterpret_cast<ENetOutgoingCommand*>(it);
    if (command->roundTripTimeout > cap) command->roundTripTimeout = cap;
    if (!due) continue;
    const enet_uint32 at = command->sentTime + command->roundTripTimeout;
    if (!*any || ENET_TIME_LESS(at, *due)) *due = at;
    *any = true;
  }
}

// ENet doubles a command's wait when it comes due and resends it in the same service, so the
// cap applies before the next one: to the commands on the line and to those queued again.
// ENet looks at them only once the peer's next time-out check comes, which it set from the
// doubled wait; that check is brought forward to the earliest capped one.
void CapResendWaits(ENetPeer* peer) {
  const enet_uint32 cap = ResendWaitCap(*peer);
  bool any = false;
  enet_uint32 due = 0;
  CapCommands(&peer->sentReliableCommands, cap, &any, &due);
  CapCommands(&peer->outgoingCommands, cap, nullptr, nullptr);
  if (any && ENET_TIME_LESS(due, peer->nextTimeout)) peer->nextTimeout = due;
}

// The slot of a command's channel in Conn::outstanding: ENet's own commands (pings, the connect)
// go on channel 0xFF and are numbered by the peer, not by a channel.
bool SlotOf(const ENetPeer& peer, enet_uint8 channel, size_t* slot, enet_uint16* next) {
  if (channel == 0xFF) {
    *slot = CHANNEL_COUNT;
    *next = peer.outgoingReliableSequenceNumber;
    return true;
  }
  if (channel >= CHANNEL_COUNT || channel >= peer.channelCount) return false;
  *slot = channel;
  *next = peer.channels[channel].outgoingReliableSequenceNumber;
  return true;
}

// Each channel's reliable commands that have gone out and are not yet acknowledged: ENet
// numbers a channel's reliable commands in the order they are queued, sends them in that order
// the first time, and keeps a sent one (on the line, or queued again for its resend) until its
// acknowledgement comes. By their age (how many were queued after them) this finds the oldest
// and the newest of each channel, how many there are, and how many went out since the last
// look: those newer than the newest then.
struct OutstandingSends {
  Conn::Outstanding now[CHANNEL_COUNT + 1];
  enet_uint16 oldestAge[CHANNEL_COUNT + 1] = {}, newestAge[CHANNEL_COUNT + 1] = {};
  size_t fresh[CHANNEL_COUNT + 1] = {};

  void Walk(const ENetPeer& peer, const Conn& c, const ENetList* commands, enet_uint32 time) {
    for (ENetListIterator it = enet_list_begin(commands); it != enet_list_end(commands); it = enet_list_next(it)) {
      const ENetOutgoingCommand* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
      if (!(command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) || command->sendAttempts == 0)
        continue;
      size_t slot;
      enet_uint16 next;
      if (!SlotOf(peer, command->command.header.channelID, &slot, &next)) continue;
      const enet_uint16 age = (enet_uint16)(next - command->reliableSequenceNumber);
      const Conn::Outstanding& before = c.outstanding[slot];
      if (before.count == 0 || age < (enet_uint16)(next - before.newest)) ++fresh[slot];
      Conn::Outstanding& found = now[slot];
      if (found.count == 0 || age > oldestAge[slot]) {
        oldestAge[slot] = age;
        found.oldest = command->reliableSequenceNumber;
        // Sent once, its send time is its first; resent, it was already out before now, by
        // how long we no longer know, so its bound counts from here.
        found.since = command->sendAttempts == 1 ? command->sentTime : time;
      }
      if (found.count == 0 || age < newestAge[slot]) {
        newestAge[slot] = age;
        found.newest = command->reliableSequenceNumber;
      }
      ++found.count;
    }
  }
};

// Compares each channel's outstanding sends with those of the last look: fewer than there were
// plus those sent since means some were acknowledged. A connection with nothing outstanding
// counts as acknowledged. The oldest keeps its time while it stays the oldest.
void WatchAcknowledgements(ENetPeer* peer, Conn* c, enet_uint32 now) {
  OutstandingSends found;
  found.Walk(*peer, *c, &peer->sentReliableCommands, now);
  found.Walk(*peer, *c, &peer->outgoingCommands, now);
  bool outstanding = false, acknowledged = false;
  for (size_t slot = 0; slot <= CHANNEL_COUNT; ++slot) {
    Conn::Outstanding& kept = c->outstanding[slot];
    Conn::Outstanding& seen = found.now[slot];
    outstanding = outstanding || seen.count > 0;
    if (kept.count + found.fresh[slot] > seen.count) acknowledged = true;
    if (kept.count > 0 && seen.count > 0 && kept.oldest == seen.oldest) seen.since = kept.since;
    kept = seen;
  }
  if (acknowledged || !outstanding) c->acknowledgedAt = now;
}

}  // namespace

void PaceResends(ENetPeer* peer, Conn* c, enet_uint32 now) {
  if (peer->state != ENET_PEER_STATE_CONNECTED) return;
  WatchAcknowledgements(peer, c, now);
  if (ENET_TIME_DIFFERENCE(now, c->acknowledgedAt) < BACK_OFF_AFTER_MS) {
    CapResendWaits(peer);
    c->nextKeepAlive = now;  // the first keep-alive goes out as the back-off begins
    return;
  }
  // Backing off. A ping is acknowledged whatever else is outstanding, so the first one that
  // gets through shortens the waits again; and the other side, whose own resends may have
  // backed off as far, hears us within its time-out of a line that comes back.
  if (c->state == Conn::CONNECTED && !ENET_TIME_LESS(now, c->nextKeepAlive)) {
    enet_peer_ping(peer);
    c->nextKeepAlive = now + KEEP_ALIVE_PINGS * peer->pingInterval;
  }
}

bool UnacknowledgedForItsBound(const Conn& c, enet_uint32 now) {
  if (c.state != Conn::CONNECTED) return false;
  const TimeMS bound = UNACKNOWLEDGED_TIMEOUTS * c.timeout;
  for (const Conn::Outstanding& sends : c.outstanding)
    if (sends.count > 0 && ENET_TIME_DIFFERENCE(now, sends.since) >= bound) return true;
  return false;
}

}  // namespace RakNet
