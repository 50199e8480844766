// Basic records of the networking layer: system identities, packets, send options and message ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RakNet {

class RakPeerInterface;
class BitStream;
struct Packet;

typedef unsigned char MessageID;
typedef uint32_t TimeMS;
typedef uint64_t TimeUS;
typedef uint64_t Time;

// Milliseconds and microseconds of a steady clock; only differences mean anything.
TimeMS GetTimeMS();
TimeUS GetTimeUS();
inline Time GetTime() { return GetTimeMS(); }

// A peer's identity for the whole run of its RakPeerInterface: a random 64-bit number.
struct RakNetGUID {
  uint64_t g;
  RakNetGUID() : g((uint64_t)-1) {}
  explicit RakNetGUID(uint64_t value) : g(value) {}
  // Decimal text of the value ("UNASSIGNED_RAKNET_GUID" for the unassigned one).
  const char* ToString() const;            // text in a small rotating static buffer
  void ToString(char* dest) const;         // dest holds at least 64 bytes
  // Reads decimal text; false (and the value unchanged) unless the whole text is one number.
  bool FromString(const char* source);
  static unsigned long ToUint32(const RakNetGUID& guid);
  bool operator==(const RakNetGUID& o) const { return g == o.g; }
  bool operator!=(const RakNetGUID& o) const { return g != o.g; }
  bool operator<(const RakNetGUID& o) const { return g < o.g; }
  bool operator>(const RakNetGUID& o) const { return g > o.g; }
};
extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

// An IPv4 address and UDP port. Text form "a.b.c.d|port".
struct SystemAddress {
  uint32_t address = 0xFFFFFFFFu;  // network byte order
  uint16_t port = 0xFFFF;          // host byte order
  uint16_t systemIndex = 0xFFFF;   // slot of the connection on its peer; not compared

  SystemAddress() = default;
  SystemAddress(const char* text, unsigned short portHostOrder);  // text: dotted IPv4 only
  // Text "a.b.c.d|port" (or without the port); the const char* form uses a rotating static buffer.
  const char* ToString(bool writePort = true, char portDelimiter = '|') const;
  void ToString(bool writePort, char* dest, char portDelimiter = '|') const;  // dest >= 32 bytes
  // Reads "a.b.c.d", "a.b.c.d|port" (or the given delimiter). Dotted IPv4 only, never a
  // name lookup. False, with the address unchanged, on anything else.
  bool FromString(const char* text, char portDelimiter = '|', int ipVersion = 0);
  bool FromStringExplicitPort(const char* text, unsigned short portHostOrder, int ipVersion = 0);
  unsigned short GetPort() const { return port; }
  unsigned short GetPortNetworkOrder() const;
  void SetPortHostOrder(unsigned short p) { port = p; }
  bool IsLoopback() const;
  bool operator==(const SystemAddress& o) const { return address == o.address && port == o.port; }
  bool operator!=(const SystemAddress& o) const { return !(*this == o); }
  bool operator<(const SystemAddress& o) const {
    return address < o.address || (address == o.address && port < o.port);
  }
  static unsigned long ToInteger(const SystemAddress& sa);
};
extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

// A packet handed to the user and to plug-ins. data[0] is the message id.
struct Packet {
  SystemAddress systemAddress;
  RakNetGUID guid;
  unsigned int length = 0;   // bytes
  unsigned int bitSize = 0;  // length * 8
  unsigned char* data = nullptr;
  // True for packets this system made itself (connection reports, plug-in results),
  // false for every packet whose bytes came from the network.
  bool wasGeneratedLocally = false;

 private:
  friend class RakPeerInterface;
  bool deleteData = true;  // data is owned by the packet
};

// Either a GUID or an address; the GUID wins when it is assigned.
struct AddressOrGUID {
  RakNetGUID rakNetGuid;
  SystemAddress systemAddress;
  AddressOrGUID() = default;
  AddressOrGUID(const RakNetGUID& guid) : rakNetGuid(guid) {}
  AddressOrGUID(const SystemAddress& address) : systemAddress(address) {}
  AddressOrGUID(const Packet* packet)
      : rakNetGuid(packet->guid), systemAddress(packet->systemAddress) {}
  bool IsUndefined() const {
    return rakNetGuid == UNASSIGNED_RAKNET_GUID && systemAddress == UNASSIGNED_SYSTEM_ADDRESS;
  }
  const char* ToString(bool writePort = true) const;
};

