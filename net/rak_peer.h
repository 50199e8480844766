// RakPeerInterface: one UDP peer (an ENet host) with connections, reliable ordered messages and plug-ins.
//
// The peer does nothing on its own: every network step (sending, receiving, resends, time-outs)
// happens inside Receive, on the thread that calls it. Use a peer from that one thread only;
// GetMyGUID may be read from anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bit_stream.h"
#include "plugin_interface.h"
#include "rak_types.h"

struct _ENetHost;
struct _ENetPeer;

namespace RakNet {

struct PublicKey;

struct SocketDescriptor {
  SocketDescriptor() = default;
  SocketDescriptor(unsigned short port_, const char* hostAddress_);
  unsigned short port = 0;  // 0: any free port
  char hostAddress[32] = "";  // dotted IPv4 to bind to; empty: every interface
  short socketFamily = 2;     // AF_INET; the only family supported
};

enum StartupResult {
  RAKNET_STARTED,
  RAKNET_ALREADY_STARTED,
  INVALID_SOCKET_DESCRIPTORS,
  INVALID_MAX_CONNECTIONS,
  SOCKET_FAMILY_NOT_SUPPORTED,
  SOCKET_PORT_ALREADY_IN_USE,
  SOCKET_FAILED_TO_BIND,
  SOCKET_FAILED_TEST_SEND,
  PORT_CANNOT_BE_ZERO,
  FAILED_TO_CREATE_NETWORK_THREAD,
  COULD_NOT_GENERATE_GUID,
  STARTUP_OTHER_FAILURE
};

enum ConnectionAttemptResult {
  CONNECTION_ATTEMPT_STARTED,
  INVALID_PARAMETER,
  CANNOT_RESOLVE_DOMAIN_NAME,
  ALREADY_CONNECTED_TO_ENDPOINT,
  CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS,
  SECURITY_INITIALIZATION_FAILED
};

enum ConnectionState {
  IS_PENDING,
  IS_CONNECTING,
  IS_CONNECTED,
  IS_DISCONNECTING,
  IS_SILENTLY_DISCONNECTING,
  IS_DISCONNECTED,
  IS_NOT_CONNECTED
};

// Why a connection was taken for lost: the byte that follows the id in an ID_CONNECTION_LOST
// report (reports of this peer only; nothing of it goes on the wire).
enum LostBy : unsigned char {
  LOST_SILENT_FOR_ITS_TIMEOUT = 1,  // nothing came from it for its time-out
  LOST_PROBE_UNANSWERED = 2,        // asked when its address came back, it answered nothing
  LOST_TO_ITS_OWN_ENDPOINT = 3,     // its own endpoint connected anew, introduced
  LOST_AS_THE_OTHER_SIDE_SAID = 4,  // the other side took it for lost and said so (or ENet gave
                                    // up on it, which its limits set out of reach never do)
  LOST_UNACKNOWLEDGED = 5,          // a reliable send of ours went unacknowledged too long
};

// The bound socket of a started peer.
class RakNetSocket2 {
 public:
  SystemAddress GetBoundAddress() const { return boundAddress; }
  SystemAddress boundAddress;
};

class RakPeerInterface {
 public:
  static RakPeerInterface* GetInstance();
  static void DestroyInstance(RakPeerInterface* peer);
  RakPeerInterface();
  ~RakPeerInterface();
  RakPeerInterface(const RakPeerInterface&) = delete;
  RakPeerInterface& operator=(const RakPeerInterface&) = delete;

