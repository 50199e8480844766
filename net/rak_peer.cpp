// RakPeerInterface on one ENet host: greeting, connection reports, plug-ins and sending.
#include "rak_peer.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netdb.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "peer_internal.h"
#include "peer_wire.h"

namespace RakNet {

namespace {

// ENet's process-wide setup runs once however many peers are built; a second constructor racing
// the first waits in call_once until enet_initialize has returned.
std::once_flag enetStarted;

// Seeds a 64-bit Mersenne Twister from two random_device draws and the microsecond clock, then
// draws until the value differs from the unassigned GUID, so a peer never carries the value that
// ReadGreeting refuses.
uint64_t RandomGuidValue() {
  std::random_device device;
  // The first 32-bit draw fills the high word; the second and the clock are mixed into it by XOR.
  std::mt19937_64 mix(((uint64_t)device() << 32) ^ device() ^ GetTimeUS());
  uint64_t value;
  do value = mix(); while (value == UNASSIGNED_RAKNET_GUID.g);
  return value;
}

}  // namespace

// The host address is cut to the buffer size minus one and always terminated; with a null argument
// this constructor leaves hostAddress alone.
SocketDescriptor::SocketDescriptor(unsigned short port_, const char* hostAddress_) : port(port_) {
  if (hostAddress_) {
    std::strncpy(hostAddress, hostAddress_, sizeof hostAddress - 1);
    hostAddress[sizeof hostAddress - 1] = 0;
  }
}

// A peer from GetInstance must go back through DestroyInstance, whose delete runs the destructor
// and so Shutdown.
RakPeerInterface* RakPeerInterface::GetInstance() { return new RakPeerInterface(); }
void RakPeerInterface::DestroyInstance(RakPeerInterface* peer) { delete peer; }

// The GUID is drawn once per object and Shutdown never resets it, so it stays the same across
// later Startup calls.
RakPeerInterface::RakPeerInterface() : impl_(new Impl), myGuid_(RandomGuidValue()) {
  std::call_once(enetStarted, [] { enet_initialize(); });
}

// Shutdown(0) skips the graceful wait and only sends immediate goodbyes. Plug-ins are then
// detached by hand, and their pointers are cleared so that a plug-in destroyed later skips
// DetachPlugin on a peer that is gone.
RakPeerInterface::~RakPeerInterface() {
  Shutdown(0);
  for (PluginInterface2* plugin : impl_->plugins) {
    plugin->OnDetach();
    plugin->SetRakPeerInterface(nullptr);
  }
}

// At least one zero-filled byte is allocated, so data is never null even for size 0, while length
// and bitSize still report the size asked for.
Packet* RakPeerInterface::MakePacket(unsigned dataSize) {
  Packet* packet = new Packet;
  packet->data = new unsigned char[dataSize ? dataSize : 1]();
  packet->length = dataSize;
  packet->bitSize = dataSize * 8;
  return packet;
}

// A null packet is ignored; the data buffer is freed only when deleteData is set.
void RakPeerInterface::FreePacket(Packet* packet) {
  if (!packet) return;
  if (packet->deleteData) delete[] packet->data;
  delete packet;
}

void RakPeerInterface::DeallocatePacket(Packet* packet) { FreePacket(packet); }

// The queue takes ownership. Receive pops from the front, so a packet pushed at the head comes out
// next, ahead of anything already queued, and it still goes through every plug-in's OnReceive.
void RakPeerInterface::PushBackPacket(Packet* packet, bool pushAtHead) {
  if (!packet) return;
  if (pushAtHead)
    impl_->queue.push_front(packet);
  else
    impl_->queue.push_back(packet);
}

StartupResult RakPeerInterface::Startup(unsigned int maxConnections, SocketDescriptor* socketDescriptors,
                                        unsigned socketDescriptorCount, int threadPriority) {
  // The checks run in this order, and only the first descriptor is used; maxConnections must lie
  // in 1..4000.
  if (impl_->host) return RAKNET_ALREADY_STARTED;
  if (maxConnections == 0 || maxConnections > 4000) return INVALID_MAX_CONNECTIONS;
  if (!socketDescriptors || socketDescriptorCount == 0) return INVALID_SOCKET_DESCRIPTORS;
  const SocketDescriptor& sd = socketDescriptors[0];
  if (sd.socketFamily != 2) return SOCKET_FAMILY_NOT_SUPPORTED;
  ENetAddress bind;
  bind.host = ENET_HOST_ANY;
  bind.port = sd.port;
  // A non-empty host address must be an IPv4 literal; names are not resolved here, and a failed
  // parse rejects the descriptor.
  if (sd.hostAddress[0]) {
    in_addr parsed;
    if (inet_pton(AF_INET, sd.hostAddress, &parsed) != 1) return INVALID_SOCKET_DESCRIPTORS;
    bind.host = parsed.s_addr;
  }
  // One slot more than allowed, so a full peer can still answer "no free connections"
  // (ENet itself drops connects silently when all its slots are taken).
  ENetHost* host = enet_host_create(&bind, maxConnections + 1, CHANNEL_COUNT, 0, 0);
  // The cause of the failure is not known: with a fixed port it is reported as port in use, and
  // with port 0 as a bind failure.
  if (!host) return sd.port ? SOCKET_PORT_ALREADY_IN_USE : SOCKET_FAILED_TO_BIND;
  // ENet calls the intercept for each incoming datagram before parsing it, which lets raw traffic
  // be handled beside the ENet protocol.
  host->intercept = InterceptRaw;
  host->maximumPacketSize = MAXIMUM_MESSAGE_BYTES;
  host->maximumWaitingData = 4 * MAXIMUM_MESSAGE_BYTES;
  ENetAddress bound;
  // Reading the socket's own address gives the real port when port 0 was asked for; if that fails,
  // the requested bind address is stored instead.
  if (enet_socket_get_address(host->socket, &bound) == 0) {
    impl_->socket.boundAddress = FromEnet(bound);
  } else {
    impl_->socket.boundAddress = FromEnet(bind);
  }
  impl_->host = host;
  // One handshake record per ENet slot, which is maxConnections + 1 slots.
  impl_->handshakes.assign(host->peerCount, {});
  impl_->connectsLetIn = 0;
  impl_->introductions.clear();
  maxConnections_ = maxConnections;
  // Each run gets a fresh box; look-up threads from an earlier run still hold the old one through
  // their shared_ptr.
  impl_->resolves = std::make_shared<ResolveBox>();
  impl_->pendingResolves = 0;
  // Plug-ins are told last, once the host and limits are in place, so they can already send or
  // connect from OnRakPeerStartup.
  for (PluginInterface2* plugin : impl_->plugins) plugin->OnRakPeerStartup();
  return RAKNET_STARTED;
}

bool RakPeerInterface::IsActive() const { return impl_->host != nullptr; }

void RakPeerInterface::SetMaximumIncomingConnections(unsigned short numberAllowed) { maxIncoming_ = numberAllowed; }

void RakPeerInterface::SetMaximumIncomingConnectionsPerAddress(unsigned int numberAllowed) {
  impl_->incomingPerAddress = numberAllowed;
}

void RakPeerInterface::SetOnlyIntroducedConnects(bool onlyIntroduced) { impl_->onlyIntroduced = onlyIntroduced; }

// Entries for the same IP (on any port) and expired entries are dropped first. The expiry test is
// safe across wrap: with now=1000 and until=900, now-until is 100, which is >= 0, so the entry has
// expired. If the list is still full, the entry expiring soonest is evicted before the new one is
// added.
void RakPeerInterface::IntroduceEndpoint(const SystemAddress& endpoint, TimeMS forMS) {
  auto& list = impl_->introductions;
  const TimeMS now = GetTimeMS();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Impl::Introduction& i) {
                              return i.endpoint.address == endpoint.address || (int32_t)(now - i.until) >= 0;
                            }),
             list.end());
  if (list.size() >= MAX_INTRODUCTIONS)
    list.erase(std::min_element(list.begin(), list.end(), [now](const Impl::Introduction& a, const Impl::Introduction& b) {
      // Time left is compared as signed differences, so wrap works: with now=0xFFFFFF00 and
      // until=0x10, until-now is 0x110, that is 272 ms left.
      return (int32_t)(a.until - now) < (int32_t)(b.until - now);
    }));
  list.push_back({endpoint, now + forMS});
  AskHolderOf(impl_.get(), endpoint);
}

