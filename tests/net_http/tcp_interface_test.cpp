// TCPInterface between two instances on 127.0.0.1: connect, data both ways, loss, refusals, plug-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_wait.h"
#include "net/tcp_interface.h"

using namespace RakNet;
using net_test::wait_until;

namespace {

// The Has... queries return UNASSIGNED_SYSTEM_ADDRESS when there is nothing to report, so each
// wait below polls until this turns false.
bool unassigned(const SystemAddress& a) { return a == UNASSIGNED_SYSTEM_ADDRESS; }

// Reads packets until `want` bytes from `from` have arrived.
std::string receive_text(TCPInterface& tcp, size_t want) {
  std::string got;
  // Each poll drains every queued packet, copies its bytes and hands the packet back with
  // DeallocatePacket. If the wait limit passes first, the short text is returned and shows up as a
  // mismatch.
  wait_until([&] {
    while (Packet* p = tcp.Receive()) {
      got.append(reinterpret_cast<char*>(p->data), p->length);
      tcp.DeallocatePacket(p);
    }
    return got.size() >= want;
  });
  return got;
}

// Records plug-in callbacks as text lines in the order they come, so the test can check which
// event came first and which last.
struct Recorder : PluginInterface2 {
  std::vector<std::string> seen;
  void OnNewConnection(const SystemAddress& a, RakNetGUID, bool incoming) override {
    seen.push_back(std::string(incoming ? "in " : "new ") + a.ToString());
  }
  PluginReceiveResult OnReceive(Packet* p) override {
    seen.push_back("data " + std::string(reinterpret_cast<char*>(p->data), p->length));
    return RR_CONTINUE_PROCESSING;
  }
  void OnClosedConnection(const SystemAddress& a, RakNetGUID, PI2_LostConnectionReason) override {
    seen.push_back("lost " + std::string(a.ToString()));
  }
  void OnFailedConnectionAttempt(Packet* p, int) override { seen.push_back("failed " + std::string(p->systemAddress.ToString())); }
};

}  // namespace

TEST(TcpInterface, ConnectExchangeAndLoss) {
  TCPInterface server, client;
  // Port 0 lets the system pick a free port, which GetListenPort then reports; it must not still
  // be 0.
  ASSERT_TRUE(server.Start(0, 4, 4, -99999, AF_INET, "127.0.0.1"));
  ASSERT_NE(server.GetListenPort(), 0);
  ASSERT_TRUE(client.Start(0, 0, 1));
  Recorder recorder;
  client.AttachPlugin(&recorder);

  // With false the call returns the target address at once, and the outcome is reported later
  // through HasCompletedConnectionAttempt.
  SystemAddress target = client.Connect("127.0.0.1", server.GetListenPort(), false);
  EXPECT_EQ(std::string(target.ToString()), "127.0.0.1|" + std::to_string(server.GetListenPort()));
  SystemAddress done, incoming;
  // The assignment inside the lambda keeps the last polled address for the check after the wait.
  ASSERT_TRUE(wait_until([&] { return !unassigned(done = client.HasCompletedConnectionAttempt()); }));
  EXPECT_EQ(done, target);
  ASSERT_TRUE(wait_until([&] { return !unassigned(incoming = server.HasNewIncomingConnection()); }));

  client.Send("hello", 5, target, false);
  EXPECT_EQ(receive_text(server, 5), "hello");
  // receive_text keeps collecting until all 300000 bytes are in, however the stream was split.
  const std::string big(300000, 'z');  // more than one read and one write
  server.Send(big.data(), static_cast<unsigned>(big.size()), incoming, false);
  EXPECT_EQ(receive_text(client, big.size()), big);

  // The side that closes hears nothing; the other side is told.
  server.CloseConnection(incoming);
  SystemAddress lost;
  ASSERT_TRUE(wait_until([&] { return !unassigned(lost = client.HasLostConnection()); }));
  EXPECT_EQ(lost, target);
  EXPECT_TRUE(unassigned(server.HasLostConnection()));
  // Losing an established connection is not reported as a failed attempt.
  EXPECT_TRUE(unassigned(client.HasFailedConnectionAttempt()));

  // At least the new connection, one data packet and the loss. Only the first and last entries are
  // checked, because the number of data entries depends on how the bytes were split into packets.
  ASSERT_GE(recorder.seen.size(), 3u);
  EXPECT_EQ(recorder.seen.front(), "new " + std::string(target.ToString()));
  EXPECT_EQ(recorder.seen.back(), "lost " + std::string(target.ToString()));
  // The recorder is declared after the client and so is destroyed first; detaching it leaves the
  // client with no pointer to it.
  client.DetachPlugin(&recorder);
}

TEST(TcpInterface, RefusalsAndLimits) {
  net_test::RefusingPort refusing;
  TCPInterface client;
  ASSERT_TRUE(client.Start(0, 0, 1));
  client.SetConnectTimeoutMs(5000);

  // Nobody listening.
  SystemAddress target = client.Connect("127.0.0.1", refusing.port(), false);
  SystemAddress failed;
  // A refused attempt is reported through HasFailedConnectionAttempt with the same address Connect
  // returned.
  ASSERT_TRUE(wait_until([&] { return !unassigned(failed = client.HasFailedConnectionAttempt()); }));
  EXPECT_EQ(failed, target);
  EXPECT_TRUE(unassigned(client.HasCompletedConnectionAttempt()));
  // With true the call waits for the outcome, so a refused port gives the unassigned address
  // straight away.
  EXPECT_TRUE(unassigned(client.Connect("127.0.0.1", refusing.port(), true)));

  // A server taking one connection closes a second one at once.
  TCPInterface server;
  ASSERT_TRUE(server.Start(0, 1, 1, -99999, AF_INET, "127.0.0.1"));
  ASSERT_FALSE(unassigned(client.Connect("127.0.0.1", server.GetListenPort(), true)));
  ASSERT_TRUE(wait_until([&] { return !unassigned(server.HasNewIncomingConnection()); }));
  TCPInterface second;
  ASSERT_TRUE(second.Start(0, 0, 1));
  SystemAddress second_target = second.Connect("localhost", server.GetListenPort(), false);
  EXPECT_TRUE(unassigned(second_target));  // a name: the address is known only once resolved
  // The server accepts the second connection and closes it at once, so the second client sees it
  // as lost and the server reports no new incoming connection.
  ASSERT_TRUE(wait_until([&] { return !unassigned(second.HasLostConnection()); }));
  EXPECT_TRUE(unassigned(server.HasNewIncomingConnection()));

  // The client's one connection is in use: another attempt fails without touching the network.
  client.Connect("127.0.0.1", server.GetListenPort(), false);
  ASSERT_TRUE(wait_until([&] { return !unassigned(client.HasFailedConnectionAttempt()); }));

  // Stopped: no connections; started again: works again.
  client.Stop();
  EXPECT_TRUE(unassigned(client.Connect("127.0.0.1", server.GetListenPort(), false)));
  ASSERT_TRUE(client.Start(0, 0, 1));
  // Starting an instance that is already running fails.
  EXPECT_FALSE(client.Start(0, 0, 1));
}
