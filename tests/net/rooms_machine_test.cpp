// The rooms server's machine on a LAN: the player there keeps "localhost", so the facilitator
// sees that game at 127.0.0.1 and reports it so, while its punch datagrams reach the others
// from the machine's LAN address. Each test runs in a private network namespace with a
// LAN-like address on lo beside 127.0.0.1: the facilitator and the games share this one
// machine, and a game that reaches the facilitator at the LAN address stands for one elsewhere
// on the LAN (its datagrams to the machine come from that address, as theirs would).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "bit_stream.h"
#include "connect_flood.h"
#include "delayed_link.h"
#include "machine_address.h"
#include "nat_punchthrough.h"
#include "peer_net.h"

using namespace RakNet;

namespace {

constexpr const char* LAN_IP = "10.20.0.1";
constexpr const char* OTHER_LAN_IP = "10.20.0.7";  // another machine's, for a stranger
constexpr TimeMS GAME_TIMEOUT_MS = 30000;

class RoomsMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!DelayedLink::EnterPrivateNetwork(&why)) GTEST_SKIP() << "needs a private network namespace (root): " << why;
    ASSERT_TRUE(AddMachineAddress(LAN_IP, &why)) << why;
  }
};

// A game's peer as the game sets it up (every interface, two connections per address, connects
// only from introduced endpoints, punches answered for its own facilitator only), connected
// to the facilitator at the address its player typed.
struct Game {
  RakPeerInterface* peer = nullptr;
  NatPunchthroughClient* nat = nullptr;
  SystemAddress facilitator;
};

struct RoomsServerMachine {
  NatPunchthroughServer server;
  std::deque<NatPunchthroughClient> nats;
  PeerNet net;  // after the plug-ins: its peers detach them when they go
  RakPeerInterface* facilitator = net.Add(64, 64, GAME_TIMEOUT_MS, "0.0.0.0");
  unsigned short facilitatorPort = facilitator ? PeerNet::PortOf(facilitator) : 0;

  RoomsServerMachine() {
    if (facilitator) facilitator->AttachPlugin(&server);
  }

  // A game that reaches the facilitator at `ip`; its peer is null when it could not connect.
  Game AddGame(const char* ip) {
    Game game{net.Add(8, 8, GAME_TIMEOUT_MS, "0.0.0.0"), &nats.emplace_back(), SystemAddress(ip, facilitatorPort)};
    if (!game.peer) return game;
    game.peer->SetMaximumIncomingConnectionsPerAddress(2);
    game.peer->SetOnlyIntroducedConnects(true);
    game.peer->AttachPlugin(game.nat);
    game.nat->SetFacilitator(game.facilitator);
    game.peer->Connect(ip, facilitatorPort, nullptr, 0);
    if (!net.RunUntil([&] { return game.peer->GetConnectionState(facilitator->GetMyGUID()) == IS_CONNECTED; }))
      game.peer = nullptr;
    return game;
  }

  // A join as a game makes it: the punch through the facilitator, then one attempt at the
  // punched address.
  struct Outcome {
    unsigned char punch = 0;  // 62-67, or 0 for nothing
    SystemAddress punched;
    unsigned char connect = 0;  // the attempt's outcome, or 0
  };
  Outcome Join(const Game& joiner, const Game& host) {
    Outcome o;
    if (!joiner.nat->OpenNAT(host.peer->GetMyGUID(), joiner.facilitator)) return o;
    net.RunUntil([&] {
      for (unsigned char id = ID_NAT_TARGET_NOT_CONNECTED; id <= ID_NAT_PUNCHTHROUGH_SUCCEEDED; ++id)
        if (Packet* p = net.Find(joiner.peer, id)) return o.punch = id, o.punched = p->systemAddress, true;
      return false;
    });
    if (o.punch != ID_NAT_PUNCHTHROUGH_SUCCEEDED) return o;
    const size_t after = net.Inbox(joiner.peer).size();
    if (joiner.peer->Connect(o.punched.ToString(false), o.punched.GetPort(), nullptr, 0, nullptr, 0, 12, 500) ==
        CONNECTION_ATTEMPT_STARTED)
      o.connect = net.AttemptOutcome(joiner.peer, o.punched, after);
    return o;
  }
};

// A UDP socket on `ip`, any port.
int SocketOn(const char* ip) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &a.sin_addr);
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

