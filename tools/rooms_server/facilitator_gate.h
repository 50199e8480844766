// FacilitatorGate: which address each game's facilitator connection comes from, and how often
// one address may ask for a punch. (How many connections one address may hold is the peer's
// own limit, counted from each connection's first datagram.)
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rooms {

// A game asks for one punch per join; more than this from one address within a second is a
// flood (each request makes the target punch for a while).
constexpr size_t kPunchRequestsPerSecond = 4;

// Thread-safe: the facilitator's loop admits and releases, the HTTP side asks for addresses.
class FacilitatorGate {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FacilitatorGate(size_t punchRequestsPerSecond = kPunchRequestsPerSecond)
      : punchRequestsPerSecond_(punchRequestsPerSecond) {}

  // A new connection of `guid` from `ip`. False when that GUID is already connected (the
  // peer refuses that itself; this keeps the first binding whatever happens): the caller
  // then closes the connection.
  bool Admit(uint64_t guid, const std::string& ip);
  // An admitted connection ended (others are ignored).
  void Release(uint64_t guid);
  // The address an admitted GUID is connected from, or none.
  std::optional<std::string> AddressOf(uint64_t guid) const;
  // A punch request from `ip` at `now`: false when that address already had its share of
  // requests allowed within the last second, over all its connections.
  bool AllowPunchRequest(const std::string& ip, Clock::time_point now);

 private:
  const size_t punchRequestsPerSecond_;
  // The times of the latest allowed requests per address, oldest first.
  std::map<std::string, std::vector<Clock::time_point>> punchRequests_;
  mutable std::mutex mutex_;
  std::map<uint64_t, std::string> addressOf_;
};

}  // namespace rooms
