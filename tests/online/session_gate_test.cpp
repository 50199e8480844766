// The gate's two pure parts: who a packet's system is to the session (a GUID only counts
// together with the address it was reached at), and the bounded lines about dropped packets.
#include "online/session_gate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace RakNet;

const RakNetGUID SELF(1), ROOMS(100), HOST(200), MESH(300), MEMBER(400), ANSWERED(500), OTHER(900);
const SystemAddress ROOMS_AT("127.0.0.1", 61111), HOST_AT("127.0.0.2", 5000), MESH_AT("127.0.0.3", 6000),
    MEMBER_AT("127.0.0.4", 7000), ELSEWHERE("127.0.0.9", 9000);

// The session in `phase`, with what that phase knows: the room host's address once the punch
// reached it (phases 4 and 5), the member the host named (phase 5), a room member (6 to 8).
SenderView view_in(int phase) {
  SenderView view;
  view.phase = phase;
  view.self = SELF;
  view.rooms_host_guid = ROOMS;
  view.rooms_host_address = ROOMS_AT;
  if (phase >= PUNCH_TO_ROOM_HOST && phase <= PUNCH_TO_MESH) view.join_host_guid = HOST;
  if (phase == CONNECT_ROOM_HOST || phase == PUNCH_TO_MESH) view.join_host_address = HOST_AT;
  if (phase == PUNCH_TO_MESH) {
    view.mesh_guids = {MESH};
    view.mesh_addresses = {MESH_AT};
  }
  if (phase >= IN_ROOM && phase <= IN_GAME) view.members = {{MEMBER, MEMBER_AT}};
  if (phase == IN_ROOM) view.answered = {ANSWERED};
  return view;
}

