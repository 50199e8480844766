// The session's gate: who a packet's system is, what the session lets through to its
// plug-ins, keeping the joined host's GUID for it, giving up a join, and closing visitors
// that do not join.
#pragma once

#include <chrono>
#include <map>
#include <string>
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
// A GUID is only a claim: a system is the host being joined, a punch target or a member only
// by its GUID together with the address it was reached at. The punch results our own
// plug-in makes name the target by GUID alone; in phase 3 no connection is the host.
unsigned classify_sender(const SenderView& view, const PacketFacts& packet);
// The same for a packet of the running session.
unsigned classify_sender(const RakNet::Packet* packet);

// The plug-in that goes ahead of every other one on the session's peer.
RakNet::PluginInterface2& session_gate_plugin();

// Lines about dropped packets, at a constant cost whatever a sender does: the first drop of
// a (sender, message) pair is printed, later ones are counted and printed as one line every
// few seconds and when they stop. Pairs beyond a bound share one count.
class DropLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t MAX_PAIRS = 64;
  static constexpr std::chrono::seconds PRINT_INTERVAL{5};
  static constexpr std::chrono::seconds QUIET{1};  // no drop this long: the pair has stopped

  // The lines to print for one drop.
  std::vector<std::string> drop(RakNet::RakNetGUID sender, unsigned char id, Clock::time_point now);
  // The lines for pairs that stopped, or whose count is due; forgets the stopped pairs.
  std::vector<std::string> flush(Clock::time_point now);
  size_t pairs() const { return pairs_.size(); }

 private:
  struct Count {
    unsigned unprinted = 0;
    Clock::time_point last_drop, last_print;
  };
  static std::string counted_line(const std::pair<RakNet::RakNetGUID, unsigned char>& key, unsigned count);
  std::map<std::pair<RakNet::RakNetGUID, unsigned char>, Count> pairs_;
  unsigned others_ = 0;  // drops of pairs that found the record full
  Clock::time_point others_printed_;
};

// Ends the join being made (closing what it opened) and moves the session on `event`.
void give_up_join(SessionEvent event);
// Closes incoming connections that are neither in our room nor joining it, and prints the
// counts of dropped packets that are due.
void close_idle_visitors();
// Records where a system admitted to our room is reached (the connection its GUID came on).
void note_room_member(RakNet::RakNetGUID guid);
// Forgets the gate's records; at the start and end of a session.
void reset_session_gate();
// Keeps the GUID of the host being joined for the address the punch reached, from the punch
// until the join ends; run before every receive by the gate plug-in.
void hold_join_host_guid();
