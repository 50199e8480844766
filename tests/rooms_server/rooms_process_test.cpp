// ZembrookRooms as a program: the game's own HTTP requests and a facilitator connection against it,
// on ports from its options on 127.0.0.1, and on its fixed ports inside a private network namespace.
#include <gtest/gtest.h>

#include <jansson.h>
#include <poll.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../net_http/http_client.h"
#include "net/nat_punchthrough.h"
#include "net/rak_peer.h"
#include "net/rak_string.h"
#include "private_network.h"
#include "rooms_process.h"
#include "rooms_requests.h"

using RakNet::RakString;
using net_test::wait_until;
using rooms_test::RoomsProcess;
using rooms_test::names;

namespace {

// Sends a request text from another loopback address and returns the raw answer.
std::string request_from(const char* source, unsigned short port, const std::string& text) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, source, &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    ssize_t n;
    // The server keeps the connection open: stop once the (small) answer's body is in.
    while (answer.find("}") == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0)
      answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

// The body of a raw answer, "" when it has none.
std::string body_of(const std::string& answer) {
  size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

// A game as the rooms server sees it: a peer connected to the facilitator and the HTTP client,
// both from `source` (another loopback address stands for another player's address).
class GameSide {
 public:
  GameSide(const std::string& host, unsigned short http_port, unsigned short udp_port, const char* source = "127.0.0.1")
      : host_(host), http_port_(http_port), udp_port_(udp_port), source_(source) {
    RakNet::SocketDescriptor sd(0, source);
    started_ = peer_->Startup(8, &sd, 1) == RakNet::RAKNET_STARTED;
    peer_->AttachPlugin(&nat_);
  }
  ~GameSide() {
    peer_->Shutdown(0);
    peer_->DetachPlugin(&nat_);
    RakNet::RakPeerInterface::DestroyInstance(peer_);
  }

  bool start_connect(unsigned attempts = 4, unsigned interval_ms = 250) {
    return started_ && peer_->Connect(host_.c_str(), udp_port_, nullptr, 0, nullptr, 0, attempts, interval_ms) ==
                           RakNet::CONNECTION_ATTEMPT_STARTED;
  }
  bool connect_facilitator() {
    const bool connected = start_connect() && wait_until([&] {
      pump();
      return accepted_;
    });
    if (connected) nat_.SetFacilitator(facilitator());  // as the game does once its rooms host accepts
    return connected;
  }
  // Ends the session the way the game's network thread does at its end.
  void leave_facilitator() {
    peer_->Shutdown(100);
  }
  std::string guid() const { return peer_->GetMyGUID().ToString(); }

  // Sends one request (the URI begins with the host, as the game builds it) and waits for its
  // answer; "" when none came.
  std::string request(const RakString& text, bool default_port = false) {
    if (source_ != "127.0.0.1") return body_of(request_from(source_.c_str(), http_port_, text.C_String()));
    size_t before = http_.answers.size();
    bool queued = default_port ? http_.http().TransmitRequest(text, host_.c_str())
                               : http_.http().TransmitRequest(text, host_.c_str(), http_port_);
    if (!queued) return "";
    wait_until([&] {
      pump();
      return !http_.http().IsBusy();
    });
    return http_.answers.size() > before ? http_.answers.back().body : "";
  }
  std::string uri(const char* path) const {
    return http_port_ == 80 ? host_ + path : host_ + ":" + std::to_string(http_port_) + path;
  }
  std::string list(bool default_port = false) {
    return request(RakString::FormatForGET(uri(rooms_test::kListTarget).c_str()), default_port);
  }
  std::string post(const std::string& name, bool default_port = false) { return post_as(name, guid(), default_port); }
  // A post that names any GUID, as a stranger may.
  std::string post_as(const std::string& name, const std::string& as_guid, bool default_port = false) {
    return request(RakString::FormatForPOST(uri("/testServer/post.php").c_str(), "application/json; charset=UTF-8",
                                            rooms_test::game_post_body(name, as_guid).c_str()),
                   default_port);
  }
  std::string remove(const std::string& name) {
    return request(RakString::FormatForPOST(uri("/testServer/delete.php").c_str(), "application/json; charset=UTF-8",
                                            rooms_test::game_delete_body(name).c_str()));
  }

  // The facilitator's address as the peer sees it.
  RakNet::SystemAddress facilitator() { return peer_->GetSystemAddressFromIndex(0); }
  RakNet::RakPeerInterface* peer() { return peer_; }
  RakNet::NatPunchthroughClient& nat() { return nat_; }
  bool connected() const { return peer_->NumberOfConnections() > 0; }
  // Ids received so far, with the GUID and address of the last of each.
  std::map<int, std::pair<RakNet::RakNetGUID, RakNet::SystemAddress>> seen;

  void pump() {
    while (RakNet::Packet* p = peer_->Receive()) {
      if (p->length > 0) seen[p->data[0]] = {p->guid, p->systemAddress};
      if (p->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED) accepted_ = true;
      peer_->DeallocatePacket(p);
    }
    http_.pump();
  }

 private:
  std::string host_;
  unsigned short http_port_, udp_port_;
  std::string source_;
  RakNet::RakPeerInterface* peer_ = RakNet::RakPeerInterface::GetInstance();
  RakNet::NatPunchthroughClient nat_;
  net_test::HttpClient http_;
  bool started_ = false;
  bool accepted_ = false;
};

}  // namespace

TEST(RoomsServerProgram, ListPostDeleteAndAVanishedHostsRoomGoes) {
  RoomsProcess server({"--http-port", "0", "--udp-port", "0", "--bind", "127.0.0.1"});
  ASSERT_TRUE(server.ok()) << server.announcement();

  GameSide host("127.0.0.1", server.http_port(), server.udp_port());
  GameSide other("127.0.0.1", server.http_port(), server.udp_port());
  // Not yet known to the facilitator: nothing may be posted.
  EXPECT_NE(host.post("Early").find("\"error\""), std::string::npos);
  ASSERT_TRUE(host.connect_facilitator());
  ASSERT_TRUE(other.connect_facilitator());

  EXPECT_EQ(host.list(), "{\"GET\": []}");
  EXPECT_NE(host.post("zibs->zibs").find("\"POST\""), std::string::npos);
  EXPECT_NE(host.post("Bob").find("\"POST\""), std::string::npos);
  EXPECT_NE(other.post("zibs->zibs").find("\"POST\""), std::string::npos);  // replaces, not added
  EXPECT_NE(other.post("Ann").find("\"POST\""), std::string::npos);
  EXPECT_EQ(names(other.list()), (std::vector<std::string>{"zibs->zibs", "Bob", "Ann"}));

  // Only the address that posted a room can delete it; both games here share 127.0.0.1.
  const std::string from_elsewhere = request_from("127.0.0.2", server.http_port(),
      RakString::FormatForPOST(host.uri("/testServer/delete.php").c_str(), "application/json; charset=UTF-8",
                               rooms_test::game_delete_body("zibs->zibs").c_str()).C_String());
  EXPECT_EQ(from_elsewhere.compare(0, 12, "HTTP/1.1 403"), 0) << from_elsewhere;
  EXPECT_NE(other.remove("zibs->zibs").find("\"DELETE\""), std::string::npos);
  EXPECT_EQ(names(host.list()), (std::vector<std::string>{"Bob", "Ann"}));

  // The host of Ann leaves the facilitator: its room leaves the list.
  other.leave_facilitator();
  EXPECT_TRUE(wait_until([&] { return names(host.list()) == std::vector<std::string>{"Bob"}; }));

  EXPECT_EQ(server.Stop(), 0);
  // With the server gone a request gets no answer at all.
  EXPECT_EQ(host.list(), "");
}

TEST(RoomsServerProgram, JoinerPunchesThroughToTheListedHost) {
  RoomsProcess server({"--http-port", "0", "--udp-port", "0", "--bind", "127.0.0.1"});
  ASSERT_TRUE(server.ok()) << server.announcement();
  GameSide host("127.0.0.1", server.http_port(), server.udp_port());
  GameSide joiner("127.0.0.1", server.http_port(), server.udp_port());
  ASSERT_TRUE(host.connect_facilitator());
  ASSERT_TRUE(joiner.connect_facilitator());
  ASSERT_NE(host.post("Bob").find("\"POST\""), std::string::npos);

  // The joiner reads the host's GUID from the listed row and asks the facilitator to punch.
  json_error_t err;
  json_t* root = json_loads(joiner.list().c_str(), 0, &err);
  RakNet::RakNetGUID target;
  ASSERT_TRUE(target.FromString(json_string_value(json_object_get(json_array_get(json_object_get(root, "GET"), 0), "guid"))));
  json_decref(root);
  EXPECT_EQ(target, host.peer()->GetMyGUID());
  ASSERT_TRUE(joiner.nat().OpenNAT(target, joiner.facilitator()));
  ASSERT_TRUE(wait_until([&] {
    host.pump();
    joiner.pump();
    return joiner.seen.count(RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED) > 0 || joiner.seen.count(RakNet::ID_NAT_PUNCHTHROUGH_FAILED) > 0;
  }));
  ASSERT_EQ(joiner.seen.count(RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED), 1u);
  auto [guid, address] = joiner.seen[RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED];
  EXPECT_EQ(guid, target);
  EXPECT_EQ(address, host.peer()->GetMyBoundAddress());
}

// A stranger at another address tries to take a listed room: with a name already listed under
// its own GUID, and with the host's GUID read from the list. Both are refused and the row keeps
// leading joiners to the host; the host can still take its room down.
TEST(RoomsServerProgram, AStrangerCannotTakeOverARoom) {
  RoomsProcess server({"--http-port", "0", "--udp-port", "0", "--bind", "127.0.0.1"});
  ASSERT_TRUE(server.ok()) << server.announcement();
  GameSide host("127.0.0.1", server.http_port(), server.udp_port());
  GameSide stranger("127.0.0.1", server.http_port(), server.udp_port(), "127.0.0.2");
  ASSERT_TRUE(host.connect_facilitator());
  ASSERT_TRUE(stranger.connect_facilitator());
  ASSERT_NE(host.post("Bob").find("\"POST\""), std::string::npos);
  const std::string listed = host.list();

  const std::string own_guid = stranger.post("Bob");
  EXPECT_NE(own_guid.find("\"error\""), std::string::npos) << own_guid;
  EXPECT_EQ(own_guid.find("\"POST\""), std::string::npos) << own_guid;
  const std::string hosts_guid = stranger.post_as("Bob", host.guid());
  EXPECT_NE(hosts_guid.find("\"error\""), std::string::npos) << hosts_guid;
  EXPECT_EQ(host.list(), listed);
  EXPECT_NE(listed.find(host.guid()), std::string::npos);

  // The placeholder is everyone's: the stranger may post it beside the host's room.
  EXPECT_NE(stranger.post("zibs->zibs").find("\"POST\""), std::string::npos);
  EXPECT_NE(host.remove("Bob").find("\"DELETE\""), std::string::npos);
  EXPECT_EQ(names(host.list()), (std::vector<std::string>{"zibs->zibs"}));
}

// One address asks for more facilitator connections than its share, all at once: the extra
// ones go unanswered (their attempts fail), so the slots stay free for every other game.
TEST(RoomsServerProgram, OneAddressCannotTakeEveryFacilitatorSlot) {
  RoomsProcess server({"--http-port", "0", "--udp-port", "0", "--bind", "127.0.0.1", "--max-connections", "12",
                       "--max-connections-per-address", "8"});
  ASSERT_TRUE(server.ok()) << server.announcement();
  std::vector<std::unique_ptr<GameSide>> flood;
  for (int i = 0; i < 12; ++i) {
    flood.push_back(std::make_unique<GameSide>("127.0.0.1", server.http_port(), server.udp_port(), "127.0.0.2"));
    // As long as the game's attempts: a slow machine still finishes every admitted one.
    ASSERT_TRUE(flood.back()->start_connect(12, 500)) << i;
  }
  int connected = 0, failed = 0;
  ASSERT_TRUE(wait_until([&] {
    connected = failed = 0;
    for (auto& g : flood) {
      g->pump();
      connected += g->connected();
      failed += g->seen.count(RakNet::ID_CONNECTION_ATTEMPT_FAILED) > 0;
    }
    return connected + failed == 12;
  })) << connected << " connected, " << failed << " failed";
  EXPECT_EQ(connected, 8);

  GameSide game("127.0.0.1", server.http_port(), server.udp_port());
  ASSERT_TRUE(game.connect_facilitator());
  EXPECT_NE(game.post("Ann").find("\"POST\""), std::string::npos);
  EXPECT_EQ(names(game.list()), (std::vector<std::string>{"Ann"}));
}

namespace {

// A TCP connection from `source` to the rooms server on 127.0.0.1; -1 when it cannot connect.
int connect_from(const char* source, unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, source, &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(fd), -1;
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(fd), -1;
  return fd;
}

// What the server sends on `fd` until it closes the connection: "closed" when it closed it
// without a byte, the bytes when it answered, "open" when nothing came within the wait.
std::string read_until_closed(int fd) {
  std::string got;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 15000) == 1) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return got.empty() ? "closed" : got;  // an end, or a reset of unread input
    got.append(buf, static_cast<size_t>(n));
  }
  return got.empty() ? "open" : got;
}

