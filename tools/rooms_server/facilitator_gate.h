// FacilitatorGate: which address each game's facilitator connection comes from, and how many
// connections one address may hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace rooms {

// Thread-safe: the facilitator's loop admits and releases, the HTTP side asks for addresses.
class FacilitatorGate {
 public:
  explicit FacilitatorGate(size_t maxPerAddress) : maxPerAddress_(maxPerAddress) {}

  // A new connection of `guid` from `ip`. False when that address already holds its share:
  // the caller then closes the connection, and the GUID stays unknown.
  bool Admit(uint64_t guid, const std::string& ip);
  // An admitted connection ended (others are ignored).
  void Release(uint64_t guid);
  // The address an admitted GUID is connected from, or none.
  std::optional<std::string> AddressOf(uint64_t guid) const;
  size_t ConnectionsFrom(const std::string& ip) const;

 private:
  const size_t maxPerAddress_;
  mutable std::mutex mutex_;
  std::map<uint64_t, std::string> addressOf_;
  std::map<std::string, size_t> perAddress_;
};

}  // namespace rooms
