// The session's gate: who sent a packet, whether it acts, the joined host's GUID, giving up
// a join, the visitor sweep.
#include "online/session_gate.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>

#include "net/packet_names.h"
#include "net/plugin_interface.h"
#include "net/rak_peer.h"
#include "online/message_window.h"
#include "online/net_plugins.h"
#include "online/session_commands.h"
#include "online/session_objects.h"

namespace {

std::string guid_text(const RakNet::RakNetGUID& guid) { return guid.ToString(); }

std::string address_text(const RakNet::SystemAddress& address) { return address.ToString(true, '|'); }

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
  const RakNet::SystemAddress& address = packet.address;
  const bool named = guid != RakNet::UNASSIGNED_RAKNET_GUID;
  const bool unnamed_attempt = !named && packet.made_locally;
  const bool punch_result = packet.made_locally && packet.id >= RakNet::ID_NAT_TARGET_NOT_CONNECTED &&
                            packet.id <= RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED;
  unsigned kinds = 0;
  if (named && guid == view.rooms_host_guid && address == view.rooms_host_address) kinds |= SENDER_ROOMS_HOST;
  // No connection carries our own GUID: only our plug-ins name us.
  if (named && packet.made_locally && guid == view.self) kinds |= SENDER_SELF;
  if (view.join_host_guid != RakNet::UNASSIGNED_RAKNET_GUID &&
      view.join_host_address != RakNet::UNASSIGNED_SYSTEM_ADDRESS && address == view.join_host_address &&
      (guid == view.join_host_guid || unnamed_attempt))
    kinds |= SENDER_EXPECTED_HOST;
  if (view.phase == PUNCH_TO_ROOM_HOST && named && punch_result && guid == view.join_host_guid)
    kinds |= SENDER_PUNCH_TARGET;
  if (view.phase == PUNCH_TO_MESH) {
    const bool punched = named && punch_result && listed(view.mesh_guids, guid);
    const bool reached = !punch_result && listed(view.mesh_addresses, address) &&
                         ((named && listed(view.mesh_guids, guid)) || unnamed_attempt);
    if (punched || reached) kinds |= SENDER_PUNCH_TARGET;
  }
  for (const auto& member : view.members)
    if (named && member.first == guid && member.second == address) kinds |= SENDER_MEMBER;
  if (named && listed(view.answered, guid)) kinds |= SENDER_ANSWERED;
  return kinds ? kinds : SENDER_STRANGER;
}

namespace {

// Where each system admitted to our room was reached. Network thread only.
std::map<RakNet::RakNetGUID, RakNet::SystemAddress> member_addresses;
DropLog drop_log;
// The GUID the peer keeps for the host being joined, and the one address it takes it from.
RakNet::RakNetGUID reserved_guid;
RakNet::SystemAddress reserved_at;

bool claims_membership(RakNet::RakNetGUID guid) {
  // The mesh takes a member in on the acceptance; the room's own list follows with the host.
  return is_room_member(guid) || net_plugins.mesh->HasParticipant(guid);
}

void print_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) print_status_format("%s\n", line.c_str());
}

}  // namespace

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
  if (claims_membership(packet->guid)) {
    // Admitted systems are noted with their address; one the mesh has just taken in is still
    // on the connection it was taken in on.
    auto noted = member_addresses.find(packet->guid);
    view.members.push_back({packet->guid, noted != member_addresses.end()
                                              ? noted->second
                                              : p.rak_peer->GetSystemAddressFromGuid(packet->guid)});
  }
  auto visitor = p.visitors.find(packet->guid);
  if (visitor != p.visitors.end() && visitor->second.answered) view.answered.push_back(packet->guid);
  PacketFacts facts;
  facts.id = packet->length ? packet->data[0] : 0;
  facts.guid = packet->guid;
  facts.address = packet->systemAddress;
  facts.made_locally = packet->wasGeneratedLocally;
  return classify_sender(view, facts);
}

// ---- dropped packets ----

constexpr size_t DropLog::MAX_PAIRS;
constexpr std::chrono::seconds DropLog::PRINT_INTERVAL;
constexpr std::chrono::seconds DropLog::QUIET;

std::string DropLog::counted_line(const std::pair<RakNet::RakNetGUID, unsigned char>& key, unsigned count) {
  return std::string("Dropped ") + RakNet::PacketLogger::BaseIDTOString(key.second) + " from " +
         key.first.ToString() + " " + std::to_string(count) + " more times";
}

std::vector<std::string> DropLog::drop(RakNet::RakNetGUID sender, unsigned char id, Clock::time_point now) {
  const auto key = std::make_pair(sender, id);
  auto it = pairs_.find(key);
  if (it == pairs_.end()) {
    if (pairs_.size() >= MAX_PAIRS) {
      if (others_++ == 0) others_printed_ = now;
      return {};
    }
    Count& count = pairs_[key];
    count.last_drop = count.last_print = now;
    return {std::string("Dropped ") + RakNet::PacketLogger::BaseIDTOString(id) + " from " + sender.ToString()};
  }
  Count& count = it->second;
  ++count.unprinted;
  count.last_drop = now;
  if (now - count.last_print < PRINT_INTERVAL) return {};
  std::vector<std::string> lines{counted_line(key, count.unprinted)};
  count.unprinted = 0;
  count.last_print = now;
  return lines;
}

