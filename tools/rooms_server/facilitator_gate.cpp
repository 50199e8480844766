// FacilitatorGate: the GUID-to-address binding and the punch request rate.
#include "facilitator_gate.h"

#include <algorithm>
#include <iterator>

namespace rooms {

namespace {
constexpr size_t kSweepAbove = 1024;
}  // namespace

bool FacilitatorGate::Admit(uint64_t guid, const std::string& ip) {
  std::lock_guard<std::mutex> lock(mutex_);
  return addressOf_.emplace(guid, ip).second;
}

void FacilitatorGate::Release(uint64_t guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  addressOf_.erase(guid);
}

std::optional<std::string> FacilitatorGate::AddressOf(uint64_t guid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = addressOf_.find(guid);
  if (it == addressOf_.end()) return std::nullopt;
  return it->second;
}

bool FacilitatorGate::AllowPunchRequest(const std::string& ip, Clock::time_point now) {
  const auto window = std::chrono::seconds(1);
  std::lock_guard<std::mutex> lock(mutex_);
  // Addresses quiet for a second have nothing left to count; only connected ones ask, so
  // sweeping now and then keeps the map near the number of connections.
  if (punchRequests_.size() > kSweepAbove) {
    for (auto it = punchRequests_.begin(); it != punchRequests_.end();)
      it = it->second.empty() || now - it->second.back() >= window ? punchRequests_.erase(it) : std::next(it);
  }
  std::vector<Clock::time_point>& times = punchRequests_[ip];
  times.erase(times.begin(),
              std::find_if(times.begin(), times.end(), [&](Clock::time_point t) { return now - t < window; }));
  if (times.size() >= punchRequestsPerSecond_) return false;
  times.push_back(now);
  return true;
}

}  // namespace rooms
