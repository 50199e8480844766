// RPC4 round trips and reliable throughput between two loopback peers, direct and through
// the 10 %-loss relay (argument 0: direct; 1: through the relay), and the datagrams an idle
// connection costs on a clean line and on lossy ones.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "loss_relay.h"
#include "peer_net.h"
#include "rpc4.h"

using namespace RakNet;

namespace {

RPC4* echoRpc = nullptr;  // the answering side's RPC4, for its slot
int echoesBack = 0;

void Echo(BitStream* in, Packet* packet) {
  echoRpc->Signal("EchoBack", in, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->guid, false, false);
}
void EchoBack(BitStream*, Packet*) { ++echoesBack; }
RPC4GlobalRegistration registerEcho("Echo", Echo, 0);
RPC4GlobalRegistration registerEchoBack("EchoBack", EchoBack, 0);

// Two connected peers, b reached through the relay when lossy.
struct Pair {
  PeerNet net;
  RakPeerInterface* a = net.Add(8, 8, 20000);
  RakPeerInterface* b = net.Add(8, 8, 20000);
  std::unique_ptr<LossRelay> relay;
  RPC4 ra, rb;
  bool ok = false;
  explicit Pair(bool lossy) {
    a->AttachPlugin(&ra);
    b->AttachPlugin(&rb);
    unsigned short port = PeerNet::PortOf(b);
    if (lossy) {
      relay = std::make_unique<LossRelay>(port, 0.10, 0.05, 3);
      port = relay->port();
    }
    a->Connect("127.0.0.1", port, nullptr, 0, nullptr, 0, 40, 250);
    ok = net.RunUntil([&] { return a->NumberOfConnections() == 1 && b->NumberOfConnections() == 1; }, 60000);
  }
  ~Pair() {
    a->DetachPlugin(&ra);
    b->DetachPlugin(&rb);
  }
};

void BM_Rpc4RoundTrip(benchmark::State& state) {
  Pair pair(state.range(0) != 0);
  if (!pair.ok) {
    state.SkipWithError("no connection");
    return;
  }
  echoRpc = &pair.rb;
  BitStream payload;
  payload.Write(1.0f);
  payload.Write((int32_t)7);
  for (auto _ : state) {
    int before = echoesBack;
    pair.ra.Signal("Echo", &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.b->GetMyGUID(), false, false);
    while (echoesBack == before) {
      while (Packet* p = pair.b->Receive()) pair.b->DeallocatePacket(p);
      while (Packet* p = pair.a->Receive()) pair.a->DeallocatePacket(p);
    }
  }
  state.SetLabel(state.range(0) ? "10% loss relay" : "direct");
}
BENCHMARK(BM_Rpc4RoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1 MB as 1000-byte reliable ordered messages, until the last one has arrived.
void BM_ReliableThroughput(benchmark::State& state) {
  Pair pair(state.range(0) != 0);
  if (!pair.ok) {
    state.SkipWithError("no connection");
    return;
  }
  const int kMessages = 1000;
  std::vector<char> message(1000, 'x');
  message[0] = (char)ID_USER_PACKET_ENUM;
  for (auto _ : state) {
    int received = 0, sent = 0;
    while (received < kMessages) {
      // Keep a window of messages in flight, as a sender that is not blocked would.
      while (sent < kMessages && sent - received < 256) {
        pair.a->Send(message.data(), (int)message.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.b->GetMyGUID(), false);
        ++sent;
      }
      while (Packet* p = pair.b->Receive()) {
        received += p->data[0] == ID_USER_PACKET_ENUM;
        pair.b->DeallocatePacket(p);
      }
      while (Packet* p = pair.a->Receive()) pair.a->DeallocatePacket(p);
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kMessages * (int64_t)message.size());
  state.SetLabel(state.range(0) ? "10% loss relay" : "direct");
}
BENCHMARK(BM_ReliableThroughput)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Datagrams a second that an idle connection sends, both ways together, with the game's
// 30 s time-out, through the relay losing 0, 30 or 40 % of them each way: what keeping a
// connection alive costs a healthy line, and what its resends cost a lossy one. "connected"
// is 1 when the connection lived through every run.
void BM_IdleConnectionDatagrams(benchmark::State& state) {
  PeerNet net;
  RakPeerInterface* a = net.Add(8, 8, 30000);
  RakPeerInterface* b = net.Add(8, 8, 30000);
  LossRelay relay(PeerNet::PortOf(b), state.range(0) / 100.0, 0.0, 5);
  a->Connect("127.0.0.1", relay.port(), nullptr, 0, nullptr, 0, 40, 250);
  if (!net.RunUntil([&] { return a->NumberOfConnections() == 1 && b->NumberOfConnections() == 1; }, 60000)) {
    state.SkipWithError("no connection");
    return;
  }
  const int kSeconds = 20;
  uint64_t sent = 0;
  bool connected = true;
  for (auto _ : state) {
    const uint64_t before = relay.forwarded() + relay.dropped();
    net.RunFor(kSeconds * 1000);
    sent += relay.forwarded() + relay.dropped() - before;
    connected = connected && a->NumberOfConnections() == 1 && b->NumberOfConnections() == 1;
  }
  state.counters["datagrams_per_s"] = (double)sent / ((double)state.iterations() * kSeconds);
  state.counters["connected"] = connected ? 1 : 0;
  state.SetLabel(std::to_string(state.range(0)) + "% loss each way");
}
BENCHMARK(BM_IdleConnectionDatagrams)->Arg(0)->Arg(30)->Arg(40)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
