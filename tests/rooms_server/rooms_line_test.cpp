// ZembrookRooms and a game across a slow line that goes out for a while: the room stays listed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <jansson.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "delayed_link.h"
#include "nat_punchthrough.h"
#include "peer_net.h"
#include "rak_string.h"
#include "rooms_process.h"
#include "rooms_requests.h"

using rooms_test::RoomsProcess;

namespace {

constexpr std::chrono::milliseconds LINE_DELAY{50};
// How the game sets its peer up: 8 connections, 2 per address, silent connections dropped
// after 30 s, and the connect attempt it makes to its rooms host.
constexpr RakNet::TimeMS GAME_TIMEOUT_MS = 30000;
constexpr unsigned GAME_ATTEMPTS = 12, GAME_INTERVAL_MS = 500;

// One HTTP request to `ip`:`port` from the calling thread's namespace; the whole raw answer,
// "" when none came. The request asks the server to close the connection after its answer.
std::string Exchange(const char* ip, unsigned short port, const std::string& text) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  std::string answer;
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    ssize_t n = 0;
    while (poll(&p, 1, 10000) == 1 && (n = recv(fd, buf, sizeof buf, 0)) > 0)
      answer.append(buf, static_cast<size_t>(n));
  }
  if (fd >= 0) close(fd);
  return answer;
}

std::string BodyOf(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

// The rooms server's requests as the game builds them, addressed to the line's near side.
std::string Uri(unsigned short port, const char* path) {
  return std::string(DelayedLink::NEAR_IP) + ":" + std::to_string(port) + path;
}
const char* const CLOSE_AFTER = "Connection: close\r\n";

class RoomsServerOnTheLine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!DelayedLink::EnterPrivateNetwork(&why)) GTEST_SKIP() << "needs a private network namespace (root): " << why;
  }
};

}  // namespace

// A game behind a line of 50 ms each way lists a room, then its line goes out both ways for
// 20 s, shorter than the game's 30 s time-out, and comes back. The game still holds its
// facilitator connection, and the room is still listed, which it is only while the server
// still holds the game's connection: neither side gave the other up before the game would.
TEST_F(RoomsServerOnTheLine, ARoomStaysListedThroughAnOutageShorterThanTheGamesTimeOut) {
  constexpr int OUTAGE_MS = 20000, AFTER_MS = 5000;
  DelayedLink link(LINE_DELAY);
  ASSERT_TRUE(link.ok()) << link.error();
  // Started from this thread, the server runs on the line's near side.
  RoomsProcess server({"--http-port", "0", "--udp-port", "0", "--bind", "0.0.0.0"});
  ASSERT_TRUE(server.ok()) << server.announcement();

  RakNet::NatPunchthroughClient nat;
  PeerNet net;  // after the plug-in: its peers detach it when they go
  RakNet::RakPeerInterface* game = nullptr;
  link.on_far_side([&] { game = net.Add(8, 8, GAME_TIMEOUT_MS, "0.0.0.0"); });
  ASSERT_NE(game, nullptr);
  game->SetMaximumIncomingConnectionsPerAddress(2);
  game->SetOnlyIntroducedConnects(true);
  game->AttachPlugin(&nat);
  ASSERT_EQ(game->Connect(DelayedLink::NEAR_IP, server.udp_port(), nullptr, 0, nullptr, 0, GAME_ATTEMPTS,
                          GAME_INTERVAL_MS),
            RakNet::CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(net.WaitFor(game, RakNet::ID_CONNECTION_REQUEST_ACCEPTED));
  const RakNet::Packet* accepted = net.Find(game, RakNet::ID_CONNECTION_REQUEST_ACCEPTED);
  const RakNet::RakNetGUID facilitator = accepted->guid;
  nat.SetFacilitator(accepted->systemAddress);

  // The post comes from the game's own address, across the line, as the server requires.
  const std::string post =
      RakNet::RakString::FormatForPOST(Uri(server.http_port(), "/testServer/post.php").c_str(),
                                       "application/json; charset=UTF-8",
                                       rooms_test::game_post_body("Bob", game->GetMyGUID().ToString()).c_str(),
                                       CLOSE_AFTER)
          .C_String();
  std::string posted;
  link.on_far_side([&] { posted = BodyOf(Exchange(DelayedLink::NEAR_IP, server.http_port(), post)); });
  ASSERT_NE(posted.find("\"POST\""), std::string::npos) << posted;
  const std::string list =
      RakNet::RakString::FormatForGET(Uri(server.http_port(), rooms_test::kListTarget).c_str(), CLOSE_AFTER).C_String();
  // The list is read on the near side, off the line, whether or not the line is up.
  auto listed = [&] { return rooms_test::names(BodyOf(Exchange("127.0.0.1", server.http_port(), list))); };
  ASSERT_EQ(listed(), std::vector<std::string>{"Bob"});

  const uint64_t lostBefore = link.lost();
  const auto cutAt = std::chrono::steady_clock::now();
  link.set_cut(true);
  net.RunFor(OUTAGE_MS);
  const std::vector<std::string> duringOutage = listed();
  link.set_cut(false);
  const double outage = std::chrono::duration<double>(std::chrono::steady_clock::now() - cutAt).count();
  const uint64_t lostInOutage = link.lost() - lostBefore;
  net.RunFor(AFTER_MS);

  const RakNet::ConnectionState state = game->GetConnectionState(facilitator);
  const RakNet::Packet* end = nullptr;
  for (const RakNet::Packet* p : net.Inbox(game))
    if (p->guid == facilitator && p->length > 0 &&
        (p->data[0] == RakNet::ID_CONNECTION_LOST || p->data[0] == RakNet::ID_DISCONNECTION_NOTIFICATION))
      end = end ? end : p;
  const std::vector<std::string> after = listed();
  std::cout << "[ figures  ] line cut both ways for " << outage << " s (" << lostInOutage
            << " packets lost), then up for " << AFTER_MS / 1000.0 << " s; listed at the outage's end: "
            << duringOutage.size() << " room(s), after: " << after.size() << " room(s); game's facilitator "
            << "connection " << (state == RakNet::IS_CONNECTED ? "connected" : "not connected") << ", end report "
            << (end ? PeerNet::Named(end->data[0]) : "none") << "\n";

  EXPECT_GT(lostInOutage, 0u) << "the line never cut";
  EXPECT_EQ(duringOutage, std::vector<std::string>{"Bob"}) << "the server gave the game up during the outage";
  EXPECT_EQ(after, std::vector<std::string>{"Bob"}) << "the room was unlisted";
  EXPECT_EQ(state, RakNet::IS_CONNECTED);
  EXPECT_EQ(end, nullptr) << "the game's facilitator connection ended: " << PeerNet::Named(end->data[0]);
  EXPECT_EQ(server.Stop(), 0);
}
