// Text forms of GUIDs, addresses and message ids.
#include <gtest/gtest.h>

#include <set>

#include "packet_names.h"
#include "rak_peer.h"
#include "rak_types.h"

using namespace RakNet;

// Each case starts from a GUID of 7, so a rejected string must leave g at 7. An accepted one must
// print back as the same decimal text. The cases bracket the 64-bit limit: 18446744073709551616 is
// one past it and fails, and a sign, a leading space, a letter and the empty string are all
// rejected.
TEST(GuidText, DecimalBothWays) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"18446744073709551614", true, 18446744073709551614ull},
      {"12345678901234567890", true, 12345678901234567890ull},
      {"18446744073709551616", false, 7},  // one past 64 bits
      {"99999999999999999999999", false, 7},
      {"", false, 7},
      {"12a", false, 7},
      {"-1", false, 7},
      {" 12", false, 7},
  };
  for (const Case& c : cases) {
    RakNetGUID guid(7);
    EXPECT_EQ(guid.FromString(c.text), c.ok) << c.text;
    EXPECT_EQ(guid.g, c.value) << c.text;
    if (c.ok) {
      EXPECT_STREQ(guid.ToString(), c.text);
    }
  }
  // A null string is rejected rather than read.
  EXPECT_FALSE(RakNetGUID(1).FromString(nullptr));
  // The unassigned GUID prints as its name, not as digits.
  EXPECT_STREQ(UNASSIGNED_RAKNET_GUID.ToString(), "UNASSIGNED_RAKNET_GUID");
}

// Each peer is destroyed before the next is made, so 20 distinct values show that a GUID is never
// reused, even across instances that are never alive at the same time.
TEST(GuidText, EveryPeerHasItsOwnAssignedGuid) {
  std::set<uint64_t> seen;
  for (int i = 0; i < 20; ++i) {
    RakPeerInterface* peer = RakPeerInterface::GetInstance();
    EXPECT_NE(peer->GetMyGUID(), UNASSIGNED_RAKNET_GUID);
    seen.insert(peer->GetMyGUID().g);
    RakPeerInterface::DestroyInstance(peer);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(AddressText, ParsesAndPrints) {
  struct Case {
    const char* text;
    bool ok;
    const char* printed;
  };
  const Case cases[] = {
      {"127.0.0.1|61111", true, "127.0.0.1|61111"},
      {"10.0.0.2", true, "10.0.0.2|9"},  // no port: the old one stays
      {"255.255.255.255|0", true, "255.255.255.255|0"},
      {"127.0.0.1|65536", false, "1.1.1.1|9"},
      {"127.0.0.1|", false, "1.1.1.1|9"},
      {"127.0.0.1|8x", false, "1.1.1.1|9"},
      {"localhost|80", false, "1.1.1.1|9"},  // never a name look-up
      {"1.2.3|80", false, "1.1.1.1|9"},
      {"", false, "1.1.1.1|9"},
      {"123456789012345678901234567890123.1.1.1|1", false, "1.1.1.1|9"},
  };
  for (const Case& c : cases) {
    SystemAddress a("1.1.1.1", 9);
    EXPECT_EQ(a.FromString(c.text), c.ok) << c.text;
    EXPECT_STREQ(a.ToString(), c.printed) << c.text;
  }
  // ToString(false) drops the port, and the second argument chooses the separator printed before
  // it.
  SystemAddress a("192.168.1.20", 61111);
  EXPECT_STREQ(a.ToString(false), "192.168.1.20");
  EXPECT_STREQ(a.ToString(true, ':'), "192.168.1.20:61111");
  EXPECT_EQ(a.GetPort(), 61111);
  // An address anywhere in 127.x counts as loopback, not only 127.0.0.1.
  EXPECT_TRUE(SystemAddress("127.0.0.5", 1).IsLoopback());
  EXPECT_FALSE(a.IsLoopback());
  EXPECT_NE(a, UNASSIGNED_SYSTEM_ADDRESS);
}

TEST(PacketNames, IdsAreNamedAsText) {
  struct Case {
    unsigned char id;
    const char* name;
  };
  const Case cases[] = {
      {16, "ID_CONNECTION_REQUEST_ACCEPTED"},  {17, "ID_CONNECTION_ATTEMPT_FAILED"},
      {19, "ID_NEW_INCOMING_CONNECTION"},      {20, "ID_NO_FREE_INCOMING_CONNECTIONS"},
      {21, "ID_DISCONNECTION_NOTIFICATION"},   {22, "ID_CONNECTION_LOST"},
      {26, "ID_IP_RECENTLY_CONNECTED"},        {43, "ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE"},
      {62, "ID_NAT_TARGET_NOT_CONNECTED"},     {66, "ID_NAT_PUNCHTHROUGH_FAILED"},
      {67, "ID_NAT_PUNCHTHROUGH_SUCCEEDED"},   {70, "ID_READY_EVENT_ALL_SET"},
      {82, "ID_FCM2_NEW_HOST"},                {91, "ID_FCM2_VERIFIED_JOIN_REJECTED"},
      {106, "ID_TEAM_BALANCER_TEAM_ASSIGNED"}, {134, "ID_USER_PACKET_ENUM"},
      {200, "Unknown"},
  };
  // An id with no name, such as 200, prints as "Unknown" rather than failing.
  for (const Case& c : cases) EXPECT_STREQ(PacketLogger::BaseIDTOString(c.id), c.name) << (int)c.id;
}
