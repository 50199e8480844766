// LossRelay: a lossy, reordering UDP relay between loopback sockets.
#include "loss_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <random>
#include <vector>

namespace {

int BoundLoopbackSocket(uint16_t port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

uint16_t PortOf(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

}  // namespace

LossRelay::LossRelay(uint16_t targetPort, double dropRate, double reorderRate, uint32_t seed)
    : targetPort_(targetPort), dropRate_(dropRate), reorderRate_(reorderRate), seed_(seed) {
  listen_ = BoundLoopbackSocket(0);
  if (listen_ < 0) return;
  port_ = PortOf(listen_);
  thread_ = std::thread([this] { Run(); });
}

LossRelay::~LossRelay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
}

void LossRelay::Run() {
  std::mt19937 random(seed_);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  struct Held {
    bool full = false;
    std::vector<unsigned char> bytes;
  };
  struct Client {
    sockaddr_in address;
    int upstream;
    Held towardTarget, towardClient;
  };
  std::map<uint64_t, Client> clients;  // by client address and port
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  target.sin_port = htons(targetPort_);
  unsigned char buffer[65536];

  // Sends one datagram through the lossy, reordering line of one direction.
  auto pass = [&](int from, const sockaddr_in& to, Held& held, const unsigned char* data, size_t length) {
    if (chance(random) < dropRate_) {
      ++dropped_;
      return;
    }
    if (!held.full && chance(random) < reorderRate_) {
      held.bytes.assign(data, data + length);
      held.full = true;
      ++reordered_;
      return;
    }
    sendto(from, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ++forwarded_;
    if (held.full) {
      sendto(from, held.bytes.data(), held.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      held.full = false;
      ++forwarded_;
    }
  };

  while (!stop_) {
    std::vector<pollfd> fds{{listen_, POLLIN, 0}};
    std::vector<uint64_t> keys{0};
    for (auto& [key, client] : clients) {
      fds.push_back({client.upstream, POLLIN, 0});
      keys.push_back(key);
    }
    if (poll(fds.data(), fds.size(), 20) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t n = sizeof from;
      ssize_t got = recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got < 0) continue;
      if (i == 0) {
        uint64_t key = ((uint64_t)from.sin_addr.s_addr << 16) | ntohs(from.sin_port);
        auto it = clients.find(key);
        if (it == clients.end()) {
          int upstream = BoundLoopbackSocket(0);
          if (upstream < 0) continue;
          it = clients.emplace(key, Client{from, upstream, {}, {}}).first;
        }
        pass(it->second.upstream, target, it->second.towardTarget, buffer, (size_t)got);
      } else {
        Client& client = clients[keys[i]];
        pass(listen_, client.address, client.towardClient, buffer, (size_t)got);
      }
    }
  }
  for (auto& [key, client] : clients) close(client.upstream);
}