// An unassigned GUID clears the reservation. Otherwise, each connection holding this GUID at
// another address is closed with notice. Addresses are gathered first because CloseConnection
// erases from the connected list being walked.
void RakPeerInterface::ReserveGuid(RakNetGUID guid, const SystemAddress& onlyAt) {
  impl_->reservedGuid = guid;
  impl_->reservedAt = onlyAt;
  if (guid == UNASSIGNED_RAKNET_GUID) return;
  std::vector<SystemAddress> holders;
  for (Conn* c : impl_->connected)
    if (c->guid == guid && c->address != onlyAt) holders.push_back(c->address);
  for (const SystemAddress& holder : holders) CloseConnection(AddressOrGUID(holder), true);
}

// An unassigned target changes the default and every current connection. A specific address
// changes only matching established connections and leaves the default as it is; connections still
// greeting are not touched.
void RakPeerInterface::SetTimeoutTime(TimeMS timeMS, const SystemAddress target) {
  if (target == UNASSIGNED_SYSTEM_ADDRESS) {
    impl_->defaultTimeout = timeMS;
    for (Conn* c : impl_->connected) {
      c->timeout = timeMS;
      ApplyTimeout(c);
    }
    return;
  }
  for (Conn* c : impl_->connected) {
    if (c->address == target) {
      c->timeout = timeMS;
      ApplyTimeout(c);
    }
  }
}

