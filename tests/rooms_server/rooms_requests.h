// Request texts as the game builds them for the rooms server.
#pragma once

#include <jansson.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The room names of a list answer, in order; "!" when it is not a list.
inline std::vector<std::string> names(const std::string& body) {
  json_error_t err;
  json_t* root = json_loads(body.c_str(), JSON_REJECT_DUPLICATES, &err);
  json_t* rows = json_object_get(root, "GET");
  std::vector<std::string> out;
  if (!json_is_array(rows)) out.push_back("!");
  for (size_t i = 0; i < json_array_size(rows); ++i)
    out.push_back(json_string_value(json_object_get(json_array_get(rows, i), "roomName")));
  json_decref(root);
  return out;
}

}  // namespace rooms_test
