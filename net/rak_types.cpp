// Text forms of GUIDs and addresses, and the clock.
#include "rak_types.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace RakNet {

// All bits set, the same value RakNetGUID's default constructor gives, so a default GUID compares
// equal to this one.
const RakNetGUID UNASSIGNED_RAKNET_GUID((uint64_t)-1);
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

// Whole milliseconds of the steady microsecond clock; the 32-bit cast wraps every 2^32 ms (about
// 49.7 days), so only differences taken with wrap-around are meaningful.
TimeMS GetTimeMS() { return (TimeMS)(GetTimeUS() / 1000); }

TimeUS GetTimeUS() {
  return (TimeUS)std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {
// Texts returned as const char*: a few rotating buffers, so several may be used in one printf.
char* RotatingBuffer() {
  static thread_local char buffers[8][64];
  static thread_local unsigned next = 0;
  // Cycles through eight 64-byte buffers per thread, so a returned text stays valid until eight
  // more calls on that thread.
  return buffers[next++ & 7];
}
}  // namespace

void RakNetGUID::ToString(char* dest) const {
  if (g == UNASSIGNED_RAKNET_GUID.g)
    std::snprintf(dest, 64, "UNASSIGNED_RAKNET_GUID");
  else
    std::snprintf(dest, 64, "%" PRIu64, g);
}

const char* RakNetGUID::ToString() const {
  char* buffer = RotatingBuffer();
  ToString(buffer);
  return buffer;
}

bool RakNetGUID::FromString(const char* source) {
  if (!source || !*source) return false;
  uint64_t value = 0;
  for (const char* p = source; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    unsigned digit = (unsigned)(*p - '0');
    // value*10+digit fits only when value <= (UINT64_MAX-digit)/10, so "18446744073709551616" is
    // refused at its last digit; signs and blanks fail the digit test above.
    if (value > (UINT64_MAX - digit) / 10) return false;  // would overflow
    value = value * 10 + digit;
  }
  g = value;
  return true;
}

unsigned long RakNetGUID::ToUint32(const RakNetGUID& guid) {
  // Folds the high and low halves together by XOR: 0x0000000100000002 gives 3.
  return (unsigned long)((guid.g >> 32) ^ (guid.g & 0xFFFFFFFFu));
}

SystemAddress::SystemAddress(const char* text, unsigned short portHostOrder) {
  FromStringExplicitPort(text, portHostOrder);
}

void SystemAddress::ToString(bool writePort, char* dest, char portDelimiter) const {
  // The address is in network byte order, so its bytes in memory are already the dotted octets in
  // order.
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
  if (writePort)
    std::snprintf(dest, 32, "%u.%u.%u.%u%c%u", b[0], b[1], b[2], b[3], portDelimiter, (unsigned)port);
  else
    std::snprintf(dest, 32, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

const char* SystemAddress::ToString(bool writePort, char portDelimiter) const {
  char* buffer = RotatingBuffer();
  ToString(writePort, buffer, portDelimiter);
  return buffer;
}

bool SystemAddress::FromString(const char* text, char portDelimiter, int ipVersion) {
  if (!text) return false;
  const char* delimiter = std::strchr(text, portDelimiter);
  char host[32];
  size_t hostLength = delimiter ? (size_t)(delimiter - text) : std::strlen(text);
  // The host part must be 1 to 31 characters so it fits in host with its terminator.
  if (hostLength == 0 || hostLength >= sizeof host) return false;
  std::memcpy(host, text, hostLength);
  host[hostLength] = 0;
  unsigned short newPort = port;
  if (delimiter) {
    const char* p = delimiter + 1;
    if (!*p) return false;
    unsigned value = 0;
    for (; *p; ++p) {
      if (*p < '0' || *p > '9') return false;
      value = value * 10 + (unsigned)(*p - '0');
      // Checked after every digit, so value cannot overflow; "70000" fails.
      if (value > 65535) return false;
    }
    newPort = (unsigned short)value;
  }
  in_addr parsed;
  if (inet_pton(AF_INET, host, &parsed) != 1) return false;
  // Address and port change only here, after every check, so a failed parse leaves both as they
  // were.
  address = parsed.s_addr;
  port = newPort;
  return true;
}

bool SystemAddress::FromStringExplicitPort(const char* text, unsigned short portHostOrder, int ipVersion) {
  SystemAddress parsed;
  if (!parsed.FromString(text, '|', ipVersion)) return false;
  address = parsed.address;
  port = portHostOrder;
  return true;
}

unsigned short SystemAddress::GetPortNetworkOrder() const { return htons(port); }

bool SystemAddress::IsLoopback() const { return (ntohl(address) >> 24) == 127; }

unsigned long SystemAddress::ToInteger(const SystemAddress& sa) {
  // Port 1 XORs 0x00010001 into the address.
  return (unsigned long)(ntohl(sa.address) ^ ((uint32_t)sa.port << 16) ^ sa.port);
}

const char* AddressOrGUID::ToString(bool writePort) const {
  if (rakNetGuid != UNASSIGNED_RAKNET_GUID) return rakNetGuid.ToString();
  return systemAddress.ToString(writePort);
}

}  // namespace RakNet
