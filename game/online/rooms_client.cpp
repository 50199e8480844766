// The rooms server's requests and answers on the session's HTTP connection.
#include "online/rooms_client.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/room_list.h"
#include "online/session_control.h"
#include "online/session_commands.h"
#include "online/session_objects.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr unsigned short ROOMS_HTTP_PORT = 80;

// What a request was; it travels with the request and comes back with its answer.
enum class Request : std::uintptr_t { List = 1, PlaceholderPost, OwnPost, Delete };

void transmit(const RakNet::RakString& request, Request kind) {
  net_plugins.http->TransmitRequest(request.C_String(), net_link.server_host, ROOMS_HTTP_PORT, false, 4,
                                    RakNet::UNASSIGNED_SYSTEM_ADDRESS,
                                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(kind)));
}

void print_text(const char* text) {
  char line[PRINT_BUFFER_SIZE];
  std::snprintf(line, sizeof line, "%s", text);
  print_status_text(line);
}

bool accepted(const RakNet::RakString& response) {
  const int status = RakNet::HttpStatusCode(response.C_String());
  return status >= 200 && status <= 299;
}

// Why the server refused: its own "error" text when it gave one, else the status code.
std::string refusal_reason(const RakNet::RakString& response, int content_offset) {
  const int status = RakNet::HttpStatusCode(response.C_String());
  std::string why = "answer " + std::to_string(status);
  if (content_offset >= 0 && static_cast<size_t>(content_offset) <= response.GetLength()) {
    json_error_t error;
    json_t* root = json_loads(response.C_String() + content_offset, 0, &error);
    const char* text = json_string_value(json_object_get(root, "error"));
    if (text && text[0]) why = std::string(text, strnlen(text, 200)) + " (" + why + ")";
    if (root) json_decref(root);
  }
  return why;
}

// Our own room could not be listed: nobody can find it, so waiting in it is pointless. The
// room is left without a quit notice (nobody quit) and the room list comes back.
void give_up_own_room(const std::string& why) {
  Game& game = *net_plugins.game;
  game.own_post_pending = false;
  if (game.phase != IN_ROOM) return;
  char line[PRINT_BUFFER_SIZE];
  std::snprintf(line, sizeof line, "The server did not list your game: %s.\n", why.c_str());
  print_status_text(line);
  {
    Lock lock(game_mutex);
    // The waiting dialog closes when the online menu opens; its time-out must not run on.
    net_link.wait_timer_active = 0;
  }
  leave_room(-1);  // -1: the player names and roles are reset as for a leave, but no notice
}

// The session whose room list request still awaits its answer, 0 for none (network thread
// only). Kept with its session number, so a request of an ended session is never taken for
// this one's.
unsigned list_pending_session = 0;

unsigned this_session() {
  Lock lock(game_mutex);
  return network_session_number();
}

// The list request got no answer, a refusal or one that does not read as a list: the player
// learns why and gets the online menu as after an empty list, to list again, create or leave,
// rather than "Downloading rooms..." for ever.
void room_list_failed(const std::string& why) {
  list_pending_session = 0;
  Game& game = *net_plugins.game;
  char line[PRINT_BUFFER_SIZE];
  std::snprintf(line, sizeof line, "The room list could not be downloaded: %s.\n", why.c_str());
  print_status_text(line);
  game.set_rooms_json(json_pack("{s:[]}", "GET"));
  publish_room_list(game.get_room_rows());
  char letter;
  {
    Lock lock(game_mutex);
    letter = net_link.command_letter;
  }
  if (list_follow_up(false, letter) != ListFollowUp::ShowMenu) return;
  Lock lock(game_mutex);
  if (!net_link.online_menu_dialog) net_link.show_online_menu_request = 1;
}

}  // namespace

void end_session_for_rooms_host(ConnectFailure reason, const char* why) {
  char line[PRINT_BUFFER_SIZE];
  std::snprintf(line, sizeof line, "%s", why);
  print_status_text(line);
  move_session(SessionEvent::Quit);
  Lock lock(game_mutex);
  net_link.wait_timer_active = 0;
  net_link.connect_failed_reason = reason;
  net_link.connect_failed_request = 1;
}

void Game::request_room_list() {
  print_text("Downloading rooms...\n");
  list_pending_session = this_session();
  transmit(RakNet::RakString::FormatForGET(room_list_uri(net_link.server_host).c_str()), Request::List);
}

