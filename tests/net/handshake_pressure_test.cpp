// Handshakes that never finish against honest ones that are slow: strangers that keep
// sending connects from a few addresses, from the joiner's own address or at a facilitator
// with many slots, against joiners whose datagrams are lost for seconds and connects of our
// own that are answered late. An honest handshake is never cut by the clock, and a stranger's
// unfinished ones give way to it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connect_flood.h"
#include "gap_relay.h"
#include "packet_names.h"
#include "peer_net.h"
#include "peer_wire.h"

using namespace RakNet;
using std::chrono::milliseconds;

namespace {

// How a game connects to a host the punch reached: 12 attempts, 500 ms apart; and how long
// its connections may stay silent. A shorter time-out would drop a connection at once whose
// first message waited out a dead line longer than that.
const unsigned GAME_ATTEMPTS = 12, GAME_INTERVAL_MS = 500;
const TimeMS GAME_TIMEOUT_MS = 30000;

// A peer set up as a hosting game is: 8 connections (9 ENet slots, one of them to answer
// "no free connections"), 2 per address, and one slot its own connection to a rooms server.
RakPeerInterface* HostingGame(PeerNet& net) {
  RakPeerInterface* host = net.Add(8, 8, GAME_TIMEOUT_MS);
  RakPeerInterface* rooms = net.Add(8, 8, GAME_TIMEOUT_MS);
  if (!host || !rooms) return nullptr;
  host->SetMaximumIncomingConnectionsPerAddress(2);
  return net.Connect(host, rooms) ? host : nullptr;
}

// How the one connect attempt of `from` ended: accepted, or the failure it reported; 0 when
// nothing came within the limit.
unsigned char Outcome(PeerNet& net, RakPeerInterface* from, int limitMs = 30000) {
  const unsigned char ends[] = {ID_CONNECTION_REQUEST_ACCEPTED, ID_CONNECTION_ATTEMPT_FAILED,
                                ID_NO_FREE_INCOMING_CONNECTIONS, ID_ALREADY_CONNECTED,
                                ID_INCOMPATIBLE_PROTOCOL_VERSION};
  unsigned char outcome = 0;
  net.RunUntil(
      [&] {
        for (unsigned char id : ends)
          if (net.Find(from, id)) return outcome = id, true;
        return false;
      },
      limitMs);
  return outcome;
}

// Strangers with real addresses that finish ENet's handshake and never greet: `each`
// connections from every address, each connecting again as soon as one of its connections
// ends. On a thread of its own, which alone uses their ENet hosts.
class NeverGreets {
 public:
  NeverGreets(unsigned short port, std::vector<std::string> from, size_t each)
      : thread_([this, port, from, each] { Run(port, from, each); }) {}
  ~NeverGreets() {
    stop_ = true;
    thread_.join();
  }
  // Their connections ENet has finished, now.
  int connected() const { return connected_; }

 private:
  void Run(unsigned short port, const std::vector<std::string>& from, size_t each) {
    ENetAddress to;
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    std::vector<ENetHost*> hosts;
    for (const std::string& ip : from) {
      ENetAddress bind;
      enet_address_set_host_ip(&bind, ip.c_str());
      bind.port = 0;
      ENetHost* host = enet_host_create(&bind, each, NUMBER_OF_ORDERED_STREAMS, 0, 0);
      if (!host) continue;
      hosts.push_back(host);
      for (size_t i = 0; i < each; ++i) enet_host_connect(host, &to, NUMBER_OF_ORDERED_STREAMS, PeerWire::PROTOCOL_VERSION);
    }
    while (!stop_) {
      for (ENetHost* host : hosts) {
        ENetEvent ev;
        while (enet_host_service(host, &ev, 0) > 0) {
          if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            ev.peer->data = &connected_;
            ++connected_;
          } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (ev.peer->data) --connected_;
            ev.peer->data = nullptr;
            enet_host_connect(host, &to, NUMBER_OF_ORDERED_STREAMS, PeerWire::PROTOCOL_VERSION);
          } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(ev.packet);
          }
        }
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
    for (ENetHost* host : hosts) enet_host_destroy(host);
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> connected_{0};
  std::thread thread_;
};

std::string Named(unsigned char id) { return id ? PacketLogger::BaseIDTOString(id) : "nothing"; }

// A free UDP port on this loopback address, for a peer that starts listening later.
unsigned short FreePort(const char* ip) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &a.sin_addr);
  socklen_t n = sizeof a;
  unsigned short port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

}  // namespace

