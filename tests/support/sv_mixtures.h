#pragma once
// Frames and mixtures for the speaker-verification tests: seeded clusters of feature vectors and
// small extended mixtures with chosen parameters.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "front-end/dsp/f_vector.h"
#include "verifier/evcv.h"

namespace mivra_test {

struct EvcvDeleter {
  void operator()(EXT_VECTOR_OF_CD_VECTORS *e) const { evcv_free(e); }
};
using EvcvPtr = std::unique_ptr<EXT_VECTOR_OF_CD_VECTORS, EvcvDeleter>;

// Owned frames, handed out as the array the training functions take.
class FrameSet {
 public:
  FrameSet() = default;
  FrameSet(const FrameSet &) = delete;
  FrameSet &operator=(const FrameSet &) = delete;
  ~FrameSet() {
    for (F_VECTOR *f : frames_) free_f_vector(f);
  }
  void Add(const std::vector<float> &values) {
    F_VECTOR *f = alloc_f_vector(static_cast<int>(values.size()));
    for (std::size_t d = 0; d < values.size(); ++d) f->values[d] = values[d];
    frames_.push_back(f);
  }
  const F_VECTOR *const *data() const { return frames_.data(); }
  int size() const { return static_cast<int>(frames_.size()); }
  const F_VECTOR *operator[](int i) const { return frames_[static_cast<std::size_t>(i)]; }

 private:
  std::vector<F_VECTOR *> frames_;
};

// counts[c] frames around centers[c], each dimension normal with deviation sd, interleaved
// cluster by cluster so that no cluster is a block of the input.
inline void AddClusters(FrameSet *set, const std::vector<std::vector<float>> &centers, const std::vector<int> &counts,
                        float sd, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::normal_distribution<float> noise(0.0f, sd);
  std::vector<int> left = counts;
  for (bool any = true; any;) {
    any = false;
    for (std::size_t c = 0; c < centers.size(); ++c) {
      if (left[c] == 0) continue;
      --left[c];
      any = true;
      std::vector<float> x = centers[c];
      for (float &v : x) v += noise(engine);
      set->Add(x);
    }
  }
}

// Sets one Gaussian's mean and variances (inverse deviations and normaliser follow).
inline void SetGaussian(EXT_VECTOR_OF_CD_VECTORS *e, int g, const std::vector<float> &mean,
                        const std::vector<float> &variance) {
  CONT_DIST *c = e->gaussians[g];
  for (int d = 0; d < c->n; ++d) {
    c->mean[d] = mean[static_cast<std::size_t>(d)];
    c->variances[d] = variance[static_cast<std::size_t>(d)];
    c->inverse_deviations[d] = 1.0f / std::sqrt(c->variances[d]);
  }
  cont_dist_set_constant(c);
}

inline void SetWeights(EXT_VECTOR_OF_CD_VECTORS *e, const std::vector<float> &weights) {
  for (int g = 0; g < e->m; ++g) {
    e->weights[g] = weights[static_cast<std::size_t>(g)];
    e->log_weights[g] = evcv_log_weight(e->weights[g]);
  }
}

// G Gaussians of dimension D with seeded means in [-3, 3], variances in [0.2, 0.8] (away from
// 1.0), weights from a seeded draw normalised to 1 and occupancies in [10, 100].
inline EvcvPtr RandomMixture(int G, int D, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> mean(-3.0f, 3.0f);
  std::uniform_real_distribution<float> var(0.2f, 0.8f);
  std::uniform_real_distribution<float> weight(0.5f, 1.5f);
  std::uniform_real_distribution<float> occupancy(10.0f, 100.0f);
  EvcvPtr e(evcv_create(G, D, 1));
  std::vector<float> w;
  float sum = 0.0f;
  for (int g = 0; g < G; ++g) {
    std::vector<float> m(static_cast<std::size_t>(D));
    std::vector<float> v(static_cast<std::size_t>(D));
    for (int d = 0; d < D; ++d) {
      m[static_cast<std::size_t>(d)] = mean(engine);
      v[static_cast<std::size_t>(d)] = var(engine);
    }
    SetGaussian(e.get(), g, m, v);
    e->gaussians[g]->occupancy = std::trunc(occupancy(engine));
    w.push_back(weight(engine));
    sum += w.back();
  }
  for (float &x : w) x /= sum;
  SetWeights(e.get(), w);
  return e;
}

}  // namespace mivra_test
