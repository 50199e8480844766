// Our own time-out: a connection is lost when nothing at all has come from it for its time-out,
// and only then. ENet's own rule says otherwise both ways. It drops a connection only when a
// resend comes due and the oldest unacknowledged send is the time-out old, and it doubles the
// wait before each resend without a cap: a peer whose machine went off is noticed long after
// the time-out (a minute, while it was sent reliable messages), and a live peer on a lossy line
// is dropped while its datagrams keep arriving, when one command whose resends were all lost
// has backed off past the time-out. So ENet's limits are set out of reach, its resend waits
// are paced by acknowledgement_watch.cpp (a live peer keeps sending), and the pump drops a
// connection by the stamp of its last datagram.
#include <enet/time.h>

#include <algorithm>

#include "peer_internal.h"

namespace RakNet {

void ApplyTimeout(Conn* conn) {
  enet_peer_timeout(conn->peer, 0, ENET_TIMEOUT_OUT_OF_REACH_MS, ENET_TIMEOUT_OUT_OF_REACH_MS);
  const TimeMS t = std::max<TimeMS>(conn->timeout, 200);
  enet_peer_ping_interval(conn->peer, std::min<TimeMS>(500, t / 4));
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
