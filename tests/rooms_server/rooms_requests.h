// Request texts as the game builds them for the rooms server.
#pragma once

#include <algorithm>
#include <string>

namespace rooms_test {

// The posted room: built from single-quoted pieces whose quotes are then all made double, as
// the game does.
inline std::string game_post_body(const std::string& roomName, const std::string& guid) {
  std::string members = "'roomName': '" + roomName + "', 'guid': '" + guid + "', 'natTypes': '5'";
  std::string body = "{\"__gameId\": \"quorvane\", \"__clientReqId\": \"0\",  \"__timeoutSec\": \"30\", " + members + " }";
  std::replace(body.begin(), body.end(), '\'', '"');
  return body;
}

inline std::string game_delete_body(const std::string& roomName) { return "{\"roomName\": \"" + roomName + "\"}"; }

inline const char* kListTarget = "/testServer/get.php?__gameId=quorvane";

}  // namespace rooms_test