// Nothing has come on `fd` and it is not closed.
bool still_held(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) == 0;
}

}  // namespace

// One address holds as many HTTP connections as it may with unfinished requests: its next one
// is closed unanswered at once (long before the request time-out) while another address is
// served; when one of its connections ends, the address may open another.
TEST(RoomsServerProgram, OneAddressHoldsNoMoreHttpConnectionsThanItsShare) {
  RoomsProcess server({"--http-port", "0", "--udp-port", "0", "--bind", "127.0.0.1",
                       "--max-http-connections-per-address", "2", "--request-timeout", "600"});
  ASSERT_TRUE(server.ok()) << server.announcement();
  const unsigned short port = server.http_port();
  const std::string list = std::string("GET ") + rooms_test::kListTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  int held[2];
  for (int& fd : held) {
    fd = connect_from("127.0.0.2", port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, list.data(), list.size(), MSG_NOSIGNAL), static_cast<ssize_t>(list.size()));  // no end of head
  }

  const int third = connect_from("127.0.0.2", port);
  ASSERT_GE(third, 0);  // the kernel takes it; the server then closes it
  send(third, (list + "\r\n").data(), list.size() + 2, MSG_NOSIGNAL);
  EXPECT_EQ(read_until_closed(third), "closed");
  close(third);

  GameSide game("127.0.0.1", port, server.udp_port());
  EXPECT_EQ(game.list(), "{\"GET\": []}");
  EXPECT_TRUE(still_held(held[0]));
  EXPECT_TRUE(still_held(held[1]));

  // One ends: the address has a free slot again once the server has seen it go.
  close(held[0]);
  EXPECT_TRUE(wait_until([&] { return request_from("127.0.0.2", port, list + "\r\n") != ""; }));
  EXPECT_EQ(body_of(request_from("127.0.0.2", port, list + "\r\n")), "{\"GET\": []}");
  // The one still held was kept waiting, not dropped: its request, finished, is answered.
  ASSERT_EQ(send(held[1], "\r\n", 2, MSG_NOSIGNAL), 2);
  EXPECT_EQ(body_of(read_until_closed(held[1])), "{\"GET\": []}");
  close(held[1]);
}

