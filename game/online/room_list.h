// The rooms server's side of the session that needs no connection: the request texts, the
// room list answer and what follows from it, unique room names and the join's row choice.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <string>

inline constexpr const char* ROOMS_GAME_ID = "quorvane";
inline constexpr const char* ROOMS_CONTENT_TYPE = "application/json; charset=UTF-8";
inline constexpr const char* PLACEHOLDER_ROOM = "zibs->zibs";
inline constexpr const char* NO_GAMES = "No Games.";
constexpr int MAX_LISTED_ROOMS = 101;
constexpr int MAX_CREATABLE_LIST = 100;  // a longer list refuses new rooms

std::string room_list_uri(const char* host);
std::string room_post_uri(const char* host);
std::string room_delete_uri(const char* host);
// The posted room: the game id, request id, time-out, name, our GUID and nat type 5, all texts.
std::string room_post_body(const char* room_name, const char* guid_text);
std::string room_delete_body(const char* room_name);

// The "GET" array of a list root (the key compared without regard to case), or null.
json_t* get_room_rows(json_t* root);

// Parses an answer's body. Returns the root (the caller owns it) when its first key that is
// "GET" or "POST" is "GET"; null for a "POST" answer, for other roots, and for text that does
// not parse, which prints "Error parsing JSON\n".
json_t* parse_rooms_answer(const char* body);

// Drops the rows that lack a text "roomName", a text "guid" or an array "natTypes", so that
// every later use of the stored list sees only rows it can read.
void clean_room_rows(json_t* root);

// Publishes a stored list: room_names, rooms_full and window_mode under the lock, the room
// lines and the options printed. Returns true when it holds exactly one real room.
bool publish_room_list(json_t* rows);

enum class ListFollowUp { PostPlaceholder, ShowMenu, Nothing };
// After a list: post the placeholder beside a lone real room; otherwise ask for the online
// menu unless a join, the lobby or a game is under way.
ListFollowUp list_follow_up(bool one_real_room, char command_letter);

// base, or base2, base3... : the first that no row's "roomName" equals without regard to case.
std::string unique_room_name(const char* base, json_t* rows);

// The row a join takes: row 0, or with several rows the last whose name matches.
int choose_join_row(json_t* rows, const char* join_room_name);

// A GUID's decimal text; false for anything else (and for the unassigned value).
bool parse_guid_text(const char* text, std::uint64_t* guid);
