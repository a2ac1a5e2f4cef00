// Speed of the per-frame spectral work: the real FFT and the power spectrum at the usual frame
// sizes, and the filterbank integration that follows them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "front-end/fft.h"
#include "front-end/spectral.h"

namespace {

std::vector<float> frame_of(long n) {
  std::vector<float> frame(static_cast<std::size_t>(n));
  for (long j = 0; j < n; ++j) frame[j] = static_cast<float>(1000.0 * std::sin(0.37 * j) + 300.0 * std::cos(1.9 * j));
  return frame;
}

void BM_RealFft(benchmark::State &state) {
  const long n = state.range(0);
  const std::vector<float> frame = frame_of(n);
  std::vector<float> work(frame.size());
  for (auto _ : state) {
    work = frame;  // each transform starts from the same samples
    real_fft(work.data(), n / 2);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealFft)->Arg(256)->Arg(512);

void BM_PowerSpectrum(benchmark::State &state) {
  const long n = state.range(0);
  const std::vector<float> frame = frame_of(n);
  std::vector<float> work(frame.size());
  std::vector<float> spectrum(frame.size() / 2);
  for (auto _ : state) {
    work = frame;
    fft_power_spectrum(work.data(), n, spectrum.data(), n / 2);
    benchmark::DoNotOptimize(spectrum.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PowerSpectrum)->Arg(256)->Arg(512);

// Triangular channels with half-overlapping corners, spread over the spectrum's bins.
VECTOR_OF_OFFSET_F_VECTORS *triangular_filterbank(int channels, int bins) {
  VECTOR_OF_OFFSET_F_VECTORS *bank = alloc_vector_of_offset_f_vectors(channels);
  const int half_width = bins / (channels + 1);
  for (int c = 0; c < channels; ++c) {
    OFFSET_F_VECTOR *channel = alloc_offset_f_vector(2 * half_width + 1);
    channel->offset = c * half_width;
    for (int j = 0; j <= 2 * half_width; ++j) {
      channel->values[j] = 1.0f - static_cast<float>(std::abs(j - half_width)) / static_cast<float>(half_width + 1);
    }
    bank->vectors[c] = channel;
  }
  return bank;
}

void BM_FilterbankIntegration(benchmark::State &state) {
  const int bins = static_cast<int>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  F_VECTOR *spectrum = alloc_f_vector(bins);
  for (int k = 0; k < bins; ++k) spectrum->values[k] = 1.0f + static_cast<float>(k % 13);
  VECTOR_OF_OFFSET_F_VECTORS *bank = triangular_filterbank(channels, bins);
  F_VECTOR *energies = alloc_f_vector(channels);
  for (auto _ : state) {
    filterbank_integration(spectrum, bank, energies);
    benchmark::DoNotOptimize(energies->values);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  free_f_vector(energies);
  free_vector_of_offset_f_vectors(bank);
  free_f_vector(spectrum);
}
BENCHMARK(BM_FilterbankIntegration)->Args({128, 20})->Args({256, 24});

}  // namespace
