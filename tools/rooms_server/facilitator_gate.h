// FacilitatorGate: which address each game's facilitator connection comes from, how many
// connections one address may hold, and how often one address may ask for a punch.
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

  explicit FacilitatorGate(size_t maxPerAddress, size_t punchRequestsPerSecond = kPunchRequestsPerSecond)
      : maxPerAddress_(maxPerAddress), punchRequestsPerSecond_(punchRequestsPerSecond) {}

  // A new connection of `guid` from `ip`. False when that address already holds its share:
  // the caller then closes the connection, and the GUID stays unknown.
  bool Admit(uint64_t guid, const std::string& ip);
  // An admitted connection ended (others are ignored).
  void Release(uint64_t guid);
  // The address an admitted GUID is connected from, or none.
  std::optional<std::string> AddressOf(uint64_t guid) const;
  size_t ConnectionsFrom(const std::string& ip) const;
  // A punch request from `ip` at `now`: false when that address already had its share of
  // requests allowed within the last second, over all its connections.
  bool AllowPunchRequest(const std::string& ip, Clock::time_point now);

 private:
  const size_t maxPerAddress_;
  const size_t punchRequestsPerSecond_;
  // The times of the latest allowed requests per address, oldest first.
  std::map<std::string, std::vector<Clock::time_point>> punchRequests_;
  mutable std::mutex mutex_;
  std::map<uint64_t, std::string> addressOf_;
  std::map<std::string, size_t> perAddress_;
};

}  // namespace rooms
