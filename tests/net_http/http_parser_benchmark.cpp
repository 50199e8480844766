// Cost per byte of reading a hostile answer (1-byte chunks) as it arrives in segment-sized reads:
// the time per byte stays flat from 64 KB to 8 MB when each byte is examined a bounded number of times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "net/http_connection2.h"

namespace {

std::string one_byte_chunks(size_t raw_bytes) {
  std::string raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  while (raw.size() + 6 + 5 <= raw_bytes) raw += "1\r\nx\r\n";
  raw += "0\r\n\r\n";
  return raw;
}

void BM_ParseOneByteChunks(benchmark::State& state) {
  const std::string raw = one_byte_chunks(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    RakNet::HttpResponseParser parser;
    for (size_t at = 0; at < raw.size(); at += 1448)
      parser.Feed(raw.data() + at, std::min<size_t>(1448, raw.size() - at));
    if (parser.status() != RakNet::HttpResponseProgress::Complete) state.SkipWithError("answer not complete");
    benchmark::DoNotOptimize(parser.text().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size()));
  state.counters["ns_per_byte"] = benchmark::Counter(static_cast<double>(raw.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseOneByteChunks)->RangeMultiplier(4)->Range(64 << 10, 8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
