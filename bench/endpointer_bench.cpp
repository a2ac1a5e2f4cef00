// Endpointer throughput: one minute of samples (bursts of noise between silences, so that starts
// and ends are found all along) fed in packets of 800 samples, at 8000 and 16000 Hz. Reports
// samples per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/endpointer.h"

namespace {

std::vector<int16_t> OneMinute(int rate) {
  std::vector<int16_t> samples(static_cast<std::size_t>(rate) * 60);
  uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < samples.size(); i++) {
    // 1.5 s of silence, then 1.5 s of noise, repeated.
    bool speech = (i / (static_cast<std::size_t>(rate) * 3 / 2)) % 2 == 1;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    samples[i] = speech ? static_cast<int16_t>(static_cast<int>(state % 20001u) - 10000) : 0;
  }
  return samples;
}

void BM_EndpointOneMinute(benchmark::State &state) {
  const int rate = static_cast<int>(state.range(0));
  const int packet = 800;
  const std::vector<int16_t> samples = OneMinute(rate);
  EpStruct *ep = EpInitialize(nullptr, rate);
  if (!ep) {
    state.SkipWithError("EpInitialize failed");
    return;
  }
  int64_t utterances = 0;
  for (auto _ : state) {
    EpNewUtterance(ep);
    for (std::size_t base = 0; base + packet <= samples.size(); base += packet) {
      EpResult result;
      EpEndpointLinearSamples(ep, samples.data() + base, packet, &result);
      benchmark::DoNotOptimize(result);
      if (result.end_found) {
        EpNewUtterance(ep);
        utterances++;
      }
    }
  }
  const double total = static_cast<double>(samples.size()) * static_cast<double>(state.iterations());
  state.counters["samples_per_second"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  state.counters["utterances"] = benchmark::Counter(static_cast<double>(utterances), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<int64_t>(total));
  EpFree(ep);
}

BENCHMARK(BM_EndpointOneMinute)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
