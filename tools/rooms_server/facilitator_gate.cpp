// FacilitatorGate: per-address counting and the GUID-to-address binding.
#include "facilitator_gate.h"

namespace rooms {

bool FacilitatorGate::Admit(uint64_t guid, const std::string& ip) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (addressOf_.count(guid)) return false;  // the peer refuses a second connection of one GUID anyway
  size_t& count = perAddress_[ip];
  if (count >= maxPerAddress_) return false;
  ++count;
  addressOf_[guid] = ip;
  return true;
}

void FacilitatorGate::Release(uint64_t guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = addressOf_.find(guid);
  if (it == addressOf_.end()) return;
  auto count = perAddress_.find(it->second);
  if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
  addressOf_.erase(it);
}

std::optional<std::string> FacilitatorGate::AddressOf(uint64_t guid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = addressOf_.find(guid);
  if (it == addressOf_.end()) return std::nullopt;
  return it->second;
}

size_t FacilitatorGate::ConnectionsFrom(const std::string& ip) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = perAddress_.find(ip);
  return it == perAddress_.end() ? 0 : it->second;
}

}  // namespace rooms
