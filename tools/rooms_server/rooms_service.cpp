// RoomsService: parsing and checking the requests, and the rows they list, store and remove.
#include "rooms_service.h"

#include <jansson.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace rooms {

namespace {

constexpr size_t kMaxGameIdBytes = 64;
constexpr size_t kMaxRoomNameBytes = 256;  // the game keeps 256 characters of a name
constexpr size_t kMaxNatTypesBytes = 32;
constexpr size_t kMaxTargetBytes = 2048;
// One day in seconds (86400), the longest __timeoutSec a post may carry.
constexpr long kMaxTimeoutSec = 24 * 3600;

using JsonPtr = std::unique_ptr<json_t, decltype(&json_decref)>;

// The pointer calls json_decref when it goes out of scope; own(nullptr) gives an empty pointer
// that tests false, which is how parse_object reports failure.
JsonPtr own(json_t* j) { return JsonPtr(j, &json_decref); }

// json_dumps returns malloc'd text, so it is released with free; if dumping fails the answer falls
// back to an empty object.
std::string dump(json_t* j) {
  char* text = json_dumps(j, JSON_PRESERVE_ORDER);
  std::string out = text ? text : "{}";
  free(text);
  return out;
}

RoomsAnswer error(int status, const char* why) {
  JsonPtr root = own(json_object());
  json_object_set_new(root.get(), "error", json_string(why));
  return RoomsAnswer{status, dump(root.get())};
}

// The cast makes the test work where char is signed; bytes 0x80 and above, as in UTF-8 names,
// pass.
bool no_control_bytes(const std::string& s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A JSON member that must be a text of 1..max bytes without control bytes.
bool text_member(json_t* root, const char* key, size_t max, std::string* out) {
  json_t* v = json_object_get(root, key);
  if (!json_is_string(v)) return false;
  std::string s(json_string_value(v), json_string_length(v));
  if (s.empty() || s.size() > max || !no_control_bytes(s)) return false;
  *out = std::move(s);
  return true;
}

// Decimal text of a 64-bit GUID; the unassigned value (all bits set) is no system's.
bool parse_guid(const std::string& s, uint64_t* out) {
  if (s.empty() || s.size() > 20) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Refuses before multiplying whenever the next digit would pass UINT64_MAX. For
    // 1844674407370955161 followed by 6, the bound is 1844674407370955160 and the digit is
    // refused; followed by 5, it yields exactly UINT64_MAX, which the next check refuses.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  if (v == UINT64_MAX) return false;
  *out = v;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool percent_decode(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      *out += ' ';
    } else if (in[i] == '%') {
      // Both hex digits must be present: "%4" at the end fails, while "%41" decodes to one byte.
      if (i + 2 >= in.size()) return false;
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      *out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      *out += in[i];
    }
  }
  return true;
}

// The query's parameters; false on a malformed escape or a repeated name.
bool parse_query(const std::string& query, std::map<std::string, std::string>* params) {
  size_t pos = 0;
  // Using <= lets the last pair, which has no '&' after it, be read. An empty query or a trailing
  // '&' yields an empty pair that is skipped, and a name without '=' gets an empty value.
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string pair = query.substr(pos, amp - pos);
    pos = amp + 1;
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name, value;
    if (!percent_decode(pair.substr(0, eq), &name)) return false;
    if (eq != std::string::npos && !percent_decode(pair.substr(eq + 1), &value)) return false;
    // Names are compared after decoding, so "a=1&%61=2" counts as a repeat and fails.
    if (!params->emplace(name, value).second) return false;
  }
  return true;
}

// A body that must be one JSON object.
JsonPtr parse_object(const std::string& body) {
  json_error_t err;
  // Duplicate keys make the load fail. A valid document that is not an object, such as an array,
  // is dropped too, so callers only see objects or null.
  json_t* root = json_loadb(body.data(), body.size(), JSON_REJECT_DUPLICATES, &err);
  if (root && !json_is_object(root)) {
    json_decref(root);
    root = nullptr;
  }
  return own(root);
}

}  // namespace

RoomsService::RoomsService(RoomsLimits limits) : limits_(limits) {}

void RoomsService::SetFacilitator(FacilitatorAddress addressOf) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Taken under mutex_ because Purge and Post call addressOf_ while holding it.
  addressOf_ = std::move(addressOf);
}

RoomsAnswer RoomsService::Handle(const std::string& method, const std::string& target, const std::string& body,
                                 const std::string& remoteIp, double nowSeconds) {
  // The checks run cheapest first and need no lock: target length (414), path (404), method (405),
  // then body size (413). For example, DELETE on post.php gets 405, while delete.php accepts POST
  // or DELETE.
  if (target.size() > kMaxTargetBytes) return error(414, "request target too long");
  size_t q = target.find('?');
  const std::string path = target.substr(0, q);
  const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
  const bool is_get = path == "/testServer/get.php";
  const bool is_post = path == "/testServer/post.php";
  const bool is_delete = path == "/testServer/delete.php";
  if (!is_get && !is_post && !is_delete) return error(404, "no such path");
  if (is_get ? method != "GET" : (method != "POST" && !(is_delete && method == "DELETE")))
    return error(405, "method not allowed here");
  if (body.size() > limits_.max_body_bytes) return error(413, "body too large");

  std::lock_guard<std::mutex> lock(mutex_);
  // Every request purges first, so listings, name clashes and per-GUID or per-address counts see
  // only live rows.
  Purge(nowSeconds);
  if (is_get) return List(query);
  if (is_post) return Post(body, remoteIp, nowSeconds);
  return Delete(body, remoteIp);
}

