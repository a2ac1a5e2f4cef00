// The signal-quality analysis of one utterance, as the client runs it after each request: three
// seconds at 8000 Hz (window 205, advance 80) and at 16000 Hz (window 400, advance 160), speech-like
// noise bursts between quiet stretches. Reports samples per second.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "audio/audio_check.h"

namespace {

std::vector<int16_t> Utterance(int rate) {
  std::vector<int16_t> samples(static_cast<std::size_t>(rate) * 3);
  uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < samples.size(); i++) {
    // Half a second quiet, then half a second loud, repeated; a small DC offset throughout.
    bool loud = (i / (static_cast<std::size_t>(rate) / 2)) % 2 == 1;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    int range = loud ? 16001 : 201;
    samples[i] = static_cast<int16_t>(static_cast<int>(state % static_cast<uint32_t>(range)) - range / 2 + 37);
  }
  return samples;
}

// args: sampling rate, window, advance.
void BM_AnalyzeUtterance(benchmark::State &state) {
  const int rate = static_cast<int>(state.range(0));
  const std::vector<int16_t> utterance = Utterance(rate);
  int status = 0;
  AudioCheck *check = AudioCheckNew(rate, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), &status);
  if (check == nullptr) {
    state.SkipWithError("AudioCheckNew failed");
    return;
  }
  std::vector<int16_t> samples(utterance.size());
  // The analysis prints its noise window and speech level; the benchmark's table goes to the
  // real output.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO), null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  for (auto _ : state) {
    // The analysis removes the DC offset in place: each round starts from the recording.
    samples = utterance;
    AudioCheckReset(check);
    if (AudioCheckAnalyzeBuffer(check, samples.data(), static_cast<int>(samples.size()), 0) != 0) {
      state.SkipWithError("analysis failed");
      break;
    }
    benchmark::DoNotOptimize(check);
  }
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null_fd);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(utterance.size()));
  AudioCheckDelete(check);
}
BENCHMARK(BM_AnalyzeUtterance)->ArgNames({"rate", "window", "advance"})->Args({8000, 205, 80})->Args({16000, 400, 160});

}  // namespace
