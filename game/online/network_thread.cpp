// The network thread of an online session: set-up, one pass every 30 ms, teardown.
#include "online/network_thread.h"

#include <sys/socket.h>

#include <strings.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "online/course_transfer.h"
#include "online/message_window.h"
#include "net/packet_names.h"
#include "net/rak_peer.h"
#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/rooms_client.h"
#include "online/session_commands.h"
#include "online/session_control.h"
#include "online/session_objects.h"
#include "online/session_gate.h"
#include "online/session_phases.h"
#include "online/upnp_port.h"

// Every pointer is null between sessions; set_up_session fills it and tear_down_session resets it
// to a fresh NetPlugins.
NetPlugins net_plugins;
// Passed to SetTimeoutTime for every connection: a system silent this long, 30 s by default,
// counts as lost.
unsigned network_peer_timeout_ms = 30000;
unsigned visitor_idle_limit_ms = DEFAULT_VISITOR_IDLE_LIMIT_MS;
void (*phase_observer)(int phase) = nullptr;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Both join messages are a single byte sent by send_one_byte: the first id free for the game, and
// the one after it.
constexpr unsigned char JOIN_REQUEST_ID = RakNet::ID_USER_PACKET_ENUM;
constexpr unsigned char JOIN_REFUSED_ID = RakNet::ID_USER_PACKET_ENUM + 1;
// Serves both as the peer's connection slots and as its limit on incoming connections.
constexpr int MAX_CONNECTIONS = 8;
// Slept after each pass, so the thread runs at most about 33 passes a second.
constexpr auto PASS_INTERVAL = std::chrono::milliseconds(30);
constexpr auto ROOMS_FLUSH_TIME = std::chrono::milliseconds(1000);