void RoomsService::Purge(double now) {
  for (auto game = games_.begin(); game != games_.end();) {
    auto& rows = game->second;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const Row& r) {
                                // A row goes when its expiry has passed (0 means none) or, once a
                                // facilitator is set, when its GUID has no admitted connection.
                                // Games left empty are erased so games_.size() counts only games
                                // with rows.
                                return (r.expiresAt > 0 && now >= r.expiresAt) || (addressOf_ && !addressOf_(r.guid));
                              }),
               rows.end());
    game = rows.empty() ? games_.erase(game) : std::next(game);
  }
}

RoomsAnswer RoomsService::List(const std::string& query) {
  std::map<std::string, std::string> params;
  if (!parse_query(query, &params)) return error(400, "malformed query");
  auto id = params.find("__gameId");
  // An unknown game id is not an error: the answer is 200 with an empty array.
  if (id == params.end() || id->second.empty() || id->second.size() > kMaxGameIdBytes) return error(400, "__gameId missing");
  JsonPtr rows = own(json_array());
  auto game = games_.find(id->second);
  if (game != games_.end()) {
    for (const Row& r : game->second) {
      json_t* row = json_object();
      json_object_set_new(row, "roomName", json_stringn(r.roomName.data(), r.roomName.size()));
      json_object_set_new(row, "guid", json_string(r.guidText.c_str()));
      json_t* nat = json_array();
      json_array_append_new(nat, json_stringn(r.natTypes.data(), r.natTypes.size()));
      json_object_set_new(row, "natTypes", nat);
      json_array_append_new(rows.get(), row);
    }
  }
  JsonPtr root = own(json_object());
  // Unlike the _set_new calls, this adds a reference, which balances the one rows still releases
  // when it goes out of scope.
  json_object_set(root.get(), "GET", rows.get());
  return RoomsAnswer{200, dump(root.get())};
}