enum PacketPriority { IMMEDIATE_PRIORITY, HIGH_PRIORITY, MEDIUM_PRIORITY, LOW_PRIORITY, NUMBER_OF_PRIORITIES };

enum PacketReliability {
  UNRELIABLE,
  UNRELIABLE_SEQUENCED,
  RELIABLE,
  RELIABLE_ORDERED,
  RELIABLE_SEQUENCED,
  NUMBER_OF_RELIABILITIES
};

// Ordering channels 0..31; higher ones fold onto these.
const int NUMBER_OF_ORDERED_STREAMS = 32;

// Message ids: the first byte of every packet. The numbers are fixed: games and the
// rooms server of different builds must agree on them.
enum DefaultMessageIDTypes {
  // Connection set-up between peers (kept inside the peer; never handed on from the wire).
  ID_CONNECTED_PING = 0,
  ID_UNCONNECTED_PING = 1,
  ID_UNCONNECTED_PING_OPEN_CONNECTIONS = 2,
  ID_CONNECTED_PONG = 3,
  ID_DETECT_LOST_CONNECTIONS = 4,
  ID_OPEN_CONNECTION_REQUEST_1 = 5,
  ID_OPEN_CONNECTION_REPLY_1 = 6,
  ID_OPEN_CONNECTION_REQUEST_2 = 7,
  ID_OPEN_CONNECTION_REPLY_2 = 8,
  ID_CONNECTION_REQUEST = 9,  // our greeting: protocol version and GUID
  ID_REMOTE_SYSTEM_REQUIRES_PUBLIC_KEY = 10,
  ID_OUR_SYSTEM_REQUIRES_SECURITY = 11,
  ID_PUBLIC_KEY_MISMATCH = 12,
  ID_OUT_OF_BAND_INTERNAL = 13,
  ID_SND_RECEIPT_ACKED = 14,
  ID_SND_RECEIPT_LOSS = 15,
  // Connection reports.
  ID_CONNECTION_REQUEST_ACCEPTED = 16,
  ID_CONNECTION_ATTEMPT_FAILED = 17,
  ID_ALREADY_CONNECTED = 18,
  ID_NEW_INCOMING_CONNECTION = 19,
  ID_NO_FREE_INCOMING_CONNECTIONS = 20,
  ID_DISCONNECTION_NOTIFICATION = 21,
  ID_CONNECTION_LOST = 22,
  ID_CONNECTION_BANNED = 23,
  ID_INVALID_PASSWORD = 24,
  ID_INCOMPATIBLE_PROTOCOL_VERSION = 25,
  ID_IP_RECENTLY_CONNECTED = 26,
  ID_TIMESTAMP = 27,
  ID_UNCONNECTED_PONG = 28,
  ID_ADVERTISE_SYSTEM = 29,
  ID_DOWNLOAD_PROGRESS = 30,
  ID_REMOTE_DISCONNECTION_NOTIFICATION = 31,
  ID_REMOTE_CONNECTION_LOST = 32,
  ID_REMOTE_NEW_INCOMING_CONNECTION = 33,
  // File list transfer.
  ID_FILE_LIST_TRANSFER_HEADER = 34,
  ID_FILE_LIST_TRANSFER_FILE = 35,
  ID_FILE_LIST_REFERENCE_PUSH = 36,
  ID_FILE_LIST_REFERENCE_PUSH_ACK = 37,
  ID_DDT_DOWNLOAD_REQUEST = 38,
  // Replica manager.
  ID_REPLICA_MANAGER_CONSTRUCTION = 39,
  ID_REPLICA_MANAGER_SCOPE_CHANGE = 40,
  ID_REPLICA_MANAGER_SERIALIZE = 41,
  ID_REPLICA_MANAGER_DOWNLOAD_STARTED = 42,
  ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE = 43,
  ID_REPLICA_MANAGER_SCOPE_CHANGE_ACK = 44,
  // Remote procedure calls.
  ID_RPC_PLUGIN = 45,
  ID_RPC_REMOTE_ERROR = 46,
  // Network id objects and generic plug-in traffic.
  ID_NETWORK_ID_MANAGER = 47,
  ID_PLUGIN_RESERVED_48 = 48,
  ID_PLUGIN_RESERVED_49 = 49,
  // NAT punch-through: requests between client and facilitator.
  ID_NAT_PUNCHTHROUGH_REQUEST = 58,
  ID_NAT_CONNECT_AT_TIME = 59,
  ID_NAT_CLIENT_READY = 60,
  ID_NAT_PUNCHTHROUGH_RESULT = 61,  // facilitator -> opener: why a punch cannot start
  // NAT punch-through results, reported locally to the opener.
  ID_NAT_TARGET_NOT_CONNECTED = 62,
  ID_NAT_TARGET_UNRESPONSIVE = 63,
  ID_NAT_CONNECTION_TO_TARGET_LOST = 64,
  ID_NAT_ALREADY_IN_PROGRESS = 65,
  ID_NAT_PUNCHTHROUGH_FAILED = 66,
  ID_NAT_PUNCHTHROUGH_SUCCEEDED = 67,
  // Ready event.
  ID_READY_EVENT_SET = 68,
  ID_READY_EVENT_UNSET = 69,
  ID_READY_EVENT_ALL_SET = 70,
  ID_READY_EVENT_QUERY = 71,
  ID_READY_EVENT_FORCE_ALL_SET = 72,
  // Fully connected mesh.
  ID_FCM2_NEW_HOST = 82,
  ID_FCM2_REQUEST_FCMGUID = 83,
  ID_FCM2_RESPOND_CONNECTION_COUNT = 84,
  ID_FCM2_INFORM_FCMGUID = 85,
  ID_FCM2_UPDATE_MIN_TOTAL_CONNECTION_COUNT = 86,
  ID_FCM2_VERIFIED_JOIN_START = 87,
  ID_FCM2_VERIFIED_JOIN_CAPABLE = 88,
  ID_FCM2_VERIFIED_JOIN_FAILED = 89,
  ID_FCM2_VERIFIED_JOIN_ACCEPTED = 90,
  ID_FCM2_VERIFIED_JOIN_REJECTED = 91,
  ID_FCM2_UPDATE_USER_CONTEXT = 92,
  // Team manager.
  ID_TEAM_BALANCER_INTERNAL = 102,
  ID_TEAM_BALANCER_REQUESTED_TEAM_FULL = 103,
  ID_TEAM_BALANCER_REQUESTED_TEAM_LOCKED = 104,
  ID_TEAM_BALANCER_TEAM_REQUESTED_CANCELLED = 105,
  ID_TEAM_BALANCER_TEAM_ASSIGNED = 106,
  // The first id free for the program's own messages.
  ID_USER_PACKET_ENUM = 134,
};

