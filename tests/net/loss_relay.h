// A UDP relay on 127.0.0.1 that loses and reorders datagrams, for tests of reliable delivery.
//
// Each client that sends to port() gets its own upstream socket towards the target, so the
// target sees one address per client and answers travel back the same way. In both
// directions a seeded generator drops dropRate of the datagrams and holds back
// reorderRate of them until the next datagram of that direction has gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class LossRelay {
 public:
  LossRelay(uint16_t targetPort, double dropRate = 0.10, double reorderRate = 0.05, uint32_t seed = 1);
  ~LossRelay();
  LossRelay(const LossRelay&) = delete;
  LossRelay& operator=(const LossRelay&) = delete;

  uint16_t port() const { return port_; }
  bool ok() const { return listen_ >= 0; }
  uint64_t forwarded() const { return forwarded_; }
  uint64_t dropped() const { return dropped_; }
  uint64_t reordered() const { return reordered_; }

 private:
  void Run();
  int listen_ = -1;
  uint16_t port_ = 0, targetPort_;
  double dropRate_, reorderRate_;
  uint32_t seed_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> forwarded_{0}, dropped_{0}, reordered_{0};
  std::thread thread_;
};