// An unknown address gets the default timeout.
TimeMS RakPeerInterface::GetTimeoutTime(const SystemAddress target) {
  for (Conn* c : impl_->connected)
    if (c->address == target) return c->timeout;
  return impl_->defaultTimeout;
}


ConnectionAttemptResult RakPeerInterface::Connect(const char* host, unsigned short remotePort,
                                                  const char* passwordData, int passwordDataLength,
                                                  PublicKey* publicKey, unsigned connectionSocketIndex,
                                                  unsigned sendConnectionAttemptCount,
                                                  unsigned timeBetweenSendConnectionAttemptsMS, TimeMS timeoutTime) {
  // Only socket index 0 exists, and host names longer than 255 characters are refused.
  if (!impl_->host || !host || !*host || remotePort == 0 || connectionSocketIndex != 0)
    return INVALID_PARAMETER;
  if (std::strlen(host) > 255) return INVALID_PARAMETER;
  // Zero attempts counts as one attempt, and a zero interval becomes 500 ms.
  unsigned attempts = sendConnectionAttemptCount ? sendConnectionAttemptCount : 1;
  unsigned interval = timeBetweenSendConnectionAttemptsMS ? timeBetweenSendConnectionAttemptsMS : 500;
  in_addr parsed;
  // For an IPv4 literal, existing entries are checked: closing ones are ignored, an established
  // one is refused, and an outgoing attempt is reported as in progress. An incoming greeting from
  // the same address does not block a new attempt.
  if (inet_pton(AF_INET, host, &parsed) == 1) {
    SystemAddress target;
    target.address = parsed.s_addr;
    target.port = remotePort;
    for (Conn* c : impl_->conns) {
      if (c->address != target || c->state == Conn::CLOSING) continue;
      if (c->state == Conn::CONNECTED) return ALREADY_CONNECTED_TO_ENDPOINT;
      if (!c->incoming) return CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS;
    }
    ResolveBox::Result r{host, remotePort, true, parsed.s_addr, attempts, interval, timeoutTime};
    PeerStartConnect(impl_.get(), myGuid_, maxConnections_, r);
    return CONNECTION_ATTEMPT_STARTED;
  }
  // A host name: look it up on a thread of its own; Receive picks up the answer.
  std::shared_ptr<ResolveBox> box = impl_->resolves;
  ++impl_->pendingResolves;
  std::string name = host;
  // The thread captures only copies of the box, name and settings, never impl_, so it touches
  // nothing of the peer after Shutdown or destruction. It uses only the first address found; if
  // the look-up fails, ok stays false. The result is queued under the box's mutex.
  std::thread([box, name, remotePort, attempts, interval, timeoutTime] {
    ResolveBox::Result r{name, remotePort, false, 0, attempts, interval, timeoutTime};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found) {
      r.ok = true;
      r.address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
      freeaddrinfo(found);
    }
    std::lock_guard<std::mutex> lock(box->mutex);
    box->done.push_back(r);
  }).detach();
  return CONNECTION_ATTEMPT_STARTED;
}