// A joiner whose datagrams to the host are all lost for 2.5 s after its first (Wi-Fi, a
// mobile link): ENet's resends of the host's answer carry its handshake over the gap, and
// it gets in within its one attempt, as it would with ENet alone.
TEST(SlowHandshakes, AJoinerWhoseDatagramsAreLostForSecondsGetsInWithinItsAttempt) {
  PeerNet net;
  RakPeerInterface* host = HostingGame(net);
  ASSERT_NE(host, nullptr);
  GapRelay line(PeerNet::PortOf(host), "127.0.0.6", milliseconds(2500));
  ASSERT_TRUE(line.ok());
  RakPeerInterface* joiner = net.Add(8, 8, GAME_TIMEOUT_MS);
  ASSERT_EQ(joiner->Connect("127.0.0.1", line.port(), nullptr, 0, nullptr, 0, GAME_ATTEMPTS, GAME_INTERVAL_MS),
            CONNECTION_ATTEMPT_STARTED);
  const unsigned char outcome = Outcome(net, joiner);
  EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << Named(outcome);
  EXPECT_GT(line.lost(), 0u) << "the line never went dead";
  EXPECT_TRUE(net.WaitFor(host, ID_NEW_INCOMING_CONNECTION));
}

// Half-open connects again every 250 ms while a real system joins a hosting game: from four
// other addresses (two each, more than the host's free slots), from the joiner's own
// address on another port (a forged source, or a stranger behind the same router), and,
// against a joiner a facilitator introduced whose line is dead for 2.5 s, from its address
// and four others at once. The joiner gets in on its first attempt each time.
TEST(HalfOpenFloods, AHostingGameStillTakesItsJoiner) {
  struct Case {
    const char* what;
    std::vector<std::string> strangers;
    bool introducedOnADeadLine;  // through a relay that loses its datagrams for 2.5 s
  };
  const Case cases[] = {
      {"four other addresses", {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, false},
      {"the joiner's own address", {"127.0.0.6"}, false},
      {"an introduced joiner's address and four others",
       {"127.0.0.6", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeerNet net;
    RakPeerInterface* host = HostingGame(net);
    ASSERT_NE(host, nullptr);
    ConnectFlood flood(PeerNet::PortOf(host), c.strangers, 2, milliseconds(250));
    ASSERT_TRUE(net.RunUntil([&] { return flood.rounds() >= 2 && flood.answered() > 0; }))
        << "the host answers the strangers";

    RakPeerInterface* joiner = net.Add(8, 8, GAME_TIMEOUT_MS, "127.0.0.6");
    std::unique_ptr<GapRelay> line;
    unsigned short port = PeerNet::PortOf(host);
    if (c.introducedOnADeadLine) {
      line = std::make_unique<GapRelay>(port, "127.0.0.6", milliseconds(2500));
      ASSERT_TRUE(line->ok());
      host->IntroduceEndpoint(SystemAddress("127.0.0.6", line->upstream_port()), 20000);
      port = line->port();
    }
    ASSERT_EQ(joiner->Connect("127.0.0.1", port, nullptr, 0, nullptr, 0, GAME_ATTEMPTS, GAME_INTERVAL_MS),
              CONNECTION_ATTEMPT_STARTED);
    const unsigned char outcome = Outcome(net, joiner);
    EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << Named(outcome);
    EXPECT_TRUE(net.WaitFor(host, ID_NEW_INCOMING_CONNECTION));
    if (line) {
      EXPECT_GT(line->lost(), 0u) << "the line never went dead";
    }
  }
}

// A facilitator-sized peer (scaled down: 40 connections, 8 per address) that six addresses
// keep full of half-open connects, 48 every 250 ms: a game still gets in, and so does a
// second one.
TEST(HalfOpenFloods, AFacilitatorKeptFullFromManyAddressesStillTakesGames) {
  PeerNet net;
  RakPeerInterface* facilitator = net.Add(40, 40, 3000);
  ASSERT_NE(facilitator, nullptr);
  facilitator->SetMaximumIncomingConnectionsPerAddress(8);
  ConnectFlood flood(PeerNet::PortOf(facilitator),
                     {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}, 8,
                     milliseconds(250));
  ASSERT_TRUE(net.RunUntil([&] { return flood.rounds() >= 2 && flood.answered() > 0; }));
  for (const char* game : {"127.0.0.20", "127.0.0.21"}) {
    SCOPED_TRACE(game);
    RakPeerInterface* peer = net.Add(8, 8, 3000, game);
    ASSERT_EQ(peer->Connect("127.0.0.1", PeerNet::PortOf(facilitator), nullptr, 0, nullptr, 0, GAME_ATTEMPTS,
                            GAME_INTERVAL_MS),
              CONNECTION_ATTEMPT_STARTED);
    const unsigned char outcome = Outcome(net, peer);
    EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << Named(outcome);
  }
}

// Our own connect while strangers keep every slot of ours full, to a system that starts
// listening only 4 s later: it gets a slot, keeps it until the answer comes (ENet's next
// resend, at 7.5 s), and connects within its attempt.
TEST(SlowHandshakes, OurOwnConnectAnsweredLateIsNeitherCutNorPushedOut) {
  PeerNet net;
  RakPeerInterface* joiner = net.Add(8, 8, 3000);
  ASSERT_NE(joiner, nullptr);
  joiner->SetMaximumIncomingConnectionsPerAddress(2);
  ConnectFlood flood(PeerNet::PortOf(joiner), {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}, 2,
                     milliseconds(250));
  ASSERT_TRUE(net.RunUntil([&] { return flood.rounds() >= 2 && flood.answered() > 0; }));

  const unsigned short port = FreePort("127.0.0.7");
  ASSERT_NE(port, 0);
  ASSERT_EQ(joiner->Connect("127.0.0.7", port, nullptr, 0, nullptr, 0, 20, 500), CONNECTION_ATTEMPT_STARTED);
  net.RunFor(4000);
  EXPECT_EQ(net.Find(joiner, ID_CONNECTION_ATTEMPT_FAILED), nullptr) << "given up before the answer could come";
  RakPeerInterface* late = net.Add(8, 8, 3000, "127.0.0.7", port);
  ASSERT_NE(late, nullptr);
  const unsigned char outcome = Outcome(net, joiner);
  EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << Named(outcome);
  EXPECT_EQ(late->GetConnectionState(joiner->GetMyGUID()), IS_CONNECTED);
}

// Strangers on four real addresses that finish ENet's handshake but never greet, two each and
// again whenever one ends, keep every free slot of a hosting game taken for as long as they
// like. A system nobody introduced finds no room: nothing is unfinished, and it replaces no
// finished connection. The joiner the facilitator introduced takes the slot of the oldest
// of them and gets in.
TEST(UngreetedConnections, AnIntroducedJoinerTakesTheSlotOfOneThatNeverGreeted) {
  PeerNet net;
  RakPeerInterface* host = HostingGame(net);
  ASSERT_NE(host, nullptr);
  NeverGreets strangers(PeerNet::PortOf(host), {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 2);
  ASSERT_TRUE(net.RunUntil([&] { return strangers.connected() >= 8; }));

  RakPeerInterface* plain = net.Add(8, 8, GAME_TIMEOUT_MS, "127.0.0.6");
  ASSERT_EQ(plain->Connect("127.0.0.1", PeerNet::PortOf(host), nullptr, 0, nullptr, 0, 2, 250),
            CONNECTION_ATTEMPT_STARTED);
  const unsigned char refused = Outcome(net, plain);
  EXPECT_NE(refused, ID_CONNECTION_REQUEST_ACCEPTED);

  RakPeerInterface* joiner = net.Add(8, 8, GAME_TIMEOUT_MS, "127.0.0.7");
  host->IntroduceEndpoint(SystemAddress("127.0.0.7", PeerNet::PortOf(joiner)), 20000);
  ASSERT_EQ(joiner->Connect("127.0.0.1", PeerNet::PortOf(host), nullptr, 0, nullptr, 0, GAME_ATTEMPTS, GAME_INTERVAL_MS),
            CONNECTION_ATTEMPT_STARTED);
  const unsigned char outcome = Outcome(net, joiner);
  EXPECT_EQ(outcome, ID_CONNECTION_REQUEST_ACCEPTED) << Named(outcome);
  EXPECT_TRUE(net.WaitFor(host, ID_NEW_INCOMING_CONNECTION));
  EXPECT_EQ(net.Count(host, ID_NEW_INCOMING_CONNECTION), 1);  // the strangers never show up
}
