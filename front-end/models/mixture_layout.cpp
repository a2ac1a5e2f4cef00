#include "front-end/models/mixture_layout.h"

#include <cstring>

#include "front-end/models/gaussian.h"

namespace {

typedef float Quad __attribute__((vector_size(4 * sizeof(float))));
static_assert(MixtureLayout::kLanes == 8, "two vectors of four lanes");

int padded(int g) {
  return (g + MixtureLayout::kLanes - 1) / MixtureLayout::kLanes * MixtureLayout::kLanes;
}

}  // namespace

void MixtureLayout::Add(int m, const CONT_DIST_VECTOR *v) {
  for (int k = 0; k < v->m; ++k) {
    const CONT_DIST *g = v->gaussians[k];
    if (g == nullptr || g->mean == nullptr || g->inverse_deviations == nullptr || g->n != n_) return;
  }
  const int width = padded(v->m);
  offsets_[static_cast<std::size_t>(m)] = static_cast<int>(values_.size());
  counts_[static_cast<std::size_t>(m)] = v->m;
  // Padding Gaussians have mean 0 and inverse deviation 0: a sum of 0, never read.
  const std::size_t base = values_.size();
  values_.resize(base + static_cast<std::size_t>(width) * static_cast<std::size_t>(2 * n_ + 1), 0.0f);
  float *means = values_.data() + base;
  float *inverse = means + static_cast<std::size_t>(width) * static_cast<std::size_t>(n_);
  float *constants = inverse + static_cast<std::size_t>(width) * static_cast<std::size_t>(n_);
  for (int k = 0; k < v->m; ++k) {
    const CONT_DIST *g = v->gaussians[k];
    for (int i = 0; i < n_; ++i) {
      means[static_cast<std::size_t>(i) * width + k] = g->mean[i];
      inverse[static_cast<std::size_t>(i) * width + k] = g->inverse_deviations[i];
    }
    constants[k] = g->constant;
  }
  if (full_.size() < static_cast<std::size_t>(width)) {
    full_.resize(static_cast<std::size_t>(width));
    partial_.resize(static_cast<std::size_t>(width));
  }
}

void MixtureLayout::Evaluate(int m, const float *x, float beam, const unsigned char *list, int count, float *scores,
                             float *best, int *best_position) {
  const int g = counts_[static_cast<std::size_t>(m)];
  const int width = padded(g);
  const float *means = values_.data() + offsets_[static_cast<std::size_t>(m)];
  const float *inverse = means + static_cast<std::size_t>(width) * static_cast<std::size_t>(n_);
  const float *constants = inverse + static_cast<std::size_t>(width) * static_cast<std::size_t>(n_);
  // The primitive checks its sum after every whole block of five dimensions.
  const int last_check = n_ - n_ % 5;
  float *full = full_.data();
  float *partial = partial_.data();
  for (int lane = 0; lane < width; lane += kLanes) {
    // Eight lanes as two vectors of the compiler's: element-wise float arithmetic, so each lane
    // rounds exactly as the scalar sum does.
    Quad low = {}, high = {}, low_at_check = {}, high_at_check = {};
    // Two runs over the dimensions: up to the last check, where the partial sums are kept, and on.
    for (int run = 0; run < 2; ++run) {
      const int from = run == 0 ? 0 : last_check;
      const int to = run == 0 ? last_check : n_;
      for (int i = from; i < to; ++i) {
        const float *mean = means + static_cast<std::size_t>(i) * width + lane;
        const float *inv = inverse + static_cast<std::size_t>(i) * width + lane;
        Quad m0, m1, v0, v1;
        std::memcpy(&m0, mean, sizeof m0);
        std::memcpy(&m1, mean + 4, sizeof m1);
        std::memcpy(&v0, inv, sizeof v0);
        std::memcpy(&v1, inv + 4, sizeof v1);
        const Quad d0 = (x[i] - m0) * v0;
        const Quad d1 = (x[i] - m1) * v1;
        low += d0 * d0;
        high += d1 * d1;
      }
      if (run == 0) {
        low_at_check = low;
        high_at_check = high;
      }
    }
    float sum[kLanes], at_check[kLanes];
    std::memcpy(sum, &low, sizeof low);
    std::memcpy(sum + 4, &high, sizeof high);
    std::memcpy(at_check, &low_at_check, sizeof low_at_check);
    std::memcpy(at_check + 4, &high_at_check, sizeof high_at_check);
    for (int k = 0; k < kLanes; ++k) {
      full[lane + k] = sum[k];
      partial[lane + k] = at_check[k];
    }
  }
  float threshold = -kNeverScore;
  float top = -kNeverScore;
  int top_position = 0;
  for (int j = 0; j < count; ++j) {
    const int k = list[j];
    // The primitive gives up at the first check whose sum passes the bound; the sums only grow,
    // so it gives up exactly when the last check's sum passes it. Without a check it never does.
    const float bound = -2.0f * (threshold - constants[k]);
    const float s = last_check > 0 && partial[k] > bound ? -kNeverScore : constants[k] - 0.5f * full[k];
    scores[j] = s;
    if (s > top) {
      top = s;
      top_position = j;
      threshold = s - beam;
    }
  }
  *best = top;
  *best_position = top_position;
}
