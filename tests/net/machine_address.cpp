// AddMachineAddress: an alias of lo, set with the interface ioctls.
#include "machine_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "delayed_link.h"

namespace {

bool Set(int s, const char* name, unsigned long request, const char* ip) {
  ifreq r{};
  std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
  sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
  a->sin_family = AF_INET;
  if (inet_pton(AF_INET, ip, &a->sin_addr) != 1) return false;
  return ioctl(s, request, &r) == 0;
}

}  // namespace

bool AddMachineAddress(const char* ip, std::string* why) {
  if (!DelayedLink::InPrivateNetwork()) {
    *why = "an address is added only inside a private network namespace";
    return false;
  }
  static std::atomic<int> aliases{0};
  const std::string label = "lo:" + std::to_string(++aliases);
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  // A host mask: lo would take a whole class-A network for its own otherwise.
  const bool added = s >= 0 && Set(s, label.c_str(), SIOCSIFADDR, ip) &&
                     Set(s, label.c_str(), SIOCSIFNETMASK, "255.255.255.255");
  if (!added) *why = std::string("adding ") + ip + " to lo: " + std::strerror(errno);
  if (s >= 0) close(s);
  return added;
}
