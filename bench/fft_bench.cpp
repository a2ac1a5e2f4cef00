// Speed of the per-frame spectral work: the real FFT and the power spectrum at the usual frame
// sizes, on every instruction-set path, beside FFTW's single-precision real-to-complex transform
// (planned with FFTW_MEASURE) at the same sizes in the same run, and the filterbank integration
// that follows them. Every timed transform starts from the same samples, copied in first.

#include <benchmark/benchmark.h>
#if MIVRA_BENCH_FFTW
#include <fftw3.h>
#endif

#include <cmath>
#include <cstring>
#include <vector>

#include "front-end/dsp/fft.h"
#include "front-end/dsp/spectral.h"

namespace {

std::vector<float> frame_of(long n) {
  std::vector<float> frame(static_cast<std::size_t>(n));
  for (long j = 0; j < n; ++j) frame[j] = static_cast<float>(1000.0 * std::sin(0.37 * j) + 300.0 * std::cos(1.9 * j));
  return frame;
}

void BM_RealFft(benchmark::State &state, FftPath path) {
  if (!fft_path_available(path)) {
    state.SkipWithError("the processor cannot run this path");
    return;
  }
  const long n = state.range(0);
  const std::vector<float> frame = frame_of(n);
  std::vector<float> work(frame.size());
  for (auto _ : state) {
    std::memcpy(work.data(), frame.data(), frame.size() * sizeof(float));
    real_fft_on(path, work.data(), n / 2);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_RealFft, baseline, FftPath::baseline)->RangeMultiplier(2)->Range(128, 1024);
BENCHMARK_CAPTURE(BM_RealFft, avx2, FftPath::avx2)->RangeMultiplier(2)->Range(128, 1024);

void BM_PowerSpectrum(benchmark::State &state, FftPath path) {
  if (!fft_path_available(path)) {
    state.SkipWithError("the processor cannot run this path");
    return;
  }
  const long n = state.range(0);
  const std::vector<float> frame = frame_of(n);
  std::vector<float> work(frame.size());
  std::vector<float> spectrum(frame.size() / 2);
  for (auto _ : state) {
    std::memcpy(work.data(), frame.data(), frame.size() * sizeof(float));
    fft_power_spectrum_on(path, work.data(), n, spectrum.data(), n / 2);
    benchmark::DoNotOptimize(spectrum.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_PowerSpectrum, baseline, FftPath::baseline)->RangeMultiplier(2)->Range(128, 1024);
BENCHMARK_CAPTURE(BM_PowerSpectrum, avx2, FftPath::avx2)->RangeMultiplier(2)->Range(128, 1024);

#if MIVRA_BENCH_FFTW
// The reference: FFTW's out-of-place real-to-complex transform of the same frame.
void BM_FftwRealToComplex(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> frame = frame_of(n);
  float *in = fftwf_alloc_real(static_cast<std::size_t>(n));
  fftwf_complex *out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);  // planning overwrites in
  for (auto _ : state) {
    std::memcpy(in, frame.data(), frame.size() * sizeof(float));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}
BENCHMARK(BM_FftwRealToComplex)->RangeMultiplier(2)->Range(128, 1024);
#endif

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
