// File transfer throughput: a 3 MB file streamed from disk in 500,000-byte chunks, on loopback
// directly (argument 0) and through the 10 %-loss relay (argument 1).
#include <benchmark/benchmark.h>

#include <memory>

#include "file_list_transfer.h"
#include "file_transfer_fixture.h"
#include "loopback_nodes.h"
#include "loss_relay.h"

using namespace RakNet;
using nettest::Node;

namespace {

// A Node with a FileListTransfer attached, and the plug-in's pointer kept for the benchmark.
struct FileNode : Node {
  FileListTransfer* files = Attach(new FileListTransfer);
};

void BM_FileTransfer(benchmark::State& state) {
  FileNode sender, receiver;
  std::vector<Node*> all{&sender, &receiver};
  // One incremental read thread reads the referenced file from disk for the sender.
  sender.files->StartIncrementalReadThreads(1);
  std::unique_ptr<LossRelay> relay;
  unsigned short port = receiver.Port();
  // Argument 1 puts the loss relay between the peers: the sender connects to the relay's port
  // instead of the receiver's, and both timeouts are raised to 20000 ms so that losses do not end
  // the connection.
  if (state.range(0)) {
    relay = std::make_unique<LossRelay>(port, 0.10, 0.05, 5);
    port = relay->port();
    sender.peer->SetTimeoutTime(20000, UNASSIGNED_SYSTEM_ADDRESS);
    receiver.peer->SetTimeoutTime(20000, UNASSIGNED_SYSTEM_ADDRESS);
  }
  sender.peer->Connect("127.0.0.1", port, nullptr, 0, nullptr, 0, 40, 250);
  // Both sides must report IS_CONNECTED before any timing starts; otherwise the run is marked as
  // failed.
  if (!nettest::PumpUntil(all, [&] {
        return sender.peer->GetConnectionState(receiver.Guid()) == IS_CONNECTED &&
               receiver.peer->GetConnectionState(sender.Guid()) == IS_CONNECTED;
      }, 60000)) {
    state.SkipWithError("no connection");
    return;
  }
  nettest::TempFile source(3 * 1024 * 1024, 3);
  for (auto _ : state) {
    // Every iteration writes to the same fixed path, which is removed after the loop.
    nettest::DiskWriter got("/tmp/zembrook_flt_bench.bin");
    unsigned short setId = receiver.files->SetupReceive(&got, false, receiver.AddressOf(sender));
    nettest::SendReference(*sender.files, sender.peer, source.path, sender.AddressOf(receiver), setId, nullptr, 500000);
    if (!nettest::PumpUntil(all, [&] { return got.done; }, 120000)) {
      state.SkipWithError("transfer did not finish");
      break;
    }
  }
  std::remove("/tmp/zembrook_flt_bench.bin");
  // Reports iterations × 3,145,728 bytes, so the output shows throughput.
  state.SetBytesProcessed(state.iterations() * (int64_t)source.bytes.size());
}
BENCHMARK(BM_FileTransfer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
