// A UDP relay for one client whose line goes dead for a while: the client's first datagram
// goes through, everything it sends for `gap` after that is lost, then all goes through
// again. The target's answers always come back; datagrams from anyone else do not, as at a
// NAT that opened its port to the target only. The client sends to port() on 127.0.0.1; the
// target sees the relay's own socket on `upstreamIp`, whose port is known before anything is
// sent. With no gap it is a plain relay: a NAT that shows the target another port.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class GapRelay {
 public:
  GapRelay(uint16_t targetPort, const char* upstreamIp, std::chrono::milliseconds gap,
           const char* targetIp = "127.0.0.1");
  ~GapRelay();
  GapRelay(const GapRelay&) = delete;
  GapRelay& operator=(const GapRelay&) = delete;

  bool ok() const { return listen_ >= 0 && upstream_ >= 0; }
  uint16_t port() const { return port_; }
  uint16_t upstream_port() const { return upstreamPort_; }
  uint64_t lost() const { return lost_; }

 private:
  void Run(std::chrono::milliseconds gap);
  int listen_ = -1, upstream_ = -1;
  uint16_t port_ = 0, upstreamPort_ = 0, targetPort_;
  uint32_t targetIp_ = 0;  // network order
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> lost_{0};
  std::thread thread_;
};
