// Speed of the innermost loop of mixture scoring: one Gaussian's log likelihood of a 39-value
// frame, run whole and cut short by the threshold, and a list of 48 Gaussians under a beam.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "front-end/models/gaussian.h"

namespace {

constexpr int kDimension = 39;

CONT_DIST *gaussian_at(float shift) {
  CONT_DIST *g = create_continuous_distribution(kDimension, 1);
  g->occupancy = 1.0f;
  for (int i = 0; i < kDimension; ++i) {
    const float mean = shift + 0.1f * static_cast<float>(i % 7);
    g->mean[i] = mean;
    g->inverse_deviations[i] = mean * mean + 0.5f + 0.01f * static_cast<float>(i);  // second-order sums
  }
  reestimate_continous_distribution_in_place(g);
  return g;
}

std::vector<float> frame() {
  std::vector<float> x(kDimension);
  for (int i = 0; i < kDimension; ++i) x[static_cast<std::size_t>(i)] = 0.3f * std::sin(0.7f * static_cast<float>(i));
  return x;
}

void BM_LogProbWhole(benchmark::State &state) {
  CONT_DIST *g = gaussian_at(0.0f);
  const std::vector<float> x = frame();
  for (auto _ : state) benchmark::DoNotOptimize(continuous_distribution_log_prob(g, x.data(), -kNeverScore));
  free_continuous_distribution(g);
}
BENCHMARK(BM_LogProbWhole);

void BM_LogProbCutShort(benchmark::State &state) {
  CONT_DIST *g = gaussian_at(3.0f);
  const std::vector<float> x = frame();
  const float threshold = g->constant - 1.0f;  // the first block already passes the bound
  for (auto _ : state) benchmark::DoNotOptimize(continuous_distribution_log_prob(g, x.data(), threshold));
  free_continuous_distribution(g);
}
BENCHMARK(BM_LogProbCutShort);

void BM_GaussianList(benchmark::State &state) {
  std::vector<CONT_DIST *> gaussians;
  std::vector<unsigned char> list;
  for (int k = 0; k < 48; ++k) {
    gaussians.push_back(gaussian_at(0.05f * static_cast<float>(k)));
    list.push_back(static_cast<unsigned char>(k));
  }
  const std::vector<float> x = frame();
  std::vector<float> scores(48);
  float best;
  int position;
  for (auto _ : state) {
    evaluate_gaussian_list(gaussians.data(), x.data(), 10.0f, list.data(), 48, scores.data(), &best, &position);
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations() * 48);
  for (CONT_DIST *g : gaussians) free_continuous_distribution(g);
}
BENCHMARK(BM_GaussianList);

}  // namespace
