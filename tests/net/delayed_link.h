// A line with a real round trip: two network namespaces joined by a pair of TUN devices, with
// every packet held for `delay` on its way across, each way. The near side is the namespace
// of the thread that makes the link (a private one the test entered), at NEAR_IP; the far
// side is a namespace of the link's own, at FAR_IP, where the test puts its joiner: a peer
// started by `on_far_side`, or a child program that enters `far_namespace()` before it runs.
// Far-side systems reach the near side only across the line, so every datagram a joiner sends
// (to the facilitator, to the host, its punches) takes the delay, as behind a slow link.
// Needs root (CAP_NET_ADMIN) inside the test's private namespace, and is never laid anywhere
// else: its addresses exist only in those two namespaces, never on the machine's own network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DelayedLink {
 public:
  // Moves the calling thread (and the threads it starts later) into a new network namespace
  // with only `lo`, up. False, with the reason, when that is not allowed (not root).
  static bool EnterPrivateNetwork(std::string* why);
  // Whether the calling thread is in a network namespace of a test's own making (one with no
  // interface but `lo`), the only place a test may add addresses.
  static bool InPrivateNetwork();

  static constexpr const char* NEAR_IP = "10.9.0.1";
  static constexpr const char* FAR_IP = "10.9.0.2";

  explicit DelayedLink(std::chrono::milliseconds delay);
  ~DelayedLink();
  DelayedLink(const DelayedLink&) = delete;
  DelayedLink& operator=(const DelayedLink&) = delete;

  // Why the link could not be made; empty when it works.
  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }
  // Runs `work` on a thread that is in the far namespace (sockets it opens stay there), and
  // waits for it.
  void on_far_side(std::function<void()> work);
  // An open descriptor of the far namespace, for setns in a child before exec.
  int far_namespace() const { return farNamespace_; }
  uint64_t carried() const { return carried_; }
  // Packets the line lost (its loss rate, a cut or a blackout), so a test can tell its lossy
  // case really was lossy.
  uint64_t lost() const { return lost_; }
  // While cut, every packet that reaches the line is lost (those already on it still arrive):
  // a system that goes while cut goes without a word.
  void set_cut(bool cut) { cut_ = cut; }
  // Each packet that reaches the line, either way, is lost with this chance (0 to 1).
  void set_loss(double rate) { lossPerMillion_ = static_cast<uint32_t>(rate * 1e6); }
  // While set (not 0), the UDP datagrams that the far-side socket on this port sends are
  // lost, and with `both_ways` those sent to it as well: one system's line is out while its
  // neighbours behind the same address go on.
  void set_blackout(uint16_t far_port, bool both_ways) {
    blackoutBothWays_ = both_ways;
    blackoutPort_ = far_port;
  }
  // While set (not 0), packets toward the far side go out at most this many bytes a second,
  // one after another, and wait in a queue of at most `queue_bytes`; a packet that finds the
  // queue full is lost: a slow uplink with a small buffer.
  void set_rate_to_far(uint32_t bytes_per_second, size_t queue_bytes) {
    queueToFar_ = queue_bytes;
    rateToFar_ = bytes_per_second;
  }
  // While set (not 0), every packet toward the far side longer than this many bytes is lost,
  // while shorter ones pass: a path that drops large datagrams (a path-MTU black hole).
  void set_largest_to_far(size_t bytes) { largestToFar_ = bytes; }
  // While set (not 0), the UDP datagrams that open with this ENet command (after any
  // acknowledgements, unless it is one) are lost, from the far side or to it: with ENet's
  // acknowledgement (1), from the far side, a system that keeps sending but acknowledges
  // nothing (ENet puts acknowledgements first in a datagram); with its answer to a connect (3),
  // to the far side, a handshake that cannot finish yet.
  static constexpr int ENET_ACKNOWLEDGE = 1, ENET_VERIFY_CONNECT = 3;
  void set_first_command_lost(bool to_far, int command) { (to_far ? firstLostToFar_ : firstLostFromFar_) = command; }
  // Puts a UDP datagram on the near side at once, as if it came across the line from
  // FAR_IP:far_port to NEAR_IP:near_port: a source address and port forged by a stranger.
  bool forge_from_far(uint16_t far_port, uint16_t near_port, const std::vector<unsigned char>& payload);
  // Watches the UDP datagrams between one far-side port and one near-side port (0: any) that
  // the line delivers: how many each way, and when the last one each way arrived.
  void watch(uint16_t far_port, uint16_t near_port = 0) {
    watchNear_ = near_port;
    watchFar_ = far_port;
  }
  // The watch also counts the bytes (UDP payload) each side put on the line for the other,
  // lost ones included: what a system spends on a peer that may be gone.
  struct Watched {
    uint64_t from_far = 0, to_far = 0;
    uint64_t bytes_offered_from_far = 0, bytes_offered_to_far = 0;
    std::chrono::steady_clock::time_point last_from_far{}, last_to_far{};
  };
  Watched watched() const {
    using Clock = std::chrono::steady_clock;
    return {watchedFromFar_, watchedToFar_, offeredFromFar_, offeredToFar_, Clock::time_point(Clock::duration(lastFromFar_.load())),
            Clock::time_point(Clock::duration(lastToFar_.load()))};
  }

 private:
  void Far();
  void Carry();
  bool Lost(int side, const unsigned char* packet, size_t length, uint32_t roll) const;
  void Watch(const std::vector<unsigned char>& packet, bool toFar);
  void Offered(const unsigned char* packet, size_t length, bool toFar);
  std::chrono::milliseconds delay_;
  std::string error_;
  int nearTun_ = -1, farTun_ = -1, farNamespace_ = -1;
  std::atomic<bool> stop_{false}, cut_{false}, blackoutBothWays_{false};
  std::atomic<uint32_t> lossPerMillion_{0};
  std::atomic<uint16_t> blackoutPort_{0};
  std::atomic<uint64_t> carried_{0}, lost_{0};
  std::atomic<uint16_t> watchFar_{0}, watchNear_{0};
  std::atomic<uint64_t> watchedFromFar_{0}, watchedToFar_{0}, offeredFromFar_{0}, offeredToFar_{0};
  std::atomic<size_t> largestToFar_{0}, queueToFar_{0};
  std::atomic<uint32_t> rateToFar_{0};
  std::atomic<int> firstLostToFar_{0}, firstLostFromFar_{0};
  std::atomic<std::chrono::steady_clock::rep> lastFromFar_{0}, lastToFar_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool farReady_ = false;
  std::vector<std::function<void()>> work_;
  std::thread far_, carrier_;
};
