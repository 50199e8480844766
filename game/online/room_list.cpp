// Rooms-server request texts and room list handling.
#include "online/room_list.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "online/message_window.h"
#include "online/net_state.h"

std::string room_list_uri(const char* host) {
  return std::string(host) + "/testServer/get.php?__gameId=" + ROOMS_GAME_ID;
}

std::string room_post_uri(const char* host) { return std::string(host) + "/testServer/post.php"; }

std::string room_delete_uri(const char* host) { return std::string(host) + "/testServer/delete.php"; }

namespace {

// A JSON string's contents: quotes, backslashes and control characters escaped.
std::string json_escaped(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", *p);
      out += code;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

}  // namespace

std::string room_post_body(const char* room_name, const char* guid_text) {
  // The fixed text is written with single quotes that become double ones; the values go in
  // afterwards, escaped, so a name cannot change the shape of the body.
  std::string members = "'roomName': '\x01', 'guid': '\x02', 'natTypes': '5'";
  std::string body = "{\"__gameId\": \"quorvane\", \"__clientReqId\": \"0\",  \"__timeoutSec\": \"30\", " +
                     members + " }";
  for (char& c : body)
    if (c == '\'') c = '"';
  body.replace(body.find('\x01'), 1, json_escaped(room_name));
  body.replace(body.find('\x02'), 1, json_escaped(guid_text));
  return body;
}

std::string room_delete_body(const char* room_name) {
  return "{\"roomName\": \"" + json_escaped(room_name) + "\"}";
}

json_t* get_room_rows(json_t* root) {
  if (!json_is_object(root)) return nullptr;
  const char* key;
  json_t* value;
  json_object_foreach(root, key, value) {
    if (strcasecmp(key, "GET") == 0) return json_is_array(value) ? value : nullptr;
  }
  return nullptr;
}

json_t* parse_rooms_answer(const char* body) {
  json_error_t error;
  json_t* root = json_loads(body, JSON_REJECT_DUPLICATES, &error);
  if (!root) {
    char line[] = "Error parsing JSON\n";
    print_status_text(line);
    return nullptr;
  }
  if (json_is_object(root)) {
    // Keys in the order the server wrote them.
    const char* key;
    json_t* value;
    json_object_foreach(root, key, value) {
      if (strcasecmp(key, "GET") == 0) return root;
      if (std::strcmp(key, "POST") == 0) break;
    }
  }
  json_decref(root);
  return nullptr;
}

void clean_room_rows(json_t* root) {
  json_t* rows = get_room_rows(root);
  if (!rows) return;
  // Kept rows are gathered and put back in one pass: removing them one by one from the array
  // moves the rest each time, which a hostile list of many bad rows makes quadratic.
  std::vector<json_t*> kept;
  kept.reserve(json_array_size(rows));
  size_t index;
  json_t* row;
  json_array_foreach(rows, index, row) {
    bool readable = json_is_object(row) && json_is_string(json_object_get(row, "roomName")) &&
                    json_is_string(json_object_get(row, "guid")) &&
                    json_is_array(json_object_get(row, "natTypes"));
    if (readable) kept.push_back(json_incref(row));
  }
  if (kept.size() == json_array_size(rows)) {
    for (json_t* r : kept) json_decref(r);
    return;
  }
  json_array_clear(rows);
  for (json_t* r : kept) json_array_append_new(rows, r);
}

namespace {

void print_line(const char* text) {
  char line[PRINT_BUFFER_SIZE];
  std::snprintf(line, sizeof line, "%s", text);
  print_status_text(line);
}

void set_room_name(int n, const char* name) {
  std::snprintf(net_link.room_names[n], ROOM_NAME_SIZE, "%s", name);
}

}  // namespace

bool publish_room_list(json_t* rows) {
  size_t count = json_array_size(rows);
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    net_link.rooms_full = count > MAX_CREATABLE_LIST;
  }
  for (size_t n = 0; n < count; ++n) {
    json_t* row = json_array_get(rows, n);
    const char* name = json_string_value(json_object_get(row, "roomName"));
    if (!name) name = "";
    print_status_format("Room name: %s. Players: %i\n", name,
                        static_cast<int>(json_array_size(json_object_get(row, "natTypes"))));
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    if (n < MAX_LISTED_ROOMS) {
      set_room_name(static_cast<int>(n), name);
      message_window.window_mode = 'J';
    } else {
      net_link.room_names[MAX_LISTED_ROOMS][0] = '\0';
      break;
    }
  }
  if (count <= MAX_LISTED_ROOMS) {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    net_link.room_names[count][0] = '\0';
  }
  if (count == 0) {
    {
      std::lock_guard<std::recursive_mutex> lock(game_mutex);
      set_room_name(0, NO_GAMES);
      net_link.room_names[1][0] = '\0';
    }
    print_line("No Games.\n");
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    message_window.window_mode = 'J';
  }
  print_line("(J)oin room\n");
  bool full;
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    full = net_link.rooms_full;
  }
  if (!full) print_line("(C)reate room\n");
  print_line("(S)earch rooms\n");
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  const char* first = net_link.room_names[0];
  return net_link.room_names[1][0] == '\0' && strcasecmp(first, PLACEHOLDER_ROOM) != 0 &&
         strcasecmp(first, NO_GAMES) != 0;
}

ListFollowUp list_follow_up(bool one_real_room, char command_letter) {
  if (one_real_room) return ListFollowUp::PostPlaceholder;
  if (command_letter == 'J' || command_letter == 'R' || command_letter == 'B') return ListFollowUp::Nothing;
  return ListFollowUp::ShowMenu;
}

namespace {

const char* row_name(json_t* rows, size_t i) {
  return json_string_value(json_object_get(json_array_get(rows, i), "roomName"));
}

}  // namespace

namespace {

// Names compare without regard to ASCII case, as strcasecmp does in the C locale.
std::string folded(const char* text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string unique_room_name(const char* base, json_t* rows) {
  // The first of base, base2, base3... that no row lists. Every listed name is looked up once
  // in a set instead of rescanning the list for each candidate, which is quadratic on a
  // hostile list.
  std::unordered_set<std::string> listed;
  for (size_t i = 0; i < json_array_size(rows); ++i)
    if (const char* name = row_name(rows, i)) listed.insert(folded(name));
  std::string name = base;
  for (int n = 2; listed.count(folded(name.c_str())) > 0; ++n) name = std::string(base) + std::to_string(n);
  return name;
}

int choose_join_row(json_t* rows, const char* join_room_name) {
  size_t count = json_array_size(rows);
  int chosen = 0;
  if (count > 1) {
    for (size_t i = 0; i < count; ++i) {
      const char* listed = row_name(rows, i);
      if (listed && strcasecmp(listed, join_room_name) == 0) chosen = static_cast<int>(i);
    }
  }
  return chosen;
}

bool parse_guid_text(const char* text, std::uint64_t* guid) {
  if (!text || !*text || std::strlen(text) > 20) return false;
  std::uint64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value == UINT64_MAX) return false;
  *guid = value;
  return true;
}