// "Posted game session. In room." is printed when the server has accepted the post.
void post_room() {
  Game& game = *net_plugins.game;
  const bool placeholder = std::strcmp(game.room_name.C_String(), PLACEHOLDER_ROOM) == 0;
  std::string body = room_post_body(game.room_name.C_String(), net_plugins.rak_peer->GetMyGUID().ToString());
  transmit(RakNet::RakString::FormatForPOST(room_post_uri(net_link.server_host).c_str(), ROOMS_CONTENT_TYPE,
                                            body.c_str()),
           placeholder ? Request::PlaceholderPost : Request::OwnPost);
  if (!placeholder) game.own_post_pending = true;
}

void delete_room() {
  Game& game = *net_plugins.game;
  std::string body = room_delete_body(game.room_name.C_String());
  transmit(RakNet::RakString::FormatForPOST(room_delete_uri(net_link.server_host).c_str(), ROOMS_CONTENT_TYPE,
                                            body.c_str()),
           Request::Delete);
  game.row_id = -1;
}

void create_room() {
  Game& game = *net_plugins.game;
  std::string base;
  {
    Lock lock(game_mutex);
    base = net_link.room_base_name[0] ? net_link.room_base_name : "Unnamed";
  }
  std::string name = unique_room_name(base.c_str(), game.get_room_rows());
  game.room_name = PLACEHOLDER_ROOM;
  post_room();
  game.room_name = name.c_str();
  post_room();
  {
    Lock lock(game_mutex);
    RakNet::TM_World* world = net_plugins.team_manager->GetWorldWithId(TEAM_WORLD);
    for (const char* team_name : {"Team1", "Team2"}) {
      Team* team = new Team;
      team->SetNetworkIDManager(net_plugins.network_id_manager);
      team->team_name = team_name;
      if (world) world->ReferenceTeam(&team->tm_team, team->GetNetworkID(), false);
    }
    move_session(SessionEvent::CreateRoom);
    net_plugins.mesh->ResetHostCalculation();
  }
  print_text("(E)xit session\n");
}

void handle_http_answer() {
  Game& game = *net_plugins.game;
  RakNet::RakString sent, host, response;
  RakNet::SystemAddress from;
  int content_offset = -1;
  void* user_data = nullptr;
  if (!net_plugins.http->GetResponse(sent, host, response, from, content_offset, &user_data)) {
    // A request that could not be delivered or answered gets no answer at all: once nothing
    // is under way any more, our own post is known to have failed.
    const bool all_answered = !net_plugins.http->IsBusy() && !net_plugins.http->HasResponse();
    if (game.own_post_pending && all_answered) give_up_own_room("the server did not answer");
    if (list_pending_session != 0 && all_answered && list_pending_session == this_session())
      room_list_failed("the server did not answer");
    return;
  }
  const auto kind = static_cast<Request>(reinterpret_cast<std::uintptr_t>(user_data));
  if (kind == Request::OwnPost || kind == Request::PlaceholderPost) {
    const bool own = kind == Request::OwnPost;
    if (own) game.own_post_pending = false;
    if (accepted(response)) {
      print_text("Posted game session. In room.\n");
    } else if (own) {
      give_up_own_room(refusal_reason(response, content_offset));
    } else {
      // A refused placeholder would be posted again after every list: once is enough.
      game.placeholder_refused = true;
    }
    return;
  }
  if (kind == Request::Delete) return;
  list_pending_session = 0;
  if (!accepted(response)) {
    room_list_failed(refusal_reason(response, content_offset));
    return;
  }
  if (response.GetLength() == 0 || content_offset < 0 ||
      static_cast<size_t>(content_offset) > response.GetLength()) {
    room_list_failed("the answer was empty");
    return;
  }
  json_t* root = parse_rooms_answer(response.C_String() + content_offset);
  if (!root) {
    room_list_failed("the answer is not a room list");
    return;
  }
  clean_room_rows(root);
  game.set_rooms_json(root);
  bool one_real_room = publish_room_list(game.get_room_rows()) && !game.placeholder_refused;
  char letter;
  {
    Lock lock(game_mutex);
    letter = net_link.command_letter;
  }
  switch (list_follow_up(one_real_room, letter)) {
    case ListFollowUp::PostPlaceholder: {
      RakNet::RakString kept = game.room_name;
      game.room_name = PLACEHOLDER_ROOM;
      post_room();
      game.room_name = kept;
      move_session(SessionEvent::SingleRealRoom);
      break;
    }
    case ListFollowUp::ShowMenu: {
      Lock lock(game_mutex);
      if (!net_link.online_menu_dialog) net_link.show_online_menu_request = 1;
      break;
    }
    case ListFollowUp::Nothing:
      break;
  }
}
