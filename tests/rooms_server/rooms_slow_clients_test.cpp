// ZembrookRooms under 2,000 idle and trickling connections from many addresses: a list request
// from another address is still answered within a second, and the server's memory barely grows.
// Runs inside a private network namespace, alone (RUN_SERIAL): it needs thousands of sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "private_network.h"
#include "rooms_process.h"
#include "rooms_requests.h"

using Clock = std::chrono::steady_clock;

namespace {

// Two thousand connections: the open-file limit is raised to cover them plus 256 more for
// everything else the test opens.
constexpr int kSlowConnections = 2000;
constexpr int kPerAddress = 10;  // below the per-address limit: that limit alone cannot answer this
// 64 MiB expressed in kB, the unit of VmRSS; the server's resident memory must grow by less than
// this.
constexpr long kMaxGrowthKb = 64 * 1024;

// Binds the socket to the given source address (port zero, so any free port) before connecting, so
// the server sees that address as the peer; returns -1 on any failure, closing the socket.
int connect_from(const std::string& source, unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &a.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  // The same address structure is reused for the destination: the server's port on 127.0.0.1.
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads VmRSS from /proc/<pid>/status; stol skips the spaces after the colon and stops at " kB".
// Returns -1 when the line is not found.
long rss_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
  return -1;
}

// Counts every descriptor the server holds, less "." and "..", so it is at least the number of
// open sockets.
int open_files(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!dir) return -1;
  int n = 0;
  while (readdir(dir)) ++n;
  closedir(dir);
  return n - 2;
}

// The game's list request from 127.0.0.1; the answer's body, or "" when none came within `limit`.
std::string list_within(unsigned short port, std::chrono::milliseconds limit) {
  // The socket is non-blocking: the request is written under POLLOUT, then the answer is read
  // under POLLIN until the peer closes or the deadline passes.
  const auto deadline = Clock::now() + limit;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const std::string request = std::string("GET ") + rooms_test::kListTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  size_t sent = 0;
  std::string answer;
  for (;;) {
    // The time left is recomputed on each pass, so `limit` bounds the whole exchange, not each
    // single poll.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, static_cast<short>(sent < request.size() ? POLLOUT : POLLIN), 0};
    // A timeout or an error from poll ends the exchange with whatever has arrived so far.
    if (poll(&p, 1, static_cast<int>(left)) != 1) break;
    if (sent < request.size()) {
      ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN) break;
      continue;
    }
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // Zero means the server closed the connection, which marks the end of the answer.
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  size_t body = answer.find("\r\n\r\n");
  // Twelve characters cover "HTTP/1.1 200"; any other status, or no blank line after the head,
  // yields "".
  return answer.compare(0, 12, "HTTP/1.1 200") == 0 && body != std::string::npos ? answer.substr(body + 4) : "";
}

bool slow_clients_hold_up_nobody() {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // The soft limit is raised to the hard limit or 8192, whichever is lower; below 2256 the test
  // cannot run.
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
  if (setrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < kSlowConnections + 256) {
    std::fprintf(stderr, "cannot raise the open-file limit to %d\n", kSlowConnections + 256);
    return false;
  }
  // Port zero lets the server choose its ports; http_port() reports the HTTP one.
  rooms_test::RoomsProcess server({"--http-port", "0", "--udp-port", "0", "--bind", "127.0.0.1"});
  if (!server.ok()) return std::fprintf(stderr, "no server: %s\n", server.announcement().c_str()), false;
  const unsigned short port = server.http_port();
  // The first list confirms the server answers before any load, and the memory baseline is taken
  // after it.
  if (list_within(port, std::chrono::seconds(5)) != "{\"GET\": []}") return std::fprintf(stderr, "no first list\n"), false;
  const long rss_before = rss_kb(server.pid());

  // Every other connection trickles a request head that never ends; the rest stay silent.
  std::vector<int> fds;
  for (int i = 0; i < kSlowConnections; ++i) {
    int fd = connect_from("127.0.0." + std::to_string(2 + i / kPerAddress), port);
    if (fd < 0) return std::fprintf(stderr, "connection %d failed\n", i), false;
    // Thirty-three bytes is the whole literal: a request line with no line break, so the head
    // never ends.
    if (i % 2 == 0) send(fd, "GET /testServer/get.php?__gameId=", 33, MSG_NOSIGNAL);
    fds.push_back(fd);
  }
  std::atomic<bool> trickling{true};
  // Every 200 ms, one more byte goes to each even-indexed connection; MSG_DONTWAIT keeps a full
  // send buffer from blocking the thread.
  std::thread trickle([&] {
    while (trickling) {
      for (size_t i = 0; i < fds.size(); i += 2) send(fds[i], "q", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  bool ok = true;
  // The server holds them all (it has not just refused them).
  const auto held_by = Clock::now() + std::chrono::seconds(5);
  // The server accepts on its own schedule, so this waits up to 5 s for its descriptor count to
  // reach 2000.
  while (open_files(server.pid()) < kSlowConnections && Clock::now() < held_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (open_files(server.pid()) < kSlowConnections) {
    std::fprintf(stderr, "the server holds only %d files\n", open_files(server.pid()));
    ok = false;
  }
  // Five list requests, 300 ms apart, each of which must return the empty list within a second.
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    std::string body = list_within(port, std::chrono::seconds(1));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::fprintf(stderr, "list request %d: %lld ms\n", round, static_cast<long long>(ms));
    if (body != "{\"GET\": []}") {
      std::fprintf(stderr, "list request %d not answered within 1 s (got \"%s\")\n", round, body.c_str());
      ok = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const long rss_after = rss_kb(server.pid());
  std::fprintf(stderr, "server memory: %ld kB before, %ld kB with %d slow connections\n", rss_before, rss_after,
               kSlowConnections);
  // A baseline that could not be read counts as a failure.
  if (rss_before < 0 || rss_after - rss_before >= kMaxGrowthKb) ok = false;
  // Still open on the clients' side: the answers came while they were held, not after a purge.
  int closed = 0;
  for (int fd : fds) {
    // POLLRDHUP with a zero timeout only checks whether the server has already hung up.
    pollfd p{fd, POLLRDHUP, 0};
    if (poll(&p, 1, 0) == 1) ++closed;
  }
  if (closed > 0) {
    std::fprintf(stderr, "%d slow connections were already closed\n", closed);
    ok = false;
  }
  // The thread is stopped before the descriptors it writes to are closed.
  trickling = false;
  trickle.join();
  for (int fd : fds) close(fd);
  return ok && server.Stop() == 0;
}

}  // namespace

TEST(RoomsServerSlowClients, TwoThousandIdleAndTricklingConnectionsHoldUpNoList) {
  // -1 means no namespace could be made; any other status is the result of the run inside it.
  int status = rooms_test::in_private_network(slow_clients_hold_up_nobody);
  if (status == -1) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
  EXPECT_EQ(status, 0);
}