void SendTo(int s, const char* ip, unsigned short port, const unsigned char* data, size_t length) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, ip, &to.sin_addr);
  sendto(s, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace

// Whichever side kept "localhost", the punch and the connect after it succeed, the joiner
// reaching the host at the machine's LAN address; two games that both kept it still play,
// on loopback.
TEST_F(RoomsMachine, AGameThatKeptLocalhostPlaysOneThatTypedTheMachinesAddress) {
  struct Case {
    const char* what;
    const char* host;    // where each reaches the facilitator
    const char* joiner;
    const char* punchedAt;  // where the joiner connects to the host
  };
  const Case cases[] = {
      {"the game that kept localhost hosts", "127.0.0.1", LAN_IP, LAN_IP},
      {"the game that kept localhost joins", LAN_IP, "127.0.0.1", LAN_IP},
      {"both kept localhost", "127.0.0.1", "127.0.0.1", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoomsServerMachine m;
    ASSERT_NE(m.facilitator, nullptr);
    const Game host = m.AddGame(c.host), joiner = m.AddGame(c.joiner);
    ASSERT_NE(host.peer, nullptr);
    ASSERT_NE(joiner.peer, nullptr);
    const RoomsServerMachine::Outcome o = m.Join(joiner, host);
    EXPECT_EQ(o.punch, ID_NAT_PUNCHTHROUGH_SUCCEEDED) << PeerNet::Named(o.punch);
    if (o.punch != ID_NAT_PUNCHTHROUGH_SUCCEEDED) continue;
    EXPECT_EQ(o.punched, SystemAddress(c.punchedAt, PeerNet::PortOf(host.peer)));
    EXPECT_EQ(o.connect, ID_CONNECTION_REQUEST_ACCEPTED) << PeerNet::Named(o.connect);
    EXPECT_TRUE(m.net.RunUntil([&] { return host.peer->GetConnectionState(joiner.peer->GetMyGUID()) == IS_CONNECTED; }));
  }
}

// A stranger on the rooms server's machine (127.0.0.2) asks for a punch to a game that
// reaches the facilitator at the LAN address, so the game takes that machine's punch
// datagrams from the LAN address too. Datagrams with the punch's own session and the
// stranger's GUID from any other address (another loopback address, another machine's)
// introduce nobody: the game drops a connect from the very socket that sent them. From the
// LAN address the same introduces that socket, and its connect is answered.
TEST_F(RoomsMachine, PunchDatagramsCountOnlyFromTheRoomsServersMachine) {
  std::string why;
  ASSERT_TRUE(AddMachineAddress(OTHER_LAN_IP, &why)) << why;
  RoomsServerMachine m;
  ASSERT_NE(m.facilitator, nullptr);
  const Game game = m.AddGame(LAN_IP);
  ASSERT_NE(game.peer, nullptr);
  const unsigned short gamePort = PeerNet::PortOf(game.peer);
  RakPeerInterface* stranger = m.net.Add(8, 8, GAME_TIMEOUT_MS, "127.0.0.2");
  ASSERT_NE(stranger, nullptr);
  ASSERT_EQ(stranger->Connect("127.0.0.1", m.facilitatorPort, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(m.net.RunUntil([&] { return stranger->GetConnectionState(m.facilitator->GetMyGUID()) == IS_CONNECTED; }));
  BitStream ask;
  ask.Write((MessageID)ID_NAT_PUNCHTHROUGH_REQUEST);
  ask.Write(game.peer->GetMyGUID());
  stranger->Send(&ask, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m.facilitator->GetMyGUID(), false);
  ASSERT_TRUE(m.net.WaitFor(stranger, ID_NAT_CONNECT_AT_TIME)) << "the game answered the stranger's punch";
  Packet* goAhead = m.net.Find(stranger, ID_NAT_CONNECT_AT_TIME);
  BitStream in(goAhead->data, goAhead->length, false);
  in.IgnoreBytes(1);
  uint64_t session = 0;
  ASSERT_TRUE(in.Read(session));

  BitStream ping;
  ping.Write("ZbPunch!", 8);
  ping.Write((uint8_t)0);
  ping.Write(session);
  ping.Write(stranger->GetMyGUID());
  struct Case {
    const char* from;
    bool introduced;
    int socket;
  };
  Case cases[] = {{"127.0.1.1", false, -1}, {OTHER_LAN_IP, false, -1}, {LAN_IP, true, -1}};
  // Every source punches at once: the game's answering punch lasts a few seconds only.
  for (Case& c : cases) {
    c.socket = SocketOn(c.from);
    ASSERT_GE(c.socket, 0) << c.from;
    for (int i = 0; i < 3; ++i) SendTo(c.socket, LAN_IP, gamePort, ping.GetData(), ping.GetNumberOfBytesUsed());
  }
  m.net.RunFor(300);
  std::mt19937 random(std::random_device{}());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    const std::vector<unsigned char> connect = EnetConnectDatagram(5, random());
    SendTo(c.socket, LAN_IP, gamePort, connect.data(), connect.size());
    bool answered = false;
    m.net.RunUntil(
        [&] {
          unsigned char buffer[2048];
          while (recv(c.socket, buffer, sizeof buffer, MSG_DONTWAIT) >= 2)
            answered = answered || ((buffer[0] << 8 | buffer[1]) & ENET_PROTOCOL_MAXIMUM_PEER_ID) == 5;
          return answered;
        },
        1500);
    EXPECT_EQ(answered, c.introduced);
    close(c.socket);
  }
}