// Each call runs every plug-in's Update once, pumps ENet, then drains the queue through the
// plug-ins. It returns the first packet that no plug-in stops; later packets wait for the next
// call. The caller frees the returned packet with DeallocatePacket.
Packet* RakPeerInterface::Receive() {
  if (!impl_->host) return nullptr;
  for (PluginInterface2* plugin : impl_->plugins) plugin->Update();
  if (!impl_->host) return nullptr;  // a plug-in may shut the peer down
  PeerPump(impl_.get(), myGuid_, maxConnections_, maxIncoming_);
  while (!impl_->queue.empty()) {
    Packet* packet = impl_->queue.front();
    impl_->queue.pop_front();
    bool handOut = true;
    // Iterating over a copy keeps the loop valid if OnReceive detaches a plug-in, and a plug-in
    // detached mid-loop still sees this packet.
    std::vector<PluginInterface2*> plugins = impl_->plugins;  // a plug-in may detach itself
    for (PluginInterface2* plugin : plugins) {
      PluginReceiveResult r = plugin->OnReceive(packet);
      if (r == RR_STOP_PROCESSING_AND_DEALLOCATE) {
        FreePacket(packet);
        handOut = false;
        break;
      }
      if (r == RR_STOP_PROCESSING) {
        handOut = false;
        break;
      }
    }
    if (handOut) return packet;
  }
  return nullptr;
}

namespace {
// An assigned GUID takes precedence, and the address is compared only when the GUID is unassigned.
// Only established connections are searched.
Conn* FindConnected(const std::vector<Conn*>& connected, const AddressOrGUID& target) {
  for (Conn* c : connected) {
    if (target.rakNetGuid != UNASSIGNED_RAKNET_GUID) {
      if (c->guid == target.rakNetGuid) return c;
    } else if (c->address == target.systemAddress) {
      return c;
    }
  }
  return nullptr;
}

// UNRELIABLE maps to unsequenced and UNRELIABLE_SEQUENCED to ENet's plain unreliable sequenced
// mode; every other kind, unordered reliable included, becomes reliable and ordered.
enet_uint32 FlagsFor(PacketReliability reliability) {
  switch (reliability) {
    case UNRELIABLE: return ENET_PACKET_FLAG_UNSEQUENCED;
    case UNRELIABLE_SEQUENCED: return 0;
    default: return ENET_PACKET_FLAG_RELIABLE;  // ENet's reliable traffic is always ordered
  }
}
}  // namespace

uint32_t RakPeerInterface::Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                                char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast,
                                uint32_t forceReceiptNumber) {
  // A return of 0 always means nothing was sent.
  if (!bitStream) return 0;
  return Send(reinterpret_cast<const char*>(bitStream->GetData()), (int)bitStream->GetNumberOfBytesUsed(), priority,
              reliability, orderingChannel, systemIdentifier, broadcast, forceReceiptNumber);
}

