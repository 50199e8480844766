// What an online player waits for on loopback: a 1 MB course arriving through the game's own
// receiver, and the opponent's click reaching this game as the start of the shot's replay.
// Each peer works only inside Receive, so both are pumped without sleeping in between.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "core/hole/course_table.h"
#include "loopback_nodes.h"
#include "file_transfer_fixture.h"
#include "online/course_transfer.h"
#include "net/rpc4.h"
#include "online/net_state.h"
#include "online/peer_messages.h"

namespace fs = std::filesystem;
using nettest::Node;

namespace {

struct SenderNode : Node {
  RakNet::FileListTransfer* files = Attach(new RakNet::FileListTransfer);
};

// Pumps the given nodes back to back until done() holds; false after the limit.
bool spin_until(const std::vector<Node*>& nodes, const std::function<bool()>& done, int limit_ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (Node* n : nodes) n->Pump();
  }
  return true;
}

bool connect(Node& a, Node& b) {
  a.peer->Connect("127.0.0.1", b.Port(), nullptr, 0);
  return spin_until({&a, &b}, [&] {
    return a.peer->GetConnectionState(b.Guid()) == RakNet::IS_CONNECTED &&
           b.peer->GetConnectionState(a.Guid()) == RakNet::IS_CONNECTED;
  });
}

// The receiving game's folder: the current directory while the benchmark runs.
struct GameFolder {
  fs::path root, previous = fs::current_path();
  GameFolder() {
    char name[] = "/tmp/zembrook_bench_XXXXXX";
    root = ::mkdtemp(name);
    fs::current_path(root);
  }
  ~GameFolder() {
    fs::current_path(previous);
    fs::remove_all(root);
  }
};

void BM_CourseTransfer1MB(benchmark::State& state) {
  GameFolder folder;
  SenderNode sender;
  Node receiver;
  sender.files->StartIncrementalReadThreads(1);
  attach_file_transfer(receiver.peer);
  if (!connect(sender, receiver)) {
    detach_file_transfer(receiver.peer);
    state.SkipWithError("no connection");
    return;
  }
  const std::size_t size = 1000 * 1000;
  std::string bytes(size, '\0');
  std::mt19937 random(5);
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string course = (folder.root / "Hills.cor").string();
  std::ofstream(course, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));

  for (auto _ : state) {
    peer_traffic.course_received = 0;
    FileReceiver receiving(receiver.AddressOf(sender));
    nettest::SendReference(*sender.files, sender.peer, course, sender.AddressOf(receiver), receiving.set_id, nullptr,
                           COURSE_CHUNK_BYTES);
    if (!spin_until({&sender, &receiver}, [] { return peer_traffic.course_received == 1; })) {
      state.SkipWithError("the course did not arrive");
      break;
    }
    file_transfer.CancelReceive(receiving.set_id);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  detach_file_transfer(receiver.peer);
}
BENCHMARK(BM_CourseTransfer1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shooter's "Mouse_Putt_Pressed" until the watcher's handler has started the replay.
void BM_ShotReachesWatcher(benchmark::State& state) {
  Node shooter, watcher;
  RakNet::RPC4* shooter_rpc = shooter.Attach(new RakNet::RPC4);
  watcher.Attach(new RakNet::RPC4);
  if (!connect(shooter, watcher)) {
    state.SkipWithError("no connection");
    return;
  }
  RakNet::BitStream shot;
  shot.Write(1.25f);
  shot.Write(30.0f);
  shot.Write(1.25f);
  shot.Write(static_cast<std::int32_t>(1));
  shot.Write(true);
  for (auto _ : state) {
    {
      std::lock_guard<std::recursive_mutex> lock(game_mutex);
      // The watcher sees the opponent aiming and has not had this shot yet.
      peer_traffic.remote_aiming = 1;
      peer_traffic.remote_shot_received = 0;
      peer_traffic.remote_shot_start = 0;
    }
    shooter_rpc->Signal("Mouse_Putt_Pressed", &shot, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                        watcher.Guid(), false, false);
    // The shooter's peer sends inside Receive.
    shooter.Pump();
    if (!spin_until({&watcher}, [] { return peer_traffic.remote_shot_start == 1; })) {
      state.SkipWithError("the shot did not arrive");
      break;
    }
    // Acknowledgements go back outside the measured span, so no resend is left for the next shot.
    state.PauseTiming();
    shooter.Pump();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShotReachesWatcher)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The game registers its handlers before main; using one keeps them linked in.
[[maybe_unused]] auto* const keep_handlers = &handle_mouse_putt_pressed;

}  // namespace

BENCHMARK_MAIN();
