// The rooms server's requests and answers on the session's HTTP connection.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/room_list.h"
#include "online/session_commands.h"
#include "online/session_objects.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr unsigned short ROOMS_HTTP_PORT = 80;

void transmit(const RakNet::RakString& request) {
  net_plugins.http->TransmitRequest(request.C_String(), net_link.server_host, ROOMS_HTTP_PORT, false, 4);
}

void print_text(const char* text) {
  char line[PRINT_BUFFER_SIZE];
  std::snprintf(line, sizeof line, "%s", text);
  print_status_text(line);
}

}  // namespace

void Game::request_room_list() {
  print_text("Downloading rooms...\n");
  transmit(RakNet::RakString::FormatForGET(room_list_uri(net_link.server_host).c_str()));
}

void post_room() {
  Game& game = *net_plugins.game;
  std::string body = room_post_body(game.room_name.C_String(), net_plugins.rak_peer->GetMyGUID().ToString());
  transmit(RakNet::RakString::FormatForPOST(room_post_uri(net_link.server_host).c_str(), ROOMS_CONTENT_TYPE,
                                            body.c_str()));
  print_text("Posted game session. In room.\n");
}

void delete_room() {
  Game& game = *net_plugins.game;
  std::string body = room_delete_body(game.room_name.C_String());
  transmit(RakNet::RakString::FormatForPOST(room_delete_uri(net_link.server_host).c_str(), ROOMS_CONTENT_TYPE,
                                            body.c_str()));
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
  RakNet::RakString sent, host, response;
  RakNet::SystemAddress from;
  int content_offset = -1;
  if (!net_plugins.http->GetResponse(sent, host, response, from, content_offset)) return;
  if (response.GetLength() == 0 || content_offset < 0 ||
      static_cast<size_t>(content_offset) > response.GetLength())
    return;
  json_t* root = parse_rooms_answer(response.C_String() + content_offset);
  if (!root) return;
  Game& game = *net_plugins.game;
  clean_room_rows(root);
  game.set_rooms_json(root);
  bool one_real_room = publish_room_list(game.get_room_rows());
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