uint32_t RakPeerInterface::Send(const char* data, const int length, PacketPriority priority,
                                PacketReliability reliability, char orderingChannel,
                                const AddressOrGUID systemIdentifier, bool broadcast, uint32_t forceReceiptNumber) {
  if (!impl_->host || !data || length <= 0 || (size_t)length > MAXIMUM_MESSAGE_BYTES) return 0;
  ENetPacket* packet = enet_packet_create(data, (size_t)length, FlagsFor(reliability));
  if (!packet) return 0;
  // The char goes through unsigned char first, so negative values become 128..255 before the
  // modulo folds them onto an existing channel.
  enet_uint8 channel = (enet_uint8)((unsigned char)orderingChannel % CHANNEL_COUNT);
  if (broadcast) {
    // When broadcasting, systemIdentifier names the one connection to skip; an undefined
    // identifier skips none.
    Conn* except = systemIdentifier.IsUndefined() ? nullptr : FindConnected(impl_->connected, systemIdentifier);
    for (Conn* c : impl_->connected)
      if (c != except) enet_peer_send(c->peer, channel, packet);
  } else if (Conn* c = FindConnected(impl_->connected, systemIdentifier)) {
    enet_peer_send(c->peer, channel, packet);
  }
  // A reference count of 0 means no peer queued the packet (no match, or no connections), so it is
  // destroyed here; otherwise ENet frees it after the last send.
  if (packet->referenceCount == 0) {
    enet_packet_destroy(packet);
    return 0;
  }
  // Sends go out at once: the caller's loop may sleep before its next Receive.
  enet_host_flush(impl_->host);
  // The receipt counter skips 0 on wrap, because 0 means failure.
  if (++impl_->sendCounter == 0) impl_->sendCounter = 1;
  return forceReceiptNumber ? forceReceiptNumber : impl_->sendCounter;
}

// An established connection leaves the connected list and plug-ins are told before anything goes
// on the wire. With notice, ENet sends the goodbye after queued data and the entry waits in
// CLOSING until the deadline. Without notice, the slot is reset at once and the remote side is not
// told.
void RakPeerInterface::CloseConnection(const AddressOrGUID target, bool sendDisconnectionNotification,
                                       unsigned char orderingChannel, PacketPriority disconnectionNotificationPriority) {
  if (!impl_->host) return;
  Conn* c = FindConnected(impl_->connected, target);
  if (!c) {
    // An attempt still under way is abandoned without a report; a system that already holds
    // a slot for it is told, as for a connection.
    for (Conn* o : impl_->conns) {
      // Only outgoing attempts still greeting match here, and a GUID match needs an assigned GUID.
      if (o->state == Conn::GREETING && !o->incoming &&
          (o->address == target.systemAddress || (o->guid == target.rakNetGuid && o->guid != UNASSIGNED_RAKNET_GUID))) {
        PeerAbandonAttempt(impl_.get(), o, sendDisconnectionNotification);
        return;
      }
    }
    return;
  }
  impl_->connected.erase(std::remove(impl_->connected.begin(), impl_->connected.end(), c), impl_->connected.end());
  for (PluginInterface2* plugin : impl_->plugins) plugin->OnClosedConnection(c->address, c->guid, LCR_CLOSED_BY_USER);
  if (sendDisconnectionNotification) {
    enet_peer_disconnect_later(c->peer, PeerWire::DISCONNECT_CLOSED);
    c->state = Conn::CLOSING;
    c->deadline = GetTimeMS() + CLOSING_TIMEOUT_MS;
    enet_host_flush(impl_->host);
  } else {
    enet_peer_reset(c->peer);
    PeerForget(impl_.get(), c);
  }
}

