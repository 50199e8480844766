// Waiting helpers for loopback network tests: poll a condition until it holds or a generous limit passes.
#pragma once

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net_test {

// The limit only stops a broken test from hanging; passing tests never come near it.
template <class Condition>
bool wait_until(Condition done, int limit_ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A TCP socket bound to a free port of 127.0.0.1, not yet listening; its port goes to *port.
inline int bind_loopback(unsigned short* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// A TCP port on 127.0.0.1 that refuses connections: bound but never listening, so no other
// program can take it while the test runs.
class RefusingPort {
 public:
  RefusingPort() : fd_(bind_loopback(&port_)) {}
  ~RefusingPort() { close(fd_); }
  unsigned short port() const { return port_; }

 private:
  unsigned short port_ = 0;
  int fd_;
};

}  // namespace net_test
