// The game's handling of a hostile room list: cost per row of dropping unreadable rows and of
// finding a free room name, from 1,000 to 100,000 rows. Linear handling keeps the time per row flat.
#include <benchmark/benchmark.h>

#include <jansson.h>

#include <string>

#include "online/room_list.h"

namespace {

// {"GET": [...]} with `count` rows; every other row lacks its "guid" when `broken` is set.
// Names are Bob, Bob2, Bob3...: the worst case for finding a free name for Bob.
json_t* hostile_list(size_t count, bool broken) {
  json_t* rows = json_array();
  for (size_t i = 0; i < count; ++i) {
    json_t* row = json_object();
    std::string name = i == 0 ? "Bob" : "bob" + std::to_string(i + 1);
    json_object_set_new(row, "roomName", json_string(name.c_str()));
    if (!broken || i % 2 == 0) json_object_set_new(row, "guid", json_string("12345"));
    json_object_set_new(row, "natTypes", json_array());
    json_array_append_new(rows, row);
  }
  json_t* root = json_object();
  json_object_set_new(root, "GET", rows);
  return root;
}

void BM_CleanRoomRows(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    json_t* root = hostile_list(count, true);
    state.ResumeTiming();
    clean_room_rows(root);
    benchmark::DoNotOptimize(json_array_size(get_room_rows(root)));
    state.PauseTiming();
    json_decref(root);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_CleanRoomRows)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_UniqueRoomName(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  json_t* root = hostile_list(count, false);
  for (auto _ : state) benchmark::DoNotOptimize(unique_room_name("Bob", get_room_rows(root)));
  json_decref(root);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_UniqueRoomName)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
