// Nearest-codeword search over a codebook of 256 codewords of 12 and 8 values: the fast search
// (half norms, distance table, partial distances) against the plain one, for queries drawn near
// the codewords as cepstra fall near their codebook. Reports queries per second.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "front-end/vq/weighted_vq.h"

namespace {

struct Setup {
  explicit Setup(int d) {
    std::mt19937 random(12);
    std::normal_distribution<float> spread(0.0f, 3.0f);
    std::normal_distribution<float> near(0.0f, 0.3f);
    weights = alloc_f_vector(d);
    for (int k = 0; k < d; ++k) weights->values[k] = 1.0f / static_cast<float>(1 + k % 4);
    codebook = alloc_codebook(256, d);
    for (int i = 0; i < 256; ++i) {
      for (int k = 0; k < d; ++k) codebook->codewords[i]->values[k] = spread(random);
    }
    set_codebook_half_norms(codebook, weights->values);
    table = make_codeword_distances(codebook, weights);
    for (int q = 0; q < 1024; ++q) {
      F_VECTOR *x = alloc_f_vector(d);
      const CODEWORD *c = codebook->codewords[random() % 256];
      for (int k = 0; k < d; ++k) x->values[k] = c->values[k] + near(random);
      queries.push_back(x);
    }
  }
  ~Setup() {
    for (F_VECTOR *x : queries) free_f_vector(x);
    free_codeword_distances(table);
    free_codebook(codebook);
    free_f_vector(weights);
  }
  F_VECTOR *weights;
  CODEBOOK *codebook;
  CODEWORD_DISTANCES *table;
  std::vector<F_VECTOR *> queries;
};

void BM_NearestCodeword(benchmark::State &state) {
  Setup setup(static_cast<int>(state.range(0)));
  const bool fast = state.range(1) != 0;
  std::size_t q = 0;
  for (auto _ : state) {
    const F_VECTOR *x = setup.queries[q++ % setup.queries.size()];
    benchmark::DoNotOptimize(fast ? nearest_codeword(x, setup.codebook, setup.weights, setup.table)
                                  : plain_nearest_codeword(x, setup.codebook, setup.weights));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_NearestCodeword)->ArgNames({"d", "fast"})->Args({12, 1})->Args({12, 0})->Args({8, 1})->Args({8, 0});

}  // namespace