std::vector<std::string> DropLog::flush(Clock::time_point now) {
  std::vector<std::string> lines;
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    Count& count = it->second;
    const bool stopped = now - count.last_drop >= QUIET;
    if (count.unprinted && (stopped || now - count.last_print >= PRINT_INTERVAL)) {
      lines.push_back(counted_line(it->first, count.unprinted));
      count.unprinted = 0;
      count.last_print = now;
    }
    it = stopped ? pairs_.erase(it) : std::next(it);
  }
  if (others_ && (pairs_.empty() || now - others_printed_ >= PRINT_INTERVAL)) {
    lines.push_back("Dropped " + std::to_string(others_) + " packets from other systems");
    others_ = 0;
    others_printed_ = now;
  }
  return lines;
}

namespace {

// Put ahead of every other plug-in, so that what the session does not expect reaches none
// of them: the mesh, the replicas, the ready event and the peer messages only see what the
// gate's table lets through.
class SessionGate : public RakNet::PluginInterface2 {
 public:
  // Before every receive, so the reservation is in place before any greeting is read.
  void Update() override { hold_join_host_guid(); }
  RakNet::PluginReceiveResult OnReceive(RakNet::Packet* packet) override {
    if (!net_plugins.game || packet->length == 0) return RakNet::RR_CONTINUE_PROCESSING;
    const Verdict verdict =
        judge_message(net_plugins.game->phase, packet->data[0], packet->wasGeneratedLocally, classify_sender(packet));
    if (verdict == Verdict::Act) return RakNet::RR_CONTINUE_PROCESSING;
    if (verdict == Verdict::DropAndClose) {
      // Once per connection: what is still queued from it after the close goes unsaid.
      if (net_plugins.rak_peer->GetConnectionState(packet->guid) == RakNet::IS_CONNECTED) {
        print_status_format("Dropped %s from %s and closed its connection\n", id_name(packet),
                            guid_text(packet->guid).c_str());
        net_plugins.visitors.erase(packet->guid);
        net_plugins.rak_peer->CloseConnection(packet->guid, true, 0, RakNet::LOW_PRIORITY);
      }
    } else {
      print_lines(drop_log.drop(packet->guid, packet->data[0], std::chrono::steady_clock::now()));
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
  print_lines(drop_log.flush(now));
  for (auto it = member_addresses.begin(); it != member_addresses.end();)
    it = claims_membership(it->first) ? std::next(it) : member_addresses.erase(it);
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
    print_status_format("Closing the connection of %s: not joining\n", guid_text(guid).c_str());
    p.rak_peer->CloseConnection(guid, true, 0, RakNet::LOW_PRIORITY);
    it = p.visitors.erase(it);
  }
}

void note_room_member(RakNet::RakNetGUID guid) {
  const RakNet::SystemAddress address = net_plugins.rak_peer->GetSystemAddressFromGuid(guid);
  if (address != RakNet::UNASSIGNED_SYSTEM_ADDRESS) member_addresses[guid] = address;
}

void reset_session_gate() {
  member_addresses.clear();
  drop_log = DropLog();
  reserved_guid = RakNet::UNASSIGNED_RAKNET_GUID;
  reserved_at = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
}

// The host's GUID is public (the room list shows it), so anyone may greet under it. While we
// punch to that host, connect to it and punch to its members, the peer takes that GUID only
// from the address the punch reached (from nowhere before that), however often others claim
// it, and closes a connection that already holds it from elsewhere. Once the join ends, in
// the room or given up, the GUID is free again.
void hold_join_host_guid() {
  NetPlugins& p = net_plugins;
  if (!p.game || !p.rak_peer) return;
  const int phase = p.game->phase;
  const bool joining = phase == PUNCH_TO_ROOM_HOST || phase == CONNECT_ROOM_HOST || phase == PUNCH_TO_MESH;
  const RakNet::RakNetGUID guid = joining ? p.join.host_guid : RakNet::UNASSIGNED_RAKNET_GUID;
  const RakNet::SystemAddress at = joining ? p.join.host_address : RakNet::UNASSIGNED_SYSTEM_ADDRESS;
  if (guid == reserved_guid && at == reserved_at) return;
  if (guid != RakNet::UNASSIGNED_RAKNET_GUID) {
    const RakNet::SystemAddress holder = p.rak_peer->GetSystemAddressFromGuid(guid);
    if (holder != RakNet::UNASSIGNED_SYSTEM_ADDRESS && holder != at) {
      print_status_format("Closing %s: it claims the host's GUID from another address\n", address_text(holder).c_str());
      p.visitors.erase(guid);  // the sweep closes by GUID, which is the real host's from now on
    }
  }
  p.rak_peer->ReserveGuid(guid, at);
  reserved_guid = guid;
  reserved_at = at;
}
