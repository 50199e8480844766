// RoomsService: the rooms list behind the HTTP paths, as a pure request -> answer function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rooms {

struct RoomsLimits {
  size_t max_rooms_per_game = 256;
  size_t max_body_bytes = 8192;
  // Rooms one host (GUID) and one address may keep listed, over every game id; the shared
  // placeholder room counts against neither. A creator holds its own room besides the placeholder.
  size_t max_rooms_per_guid = 4;
  size_t max_rooms_per_address = 32;
  // Rooms normally stay while their host stays connected to the facilitator; with this set they
  // also leave after the "__timeoutSec" they were posted with.
  bool expire_rooms = false;
};

// Game ids one server keeps at once; each has its own room limit.
constexpr size_t kMaxGameIds = 64;

// The room every creator posts before its own; any host may post it again, and it belongs to
// whoever posted it last.
inline constexpr const char* kPlaceholderRoom = "zibs->zibs";

struct RoomsAnswer {
  int status = 200;
  std::string body;  // JSON
};

class RoomsService {
 public:
  explicit RoomsService(RoomsLimits limits = {});

  // The IP text of the address this GUID's facilitator connection comes from, or none when it
  // is not connected. When set, a post is accepted only from the address its GUID is connected
  // from (GUIDs are public in the list), and rows of systems that left are dropped.
  using FacilitatorAddress = std::function<std::optional<std::string>(uint64_t guid)>;
  void SetFacilitator(FacilitatorAddress addressOf);

  // One request: method ("GET", "POST", ...), target (path and query, as sent), body, the
  // sender's IP text and the time in seconds. Bad requests get a 4xx answer and change nothing.
  RoomsAnswer Handle(const std::string& method, const std::string& target, const std::string& body,
                     const std::string& remoteIp, double nowSeconds);

  // The facilitator lost this system: its rooms go.
  void ForgetGuid(uint64_t guid);
  // Whether a room of this GUID is listed at `nowSeconds` (the placeholder included): the
  // facilitator punches only to hosts that offer a room.
  bool HasRoom(uint64_t guid, double nowSeconds) const;

  size_t RoomCount() const;
  // Every stored row in a fixed order, as text (to compare states).
  std::string Snapshot() const;

 private:
  struct Row {
    std::string roomName;
    std::string guidText;
    uint64_t guid = 0;
    std::string natTypes;
    std::string posterIp;
    double expiresAt = 0;  // 0: never
  };

  void Purge(double now);
  RoomsAnswer List(const std::string& query);
  RoomsAnswer Post(const std::string& body, const std::string& remoteIp, double now);
  RoomsAnswer Delete(const std::string& body, const std::string& remoteIp);

  RoomsLimits limits_;
  FacilitatorAddress addressOf_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Row>> games_;  // by game id, rows in posting order
};

}  // namespace rooms
