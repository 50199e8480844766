// DelayedLink: two TUN devices in two namespaces and a thread that carries packets between them late.
#include "delayed_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <random>

namespace {

const char TUN_NAME[] = "zbdelay0";

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool SetAddress(int s, const char* name, unsigned long request, const char* ip) {
  ifreq r{};
  std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
  sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
  a->sin_family = AF_INET;
  inet_pton(AF_INET, ip, &a->sin_addr);
  return ioctl(s, request, &r) == 0;
}

bool Up(int s, const char* name) {
  ifreq r{};
  std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(s, SIOCGIFFLAGS, &r) != 0) return false;
  r.ifr_flags |= IFF_UP | IFF_RUNNING;
  return ioctl(s, SIOCSIFFLAGS, &r) == 0;
}

// A point-to-point TUN device in the calling thread's namespace: `local` on this side, a host
// route to `peer` through it. Returns its descriptor, or -1 with `error` set.
int MakeTun(const char* local, const char* peer, std::string* error) {
  int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return *error = Failed("open /dev/net/tun"), -1;
  ifreq r{};
  r.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(r.ifr_name, TUN_NAME, IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &r) != 0) {
    *error = Failed("TUNSETIFF");
    close(fd);
    return -1;
  }
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  const bool configured = s >= 0 && SetAddress(s, TUN_NAME, SIOCSIFADDR, local) &&
                          SetAddress(s, TUN_NAME, SIOCSIFDSTADDR, peer) &&
                          SetAddress(s, TUN_NAME, SIOCSIFNETMASK, "255.255.255.255") && Up(s, TUN_NAME) &&
                          Up(s, "lo");
  if (!configured) *error = Failed("configuring the TUN device");
  if (s >= 0) close(s);
  if (!configured) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool DelayedLink::EnterPrivateNetwork(std::string* why) {
  if (unshare(CLONE_NEWNET) != 0) return *why = Failed("unshare(CLONE_NEWNET)"), false;
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  const bool up = s >= 0 && Up(s, "lo");
  if (s >= 0) close(s);
  if (!up) *why = "cannot bring lo up";
  return up;
}

// A namespace with no interface but `lo`: the line's addresses must never appear on the
// machine's own network.
bool DelayedLink::InPrivateNetwork() {
  struct if_nameindex* names = if_nameindex();
  if (!names) return false;
  bool onlyLoopback = true;
  for (struct if_nameindex* n = names; n->if_index != 0; ++n)
    onlyLoopback = onlyLoopback && std::strcmp(n->if_name, "lo") == 0;
  if_freenameindex(names);
  return onlyLoopback;
}

DelayedLink::DelayedLink(std::chrono::milliseconds delay) : delay_(delay) {
  if (!InPrivateNetwork()) {
    error_ = "a line is laid only inside a private network namespace";
    return;
  }
  nearTun_ = MakeTun(NEAR_IP, FAR_IP, &error_);
  if (nearTun_ < 0) return;
  far_ = std::thread([this] { Far(); });
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return farReady_; });
  if (!ok()) return;
  carrier_ = std::thread([this] { Carry(); });
}

DelayedLink::~DelayedLink() {
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
  if (carrier_.joinable()) carrier_.join();
  if (far_.joinable()) far_.join();
  for (int fd : {nearTun_, farTun_, farNamespace_})
    if (fd >= 0) close(fd);
}

// The far side's thread: enters a namespace of its own, makes its end of the line there,
// then runs the test's work until the link goes.
void DelayedLink::Far() {
  std::string error;
  if (unshare(CLONE_NEWNET) != 0) {
    error = Failed("unshare(CLONE_NEWNET)");
  } else {
    farTun_ = MakeTun(FAR_IP, NEAR_IP, &error);
    if (farTun_ >= 0) farNamespace_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (farTun_ >= 0 && farNamespace_ < 0) error = Failed("open /proc/thread-self/ns/net");
  }
  std::unique_lock<std::mutex> lock(mutex_);
  error_ = error;
  farReady_ = true;
  changed_.notify_all();
  while (!stop_) {
    changed_.wait(lock, [this] { return stop_ || !work_.empty(); });
    std::vector<std::function<void()>> work;
    work.swap(work_);
    lock.unlock();
    for (auto& w : work) w();
    lock.lock();
  }
}

