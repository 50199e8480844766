// One address against a peer's per-address limit: connections it never finishes count from
// their first datagram, and every other address keeps its slots. Half-open ones give way to a
// newer connect from that address; finished ones hold until the greeting's time runs out.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include <enet/enet.h>

#include "peer_net.h"
#include "peer_wire.h"

using namespace RakNet;

namespace {

// A stranger on its own loopback address asking for connections with a bare ENet host. Half
// open, it is never serviced, so it never acknowledges an answer and never asks again; the test
// reads its socket itself to see which of its connects the peer still holds. Otherwise it is
// serviced: it finishes ENet's handshake, answers ENet's pings, and never sends our greeting.
class Stranger {
 public:
  Stranger(const char* ip, size_t connects) {
    ENetAddress address;
    enet_address_set_host_ip(&address, ip);
    address.port = 0;
    host_ = enet_host_create(&address, connects, NUMBER_OF_ORDERED_STREAMS, 0, 0);
  }
  ~Stranger() { GoSilent(); }
  bool ok() const { return host_ != nullptr; }

  void Connect(unsigned short port, size_t connects) {
    ENetAddress to;
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    for (size_t i = 0; i < connects; ++i)
      enet_host_connect(host_, &to, NUMBER_OF_ORDERED_STREAMS, PeerWire::PROTOCOL_VERSION);
    enet_host_flush(host_);
    sent_ = std::chrono::steady_clock::now();
  }

  // Half open: how many of its connects the peer still holds. Every datagram the peer sends
  // names the stranger's slot it answers, and the peer resends its answer (after about half a
  // second) only while it holds the connect; one it dropped or gave away is not answered again.
  size_t Held() {
    unsigned char buffer[2048];
    ssize_t n;
    while (host_ && (n = recv(host_->socket, buffer, sizeof buffer, MSG_DONTWAIT)) >= 2) {
      const unsigned slot = (buffer[0] << 8 | buffer[1]) & ENET_PROTOCOL_MAXIMUM_PEER_ID;
      if (std::chrono::steady_clock::now() - sent_ >= std::chrono::milliseconds(300)) resent_.insert(slot);
    }
    return resent_.size();
  }

  // Serviced: the most connections ENet held finished for it at once so far.
  size_t MostHeld() {
    ENetEvent ev;
    while (host_ && enet_host_service(host_, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) most_ = std::max(most_, ++held_);
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) --held_;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    return most_;
  }

  // Gone without a word: the peer hears nothing more from it.
  void GoSilent() {
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
  }

 private:
  ENetHost* host_ = nullptr;
  std::chrono::steady_clock::time_point sent_;
  std::set<unsigned> resent_;  // slots answered again after their first answer
  size_t held_ = 0, most_ = 0;
};

// Connects `from` to `to` (on 127.0.0.1), trying again after each failed attempt, until it is
// accepted or the deadline passes.
bool ConnectSoonerOrLater(PeerNet& net, RakPeerInterface* from, RakPeerInterface* to, int limitMs) {
  auto accepted = [&] { return net.Find(from, ID_CONNECTION_REQUEST_ACCEPTED) != nullptr; };
  int failures = -1;
  return net.RunUntil(
      [&] {
        const int failed = net.Count(from, ID_CONNECTION_ATTEMPT_FAILED);
        if (!accepted() && failed != failures) {
          failures = failed;
          from->Connect("127.0.0.1", PeerNet::PortOf(to), nullptr, 0, nullptr, 0, 4, 250);
        }
        return accepted();
      },
      limitMs);
}

}  // namespace