  // Binds one IPv4 socket (the first descriptor) for at most maxConnections connections.
  // threadPriority is accepted and unused: the peer has no thread of its own.
  StartupResult Startup(unsigned int maxConnections, SocketDescriptor* socketDescriptors,
                        unsigned socketDescriptorCount, int threadPriority = -99999);
  bool IsActive() const;
  void SetMaximumIncomingConnections(unsigned short numberAllowed);
  unsigned int GetMaximumIncomingConnections() const { return maxIncoming_; }
  // At most this many connections opened by others from one IPv4 address (the port ignored),
  // each counted from its first datagram until its slot is free again: half open, waiting for
  // its greeting, connected or closing. Our own connections to that address do not count.
  // 0: no limit.
  //
  // Slots are kept for connections, not for handshakes that never finish, and never freed by
  // the clock (a handshake on a lossy line may take seconds). When a new connect needs a slot,
  // what gives way is a connection we are closing (it only waits for its goodbye to be
  // acknowledged) or an unfinished handshake (the other side has not acknowledged our answer):
  // a connect from an address that holds its share replaces one of that address's own, and a
  // connect that finds every slot taken replaces the oldest from anywhere. Otherwise the
  // connect is dropped unanswered (the other side's attempt ends with 17). A connection that
  // ENet has finished and we are not closing is never replaced, nor is our own connect.
  void SetMaximumIncomingConnectionsPerAddress(unsigned int numberAllowed);
  // A facilitator has told us that the system at this exact address and port is about to
  // connect (or be connected to); for forMS it counts as introduced. An introduction is worth
  // one connection: while its IPv4 address holds a connection that is neither closing nor an
  // unfinished handshake, further connects from there are nobody's introduction, and an
  // introduced connect replaces its address's older unfinished handshake. An introduction of
  // the address of that one connection, or an introduced connect from there, makes us ask it
  // with pings; one that answers none of them for a few ping intervals and two round trips is
  // taken for lost (22, as its time-out would report it, and it is told), and the connect's
  // next resend takes its place. An introduced connect from the exact endpoint (address and
  // port) of that connection, under a connect id of its own, shows that the system there has
  // let the old connection go: the old one is lost at once, without a goodbye (which would
  // end the new attempt), and the connect gets in. One introduction per IPv4 address is kept,
  // the newest; at most
  // MAX_INTRODUCTIONS addresses at once, the one ending soonest giving way. An endpoint we
  // are connecting to counts as introduced while we connect.
  void IntroduceEndpoint(const SystemAddress& endpoint, TimeMS forMS);
  // Addresses whose introductions are kept at once (one each, the newest).
  static const size_t MAX_INTRODUCTIONS = 16;
  // With true, connects from endpoints that are not introduced (above) are dropped unanswered,
  // as ENet drops a connect when it is full: for a system that is only ever connected to after
  // a punch introduced the other side. Off by default.
  void SetOnlyIntroducedConnects(bool onlyIntroduced);
  // Until called again, a greeting that claims `guid` is refused, as one from a GUID already
  // connected, unless it comes from `onlyAt` (with UNASSIGNED_SYSTEM_ADDRESS it is refused from
  // every address), and a connection that holds `guid` at another address now is closed (the
  // other side is told). UNASSIGNED_RAKNET_GUID reserves nothing.
  void ReserveGuid(RakNetGUID guid, const SystemAddress& onlyAt);
  unsigned int GetMaximumNumberOfPeers() const { return maxConnections_; }
  // A connection from which nothing at all has come for timeMS is lost (22) and told so, within
  // a pass of the caller's loop; never sooner, however many of our sends go unacknowledged
  // (every connection, now and later, when target is UNASSIGNED_SYSTEM_ADDRESS).
  void SetTimeoutTime(TimeMS timeMS, const SystemAddress target);
  TimeMS GetTimeoutTime(const SystemAddress target = UNASSIGNED_SYSTEM_ADDRESS);

  // Starts connecting; the outcome arrives as a packet: 16 when accepted, 17 after
  // sendConnectionAttemptCount attempts timeBetweenSendConnectionAttemptsMS apart, 20
  // when the other side is full, 25 when it speaks another protocol. Host names are
  // resolved on a thread of their own, so this never waits on the network.
  ConnectionAttemptResult Connect(const char* host, unsigned short remotePort, const char* passwordData,
                                  int passwordDataLength, PublicKey* publicKey = nullptr,
                                  unsigned connectionSocketIndex = 0,
                                  unsigned sendConnectionAttemptCount = 12,
                                  unsigned timeBetweenSendConnectionAttemptsMS = 500,
                                  TimeMS timeoutTime = 0);