// Bodies over the limit, announced or streamed in chunks, are refused with a JSON error.
TEST(RoomsServerProgram, OversizedBodiesAreRefusedOverTheWire) {
  RoomsProcess server({"--http-port", "0", "--udp-port", "0", "--bind", "127.0.0.1", "--max-body", "1024"});
  ASSERT_TRUE(server.ok()) << server.announcement();
  const std::string post = "POST /testServer/post.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string cases[] = {
      post + "Content-Length: 2048\r\n\r\n" + std::string(2048, ' '),
      post + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(0x800, ' ') + "\r\n0\r\n\r\n",
  };
  for (const std::string& text : cases) {
    const std::string answer = request_from("127.0.0.1", server.http_port(), text);
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 413"), 0) << answer;
    EXPECT_EQ(body_of(answer), "{\"error\": \"body too large\"}");
  }
  EXPECT_EQ(GameSide("127.0.0.1", server.http_port(), server.udp_port()).list(), "{\"GET\": []}");
}

// A client that sends a byte of its request now and then is never idle for long, yet its
// connection is closed once the whole-request time-out has passed.
TEST(RoomsServerProgram, ATricklingRequestIsCutAtTheRequestTimeOut) {
  RoomsProcess server({"--http-port", "0", "--udp-port", "0", "--bind", "127.0.0.1", "--request-timeout", "2"});
  ASSERT_TRUE(server.ok()) << server.announcement();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(server.http_port());
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const auto start = std::chrono::steady_clock::now();
  const std::string head = "GET /testServer/get.php?__gameId=quorvane HTTP/1.1\r\nX-Slow: ";
  size_t sent = 0;
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
    const char byte = sent < head.size() ? head[sent] : 'z';
    if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
      closed = true;
      break;
    }
    ++sent;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 200) == 1) {
      char buf[256];
      closed = recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0;
    }
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fd);
  EXPECT_TRUE(closed);
  EXPECT_GE(seconds, 1.5);
  EXPECT_LT(seconds, 6.0);
}

TEST(RoomsServerProgram, DefaultPortsInAPrivateNetwork) {
  int status = rooms_test::in_private_network([] {
    RoomsProcess server({});
    if (!server.ok() || server.http_port() != 80 || server.udp_port() != 61111) {
      std::fprintf(stderr, "server did not start on 80 and 61111: %s\n", server.announcement().c_str());
      return false;
    }
    // The game's own way: host name, port 80 implied, facilitator on 61111.
    GameSide game("localhost", 80, 61111);
    if (!game.connect_facilitator()) return std::fprintf(stderr, "no facilitator\n"), false;
    std::string posted = game.post("Bob", true);
    std::string listed = game.list(true);
    if (names(listed) != std::vector<std::string>{"Bob"}) {
      std::fprintf(stderr, "post: %s\nlist: %s\n", posted.c_str(), listed.c_str());
      return false;
    }
    return server.Stop() == 0;
  });
  if (status == -1) GTEST_SKIP() << "cannot make a network namespace here (needs root): fixed ports 80 and 61111 untested";
  EXPECT_EQ(status, 0);
}
