// Our own time-out: a connection is lost when nothing at all has come from it for its time-out,
// and only then. ENet's own rule says otherwise both ways. It drops a connection only when a
// resend comes due and the oldest unacknowledged send is the time-out old, and it doubles the
// wait before each resend without a cap: a peer whose machine went off is noticed long after
// the time-out (a minute, while it was sent reliable messages), and a live peer on a lossy line
// is dropped while its datagrams keep arriving, when one command whose resends were all lost
// has backed off past the time-out. So ENet's limits are set out of reach, its resend waits
// are capped (a live peer then keeps sending, and a resend that gets through is acknowledged),
// and the pump drops a connection by the stamp of its last datagram.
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

}  // namespace

void ApplyTimeout(Conn* conn) {
  enet_peer_timeout(conn->peer, 0, ENET_TIMEOUT_OUT_OF_REACH_MS, ENET_TIMEOUT_OUT_OF_REACH_MS);
  const TimeMS t = std::max<TimeMS>(conn->timeout, 200);
  enet_peer_ping_interval(conn->peer, std::min<TimeMS>(500, t / 4));
}

// ENet doubles a command's wait when it comes due and resends it in the same service, so the
// cap applies before the next one: to the commands on the line and to those queued again.
// ENet looks at them only once the peer's next time-out check comes, which it set from the
// doubled wait; that check is brought forward to the earliest capped one.
void CapResendWaits(ENetPeer* peer) {
  if (peer->state != ENET_PEER_STATE_CONNECTED) return;
  const enet_uint32 cap = ResendWaitCap(*peer);
  bool any = false;
  enet_uint32 due = 0;
  CapCommands(&peer->sentReliableCommands, cap, &any, &due);
  CapCommands(&peer->outgoingCommands, cap, nullptr, nullptr);
  if (any && ENET_TIME_LESS(due, peer->nextTimeout)) peer->nextTimeout = due;
}

bool SilentForItsTimeout(const ENetPeer& peer, const Conn& c, enet_uint32 now) {
  return c.state == Conn::CONNECTED && ENET_TIME_DIFFERENCE(now, LastHeard(peer, c)) >= c.timeout;
}

bool EndpointConnecting(const RakPeerInterface::Impl* impl, const Conn& c) {
  const TimeMS now = GetTimeMS();
  if (c.connectSeenAt != 0 && (int32_t)(now - c.connectSeenAt) < (int32_t)CONNECTING_MEMORY_MS) return true;
  return IntroducedEndpoint(impl, ToEnet(c.address), now);
}

}  // namespace RakNet