  // Services the network, then hands out the next packet that no plug-in consumed, or nullptr.
  Packet* Receive();
  void DeallocatePacket(Packet* packet);
  // A packet of dataSize bytes owned by this peer, for plug-ins that report locally.
  Packet* AllocatePacket(unsigned dataSize) { return MakePacket(dataSize); }
  // The same without a peer: packets are plain heap objects.
  static Packet* MakePacket(unsigned dataSize);
  static void FreePacket(Packet* packet);
  // Queues a locally made packet; every plug-in and then the user see it in a later Receive.
  void PushBackPacket(Packet* packet, bool pushAtHead);

  // Sends to one system, or with broadcast to every connected system except the one named.
  // Returns 0 when nothing could be queued, else a positive number.
  uint32_t Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast,
                uint32_t forceReceiptNumber = 0);
  uint32_t Send(const char* data, const int length, PacketPriority priority, PacketReliability reliability,
                char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast,
                uint32_t forceReceiptNumber = 0);

  // Ends one connection. With notification the other side gets 21 once queued messages
  // are delivered; without it the other side finds out by time-out (22). An attempt of ours
  // still under way is given up without a report; if the other side has already finished
  // ENet's handshake, the notification frees its slot at once.
  void CloseConnection(const AddressOrGUID target, bool sendDisconnectionNotification,
                       unsigned char orderingChannel = 0, PacketPriority disconnectionNotificationPriority = LOW_PRIORITY);
  // Closes every connection, waiting up to blockDuration ms for the notifications to go
  // out, and releases the socket. Pending packets are discarded.
  void Shutdown(unsigned int blockDuration, unsigned char orderingChannel = 0,
                PacketPriority disconnectionNotificationPriority = LOW_PRIORITY);

  const RakNetGUID GetMyGUID() const { return myGuid_; }
  RakNetGUID GetGuidFromSystemAddress(const SystemAddress input) const;
  SystemAddress GetSystemAddressFromGuid(const RakNetGUID input) const;
  // Connected systems in the order their connections were made; index 0 is the oldest.
  SystemAddress GetSystemAddressFromIndex(unsigned int index);
  RakNetGUID GetGUIDFromIndex(unsigned int index);
  bool GetConnectionList(SystemAddress* remoteSystems, unsigned short* numberOfSystems) const;
  void GetSystemList(DataStructures::List<SystemAddress>& addresses, DataStructures::List<RakNetGUID>& guids) const;
  unsigned short NumberOfConnections() const;
  ConnectionState GetConnectionState(const AddressOrGUID systemIdentifier);
  // Round-trip time to a connected system in ms, or -1.
  int GetAveragePing(const AddressOrGUID systemIdentifier);
  int GetLastPing(const AddressOrGUID systemIdentifier) { return GetAveragePing(systemIdentifier); }
  SystemAddress GetMyBoundAddress(const int socketIndex = 0);
  void GetSockets(DataStructures::List<RakNetSocket2*>& sockets);
  // Our address as a connected system sees it is not known to ENet; this gives the bound address.
  SystemAddress GetInternalID(const SystemAddress systemAddress = UNASSIGNED_SYSTEM_ADDRESS, const int index = 0);

  void AttachPlugin(PluginInterface2* plugin);
  void DetachPlugin(PluginInterface2* plugin);

  // Sends raw datagrams from this peer's own socket (NAT punch-through needs the mapping
  // of exactly this socket). Datagrams that begin with a registered prefix are handed to
  // its handler instead of the connection protocol; see RegisterRawHandler.
  bool SendRawDatagram(const SystemAddress& target, const unsigned char* data, unsigned int length);
  typedef void (*RawDatagramHandler)(void* context, const SystemAddress& from, const unsigned char* data,
                                     unsigned int length);
  // One handler per 8-byte prefix; nullptr handler removes it.
  void RegisterRawHandler(const char prefix[8], RawDatagramHandler handler, void* context);

  struct Impl;  // the ENet host and the connections; defined in rak_peer.cpp

 private:
  std::unique_ptr<Impl> impl_;
  RakNetGUID myGuid_;
  unsigned int maxConnections_ = 0;
  unsigned int maxIncoming_ = 0;
};

}  // namespace RakNet