// N + k connects from one address: the peer holds at most N of them at once, and one from
// another address is let in. Half open, a newer connect from that address takes the place of
// the oldest, so a real system from there gets in too; finished but never greeted, they hold
// their slots and a real system from there is refused until the greeting's time runs out
// (5 s, then 3 s of closing). Either way, once the stranger falls silent, real systems from
// its address fill its share.
TEST(PerAddressLimit, ConnectionsThatNeverFinishCountFromTheirFirstDatagram) {
  struct Case {
    const char* what;
    unsigned limit;
    size_t connects;
    bool serviced;  // finishes ENet's handshake and never greets; else half open
  };
  const Case cases[] = {
      {"half open, the game's share", 2, 8, false},
      {"half open, one each", 1, 5, false},
      {"never greets, the game's share", 2, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeerNet net;
    RakPeerInterface* peer = net.Add();
    peer->SetMaximumIncomingConnectionsPerAddress(c.limit);
    Stranger stranger("127.0.0.2", c.connects);
    ASSERT_TRUE(stranger.ok());
    stranger.Connect(PeerNet::PortOf(peer), c.connects);
    auto held = [&] { return c.serviced ? stranger.MostHeld() : stranger.Held(); };
    ASSERT_TRUE(net.RunUntil([&] { return held() >= c.limit; }));
    net.RunFor(1200);  // the peer's second resend of what it holds
    EXPECT_EQ(held(), c.limit) << "slots beyond the address's share";

    RakPeerInterface* sameAddress = net.Add(8, 8, 3000, "127.0.0.2");
    ASSERT_EQ(sameAddress->Connect("127.0.0.1", PeerNet::PortOf(peer), nullptr, 0, nullptr, 0, 2, 250),
              CONNECTION_ATTEMPT_STARTED);
    ASSERT_TRUE(net.RunUntil([&] {
      return net.Find(sameAddress, ID_CONNECTION_ATTEMPT_FAILED) || net.Find(sameAddress, ID_NO_FREE_INCOMING_CONNECTIONS) ||
             net.Find(sameAddress, ID_CONNECTION_REQUEST_ACCEPTED);
    }));
    const bool sameGotIn = net.Find(sameAddress, ID_CONNECTION_REQUEST_ACCEPTED) != nullptr;
    EXPECT_EQ(sameGotIn, !c.serviced);
    RakPeerInterface* otherAddress = net.Add(8, 8, 3000, "127.0.0.3");
    ASSERT_EQ(otherAddress->Connect("127.0.0.1", PeerNet::PortOf(peer), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    EXPECT_TRUE(net.WaitFor(otherAddress, ID_CONNECTION_REQUEST_ACCEPTED));
    if (c.serviced) {
      EXPECT_EQ(held(), c.limit);
    }
    EXPECT_EQ(net.Count(peer, ID_NEW_INCOMING_CONNECTION), sameGotIn ? 2 : 1);  // the stranger never shows up

    // Silent now: real systems from its address take the rest of the address's share.
    stranger.GoSilent();
    for (unsigned i = sameGotIn ? 1 : 0; i < c.limit; ++i) {
      RakPeerInterface* later = net.Add(8, 8, 3000, "127.0.0.2");
      EXPECT_TRUE(ConnectSoonerOrLater(net, later, peer, 15000)) << "real system " << i;
    }
    EXPECT_EQ(peer->NumberOfConnections(), 1 + c.limit);
  }
}

// What honest play holds from one address fits the game's share of two: its own connection to
// a rooms server on the joiner's machine does not count, and a joiner whose connection went
// silent (the host still holds it) gets in again beside it.
TEST(PerAddressLimit, WhatHonestPlayHoldsFromOneAddressFitsTheGamesShare) {
  PeerNet net;
  RakPeerInterface* host = net.Add();
  host->SetMaximumIncomingConnectionsPerAddress(2);
  RakPeerInterface* roomsServer = net.Add(8, 8, 3000, "127.0.0.2");
  ASSERT_EQ(host->Connect("127.0.0.2", PeerNet::PortOf(roomsServer), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(net.WaitFor(host, ID_CONNECTION_REQUEST_ACCEPTED));

  RakPeerInterface* joiner = net.Add(8, 8, 3000, "127.0.0.2");
  ASSERT_EQ(joiner->Connect("127.0.0.1", PeerNet::PortOf(host), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(net.WaitFor(joiner, ID_CONNECTION_REQUEST_ACCEPTED));
  net.Mute(joiner);
  RakPeerInterface* again = net.Add(8, 8, 3000, "127.0.0.2");
  ASSERT_EQ(again->Connect("127.0.0.1", PeerNet::PortOf(host), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(net.WaitFor(again, ID_CONNECTION_REQUEST_ACCEPTED));
  EXPECT_EQ(host->NumberOfConnections(), 3);
  EXPECT_EQ(host->GetConnectionState(joiner->GetMyGUID()), IS_CONNECTED);
}