// Plug-ins hear about every established connection before the list is cleared. With blockDuration
// 0, no graceful goodbye is queued; only the immediate goodbyes below are sent.
void RakPeerInterface::Shutdown(unsigned int blockDuration, unsigned char orderingChannel,
                                PacketPriority disconnectionNotificationPriority) {
  if (!impl_->host) return;
  std::vector<Conn*> connected = impl_->connected;
  for (Conn* c : connected)
    for (PluginInterface2* plugin : impl_->plugins) plugin->OnClosedConnection(c->address, c->guid, LCR_CLOSED_BY_USER);
  impl_->connected.clear();
  for (Conn* c : impl_->conns) {
    if (c->peer && c->state != Conn::CLOSING) {
      if (blockDuration > 0) enet_peer_disconnect_later(c->peer, PeerWire::DISCONNECT_CLOSED);
    }
    c->state = Conn::CLOSING;
  }
  if (blockDuration > 0) {
    // Serve the host until every goodbye is acknowledged or the time is up.
    TimeMS end = GetTimeMS() + blockDuration;
    ENetEvent ev;
    auto anyLeft = [this] {
      for (size_t i = 0; i < impl_->host->peerCount; ++i)
        if (impl_->host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
      return false;
    };
    // The host is polled every 5 ms until every slot is disconnected or the time is up; the
    // deadline test is wrap-safe, and received data is thrown away.
    while (anyLeft() && (int32_t)(GetTimeMS() - end) < 0) {
      if (enet_host_service(impl_->host, &ev, 5) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
        enet_packet_destroy(ev.packet);
    }
  }
  // Whoever has not acknowledged gets one last unacknowledged goodbye.
  for (size_t i = 0; i < impl_->host->peerCount; ++i)
    if (impl_->host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
      enet_peer_disconnect_now(&impl_->host->peers[i], PeerWire::DISCONNECT_CLOSED);
  // Plug-ins hear of the shutdown while connection entries and the host still exist.
  for (PluginInterface2* plugin : impl_->plugins) plugin->OnRakPeerShutdown();
  for (Conn* c : impl_->conns) {
    // Packets held back for a connection are destroyed with it.
    for (ENetPacket* p : c->early) enet_packet_destroy(p);
    delete c;
  }
  impl_->conns.clear();
  enet_host_destroy(impl_->host);
  impl_->host = nullptr;
  for (Packet* p : impl_->queue) FreePacket(p);
  impl_->queue.clear();
  impl_->lost.clear();
  // Late answers land in the old box, which only their threads still hold, so they are dropped.
  impl_->resolves = std::make_shared<ResolveBox>();  // late look-ups land in the old box
  impl_->pendingResolves = 0;
  maxConnections_ = 0;
}

// The unassigned address asks for this peer's own GUID.
RakNetGUID RakPeerInterface::GetGuidFromSystemAddress(const SystemAddress input) const {
  if (input == UNASSIGNED_SYSTEM_ADDRESS) return myGuid_;
  for (Conn* c : impl_->connected)
    if (c->address == input) return c->guid;
  return UNASSIGNED_RAKNET_GUID;
}

SystemAddress RakPeerInterface::GetSystemAddressFromGuid(const RakNetGUID input) const {
  for (Conn* c : impl_->connected)
    if (c->guid == input) return c->address;
  return UNASSIGNED_SYSTEM_ADDRESS;
}

// Indexes follow the connected list, which shifts whenever a connection is erased.
SystemAddress RakPeerInterface::GetSystemAddressFromIndex(unsigned int index) {
  return index < impl_->connected.size() ? impl_->connected[index]->address : UNASSIGNED_SYSTEM_ADDRESS;
}

RakNetGUID RakPeerInterface::GetGUIDFromIndex(unsigned int index) {
  return index < impl_->connected.size() ? impl_->connected[index]->guid : UNASSIGNED_RAKNET_GUID;
}

// With null remoteSystems, all connections are counted. Otherwise at most *numberOfSystems entries
// are filled and the count written is returned: a capacity of 2 with 3 connections gives 2.
bool RakPeerInterface::GetConnectionList(SystemAddress* remoteSystems, unsigned short* numberOfSystems) const {
  if (!numberOfSystems) return false;
  unsigned short n = 0;
  for (Conn* c : impl_->connected) {
    if (remoteSystems && n >= *numberOfSystems) break;
    if (remoteSystems) remoteSystems[n] = c->address;
    ++n;
  }
  *numberOfSystems = n;
  return true;
}

void RakPeerInterface::GetSystemList(DataStructures::List<SystemAddress>& addresses,
                                     DataStructures::List<RakNetGUID>& guids) const {
  addresses.Clear();
  guids.Clear();
  for (Conn* c : impl_->connected) {
    addresses.Push(c->address);
    guids.Push(c->guid);
  }
}

unsigned short RakPeerInterface::NumberOfConnections() const { return (unsigned short)impl_->connected.size(); }

// Every entry is searched, greeting and closing ones included; entries flagged lost are skipped.
ConnectionState RakPeerInterface::GetConnectionState(const AddressOrGUID systemIdentifier) {
  for (Conn* c : impl_->conns) {
    bool match = systemIdentifier.rakNetGuid != UNASSIGNED_RAKNET_GUID ? c->guid == systemIdentifier.rakNetGuid
                                                                       : c->address == systemIdentifier.systemAddress;
    if (!match || c->lost) continue;
    switch (c->state) {
      case Conn::CONNECTED: return IS_CONNECTED;
      case Conn::CLOSING: return IS_DISCONNECTING;
      case Conn::GREETING: return IS_CONNECTING;
    }
  }
  return IS_NOT_CONNECTED;
}

int RakPeerInterface::GetAveragePing(const AddressOrGUID systemIdentifier) {
  Conn* c = FindConnected(impl_->connected, systemIdentifier);
  // This is ENet's smoothed round-trip time; -1 means no established connection.
  return c ? (int)c->peer->roundTripTime : -1;
}

SystemAddress RakPeerInterface::GetMyBoundAddress(const int socketIndex) {
  return impl_->host ? impl_->socket.boundAddress : UNASSIGNED_SYSTEM_ADDRESS;
}

void RakPeerInterface::GetSockets(DataStructures::List<RakNetSocket2*>& sockets) {
  sockets.Clear();
  if (impl_->host) sockets.Push(&impl_->socket);
}

// Both arguments are ignored; the answer is always the bound address.
SystemAddress RakPeerInterface::GetInternalID(const SystemAddress systemAddress, const int index) {
  return GetMyBoundAddress(0);
}

// Null and duplicate plug-ins are ignored. The peer pointer is set before OnAttach, so a plug-in
// can already send from it.
void RakPeerInterface::AttachPlugin(PluginInterface2* plugin) {
  if (!plugin || std::find(impl_->plugins.begin(), impl_->plugins.end(), plugin) != impl_->plugins.end()) return;
  impl_->plugins.push_back(plugin);
  plugin->SetRakPeerInterface(this);
  plugin->OnAttach();
}

// OnDetach runs while the pointer is still set; the pointer is cleared afterwards.
void RakPeerInterface::DetachPlugin(PluginInterface2* plugin) {
  auto it = std::find(impl_->plugins.begin(), impl_->plugins.end(), plugin);
  if (it == impl_->plugins.end()) return;
  impl_->plugins.erase(it);
  plugin->OnDetach();
  plugin->SetRakPeerInterface(nullptr);
}

// This bypasses ENet and writes straight to the host's socket; it returns true only when the whole
// length was sent.
bool RakPeerInterface::SendRawDatagram(const SystemAddress& target, const unsigned char* data, unsigned int length) {
  if (!impl_->host || !data || length == 0) return false;
  ENetAddress address = ToEnet(target);
  ENetBuffer buffer;
  buffer.data = const_cast<unsigned char*>(data);
  buffer.dataLength = length;
  return enet_socket_send(impl_->host->socket, &address, &buffer, 1) == (int)length;
}

// Each 8-byte prefix has at most one handler, compared as raw bytes rather than as a string.
// Registering again replaces the handler, and a null handler just removes it.
void RakPeerInterface::RegisterRawHandler(const char prefix[8], RawDatagramHandler handler, void* context) {
  auto& handlers = impl_->rawHandlers;
  handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                [&](const Impl::RawHandler& h) { return std::memcmp(h.prefix, prefix, 8) == 0; }),
                 handlers.end());
  if (!handler) return;
  Impl::RawHandler h;
  std::memcpy(h.prefix, prefix, 8);
  h.handler = handler;
  h.context = context;
  handlers.push_back(h);
}

}  // namespace RakNet