TEST(SessionGate, ASystemIsWhoItsGuidSaysOnlyAtTheAddressItWasReachedAt) {
  constexpr unsigned STRANGER = SENDER_STRANGER, EXPECTED = SENDER_EXPECTED_HOST, TARGET = SENDER_PUNCH_TARGET;
  constexpr bool LOCAL = true, WIRE = false;
  struct Case {
    const char* what;
    int phase;
    unsigned char id;
    RakNetGUID guid;
    SystemAddress address;
    bool local;
    unsigned kinds;
  } cases[] = {
      // The room host being joined: its GUID at the punched address, in phases 4 and 5.
      {"host", 4, ID_FCM2_VERIFIED_JOIN_START, HOST, HOST_AT, WIRE, EXPECTED},
      {"host's GUID elsewhere", 4, ID_FCM2_VERIFIED_JOIN_START, HOST, ELSEWHERE, WIRE, STRANGER},
      {"host's GUID elsewhere, lost", 4, ID_CONNECTION_LOST, HOST, ELSEWHERE, LOCAL, STRANGER},
      {"host's GUID elsewhere, already connected", 4, ID_ALREADY_CONNECTED, HOST, ELSEWHERE, LOCAL, STRANGER},
      {"host, already connected", 4, ID_ALREADY_CONNECTED, HOST, HOST_AT, LOCAL, EXPECTED},
      {"host, in phase 5", 5, ID_FCM2_VERIFIED_JOIN_ACCEPTED, HOST, HOST_AT, WIRE, EXPECTED},
      {"host's GUID elsewhere, phase 5", 5, ID_FCM2_VERIFIED_JOIN_ACCEPTED, HOST, ELSEWHERE, WIRE, STRANGER},
      {"host's GUID elsewhere, lost, phase 5", 5, ID_DISCONNECTION_NOTIFICATION, HOST, ELSEWHERE, LOCAL, STRANGER},
      {"our attempt at the host, unnamed", 4, ID_CONNECTION_ATTEMPT_FAILED, UNASSIGNED_RAKNET_GUID, HOST_AT, LOCAL,
       EXPECTED},
      {"an attempt elsewhere, unnamed", 4, ID_CONNECTION_ATTEMPT_FAILED, UNASSIGNED_RAKNET_GUID, ELSEWHERE, LOCAL,
       STRANGER},
      {"unnamed from the wire at the host's address", 4, ID_RPC_PLUGIN, UNASSIGNED_RAKNET_GUID, HOST_AT, WIRE,
       STRANGER},
      // Phase 3: the host's address is not known yet and no connection is the host; only our
      // plug-in's punch results name it.
      {"incoming under the host's GUID", 3, ID_NEW_INCOMING_CONNECTION, HOST, ELSEWHERE, LOCAL, STRANGER},
      {"hang-up under the host's GUID", 3, ID_DISCONNECTION_NOTIFICATION, HOST, ELSEWHERE, LOCAL, STRANGER},
      {"lost under the host's GUID", 3, ID_CONNECTION_LOST, HOST, ELSEWHERE, LOCAL, STRANGER},
      {"message under the host's GUID", 3, ID_FCM2_VERIFIED_JOIN_START, HOST, ELSEWHERE, WIRE, STRANGER},
      {"punch reached the host", 3, ID_NAT_PUNCHTHROUGH_SUCCEEDED, HOST, HOST_AT, LOCAL, TARGET},
      {"punch to the host refused", 3, ID_NAT_ALREADY_IN_PROGRESS, HOST, UNASSIGNED_SYSTEM_ADDRESS, LOCAL, TARGET},
      {"punch to another refused", 3, ID_NAT_TARGET_NOT_CONNECTED, OTHER, UNASSIGNED_SYSTEM_ADDRESS, LOCAL,
       STRANGER},
      {"punch result from the wire", 3, ID_NAT_PUNCHTHROUGH_SUCCEEDED, HOST, ELSEWHERE, WIRE, STRANGER},
      {"punch result after the punch", 4, ID_NAT_PUNCHTHROUGH_SUCCEEDED, HOST, HOST_AT, LOCAL, EXPECTED},
      // Phase 5: the members the host named, by GUID and the address the punch reached.
      {"punch reached a member", 5, ID_NAT_PUNCHTHROUGH_SUCCEEDED, MESH, MESH_AT, LOCAL, TARGET},
      {"punch to a member failed", 5, ID_NAT_PUNCHTHROUGH_FAILED, MESH, UNASSIGNED_SYSTEM_ADDRESS, LOCAL, TARGET},
      {"connected to a member", 5, ID_CONNECTION_REQUEST_ACCEPTED, MESH, MESH_AT, LOCAL, TARGET},
      {"our attempt at a member, unnamed", 5, ID_CONNECTION_ATTEMPT_FAILED, UNASSIGNED_RAKNET_GUID, MESH_AT, LOCAL,
       TARGET},
      {"a member's GUID elsewhere", 5, ID_NEW_INCOMING_CONNECTION, MESH, ELSEWHERE, LOCAL, STRANGER},
      {"another GUID at a member's address", 5, ID_CONNECTION_REQUEST_ACCEPTED, OTHER, MESH_AT, LOCAL, STRANGER},
      // Room members: by GUID and the address we reached them at.
      {"member", 8, ID_RPC_PLUGIN, MEMBER, MEMBER_AT, WIRE, SENDER_MEMBER},
      {"member lost", 7, ID_CONNECTION_LOST, MEMBER, MEMBER_AT, LOCAL, SENDER_MEMBER},
      {"member's download done", 7, ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE, MEMBER, MEMBER_AT, LOCAL, SENDER_MEMBER},
      {"member's GUID elsewhere", 8, ID_RPC_PLUGIN, MEMBER, ELSEWHERE, WIRE, STRANGER},
      {"member's GUID elsewhere, lost", 7, ID_CONNECTION_LOST, MEMBER, ELSEWHERE, LOCAL, STRANGER},
      // The rooms host, ourselves, an answered visitor.
      {"rooms host", 6, ID_NAT_CONNECT_AT_TIME, ROOMS, ROOMS_AT, WIRE, SENDER_ROOMS_HOST},
      {"rooms host's GUID elsewhere", 3, ID_NAT_PUNCHTHROUGH_RESULT, ROOMS, ELSEWHERE, WIRE, STRANGER},
      {"rooms host's GUID elsewhere, lost", 2, ID_CONNECTION_LOST, ROOMS, ELSEWHERE, LOCAL, STRANGER},
      {"a report naming us", 7, ID_FCM2_NEW_HOST, SELF, UNASSIGNED_SYSTEM_ADDRESS, LOCAL, SENDER_SELF},
      {"our GUID from the wire", 7, ID_FCM2_NEW_HOST, SELF, ELSEWHERE, WIRE, STRANGER},
      {"answered visitor", 6, ID_FCM2_VERIFIED_JOIN_CAPABLE, ANSWERED, ELSEWHERE, WIRE, SENDER_ANSWERED},
      {"a stranger", 6, ID_USER_PACKET_ENUM, OTHER, ELSEWHERE, WIRE, STRANGER},
  };
  for (const Case& c : cases) {
    PacketFacts packet;
    packet.id = c.id;
    packet.guid = c.guid;
    packet.address = c.address;
    packet.made_locally = c.local;
    EXPECT_EQ(classify_sender(view_in(c.phase), packet), c.kinds) << c.what << " (phase " << c.phase << ")";
  }
}

