// ConnectFlood: hand-made ENet connect datagrams from raw loopback sockets.
#include "connect_flood.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "peer_wire.h"
#include "rak_types.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::vector<unsigned char> EnetConnectDatagram(uint16_t outgoingPeerID, uint32_t connectID) {
  ENetProtocolHeader header;
  header.peerID = htons(static_cast<uint16_t>(ENET_PROTOCOL_MAXIMUM_PEER_ID) |
                        static_cast<uint16_t>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
  header.sentTime = 0;
  ENetProtocolConnect connect;
  std::memset(&connect, 0, sizeof connect);
  connect.header.command =
      static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_CONNECT) | static_cast<enet_uint8>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
  connect.header.channelID = 0xFF;
  connect.header.reliableSequenceNumber = htons(1);
  connect.outgoingPeerID = htons(outgoingPeerID);
  connect.incomingSessionID = connect.outgoingSessionID = 0xFF;
  connect.mtu = htonl(1400);
  connect.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
  connect.channelCount = htonl(RakNet::NUMBER_OF_ORDERED_STREAMS);
  connect.packetThrottleInterval = htonl(ENET_PEER_PACKET_THROTTLE_INTERVAL);
  connect.packetThrottleAcceleration = htonl(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
  connect.packetThrottleDeceleration = htonl(ENET_PEER_PACKET_THROTTLE_DECELERATION);
  connect.connectID = connectID;
  connect.data = htonl(RakNet::PeerWire::PROTOCOL_VERSION);
  std::vector<unsigned char> datagram(sizeof header + sizeof connect);
  std::memcpy(datagram.data(), &header, sizeof header);
  std::memcpy(datagram.data() + sizeof header, &connect, sizeof connect);
  return datagram;
}

namespace {

int SocketOn(const std::string& ip) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = 0;
  if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

}  // namespace

constexpr std::chrono::milliseconds ConnectFlood::HELD_AFTER;

ConnectFlood::ConnectFlood(uint16_t targetPort, std::vector<std::string> from, size_t connects,
                           std::chrono::milliseconds period, const char* targetIp)
    : thread_([this, targetPort, ip = std::string(targetIp), from, connects, period] {
        Run(targetPort, ip, from, connects, period);
      }) {}

ConnectFlood::~ConnectFlood() {
  stop_ = true;
  thread_.join();
}

bool ConnectFlood::wait_answered(int rounds, std::chrono::seconds limit) const {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (rounds_ >= rounds && answered_ > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void ConnectFlood::Run(uint16_t targetPort, std::string targetIp, std::vector<std::string> from, size_t connects,
                       std::chrono::milliseconds period) {
  std::mt19937 random(std::random_device{}());
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(targetPort);
  inet_pton(AF_INET, targetIp.c_str(), &to.sin_addr);
  struct Address {
    int socket = -1;
    std::vector<Clock::time_point> sent;
    std::vector<bool> answered, held;
  };
  while (!stop_) {
    std::vector<Address> round(from.size());
    for (size_t a = 0; a < from.size(); ++a) {
      Address& address = round[a];
      address.socket = SocketOn(from[a]);
      address.answered.assign(connects, false);
      address.held.assign(connects, false);
      for (size_t i = 0; i < connects && address.socket >= 0; ++i) {
        const std::vector<unsigned char> datagram = EnetConnectDatagram(static_cast<uint16_t>(i), random());
        address.sent.push_back(Clock::now());
        sendto(address.socket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      }
    }
    const auto next = Clock::now() + period;
    while (!stop_ && Clock::now() < next) {
      for (Address& address : round) {
        unsigned char buffer[2048];
        while (address.socket >= 0 && recv(address.socket, buffer, sizeof buffer, MSG_DONTWAIT) >= 2) {
          const unsigned id = (buffer[0] << 8 | buffer[1]) & ENET_PROTOCOL_MAXIMUM_PEER_ID;
          if (id >= address.sent.size()) continue;
          address.answered[id] = true;
          if (Clock::now() - address.sent[id] >= HELD_AFTER) address.held[id] = true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Gone without a word; the next round comes from other ports.
    for (Address& address : round) {
      answered_ += static_cast<int>(std::count(address.answered.begin(), address.answered.end(), true));
      mostHeld_ = std::max(mostHeld_.load(), static_cast<int>(std::count(address.held.begin(), address.held.end(), true)));
      if (address.socket >= 0) close(address.socket);
    }
    if (!stop_) ++rounds_;
  }
}
