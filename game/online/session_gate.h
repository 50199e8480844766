// The session's gate: who a packet's system is, what the session lets through to its
// plug-ins, giving up a join, and closing visitors that do not join.
#pragma once

#include <utility>
#include <vector>

#include "net/rak_types.h"
#include "online/session_phases.h"

namespace RakNet {
class PluginInterface2;
}  // namespace RakNet

// What the session knows of the systems it deals with, as classify_sender reads it.
struct SenderView {
  int phase = 0;
  RakNet::RakNetGUID self;
  RakNet::RakNetGUID rooms_host_guid;  // the facilitator we connected to, and its address
  RakNet::SystemAddress rooms_host_address;
  RakNet::RakNetGUID join_host_guid;  // the room host being joined, and where the punch reached it
  RakNet::SystemAddress join_host_address;
  std::vector<RakNet::RakNetGUID> mesh_guids;  // the members the host's 87 names
  std::vector<RakNet::SystemAddress> mesh_addresses;  // where the punches reached them
  // Admitted to our room, each with the address we reached it at.
  std::vector<std::pair<RakNet::RakNetGUID, RakNet::SystemAddress>> members;
  std::vector<RakNet::RakNetGUID> answered;  // visitors whose join request we answered with 87
};

// One packet as the gate sees it.
struct PacketFacts {
  unsigned char id = 0;
  RakNet::RakNetGUID guid;
  RakNet::SystemAddress address;
  bool made_locally = false;
};

// What the packet's system is to this session (SenderKind flags; SENDER_STRANGER when none).
unsigned classify_sender(const SenderView& view, const PacketFacts& packet);
// The same for a packet of the running session.
unsigned classify_sender(const RakNet::Packet* packet);

// The plug-in that goes ahead of every other one on the session's peer.
RakNet::PluginInterface2& session_gate_plugin();

// Ends the join being made (closing what it opened) and moves the session on `event`.
void give_up_join(SessionEvent event);
// Closes incoming connections that are neither in our room nor joining it.
void close_idle_visitors();
