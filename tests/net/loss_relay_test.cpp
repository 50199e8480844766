// Reliable ordered messages through a relay that drops 10 % of the datagrams and reorders some.
#include <gtest/gtest.h>

#include "loss_relay.h"
#include "peer_net.h"

using namespace RakNet;

TEST(LossyLink, ReliableOrderedMessagesAllArriveInOrderOnEachChannel) {
  PeerNet net;
  RakPeerInterface* a = net.Add(8, 8, 10000);
  RakPeerInterface* b = net.Add(8, 8, 10000);
  // b is never dialled directly: a connects to the relay's port, so every datagram of the
  // handshake and the transfer, both ways, goes through a generator seeded with 7 that drops 10 %
  // and holds back 5 %.
  LossRelay relay(PeerNet::PortOf(b), 0.10, 0.05, 7);
  ASSERT_TRUE(relay.ok());
  // The attempt count and interval are raised because the lossy link may swallow early connect
  // datagrams.
  ASSERT_EQ(a->Connect("127.0.0.1", relay.port(), nullptr, 0, nullptr, 0, 20, 250), CONNECTION_ATTEMPT_STARTED);
  ASSERT_TRUE(net.RunUntil([&] { return a->NumberOfConnections() == 1 && b->NumberOfConnections() == 1; }, 60000));
  const int kMessages = 600;
  int sent = 0;
  // Sent a few at a time, both channels interleaved, with sizes from tiny to several datagrams.
  std::vector<int> next(2, 0);
  bool ordered = true;
  int received = 0;
  // Each user message carries its channel and its number within that channel. Any gap, repeat or
  // unreadable header clears ordered. next is set to n + 1 rather than incremented, so a single
  // slip is reported once and later messages are still compared with their true successor.
  auto consume = [&] {
    auto& inbox = net.Inbox(b);
    for (Packet* p : inbox) {
      if (p->data[0] != ID_USER_PACKET_ENUM) continue;
      BitStream in(p->data, p->length, false);
      in.IgnoreBytes(1);
      uint8_t channel = 0;
      int32_t n = -1;
      if (!in.Read(channel) || !in.Read(n) || channel > 1) {
        ordered = false;
        continue;
      }
      ordered = ordered && n == next[channel];
      next[channel] = n + 1;
      ++received;
    }
    // Packets are freed only after the scan and the inbox is cleared, so the next pump neither
    // counts a message twice nor reads a freed packet.
    for (Packet* p : inbox) b->DeallocatePacket(p);
    inbox.clear();
  };
  ASSERT_TRUE(net.RunUntil(
      [&] {
        // Up to eight messages go out per pump, alternating channels. For sent = 5 the channel is
        // 1, n = 2 and the filler is 185 bytes. For sent = 81 the filler is 2997 bytes, which
        // spans several datagrams.
        for (int k = 0; k < 8 && sent < kMessages; ++k, ++sent) {
          BitStream bs;
          bs.Write((MessageID)ID_USER_PACKET_ENUM);
          uint8_t channel = sent % 2;
          bs.Write(channel);
          bs.Write((int32_t)(sent / 2));
          std::vector<unsigned char> filler((sent * 37) % 3000);
          if (!filler.empty()) bs.Write(filler.data(), (unsigned)filler.size());
          a->Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, (char)channel, b->GetMyGUID(), false);
        }
        consume();
        return received == kMessages;
      },
      120000));
  EXPECT_TRUE(ordered);
  // Each channel must end at exactly 300, its messages numbered 0 to 299.
  EXPECT_EQ(next[0], kMessages / 2);
  EXPECT_EQ(next[1], kMessages / 2);
  EXPECT_GT(relay.dropped(), 0u);    // the link really lost datagrams
  EXPECT_GT(relay.reordered(), 0u);  // and swapped some
}