// The lines printed for a run of drops.
std::vector<std::string> lines_of(DropLog& log, RakNetGUID sender, unsigned char id, int drops,
                                  DropLog::Clock::time_point& now, std::chrono::milliseconds apart) {
  std::vector<std::string> lines;
  for (int i = 0; i < drops; ++i) {
    for (std::string& line : log.drop(sender, id, now)) lines.push_back(line);
    now += apart;
  }
  return lines;
}

TEST(SessionGate, DroppedPacketsArePrintedOncePerSenderAndMessageThenCounted) {
  DropLog log;
  auto now = DropLog::Clock::now();
  const std::string from_other = std::string(" from ") + OTHER.ToString();
  // A flood: the first line at once, then nothing until its count is due or it stops.
  std::vector<std::string> lines = lines_of(log, OTHER, ID_RPC_PLUGIN, 10000, now, std::chrono::milliseconds(0));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Dropped ID_RPC_PLUGIN" + from_other);
  // Another message of the same sender has a line of its own.
  EXPECT_EQ(log.drop(OTHER, ID_READY_EVENT_SET, now).size(), 1u);
  EXPECT_TRUE(log.flush(now).empty());
  now += DropLog::QUIET;
  lines = log.flush(now);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Dropped ID_RPC_PLUGIN" + from_other + " 9999 more times");
  EXPECT_EQ(log.pairs(), 0u);

  // A steady trickle: a count every few seconds, not a line per packet.
  lines = lines_of(log, OTHER, ID_RPC_PLUGIN, 300, now, std::chrono::milliseconds(100));
  EXPECT_LE(lines.size(), 1u + 30 / 5);
  for (std::string& line : log.flush(now + DropLog::QUIET)) lines.push_back(line);
  unsigned counted = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t end = lines[i].find(" more times");
    ASSERT_NE(end, std::string::npos) << lines[i];
    counted += static_cast<unsigned>(std::stoul(lines[i].substr(lines[i].rfind(' ', end - 1) + 1)));
  }
  EXPECT_EQ(1 + counted, 300u);

  // Many senders (one stranger behind many addresses): the record stays bounded and the rest
  // share one count.
  lines.clear();
  for (uint64_t g = 0; g < 10 * DropLog::MAX_PAIRS; ++g)
    for (std::string& line : log.drop(RakNetGUID(10000 + g), ID_RPC_PLUGIN, now)) lines.push_back(line);
  EXPECT_EQ(lines.size(), DropLog::MAX_PAIRS);
  EXPECT_EQ(log.pairs(), DropLog::MAX_PAIRS);
  lines = log.flush(now + DropLog::QUIET);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Dropped " + std::to_string(9 * DropLog::MAX_PAIRS) + " packets from other systems");
}

}  // namespace