void DelayedLink::on_far_side(std::function<void()> work) {
  if (!ok()) return;
  std::atomic<bool> done{false};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_.push_back([&] {
      work();
      done = true;
    });
    changed_.notify_all();
  }
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Whether the line loses this packet, read on `side` (0: the near side's, going far): the
// loss rate's roll, its size or first command when those are set to be lost, or a blackout of
// the far-side port it comes from or goes to.
bool DelayedLink::Lost(int side, const unsigned char* packet, size_t length, uint32_t roll) const {
  if (roll < lossPerMillion_) return true;
  const size_t largest = largestToFar_;
  if (side == 0 && largest != 0 && length > largest) return true;
  const int firstLost = side == 0 ? firstLostToFar_ : firstLostFromFar_;
  if (firstLost != 0 && length >= 20 && (packet[0] >> 4) == 4 && packet[9] == IPPROTO_UDP) {
    // ENet's header: the peer id with its flags (the top one: a sent time follows), then the
    // first command's own header.
    const size_t udp = static_cast<size_t>(packet[0] & 0x0F) * 4, enet = udp + 8;
    if (length >= enet + 2) {
      size_t command = enet + ((packet[enet] & 0x80) ? 4 : 2);
      // Acknowledgements (8 bytes each) come first; for any other command, look past them.
      while (firstLost != ENET_ACKNOWLEDGE && length > command && (packet[command] & 0x0F) == ENET_ACKNOWLEDGE)
        command += 8;
      if (length > command && (packet[command] & 0x0F) == firstLost) return true;
    }
  }
  const uint16_t port = blackoutPort_;
  if (port == 0 || length < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP) return false;
  const size_t udp = static_cast<size_t>(packet[0] & 0x0F) * 4;
  if (length < udp + 4) return false;
  const uint16_t source = static_cast<uint16_t>(packet[udp] << 8 | packet[udp + 1]);
  const uint16_t destination = static_cast<uint16_t>(packet[udp + 2] << 8 | packet[udp + 3]);
  return side == 1 ? source == port : blackoutBothWays_ && destination == port;
}

// Counts a delivered packet that the watch covers.
void DelayedLink::Watch(const std::vector<unsigned char>& packet, bool toFar) {
  const uint16_t far = watchFar_, near = watchNear_;
  if (far == 0 || packet.size() < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP) return;
  const size_t udp = static_cast<size_t>(packet[0] & 0x0F) * 4;
  if (packet.size() < udp + 4) return;
  const uint16_t source = static_cast<uint16_t>(packet[udp] << 8 | packet[udp + 1]);
  const uint16_t destination = static_cast<uint16_t>(packet[udp + 2] << 8 | packet[udp + 3]);
  const uint16_t farPort = toFar ? destination : source, nearPort = toFar ? source : destination;
  if (farPort != far || (near != 0 && nearPort != near)) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  if (toFar) {
    ++watchedToFar_;
    lastToFar_ = now;
    return;
  }
  ++watchedFromFar_;
  lastFromFar_ = now;
}

// Counts the payload of a packet put on the line, lost or not, when the watch covers it.
void DelayedLink::Offered(const unsigned char* packet, size_t length, bool toFar) {
  const uint16_t far = watchFar_, near = watchNear_;
  if (far == 0 || length < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP) return;
  const size_t udp = static_cast<size_t>(packet[0] & 0x0F) * 4;
  if (length < udp + 8) return;
  const uint16_t source = static_cast<uint16_t>(packet[udp] << 8 | packet[udp + 1]);
  const uint16_t destination = static_cast<uint16_t>(packet[udp + 2] << 8 | packet[udp + 3]);
  const uint16_t farPort = toFar ? destination : source, nearPort = toFar ? source : destination;
  if (farPort != far || (near != 0 && nearPort != near)) return;
  (toFar ? offeredToFar_ : offeredFromFar_) += length - udp - 8;
}

namespace {

uint16_t Checksum(const unsigned char* data, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (length % 2) sum += static_cast<uint32_t>(data[length - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

bool DelayedLink::forge_from_far(uint16_t far_port, uint16_t near_port, const std::vector<unsigned char>& payload) {
  if (!ok()) return false;
  std::vector<unsigned char> packet(28 + payload.size());
  const size_t total = packet.size(), udpLength = 8 + payload.size();
  packet[0] = 0x45;
  packet[2] = static_cast<unsigned char>(total >> 8);
  packet[3] = static_cast<unsigned char>(total);
  packet[8] = 64;
  packet[9] = IPPROTO_UDP;
  inet_pton(AF_INET, FAR_IP, &packet[12]);
  inet_pton(AF_INET, NEAR_IP, &packet[16]);
  const uint16_t check = Checksum(packet.data(), 20);
  packet[10] = static_cast<unsigned char>(check >> 8);
  packet[11] = static_cast<unsigned char>(check);
  packet[20] = static_cast<unsigned char>(far_port >> 8);
  packet[21] = static_cast<unsigned char>(far_port);
  packet[22] = static_cast<unsigned char>(near_port >> 8);
  packet[23] = static_cast<unsigned char>(near_port);
  packet[24] = static_cast<unsigned char>(udpLength >> 8);
  packet[25] = static_cast<unsigned char>(udpLength);  // checksum 0: none, as IPv4 allows
  std::copy(payload.begin(), payload.end(), packet.begin() + 28);
  return write(nearTun_, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size());
}

// Reads each side's packets as they come and writes them to the other side once they have
// been on the line for the delay (toward the far side, with a rate set, once the slow uplink
// has sent them); the order of each direction is kept.
void DelayedLink::Carry() {
  using Clock = std::chrono::steady_clock;
  struct Held {
    Clock::time_point due;
    std::vector<unsigned char> packet;
  };
  std::deque<Held> line[2];  // by the side each packet was read on: 0 goes far, 1 comes near
  const int to[2] = {farTun_, nearTun_};
  Clock::time_point sentToFarUntil = Clock::now();  // the slow uplink is busy until then
  std::vector<unsigned char> buffer(65536);
  std::mt19937 random(1);
  std::uniform_int_distribution<uint32_t> roll(0, 999999);
  while (!stop_) {
    int wait = 20;
    for (const std::deque<Held>& held : line) {
      if (held.empty()) continue;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - Clock::now()).count();
      wait = std::min(wait, left < 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 20)));
    }
    pollfd fds[2] = {{nearTun_, POLLIN, 0}, {farTun_, POLLIN, 0}};
    poll(fds, 2, wait);
    for (int side = 0; side < 2; ++side) {
      if (!(fds[side].revents & POLLIN)) continue;
      ssize_t n;
      while ((n = read(fds[side].fd, buffer.data(), buffer.size())) > 0) {
        Offered(buffer.data(), static_cast<size_t>(n), side == 0);
        if (cut_ || Lost(side, buffer.data(), static_cast<size_t>(n), roll(random))) {
          ++lost_;
          continue;
        }
        Clock::time_point due = Clock::now();
        const uint32_t rate = rateToFar_;
        if (side == 0 && rate != 0) {
          // Queued behind what is still being sent; a full queue loses the packet.
          if (sentToFarUntil < due) sentToFarUntil = due;
          const double backlog = std::chrono::duration<double>(sentToFarUntil - due).count() * rate;
          if (backlog + static_cast<double>(n) > static_cast<double>(queueToFar_)) {
            ++lost_;
            continue;
          }
          sentToFarUntil += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
              static_cast<double>(n) / rate));
          due = sentToFarUntil;
        }
        line[side].push_back({due + delay_, std::vector<unsigned char>(buffer.begin(), buffer.begin() + n)});
      }
    }
    const auto now = Clock::now();
    for (int side = 0; side < 2; ++side) {
      while (!line[side].empty() && line[side].front().due <= now) {
        if (write(to[side], line[side].front().packet.data(), line[side].front().packet.size()) > 0) {
          ++carried_;
          Watch(line[side].front().packet, side == 0);
        }
        line[side].pop_front();
      }
    }
  }
}