RoomsAnswer RoomsService::Post(const std::string& body, const std::string& remoteIp, double now) {
  JsonPtr root = parse_object(body);
  if (!root) return error(400, "body is not a JSON object");
  Row row;
  std::string gameId;
  if (!text_member(root.get(), "__gameId", kMaxGameIdBytes, &gameId)) return error(400, "bad __gameId");
  if (!text_member(root.get(), "roomName", kMaxRoomNameBytes, &row.roomName)) return error(400, "bad roomName");
  if (!text_member(root.get(), "guid", 20, &row.guidText) || !parse_guid(row.guidText, &row.guid))
    return error(400, "bad guid");
  if (!text_member(root.get(), "natTypes", kMaxNatTypesBytes, &row.natTypes)) return error(400, "bad natTypes");
  long timeout = 0;
  if (json_t* t = json_object_get(root.get(), "__timeoutSec")) {
    std::string text;
    if (json_is_integer(t))
      timeout = static_cast<long>(std::clamp<json_int_t>(json_integer_value(t), -1, kMaxTimeoutSec + 1));
    else if (text_member(root.get(), "__timeoutSec", 8, &text) &&
             std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      timeout = std::atol(text.c_str());
    else
      return error(400, "bad __timeoutSec");
    if (timeout < 1 || timeout > kMaxTimeoutSec) return error(400, "bad __timeoutSec");
  }
  // Without a facilitator set, posts are not bound to any address.
  if (addressOf_) {
    // GUIDs are public in the list: a post counts only from where its GUID is connected.
    std::optional<std::string> connectedFrom = addressOf_(row.guid);
    if (!connectedFrom) return error(403, "guid is not connected to the facilitator");
    if (*connectedFrom != remoteIp) return error(403, "guid is connected from another address");
  }
  row.posterIp = remoteIp;
  // With expire_rooms, a post at now 1000 with timeout 300 expires at 1300; otherwise, or without
  // __timeoutSec, the stored 0 means the row never expires.
  row.expiresAt = limits_.expire_rooms && timeout > 0 ? now + static_cast<double>(timeout) : 0;
  const bool placeholder = row.roomName == kPlaceholderRoom;

  auto game = games_.find(gameId);
  Row* listed = nullptr;
  if (game != games_.end()) {
    for (Row& r : game->second)
      if (r.roomName == row.roomName) {
        listed = &r;
        break;
      }
  } else if (games_.size() >= kMaxGameIds) {
    return error(429, "too many games");
  }
  if (listed) {
    // Only the host that listed a room may post it again (the placeholder is everyone's):
    // otherwise joiners would reach whoever posted the name last.
    if (!placeholder && listed->guid != row.guid) return error(409, "room name is taken");
    *listed = row;  // a post under a listed name replaces that row: placeholders never pile up
  } else {
    if (!placeholder) {
      size_t byGuid = 0, byAddress = 0;
      // Counts span every game and skip placeholder rows, before the new row is added. With
      // max_rooms_per_guid 4 and four rows already listed, a fifth is refused with 429.
      for (const auto& [id, rows] : games_)
        for (const Row& r : rows) {
          if (r.roomName == kPlaceholderRoom) continue;
          byGuid += r.guid == row.guid;
          byAddress += r.posterIp == remoteIp;
        }
      if (byGuid >= limits_.max_rooms_per_guid) return error(429, "too many rooms for this guid");
      if (byAddress >= limits_.max_rooms_per_address) return error(429, "too many rooms for this address");
    }
    std::vector<Row>& rows = games_[gameId];
    if (rows.size() >= limits_.max_rooms_per_game) {
      // operator[] above may just have created this entry; erasing it keeps games_ free of empty
      // games.
      if (rows.empty()) games_.erase(gameId);
      return error(429, "room list full");
    }
    rows.push_back(row);
  }
  JsonPtr answer = own(json_object());
  json_t* posted = json_object();
  json_object_set_new(posted, "__gameId", json_stringn(gameId.data(), gameId.size()));
  json_object_set_new(posted, "roomName", json_stringn(row.roomName.data(), row.roomName.size()));
  json_object_set_new(answer.get(), "POST", posted);
  return RoomsAnswer{200, dump(answer.get())};
}

RoomsAnswer RoomsService::Delete(const std::string& body, const std::string& remoteIp) {
  JsonPtr root = parse_object(body);
  if (!root) return error(400, "body is not a JSON object");
  std::string name, gameId;
  if (!text_member(root.get(), "roomName", kMaxRoomNameBytes, &name)) return error(400, "bad roomName");
  // Without __gameId the name is removed from every game, so deleted may exceed one.
  const bool one_game = json_object_get(root.get(), "__gameId") != nullptr;
  if (one_game && !text_member(root.get(), "__gameId", kMaxGameIdBytes, &gameId)) return error(400, "bad __gameId");
  size_t listed = 0, deleted = 0;
  for (auto game = games_.begin(); game != games_.end();) {
    if (one_game && game->first != gameId) {
      ++game;
      continue;
    }
    auto& rows = game->second;
    for (auto r = rows.begin(); r != rows.end();) {
      if (r->roomName != name) {
        ++r;
      } else if (r->posterIp != remoteIp) {
        // Rows with the name that were posted from elsewhere are only counted, so the answer can
        // tell 403 from 404.
        ++listed;  // only the address that posted a room may take it down
        ++r;
      } else {
        ++deleted;
        r = rows.erase(r);
      }
    }
    game = rows.empty() ? games_.erase(game) : std::next(game);
  }
  if (deleted == 0) return listed ? error(403, "room was posted from another address") : error(404, "no such room");
  JsonPtr answer = own(json_object());
  json_t* gone = json_object();
  json_object_set_new(gone, "roomName", json_stringn(name.data(), name.size()));
  json_object_set_new(gone, "deleted", json_integer(static_cast<json_int_t>(deleted)));
  json_object_set_new(answer.get(), "DELETE", gone);
  return RoomsAnswer{200, dump(answer.get())};
}

// Removes every row naming the GUID, including a placeholder it posted last, in every game.
void RoomsService::ForgetGuid(uint64_t guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto game = games_.begin(); game != games_.end();) {
    auto& rows = game->second;
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Row& r) { return r.guid == guid; }), rows.end());
    game = rows.empty() ? games_.erase(game) : std::next(game);
  }
}

// Unlike Purge, this checks only expiry, not the facilitator binding, and removes nothing.
bool RoomsService::HasRoom(uint64_t guid, double nowSeconds) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [id, rows] : games_)
    for (const Row& r : rows)
      if (r.guid == guid && (r.expiresAt == 0 || nowSeconds < r.expiresAt)) return true;
  return false;
}

// Nothing is purged here, so rows that would have expired since the last request are still
// counted.
size_t RoomsService::RoomCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& [id, rows] : games_) n += rows.size();
  return n;
}

std::string RoomsService::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  // Fields are joined by the 0x1f unit separator and rows end with a newline. Stored texts exclude
  // control bytes, so neither can appear inside a field; expiresAt prints with six decimals, such
  // as "0.000000".
  for (const auto& [id, rows] : games_)
    for (const Row& r : rows)
      out += id + "\x1f" + r.roomName + "\x1f" + r.guidText + "\x1f" + r.natTypes + "\x1f" + r.posterIp + "\x1f" +
             std::to_string(r.expiresAt) + "\n";
  return out;
}

}  // namespace rooms
