// A UDP relay for one client whose line goes dead for a while: the client's first datagram
// goes through, everything it sends for `gap` after that is lost, then all goes through
// again. Answers always come back. The client sends to port() on 127.0.0.1; the target sees
// the relay's own socket on `upstreamIp`, whose port is known before anything is sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class GapRelay {
 public:
  GapRelay(uint16_t targetPort, const char* upstreamIp, std::chrono::milliseconds gap);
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
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> lost_{0};
  std::thread thread_;
};