// A growable array with the method names the session code uses.
namespace DataStructures {
template <class T>
class List {
 public:
  unsigned int Size() const { return (unsigned int)items_.size(); }
  T& operator[](unsigned int i) { return items_[i]; }
  const T& operator[](unsigned int i) const { return items_[i]; }
  void Push(const T& item, const char* file = nullptr, unsigned int line = 0) { items_.push_back(item); }
  void Insert(const T& item, const char* file = nullptr, unsigned int line = 0) { items_.push_back(item); }
  void Insert(const T& item, unsigned int position, const char* file = nullptr, unsigned int line = 0) {
    items_.insert(items_.begin() + (position < items_.size() ? position : items_.size()), item);
  }
  void RemoveAtIndex(unsigned int i) {
    if (i < items_.size()) items_.erase(items_.begin() + i);
  }
  // Index of the first equal item, or (unsigned)-1.
  unsigned int GetIndexOf(const T& item) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == item) return (unsigned int)i;
    return (unsigned int)-1;
  }
  void Clear(bool doNotDeallocateSmallBlocks = false, const char* file = nullptr, unsigned int line = 0) {
    items_.clear();
  }
  typename std::vector<T>::iterator begin() { return items_.begin(); }
  typename std::vector<T>::iterator end() { return items_.end(); }
  typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<T> items_;
};
}  // namespace DataStructures

}  // namespace RakNet
