// GapRelay: a loopback relay that loses one client's datagrams for a while after its first.
#include "gap_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binds a UDP socket to ip with port 0, so the kernel picks a free port, and reads that port back
// through getsockname into *port. If ip does not parse or bind fails, the socket is closed, -1 is
// returned and *port is left as it was.
int BoundSocket(const char* ip, uint16_t* port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, ip, &a.sin_addr) != 1 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  return s;
}

}  // namespace

GapRelay::GapRelay(uint16_t targetPort, const char* upstreamIp, std::chrono::milliseconds gap, const char* targetIp)
    : targetPort_(targetPort) {
  inet_pton(AF_INET, targetIp, &targetIp_);
  listen_ = BoundSocket("127.0.0.1", &port_);
  upstream_ = BoundSocket(upstreamIp, &upstreamPort_);
  if (ok()) thread_ = std::thread([this, gap] { Run(gap); });
}

// stop_ is set before the join, and Run rechecks it after each poll of at most 20 ms. The sockets
// are closed only after the thread has ended, so it never reads a closed descriptor.
GapRelay::~GapRelay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
  if (upstream_ >= 0) close(upstream_);
}

void GapRelay::Run(std::chrono::milliseconds gap) {
  using Clock = std::chrono::steady_clock;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = targetIp_;
  target.sin_port = htons(targetPort_);
  sockaddr_in client{};
  bool heard = false;
  Clock::time_point first;
  unsigned char buffer[65536];
  while (!stop_) {
    pollfd fds[2] = {{listen_, POLLIN, 0}, {upstream_, POLLIN, 0}};
    if (poll(fds, 2, 20) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t n = sizeof from;
      ssize_t got = recvfrom(listen_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got >= 0) {
        // The first datagram from any sender fixes the reply address and starts the clock, and it
        // is forwarded. Later datagrams from any sender are dropped while younger than gap. With a
        // gap of 2500 ms, one sent 1000 ms after the first is counted in lost_, and one sent at
        // 2600 ms is forwarded; a gap of 0 drops nothing.
        const bool firstOne = !heard;
        if (firstOne) {
          heard = true;
          client = from;
          first = Clock::now();
        }
        if (!firstOne && Clock::now() - first < gap)
          ++lost_;
        else
          sendto(upstream_, buffer, static_cast<size_t>(got), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
      }
    }
    if (fds[1].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t n = sizeof from;
      ssize_t got = recvfrom(upstream_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
      // Only datagrams whose source matches the target's address and port are passed back; others
      // are read and discarded. Until the first client datagram arrives, heard is false, so even
      // the target's datagrams are dropped, because there is no client to send them to.
      const bool fromTarget = from.sin_addr.s_addr == target.sin_addr.s_addr && from.sin_port == target.sin_port;
      if (got >= 0 && heard && fromTarget)
        sendto(listen_, buffer, static_cast<size_t>(got), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
    }
  }
}