// Goes through print_status_text, so while a game runs these lines reach only the observer and the
// trace; anything over 511 characters is cut.
void print_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_line(const char* format, ...) {
  char buffer[PRINT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  print_status_text(buffer);
}

// '|' separates host and port. Without the port the text is the bare host that Connect needs.
std::string address_text(const RakNet::SystemAddress& address, bool with_port = true) {
  return address.ToString(with_port, '|');
}

std::string guid_text(const RakNet::RakNetGUID& guid) { return guid.ToString(); }

const char* id_name(const RakNet::Packet* packet) { return RakNet::PacketLogger::BaseIDTOString(packet->data[0]); }

// Valid only while a session exists: game is null before set-up and after teardown.
int phase() { return net_plugins.game->phase; }

// Reliable and ordered on channel 0, high priority, to that one system only, since broadcast is
// false.
void send_one_byte(unsigned char id, const RakNet::AddressOrGUID& target) {
  char byte = static_cast<char>(id);
  net_plugins.rak_peer->Send(&byte, 1, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, target, false);
}

// ---- set-up and teardown ----

bool set_up_session() {
  // Clears what a previous session left in the member list and the gate before anything can
  // connect.
  forget_room_members();
  reset_session_gate();
  unsigned session;
  {
    Lock lock(game_mutex);
    net_link.net_running = 1;
    // The session number is read in the same locked step that marks the thread running, and the
    // UPnP results are opened for that number.
    session = network_session_number();
  }
  open_upnp_results(session);
  print_line("Demonstrates networking elements for a P2P game on the PC, self-released,\n");
  print_line("with player hosted game servers\n");
  print_line("Difficulty: Advanced\n");

  NetPlugins& p = net_plugins;
  p.rak_peer = RakNet::RakPeerInterface::GetInstance();
  p.team_manager = RakNet::TeamManager::GetInstance();
  p.mesh = RakNet::FullyConnectedMesh2::GetInstance();
  p.network_id_manager = RakNet::NetworkIDManager::GetInstance();
  p.tcp = RakNet::TCPInterface::GetInstance();
  p.nat_punch = RakNet::NatPunchthroughClient::GetInstance();
  p.rpc = RakNet::RPC4::GetInstance();
  p.ready_event = RakNet::ReadyEvent::GetInstance();
  {
    Lock lock(game_mutex);
    p.replica_manager = new SampleRM3;
  }
  p.http = RakNet::HTTPConnection2::GetInstance();

  p.rak_peer->AttachPlugin(&session_gate_plugin());  // first: it decides what the others see
  p.rak_peer->AttachPlugin(p.mesh);
  p.rak_peer->AttachPlugin(p.team_manager);
  p.rak_peer->AttachPlugin(p.nat_punch);
  p.rak_peer->AttachPlugin(p.rpc);
  p.rak_peer->AttachPlugin(p.ready_event);
  p.rak_peer->AttachPlugin(p.replica_manager);
  // The course transfer rides on the same peer; detach_file_transfer undoes this in teardown
  // before the peer is destroyed.
  attach_file_transfer(p.rak_peer);
  // HTTP requests to the rooms server go over the TCP interface, not over the peer.
  p.tcp->AttachPlugin(p.http);

  p.team_manager->AddWorld(TEAM_WORLD);
  // With automatic management off here, in the mesh and in the replica manager, a connection does
  // not become a participant by connecting. on_new_host and on_verified_join_accepted add
  // participants explicitly.
  p.team_manager->SetAutoManageConnections(false);
  p.mesh->SetAutoparticipateConnections(false);
  {
    Lock lock(game_mutex);
    p.replica_manager->SetNetworkIDManager(p.network_id_manager, TEAM_WORLD);
    p.replica_manager->SetAutoManageConnections(false, true);
  }

  p.game = new Game;
  p.game->SetNetworkIDManager(p.network_id_manager);
  // Each system gives its own Game network ID 0.
  p.game->SetNetworkID(0);
  {
    Lock lock(game_mutex);
    p.replica_manager->Reference(p.game);
  }

  p.own_user = new User;
  p.own_user->SetNetworkIDManager(p.network_id_manager);
  // The user name is this system's own GUID as text.
  p.own_user->user_name = guid_text(p.rak_peer->GetMyGUID()).c_str();
  if (RakNet::TM_World* world = p.team_manager->GetWorldWithId(TEAM_WORLD))
    world->ReferenceTeamMember(&p.own_user->tm_team_member, p.own_user->GetNetworkID());

  RakNet::SocketDescriptor socket(0, nullptr);
  socket.socketFamily = AF_INET;
  // Port 0 lets the system choose the port; one socket, IPv4 only. On failure the session ends at
  // once, and run_network_thread still runs the teardown.
  if (p.rak_peer->Startup(MAX_CONNECTIONS, &socket, 1, -99999) != RakNet::RAKNET_STARTED) {
    // The player must learn why online play ends at once.
    end_session_for_rooms_host(NETWORK_DOWN, "Could not start networking.\n");
    return false;
  }
  p.rak_peer->SetMaximumIncomingConnections(MAX_CONNECTIONS);
  p.rak_peer->SetMaximumIncomingConnectionsPerAddress(MAX_INCOMING_PER_ADDRESS);
  // Every system that connects to a game does so after a punch, which introduces it on both
  // sides (the joiner to its host, a member to the mesh): anyone else is not answered at all.
  p.rak_peer->SetOnlyIntroducedConnects(true);
  p.rak_peer->SetTimeoutTime(network_peer_timeout_ms, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
  print_line("Our guid is %s\n", guid_text(p.rak_peer->GetMyGUID()).c_str());
  print_line("Started on %s\n", address_text(p.rak_peer->GetMyBoundAddress()).c_str());
  // Port 0 again, with no incoming TCP connections and one connection at most.
  p.tcp->Start(0, 0, 1, -99999, AF_INET, nullptr);
  // on_connection_accepted treats a connection accepted in this phase as the rooms host.
  p.game->enter_phase(CONNECT_ROOMS_HOST);
  return true;
}

// Gives the rooms server's last requests (a room's delete when the player left it just before
// the session ended) a short time to go out.
void flush_rooms_requests() {
  NetPlugins& p = net_plugins;
  const auto deadline = std::chrono::steady_clock::now() + ROOMS_FLUSH_TIME;
  // TCP packets are received and dropped while waiting. At 10 ms a round the wait lasts about 100
  // rounds at most.
  while (p.http->IsBusy() && std::chrono::steady_clock::now() < deadline) {
    for (RakNet::Packet* packet = p.tcp->Receive(); packet; packet = p.tcp->Receive())
      p.tcp->DeallocatePacket(packet);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void tear_down_session() {
  NetPlugins& p = net_plugins;
  // Runs first, while the TCP interface is still started; it is stopped only near the end.
  flush_rooms_requests();
  // Blocks up to 100 ms so connected systems are told of the disconnection, on channel 0 at low
  // priority.
  p.rak_peer->Shutdown(100, 0, RakNet::LOW_PRIORITY);
  {
    Lock lock(game_mutex);
    while (!p.game->teams.empty()) delete p.game->teams.back();
    while (!p.game->users.empty()) delete p.game->users.back();
    delete p.game;
    p.game = nullptr;
    p.own_user = nullptr;
  }
  // An unfinished course receiver is withdrawn and its half-written file removed.
  detach_file_transfer(p.rak_peer);
  // The gate plugin outlives every session, so it is detached before the peer is destroyed and can
  // be attached again at the next set-up.
  p.rak_peer->DetachPlugin(&session_gate_plugin());
  RakNet::RakPeerInterface::DestroyInstance(p.rak_peer);
  RakNet::TeamManager::DestroyInstance(p.team_manager);
  RakNet::FullyConnectedMesh2::DestroyInstance(p.mesh);
  RakNet::NatPunchthroughClient::DestroyInstance(p.nat_punch);
  RakNet::RPC4::DestroyInstance(p.rpc);
  RakNet::ReadyEvent::DestroyInstance(p.ready_event);
  {
    Lock lock(game_mutex);
    delete p.replica_manager;
  }
  RakNet::NetworkIDManager::DestroyInstance(p.network_id_manager);
  // Stopped only now, after the last HTTP use in flush_rooms_requests.
  p.tcp->Stop();
  RakNet::TCPInterface::DestroyInstance(p.tcp);
  RakNet::HTTPConnection2::DestroyInstance(p.http);
  // Resets every pointer to null and empties the join target and the visitor table, as the next
  // set-up expects.
  p = NetPlugins();
  reset_session_gate();
  close_upnp_results();

  Lock lock(game_mutex);
  // The next message-window text replaces the whole history, and mode 'J' lets status prints show
  // again. net_ended tells the game thread the session is over.
  message_window.window_reset = 'Y';
  message_window.window_mode = 'J';
  net_link.net_ended = 1;
  net_link.net_running = 0;
}

// ---- packets ----

// A visitor whose join ended without it: its connection goes on the next sweep.
void refuse_visitor(RakNet::RakNetGUID guid) {
  // An unknown GUID is ignored. Clearing answered takes the visitor out of the 30 s limit for
  // answered joins.
  auto it = net_plugins.visitors.find(guid);
  if (it == net_plugins.visitors.end()) return;
  it->second.answered = false;
  it->second.refused = true;
}

void on_connection_accepted(RakNet::Packet* packet) {
  print_line("ID_CONNECTION_REQUEST_ACCEPTED from %s,guid=%s\n", address_text(packet->systemAddress).c_str(),
             guid_text(packet->guid).c_str());
  Game& game = *net_plugins.game;
  // In this phase the accepted system is the rooms host. Its address and GUID are kept, it becomes
  // the facilitator for every later NAT punch, and then the UPnP port is opened.
  if (game.phase == CONNECT_ROOMS_HOST) {
    game.server_address = packet->systemAddress;
    game.server_guid = packet->guid;
    net_plugins.nat_punch->SetFacilitator(packet->systemAddress);
    open_upnp_port();
  } else if (game.phase == CONNECT_ROOM_HOST) {
    // Only the host being joined gets here (the gate's table).
    print_line("Asking host to join session...\n");
    // The host calculation is reset and the mesh is told to expect this host's verified-join
    // answer before the one-byte request goes out.
    net_plugins.mesh->ResetHostCalculation();
    net_plugins.mesh->ExpectVerifiedJoinAnswer(packet->guid);
    send_one_byte(JOIN_REQUEST_ID, RakNet::AddressOrGUID(packet->guid));
  }
}

// Connects to a system the punch reached, as the punch left its port open.
bool connect_to_punched(const RakNet::SystemAddress& address) {
  std::string host = address_text(address, false);
  RakNet::ConnectionAttemptResult result =
      net_plugins.rak_peer->Connect(host.c_str(), address.GetPort(), nullptr, 0, nullptr, 0, 12, 500, 0);
  if (result == RakNet::CONNECTION_ATTEMPT_STARTED) return true;
  print_line("Failed connect call to %s. Code=%i\n", host.c_str(), static_cast<int>(result));
  return false;
}

void on_already_connected(RakNet::Packet* packet) {
  print_line("ID_ALREADY_CONNECTED with guid %llu\n", static_cast<unsigned long long>(packet->guid.g));
  // No stranger can hold the host's GUID during a join (hold_join_host_guid), so this is a
  // host that is connected to us already, or a member that claims to be the host.
  print_line("Already connected to a system with that host's GUID. Try again.\n");
  give_up_join(SessionEvent::JoinGivenUp);
}

void on_connection_failed(RakNet::Packet* packet) {
  print_line("Failed to connect to %s. Reason %s\n", address_text(packet->systemAddress).c_str(), id_name(packet));
  // Read before the session moves, since move_session changes the phase. Only a failed connection
  // to the rooms host ends online play with the failure dialog; any other failure only ends the
  // join.
  bool leaving = phase() == CONNECT_ROOMS_HOST;
  if (leaving)
    move_session(SessionEvent::ConnectionAttemptFailed);
  else
    give_up_join(SessionEvent::ConnectionAttemptFailed);
  if (leaving) {
    Lock lock(game_mutex);
    net_link.connect_failed_request = 1;
  }
}

void on_connection_lost(RakNet::Packet* packet) {
  Game& game = *net_plugins.game;
  // Who it was, by its GUID and address: a connection that only claimed an expected GUID
  // from another address leaves nothing behind.
  const unsigned kinds = classify_sender(packet);
  // Sender kinds are tested as bit flags, so one sender may be both the rooms host and the
  // expected host.
  const bool rooms_host = kinds & SENDER_ROOMS_HOST;
  const bool joined_host = kinds & SENDER_EXPECTED_HOST;
  if (rooms_host && (game.phase == LIST_ROOMS || game.phase == PUNCH_TO_ROOM_HOST || game.phase == IN_ROOM)) {
    // Without the rooms host nothing can be found, joined or punched through: the session
    // ends with a dialog that says so. A room with both players in it goes on.
    print_line("Server connection lost. Reason %s.\n", id_name(packet));
    end_session_for_rooms_host(ROOMS_HOST_LOST, "Game session is no longer searchable.\n");
    return;
  }
  // Whatever it was, the lost connection is no longer a visitor.
  net_plugins.visitors.erase(packet->guid);
  if (game.phase == PUNCH_TO_ROOM_HOST && joined_host) {
    print_line("Lost connection during NAT punch to game host. Reason %s.\n", id_name(packet));
    give_up_join(SessionEvent::LostDuringPunch);
  } else if (rooms_host) {
    print_line("Server connection lost. Reason %s.\n", id_name(packet));
    print_line("Game session is no longer searchable.\n");
  } else {
    // Only the host we are joining, or a member of our room, leaves a room behind; anyone
    // else (a stranger, a refused third system) is only reported.
    bool joining = game.phase == CONNECT_ROOM_HOST || game.phase == PUNCH_TO_MESH;
    bool in_a_room = game.phase >= IN_ROOM && game.phase <= IN_GAME;
    if ((joining && joined_host) || (in_a_room && (kinds & SENDER_MEMBER))) leave_room(1);
    print_line("Peer connection lost. Reason %s.\n", id_name(packet));
  }
}

void on_downloads_complete() {
  // Waits until every connection of the team world has finished its download; in_lobby decides
  // which event moves the session.
  if (!net_plugins.replica_manager->GetAllConnectionDownloadsCompleted(TEAM_WORLD)) return;
  print_line("Completed all remote downloads\n");
  move_session(net_plugins.game->in_lobby ? SessionEvent::DownloadsCompleteInLobby
                                          : SessionEvent::DownloadsCompleteInGame);
}

void on_punch_failed(RakNet::Packet* packet) {
  print_line("NAT punch to %s failed. Reason %s\n", guid_text(packet->guid).c_str(), id_name(packet));
  print_line("MUST CREATE ROOM\n");
  give_up_join(SessionEvent::PunchFailed);
  Lock lock(game_mutex);
  message_window.window_mode = 'C';
}

void on_punch_succeeded(RakNet::Packet* packet) {
  int now = phase();
  // A punch result that arrives outside the two punch phases is ignored.
  if (now != PUNCH_TO_ROOM_HOST && now != PUNCH_TO_MESH) return;
  // The host's address is kept for the check that the joined host answers from where the punch
  // reached it; each mesh member's address is appended in arrival order.
  if (now == PUNCH_TO_ROOM_HOST)
    net_plugins.join.host_address = packet->systemAddress;
  else
    net_plugins.join.mesh_addresses.push_back(packet->systemAddress);
  std::string host = address_text(packet->systemAddress, false);
  if (!connect_to_punched(packet->systemAddress)) {
    give_up_join(SessionEvent::ConnectAfterPunchFailed);
  } else if (now == PUNCH_TO_ROOM_HOST) {
    print_line("NAT punch completed. Connecting to %s (game host)...\n", host.c_str());
    move_session(SessionEvent::PunchSucceeded);
  } else {
    print_line("NAT punch completed. Connecting to %s (game client)...\n", host.c_str());
  }
}

void on_all_ready(RakNet::Packet* packet) {
  print_line("Got ID_READY_EVENT_ALL_SET from %s\n", address_text(packet->systemAddress).c_str());
  print_line("All users ready.\n");
  // Only the mesh host is offered (B)egin; every other system only prints that all are ready.
  if (!net_plugins.mesh->IsHostSystem()) return;
  print_line("New options:\n");
  print_line("(B)egin gameplay\n");
  Lock lock(game_mutex);
  net_link.command_letter = 'B';
  net_link.wait_timer_active = 0;
  net_link.show_play_menu_request = 1;
}

void reference_all_replicas(bool with_teams) {
  Lock lock(game_mutex);
  // Teams are referenced only when asked; users always are.
  if (with_teams)
    for (Team* team : net_plugins.game->teams) net_plugins.replica_manager->Reference(team);
  for (User* user : net_plugins.game->users) net_plugins.replica_manager->Reference(user);
}

void on_new_host(RakNet::Packet* packet) {
  // After its id byte the packet carries the old host's GUID. UNASSIGNED means there was no
  // earlier host, so this is the mesh's first host calculation.
  RakNet::BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  RakNet::RakNetGUID old_host = RakNet::UNASSIGNED_RAKNET_GUID;
  in.Read(old_host);
  bool had_old_host = old_host != RakNet::UNASSIGNED_RAKNET_GUID;
  if (packet->guid == net_plugins.rak_peer->GetMyGUID()) {
    // When this system takes over from an old host, it leaves the room.
    if (had_old_host) {
      leave_room(1);
      print_line("ID_FCM2_NEW_HOST: Taking over as host from the old host. New options:\n");
    } else {
      print_line("ID_FCM2_NEW_HOST: We have become host for the first time. New options:\n");
    }
  } else if (had_old_host) {
    print_line("ID_FCM2_NEW_HOST: A new system %s has become host, GUID=%s\n",
               address_text(packet->systemAddress).c_str(), guid_text(packet->guid).c_str());
  } else {
    print_line("ID_FCM2_NEW_HOST: System %s is host, GUID=%s\n", address_text(packet->systemAddress).c_str(),
               guid_text(packet->guid).c_str());
  }
  // Participants and replicas are set up only after the first host calculation; a later host
  // change only prints.
  if (had_old_host) return;
  RakNet::DataStructures::List<RakNet::RakNetGUID> participants;
  net_plugins.mesh->GetParticipantList(participants);
  {
    Lock lock(game_mutex);
    // add_mesh_participant runs under game_mutex and note_room_member outside it; teams are
    // referenced only on the host.
    for (unsigned i = 0; i < participants.Size(); ++i) add_mesh_participant(participants[i]);
  }
  for (unsigned i = 0; i < participants.Size(); ++i) note_room_member(participants[i]);
  reference_all_replicas(net_plugins.mesh->IsHostSystem());
}

void on_verified_join_start(RakNet::Packet* packet) {
  if (phase() != CONNECT_ROOM_HOST) return;
  move_session(SessionEvent::VerifiedJoinStart);
  print_line("Host sent us system list. Doing NAT punch to each system...\n");
  RakNet::DataStructures::List<RakNet::SystemAddress> addresses;
  RakNet::DataStructures::List<RakNet::RakNetGUID> guids;
  RakNet::DataStructures::List<RakNet::BitStream*> user_data;
  net_plugins.mesh->GetVerifiedJoinRequiredProcessingList(packet->guid, addresses, guids, user_data);
  // The GUIDs the host listed become the join target's mesh members, and each is punched to
  // through the rooms server as facilitator.
  for (unsigned i = 0; i < guids.Size(); ++i) net_plugins.join.mesh_guids.push_back(guids[i]);
  for (unsigned i = 0; i < guids.Size(); ++i)
    net_plugins.nat_punch->OpenNAT(guids[i], net_plugins.game->server_address);
}

void on_verified_join_capable(RakNet::Packet* packet) {
  print_line("Client is capable of joining FullyConnectedMesh2.\n");
  Game& game = *net_plugins.game;
  // Only the first capable joiner is accepted, and it locks the game. A later one is rejected with
  // the reason text, and its visitor entry is marked refused.
  if (game.locked) {
    RakNet::BitStream reason;
    reason.Write(RakNet::RakString("Game is locked"));
    net_plugins.mesh->RespondOnVerifiedJoinCapable(packet, false, &reason);
    refuse_visitor(packet->guid);
  } else {
    net_plugins.mesh->RespondOnVerifiedJoinCapable(packet, true, nullptr);
    // A room takes two players.
    game.locked = true;
  }
}

void on_verified_join_accepted(RakNet::Packet* packet) {
  bool we_were_accepted = false;
  RakNet::DataStructures::List<RakNet::RakNetGUID> accepted;
  // we_were_accepted says whether this system is the one that joined; accepted lists the systems
  // that joined, and only the first of them is printed.
  net_plugins.mesh->GetVerifiedJoinAcceptedAdditionalData(packet, &we_were_accepted, accepted, nullptr);
  if (we_were_accepted)
    print_line("Game join request accepted\n");
  else if (accepted.Size() > 0)
    print_line("System %s joined the mesh\n", guid_text(accepted[0]).c_str());
  // Accepted systems are members now, so they leave the visitor table and its limits.
  for (unsigned i = 0; i < accepted.Size(); ++i) net_plugins.visitors.erase(accepted[i]);
  // With a known host the new members become participants and room members under the lock. Without
  // one, only this system's own acceptance moves the session.
  if (net_plugins.mesh->GetConnectedHost() != RakNet::UNASSIGNED_RAKNET_GUID) {
    Lock lock(game_mutex);
    for (unsigned i = 0; i < accepted.Size(); ++i) {
      add_mesh_participant(accepted[i]);
      note_room_member(accepted[i]);
    }
    if (we_were_accepted) move_session(SessionEvent::AcceptedWithHost);
  } else if (we_were_accepted) {
    move_session(SessionEvent::AcceptedNoHost);
  }
  print_line("(E)xit room\n");
}

void on_verified_join_rejected(RakNet::Packet* packet) {
  RakNet::BitStream additional;
  net_plugins.mesh->GetVerifiedJoinRejectedAdditionalData(packet, &additional);
  RakNet::RakString reason;
  additional.Read(reason);
  print_line("Join rejected. Reason=%s\n", reason.C_String());
  give_up_join(SessionEvent::JoinRejected);
}

void on_team_assigned(RakNet::Packet* packet) {
  print_line("ID_TEAM_BALANCER_TEAM_ASSIGNED for\n");
  RakNet::TM_World* world = nullptr;
  RakNet::TM_TeamMember* member = nullptr;
  RakNet::BitStream in(packet->data, packet->length, false);
  net_plugins.team_manager->DecodeTeamAssigned(&in, &world, &member);
  // A message that does not decode to both a world and a member ends after its first printed line.
  if (!world || !member) return;
  User* user = static_cast<User*>(member->GetOwner());
  print_line("worldId=%i teamMember=%s\n", static_cast<int>(world->GetWorldId()),
             user ? user->user_name.C_String() : "");
  RakNet::TM_Team* team = member->GetCurrentTeam();
  Team* owner = team ? static_cast<Team*>(team->GetOwner()) : nullptr;
  if (owner)
    print_line(" on team %s\n", owner->team_name.C_String());
  else
    print_line(" not on team\n");
}

bool created_this_room() {
  Lock lock(game_mutex);
  // A role of "player1", in any letter case, marks the system that created the room.
  return strcasecmp(net_link.session_role, "player1") == 0;
}

// Only the creator of an open room starts a verified join; a room that has its two players
// says so at once, without its member list; a system without a room refuses.
void on_join_request(RakNet::Packet* packet) {
  Game& game = *net_plugins.game;
  // emplace keeps an entry that already exists, so a repeated request does not restart the
  // visitor's first-seen time.
  Visitor& visitor = net_plugins.visitors.emplace(packet->guid, Visitor{std::chrono::steady_clock::now()}).first->second;
  if (game.phase == IN_ROOM && !game.locked && created_this_room()) {
    print_line("Got request from client to join session.\nExecuting StartVerifiedJoin()\n");
    net_plugins.mesh->StartVerifiedJoin(packet->guid);
    visitor.answered = true;
    // answered_at starts the visitor's 30 s limit for a join that has begun.
    visitor.answered_at = std::chrono::steady_clock::now();
  } else if (game.phase >= IN_ROOM) {
    RakNet::BitStream reason;
    reason.Write(RakNet::RakString("Game is locked"));
    // Rejected at once, without the verified-join exchange and without the member list.
    net_plugins.mesh->RejectVerifiedJoinAtOnce(packet->guid, &reason);
    visitor.refused = true;
  } else {
    // Before any room exists the refusal is the one-byte JOIN_REFUSED_ID, which the asker handles
    // in on_join_refused.
    send_one_byte(JOIN_REFUSED_ID, RakNet::AddressOrGUID(packet->guid));
    visitor.refused = true;
  }
}

void on_join_refused(RakNet::Packet*) {
  print_line("Join request denied\n");
  give_up_join(SessionEvent::JoinRefused);
}

void on_join_failed(RakNet::Packet* packet) {
  print_line("System %s could not join the mesh\n", guid_text(packet->guid).c_str());
  refuse_visitor(packet->guid);
}

void handle_packet(RakNet::Packet* packet) {
  // An empty packet has no id byte to switch on.
  if (packet->length == 0) return;
  switch (packet->data[0]) {
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
      on_connection_accepted(packet);
      break;
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
    case RakNet::ID_NO_FREE_INCOMING_CONNECTIONS:
    case RakNet::ID_CONNECTION_BANNED:
    case RakNet::ID_INVALID_PASSWORD:
    case RakNet::ID_INCOMPATIBLE_PROTOCOL_VERSION:
    case RakNet::ID_IP_RECENTLY_CONNECTED:
      on_connection_failed(packet);
      break;
    case RakNet::ID_ALREADY_CONNECTED:
      on_already_connected(packet);
      break;
    case RakNet::ID_NEW_INCOMING_CONNECTION:
      print_line("ID_NEW_INCOMING_CONNECTION from %s. guid=%s.\n", address_text(packet->systemAddress).c_str(),
                 guid_text(packet->guid).c_str());
      // Assignment replaces any earlier entry for this GUID and restarts its idle time, unlike the
      // emplace in on_join_request.
      net_plugins.visitors[packet->guid] = Visitor{std::chrono::steady_clock::now()};
      break;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
    case RakNet::ID_CONNECTION_LOST:
      on_connection_lost(packet);
      break;
    case RakNet::ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE:
      on_downloads_complete();
      break;
    case RakNet::ID_NAT_TARGET_NOT_CONNECTED:
    case RakNet::ID_NAT_TARGET_UNRESPONSIVE:
    case RakNet::ID_NAT_CONNECTION_TO_TARGET_LOST:
    case RakNet::ID_NAT_ALREADY_IN_PROGRESS:  // someone else keeps that target busy
    case RakNet::ID_NAT_PUNCHTHROUGH_FAILED:
      on_punch_failed(packet);
      break;
    case RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
      on_punch_succeeded(packet);
      break;
    case RakNet::ID_READY_EVENT_SET:
      print_line("Got ID_READY_EVENT_SET from %s\n", address_text(packet->systemAddress).c_str());
      break;
    case RakNet::ID_READY_EVENT_UNSET:
      print_line("Got ID_READY_EVENT_UNSET from %s\n", address_text(packet->systemAddress).c_str());
      break;
    case RakNet::ID_READY_EVENT_ALL_SET:
      on_all_ready(packet);
      break;
    case RakNet::ID_FCM2_NEW_HOST:
      on_new_host(packet);
      break;
    case RakNet::ID_FCM2_VERIFIED_JOIN_START:
      on_verified_join_start(packet);
      break;
    case RakNet::ID_FCM2_VERIFIED_JOIN_CAPABLE:
      on_verified_join_capable(packet);
      break;
    case RakNet::ID_FCM2_VERIFIED_JOIN_ACCEPTED:
      on_verified_join_accepted(packet);
      break;
    case RakNet::ID_FCM2_VERIFIED_JOIN_REJECTED:
      on_verified_join_rejected(packet);
      break;
    case RakNet::ID_FCM2_VERIFIED_JOIN_FAILED:
      on_join_failed(packet);
      break;
    case RakNet::ID_TEAM_BALANCER_TEAM_ASSIGNED:
      on_team_assigned(packet);
      break;
    case JOIN_REQUEST_ID:
      on_join_request(packet);
      break;
    case JOIN_REFUSED_ID:
      on_join_refused(packet);
      break;
    // Any other id is ignored here.
    default:
      break;
  }
}

// ---- one pass ----

void run_pass() {
  NetPlugins& p = net_plugins;
  // Peer packets come first, so the steps below see what this pass received.
  receive_packet_batch(p.rak_peer, handle_packet);

  p.tcp->HasCompletedConnectionAttempt();
  // Bounded like the peer's packets: the rest waits for the next pass.
  for (int handled = 0; handled < MAX_PACKETS_PER_PASS; ++handled) {
    RakNet::Packet* packet = p.tcp->Receive();
    if (!packet) break;
    p.tcp->DeallocatePacket(packet);
  }
  p.tcp->HasFailedConnectionAttempt();
  p.tcp->HasLostConnection();
  handle_http_answer();

  bool upnp_done = false, back_to_rooms = false;
  {
    Lock lock(game_mutex);
    // Each flag is read and cleared in one locked step, so a request from the game thread is acted
    // on once; the session move runs after the lock is released.
    if (net_link.upnp_finished) {
      net_link.upnp_finished = 0;
      upnp_done = true;
    }
  }
  if (upnp_done) move_session(SessionEvent::UpnpFinished);
  {
    Lock lock(game_mutex);
    if (net_link.back_to_rooms_request) {
      net_link.back_to_rooms_request = 0;
      // Going back to the room list also sets the command letter to 'D'.
      net_link.command_letter = 'D';
      back_to_rooms = true;
    }
  }
  if (back_to_rooms) move_session(SessionEvent::BackToRooms);

  // Visitors are swept before the command step runs.
  close_idle_visitors();
  run_command_step();

  bool quit = false;
  {
    Lock lock(game_mutex);
    if (net_link.quit_request) {
      net_link.quit_request = 0;
      quit = true;
    }
  }
  // Quit is handled after the command step, in the same pass.
  if (quit) {
    print_line("Quitting.\n");
    move_session(SessionEvent::Quit);
  }
  if (p.game->phase == IN_GAME) {
    Lock lock(game_mutex);
    // Set again on every pass while a game runs; mode 'Z' keeps status prints out of the window.
    message_window.window_mode = 'Z';
  }
}

}  // namespace

// The handler gets each packet before it is deallocated, so it must not keep the pointer. Returns
// how many packets were handled, at most MAX_PACKETS_PER_PASS.
int receive_packet_batch(RakNet::RakPeerInterface* peer, void (*handle)(RakNet::Packet*)) {
  // Bounded, so that a stranger's flood cannot keep the pass from its quit step; what is left
  // waits for the next pass.
  int handled = 0;
  while (handled < MAX_PACKETS_PER_PASS) {
    RakNet::Packet* packet = peer->Receive();
    if (!packet) break;
    handle(packet);
    peer->DeallocatePacket(packet);
    ++handled;
  }
  return handled;
}

void run_network_thread() {
  if (set_up_session()) {
    // The phase is checked after each 30 ms sleep; passes repeat until it is LEAVE.
    while (net_plugins.game->phase != LEAVE) {
      run_pass();
      std::this_thread::sleep_for(PASS_INTERVAL);
    }
  } else {
    // Without a peer the session cannot run; it still ends through the teardown.
  }
  tear_down_session();
}
