// The session's gate: who sent a packet, whether it acts, giving up a join, the visitor sweep.
#include "online/session_gate.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "net/packet_names.h"
#include "net/plugin_interface.h"
#include "online/message_window.h"
#include "online/net_plugins.h"
#include "online/session_commands.h"
#include "online/session_objects.h"

namespace {

void print_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_line(const char* format, ...) {
  char buffer[PRINT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  print_status_text(buffer);
}

std::string guid_text(const RakNet::RakNetGUID& guid) { return guid.ToString(); }

const char* id_name(const RakNet::Packet* packet) { return RakNet::PacketLogger::BaseIDTOString(packet->data[0]); }

template <typename T>
bool listed(const std::vector<T>& values, const T& value) {
  for (const T& v : values)
    if (v == value) return true;
  return false;
}

}  // namespace

// A report of our own connection attempt may name no GUID yet: then its address says which
// attempt it is.
unsigned classify_sender(const SenderView& view, const PacketFacts& packet) {
  const RakNet::RakNetGUID guid = packet.guid;
  const bool named = guid != RakNet::UNASSIGNED_RAKNET_GUID;
  const bool unnamed_attempt = !named && packet.made_locally;
  unsigned kinds = 0;
  if (named && guid == view.rooms_host_guid) kinds |= SENDER_ROOMS_HOST;
  if (named && guid == view.self) kinds |= SENDER_SELF;
  if (view.join_host_guid != RakNet::UNASSIGNED_RAKNET_GUID &&
      view.join_host_address != RakNet::UNASSIGNED_SYSTEM_ADDRESS && packet.address == view.join_host_address &&
      (guid == view.join_host_guid || unnamed_attempt))
    kinds |= SENDER_EXPECTED_HOST;
  if (view.phase == PUNCH_TO_ROOM_HOST && named && guid == view.join_host_guid) kinds |= SENDER_PUNCH_TARGET;
  if (view.phase == PUNCH_TO_MESH && ((named && listed(view.mesh_guids, guid)) ||
                                      (unnamed_attempt && listed(view.mesh_addresses, packet.address))))
    kinds |= SENDER_PUNCH_TARGET;
  for (const auto& member : view.members)
    if (named && member.first == guid) kinds |= SENDER_MEMBER;
  if (named && listed(view.answered, guid)) kinds |= SENDER_ANSWERED;
  return kinds ? kinds : SENDER_STRANGER;
}

unsigned classify_sender(const RakNet::Packet* packet) {
  const NetPlugins& p = net_plugins;
  const Game& game = *p.game;
  SenderView view;
  view.phase = game.phase;
  view.self = p.rak_peer->GetMyGUID();
  view.rooms_host_guid = game.server_guid;
  view.rooms_host_address = game.server_address;
  view.join_host_guid = p.join.host_guid;
  view.join_host_address = p.join.host_address;
  view.mesh_guids = p.join.mesh_guids;
  view.mesh_addresses = p.join.mesh_addresses;
  // The mesh takes a member in on the acceptance; the room's own list follows with the host.
  if (is_room_member(packet->guid) || p.mesh->HasParticipant(packet->guid))
    view.members.push_back({packet->guid, packet->systemAddress});
  auto visitor = p.visitors.find(packet->guid);
  if (visitor != p.visitors.end() && visitor->second.answered) view.answered.push_back(packet->guid);
  PacketFacts facts;
  facts.id = packet->length ? packet->data[0] : 0;
  facts.guid = packet->guid;
  facts.address = packet->systemAddress;
  facts.made_locally = packet->wasGeneratedLocally;
  return classify_sender(view, facts);
}

namespace {

// Put ahead of every other plug-in, so that what the session does not expect reaches none
// of them: the mesh, the replicas, the ready event and the peer messages only see what the
// gate's table lets through.
class SessionGate : public RakNet::PluginInterface2 {
 public:
  RakNet::PluginReceiveResult OnReceive(RakNet::Packet* packet) override {
    if (!net_plugins.game || packet->length == 0) return RakNet::RR_CONTINUE_PROCESSING;
    const Verdict verdict =
        judge_message(net_plugins.game->phase, packet->data[0], packet->wasGeneratedLocally, classify_sender(packet));
    if (verdict == Verdict::Act) return RakNet::RR_CONTINUE_PROCESSING;
    if (verdict == Verdict::DropAndClose &&
        net_plugins.rak_peer->GetConnectionState(packet->guid) == RakNet::IS_CONNECTED) {
      print_line("Dropped %s from %s and closed its connection\n", id_name(packet), guid_text(packet->guid).c_str());
      net_plugins.visitors.erase(packet->guid);
      net_plugins.rak_peer->CloseConnection(packet->guid, true, 0, RakNet::LOW_PRIORITY);
    } else if (verdict == Verdict::Drop) {
      print_line("Dropped %s from %s\n", id_name(packet), guid_text(packet->guid).c_str());
      // A connection of ours that nothing wants any more (a join given up meanwhile).
      if (packet->wasGeneratedLocally && packet->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED)
        net_plugins.rak_peer->CloseConnection(packet->guid, true, 0, RakNet::LOW_PRIORITY);
    }
    return RakNet::RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
};

SessionGate session_gate;

}  // namespace

RakNet::PluginInterface2& session_gate_plugin() { return session_gate; }

// Every give-up closes what the join opened, so that a later try can connect again; the host
// learns it from the 89 (when its 87 came) and the closed connection.
void give_up_join(SessionEvent event) {
  NetPlugins& p = net_plugins;
  JoinTarget& join = p.join;
  if (join.host_guid != RakNet::UNASSIGNED_RAKNET_GUID) p.mesh->AbandonVerifiedJoin(join.host_guid);
  if (join.host_address != RakNet::UNASSIGNED_SYSTEM_ADDRESS)
    p.rak_peer->CloseConnection(RakNet::AddressOrGUID(join.host_address), true, 0, RakNet::LOW_PRIORITY);
  for (const RakNet::SystemAddress& address : join.mesh_addresses)
    p.rak_peer->CloseConnection(RakNet::AddressOrGUID(address), true, 0, RakNet::LOW_PRIORITY);
  join = JoinTarget();
  move_session(event);
}

void close_idle_visitors() {
  NetPlugins& p = net_plugins;
  const auto now = std::chrono::steady_clock::now();
  for (auto it = p.visitors.begin(); it != p.visitors.end();) {
    const Visitor& v = it->second;
    const RakNet::RakNetGUID guid = it->first;
    if (is_room_member(guid) || p.mesh->HasParticipant(guid) || guid == p.game->server_guid) {
      it = p.visitors.erase(it);
      continue;
    }
    const bool keep = v.answered ? now - v.answered_at < std::chrono::milliseconds(ANSWERED_JOIN_LIMIT_MS)
                                 : !v.refused && now - v.since < std::chrono::milliseconds(visitor_idle_limit_ms);
    if (keep) {
      ++it;
      continue;
    }
    print_line("Closing the connection of %s: not joining\n", guid_text(guid).c_str());
    p.rak_peer->CloseConnection(guid, true, 0, RakNet::LOW_PRIORITY);
    it = p.visitors.erase(it);
  }
}
