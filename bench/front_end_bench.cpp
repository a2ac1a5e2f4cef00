// Speed of the whole front end, from 16-bit samples to the 39-value single feature, on 10 s of
// seeded noise and of a tone sweep at 8 kHz (FFT 256, advance 80) and 16 kHz (FFT 512, advance
// 160), with the repository's data files. The counters give frames per second and how many times
// faster than real time one core runs; BM_FrontEndFftOnly gives the power spectra of the same
// frames alone, the FFT's share of the whole.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "front-end/dsp/fft.h"
#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "tests/support/front_end_data.h"
#include "utilities/config.h"
#include "utilities/messages.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSeconds = 10;

using Rate = mivra_test::FrontEndDataSet;
const auto &kRates = mivra_test::kFrontEndDataSets;

std::vector<short> signal(const Rate &r, bool sweep) {
  const int total = kSeconds * r.rate;
  std::vector<short> samples(static_cast<std::size_t>(total));
  std::mt19937 generator(12345);
  std::normal_distribution<double> noise(0, 2000);
  double phase = 0;
  for (int n = 0; n < total; ++n) {
    double value;
    if (sweep) {
      phase += 2 * kPi * (100.0 + (r.rate / 2.0 - 200.0) * n / total) / r.rate;
      value = 8000 * std::sin(phase);
    } else {
      value = noise(generator);
    }
    samples[static_cast<std::size_t>(n)] = static_cast<short>(std::lround(std::fmax(-32768, std::fmin(32767, value))));
  }
  return samples;
}

struct Chain {
  VoxiraConfig *config = nullptr;
  ResourcePool pool;
  std::unique_ptr<FrontEnd> front_end;
  int single = -1;
  explicit Chain(const Rate &r) {
    config = mivra_test::FrontEndDataConfig(r, MIVRA_TEST_DATA_DIR);
    disable_info_messages();
    front_end.reset(FrontEndCreate(config, &pool, "fe.ctl"));
    if (front_end != nullptr) single = front_end->get_feature_index("frame_single_feature", 1, 0);
  }
  ~Chain() {
    front_end.reset();
    VoxiraConfigFree(config);
  }
};

void BM_FrontEnd(benchmark::State &state) {
  const Rate &r = kRates[state.range(0)];
  const std::vector<short> samples = signal(r, state.range(1) != 0);
  Chain chain(r);
  if (chain.single < 0) {
    state.SkipWithError("the front end could not be built from the data files");
    return;
  }
  long frames = 0;
  const int chunk = r.rate / 100;  // 10 ms at a time, as live audio arrives
  for (auto _ : state) {
    chain.front_end->reset();
    int delivered = 0;
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(chunk)) {
      chain.front_end->add_samples(chunk, samples.data() + at);
      while (const float *v = chain.front_end->get_frame(chain.single, delivered)) {
        benchmark::DoNotOptimize(v);
        ++delivered;
      }
    }
    chain.front_end->set_end_of_data();
    while (chain.front_end->get_frame(chain.single, delivered) != nullptr) ++delivered;
    frames += delivered;
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["times_real_time"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(r.dir) + (state.range(1) ? " sweep" : " noise"));
}
BENCHMARK(BM_FrontEnd)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

// The power spectra alone of the frames of 10 s.
void BM_FrontEndFftOnly(benchmark::State &state) {
  const Rate &r = kRates[state.range(0)];
  const std::vector<short> samples = signal(r, false);
  const int frames = (static_cast<int>(samples.size()) - r.fft) / r.advance + 1;
  std::vector<float> work(static_cast<std::size_t>(r.fft)), spectrum(static_cast<std::size_t>(r.fft / 2));
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) {
      for (int i = 0; i < r.fft; ++i) work[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(f * r.advance + i)];
      fft_power_spectrum(work.data(), r.fft, spectrum.data(), r.fft / 2);
      benchmark::DoNotOptimize(spectrum.data());
    }
  }
  state.counters["times_real_time"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(r.dir);
}
BENCHMARK(BM_FrontEndFftOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
