/*
 * Builds Gaussian mixtures from feature frames along two routes that share one accumulation step.
 * Training seeds the means from a trained codebook and then repeats replace, clear, accumulate and
 * re-estimate on a single mixture. Adaptation instead gathers one set of statistics in a second
 * mixture and blends it with a snapshot of the target. Accumulation adds raw sums, so a pass has
 * to start from cleared statistics, and its results count only after re-estimation.
 */
#include "verifier/evcv_training.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "front-end/vq/weighted_vq.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"
#include "verifier/evcv.h"
#include "verifier/evcv_reestimate.h"
#include "verifier/mixture_balance.h"

namespace {

// Values beyond the first D of a frame are not looked at, and an n of 0 passes. The shared
// accumulation has no checks of its own, so frames have to pass here before they reach it.
bool frames_fit(const F_VECTOR *const *frames, int n, int D) {
  for (int i = 0; i < n; ++i)
    if (frames[i] == nullptr || frames[i]->length < D || frames[i]->values == nullptr) return false;
  return true;
}

// Reads both mixtures directly, so the caller rules out null first, as evcv_adapt does by the
// order of its tests.
bool same_shape(const EXT_VECTOR_OF_CD_VECTORS *a, const EXT_VECTOR_OF_CD_VECTORS *b) {
  return a->m == b->m && evcv_dimension(a) == evcv_dimension(b);
}

// Inverse sample variance per dimension; a variance of 0 or below counts as 1e-20.
F_VECTOR *inverse_sample_variance(const F_VECTOR *const *frames, int n, int D) {
  F_VECTOR *w = alloc_f_vector(D);
  for (int d = 0; d < D; ++d) {
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
      const double x = frames[i]->values[d];
      sum += x;
      squares += x * x;
    }
    // The divisor needs n of at least 2, which evcv_train_from_scratch has checked. For the values
    // 1 and 3 the sums are 4 and 10, so the variance is (10 - 16 / 2) / 1 = 2 and the weight 0.5.
    float v = static_cast<float>((squares - sum * sum / n) / (n - 1));
    // The negated comparison also catches NaN, which a plain test for v <= 0 would let through.
    if (!(v > 0.0f)) v = kEvcvFloor;
    w->values[d] = 1.0f / v;
  }
  return w;
}

// Statistics of one frame into e: hard, or by the posteriors of `scorer`.
void accumulate_frame(EXT_VECTOR_OF_CD_VECTORS *e, const EXT_VECTOR_OF_CD_VECTORS *scorer, const float *x, int hard,
                      std::vector<float> &scores, std::vector<float> &posteriors) {
  // Only the value 1 selects the hard path; any other value, 2 included, uses posteriors.
  if (hard == 1) {
    const int best = evcv_best_gaussian(scorer, x);
    cont_dist_accumulate(e->gaussians[best], x, 1.0f);
    e->occupancies[best] += 1.0f;
    e->total_occupancy += 1.0f;
    return;
  }
  // The two vectors are scratch space with one entry per Gaussian, reused from frame to frame to
  // spare allocations. Posterior g of the scorer is credited to Gaussian g of e, so both mixtures
  // need the same Gaussian order.
  evcv_posteriors(scorer, x, scores.data(), posteriors.data());
  for (int g = 0; g < e->m; ++g) {
    cont_dist_accumulate(e->gaussians[g], x, posteriors[static_cast<std::size_t>(g)]);
    e->occupancies[g] += posteriors[static_cast<std::size_t>(g)];
    e->total_occupancy += posteriors[static_cast<std::size_t>(g)];
  }
}

}  // namespace

EXT_VECTOR_OF_CD_VECTORS *evcv_train_from_scratch(const F_VECTOR *const *frames, int n, int G, int vq_iterations,
                                                  int em_iterations, int hard, float weak_fraction,
                                                  SvRandom *random) {
  constexpr const char *NAME = "evcv_train_from_scratch";
  if (frames == nullptr || G < 1 || n < 2 || n < G) {
    report_nonfatal_error(NAME, "Too few frames (%d) to train %d Gaussians.\n", n, G);
    return nullptr;
  }
  const int D = frames[0] != nullptr ? frames[0]->length : 0;
  if (D < 1 || !frames_fit(frames, n, D)) {
    report_nonfatal_error(NAME, "Training frames are empty or of unequal length.\n");
    return nullptr;
  }
  // Declared at function level because the codebook draw and the later EM iterations both use the
  // pointer.
  SvRandom fallback;
  if (random == nullptr) random = &fallback;
  CODEBOOK *codebook = create_random_codebook(frames, n, G, D, &SvRandom::Draw, random);
  if (codebook == nullptr) return nullptr;
  F_VECTOR *weights = inverse_sample_variance(frames, n, D);
  float distortion = 0.0f;
  if (train_vq_codebook(codebook, frames, n, vq_iterations, weak_fraction, weights, 0, &distortion) != VOXIRA_OK) {
    free_f_vector(weights);
    free_codebook(codebook);
    return nullptr;
  }
  EXT_VECTOR_OF_CD_VECTORS *e = evcv_create(G, D, 1);
  for (int g = 0; g < G; ++g) {
    CONT_DIST *c = e->gaussians[g];
    for (int d = 0; d < D; ++d) {
      c->mean[d] = codebook->codewords[g]->values[d];
      // Half the sample variance, recovered from its inverse: a variance of 4 was stored as 0.25,
      // and 0.5 / 0.25 gives 2.
      c->variances[d] = std::max(0.5f / weights->values[d], kEvcvFloor);
      c->inverse_deviations[d] = 1.0f / std::sqrt(c->variances[d]);
    }
    cont_dist_set_constant(c);
  }
  // The first weights are shares of the frames won: 50 of 200 frames give 0.25. The total equals
  // n, so the division below cannot be by zero.
  for (int i = 0; i < n; ++i) {
    const int best = evcv_best_gaussian(e, frames[i]->values);
    e->occupancies[best] += 1.0f;
    e->total_occupancy += 1.0f;
  }
  for (int g = 0; g < G; ++g) {
    e->weights[g] = e->occupancies[g] / e->total_occupancy;
    e->log_weights[g] = evcv_log_weight(e->weights[g]);
  }
  // The first iteration already reads the weights just set, to find weak Gaussians; the
  // occupancies are cleared before its frames are counted.
  evcv_em_iterations(frames, n, e, em_iterations, hard, 0, 0.0f, weak_fraction, random);
  free_f_vector(weights);
  free_codebook(codebook);
  return e;
}

// Frames are not checked here: the caller guarantees non-null frames with at least as many values
// as the mixture has dimensions. With 0 iterations the mixture is left untouched.
void evcv_em_iterations(const F_VECTOR *const *frames, int n, EXT_VECTOR_OF_CD_VECTORS *e, int iterations, int hard,
                        int tie, float factor, float weak_fraction, SvRandom *random) {
  std::vector<float> scores(static_cast<std::size_t>(e->m));
  std::vector<float> posteriors(static_cast<std::size_t>(e->m));
  for (int i = 0; i < iterations; ++i) {
    std::fflush(stderr);
    std::printf("Starting Gaussian Iteration %d\n", i);
    std::fflush(stdout);
    // Replacement precedes the clearing so that the frames are scored against the new copies. None
    // follows the last re-estimation, so the finished mixture may still hold weak Gaussians.
    evcv_replace_weak_gaussians(e, weak_fraction, random);
    evcv_clear_statistics(e);
    for (int k = 0; k < n; ++k) {
      if (k % 1000 == 0) {
        std::printf("%d ", k);
        std::fflush(stdout);
      }
      accumulate_frame(e, e, frames[k]->values, hard, scores, posteriors);
    }
    std::printf("\n");
    evcv_reestimate(e, tie, factor);
  }
}

void evcv_replace_weak_gaussians(EXT_VECTOR_OF_CD_VECTORS *e, float fraction, SvRandom *random) {
  const int G = e->m;
  std::vector<int> order(static_cast<std::size_t>(G));
  std::iota(order.begin(), order.end(), 0);
  const std::vector<float> sorted_weights(e->weights, e->weights + G);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return sorted_weights[static_cast<std::size_t>(a)] > sorted_weights[static_cast<std::size_t>(b)];
  });
  SvRandom fallback;
  if (random == nullptr) random = &fallback;
  const float threshold = fraction / static_cast<float>(G);
  // p walks up from the weakest and k down from the strongest; stopping at G / 2 keeps them from
  // meeting, so no donor is overwritten. With weights 0.5, 0.3, 0.15, 0.05 and fraction 0.5 the
  // threshold is 0.125: Gaussian 3 copies Gaussian 0, then p = 2 ends the loop.
  for (int p = G - 1, k = 0; p > G / 2 && sorted_weights[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])] < threshold;
       --p, ++k) {
    const int weak = order[static_cast<std::size_t>(p)];
    const int strong = order[static_cast<std::size_t>(k)];
    std::printf("Replacing gaussian %3d with gaussian %3d\n", weak, strong);
    CONT_DIST *w = e->gaussians[weak];
    const CONT_DIST *s = e->gaussians[strong];
    for (int d = 0; d < w->n; ++d) {
      const double u = random->Fraction();
      // A draw of 0.75 moves the mean by 0.025 standard deviations. Without a shift the two copies
      // would get equal posteriors and could not drift apart.
      w->mean[d] = s->mean[d] + std::sqrt(s->variances[d]) * static_cast<float>((u - 0.5) * 0.1);
      w->variances[d] = s->variances[d];
      w->inverse_deviations[d] = s->inverse_deviations[d];
    }
    w->constant = s->constant;
    const float half = 0.5f * e->weights[strong];
    e->weights[weak] = half;
    e->weights[strong] = half;
  }
  // The weak Gaussian's old weight was dropped, so the sum has fallen, to 0.95 for the weights
  // 0.5, 0.3, 0.15, 0.05 with one replacement.
  evcv_normalize_weights(e);
}

int evcv_adapt(const F_VECTOR *const *frames, int n, EXT_VECTOR_OF_CD_VECTORS *T, EXT_VECTOR_OF_CD_VECTORS *S,
               int use_statistics, float r, int hard, int adapt_weights, int adapt_means, int adapt_variances) {
  constexpr const char *NAME = "evcv_adapt";
  const int D = evcv_dimension(T);
  if (T == nullptr || S == nullptr || D < 1 || !same_shape(T, S)) {
    report_nonfatal_error(NAME, "Target and source mixtures are missing or differ in shape.\n");
    return 1;
  }
  if (!use_statistics && n > 0 && (frames == nullptr || !frames_fit(frames, n, D))) {
    report_nonfatal_error(NAME, "Adaptation frames are shorter than the mixture's dimension.\n");
    return 1;
  }
  // The loop overwrites T, while the blending and the final balancing still need its old values.
  EXT_VECTOR_OF_CD_VECTORS *prior = evcv_copy(T);
  // With use_statistics the caller's own S is re-estimated and normalised below, so S changes;
  // otherwise it only scores frames.
  EXT_VECTOR_OF_CD_VECTORS *stats = S;
  if (!use_statistics) {
    stats = evcv_copy(T);
    evcv_clear_statistics(stats);
    std::vector<float> scores(static_cast<std::size_t>(T->m));
    std::vector<float> posteriors(static_cast<std::size_t>(T->m));
    for (int k = 0; k < n; ++k) {
      if (k % 1000 == 0) std::fprintf(stderr, "%d ", k);
      accumulate_frame(stats, S, frames[k]->values, hard, scores, posteriors);
    }
  }
  ReestimateExtVectorOfCds(stats, 0, 0.0f);
  evcv_normalize_weights(stats);
  for (int g = 0; g < T->m; ++g) {
    CONT_DIST *t = T->gaussians[g];
    const CONT_DIST *s = stats->gaussians[g];
    const CONT_DIST *o = prior->gaussians[g];
    const double occupancy = s->occupancy;
    // With r = 16 and an occupancy of 48 alpha is 0.75, so a prior mean of 2 and a statistics mean
    // of 4 give 3.5. The guard covers r and occupancy both being 0, where the prior is kept.
    const double alpha = r + occupancy > 0.0 ? occupancy / (r + occupancy) : 0.0;
    if (adapt_weights)
      T->weights[g] = static_cast<float>(alpha * stats->weights[g] + (1.0 - alpha) * prior->weights[g]);
    if (adapt_means || adapt_variances) {
      const double divisor = occupancy != 0.0 ? occupancy : 1.0;
      for (int d = 0; d < D; ++d) {
        // A Gaussian without frames is pruned in the statistics: its far-away mean has weight 0.
        const double stats_mean = alpha > 0.0 ? s->mean[d] : 0.0;
        if (adapt_means) t->mean[d] = static_cast<float>(alpha * stats_mean + (1.0 - alpha) * o->mean[d]);
        if (adapt_variances) {
          // The mean has to be final by now, because the variance is the blended second moment
          // less its square. Prior mean 0 and variance 1, statistics mean 2 and variance 1, alpha
          // 0.5: the mean is 1, the second moment 0.5 * 5 + 0.5 * 1 = 3, the variance 2.
          const double mean = t->mean[d];
          const double second = alpha > 0.0 ? s->second_order[d] / divisor : 0.0;
          const double prior_second = static_cast<double>(o->variances[d]) + static_cast<double>(o->mean[d]) * o->mean[d];
          // Rounding can take the difference to 0 or below; the variance keeps the floor.
          const float var = static_cast<float>(alpha * second + (1.0 - alpha) * prior_second - mean * mean);
          t->variances[d] = var > kEvcvFloor ? var : kEvcvFloor;
          t->inverse_deviations[d] = 1.0f / std::sqrt(t->variances[d]);
        }
      }
      if (adapt_variances) cont_dist_set_constant(t);
    }
    cont_dist_rebuild_accumulators(t);
  }
  // Each Gaussian has its own alpha, so the blended weights need not keep the prior's sum; this
  // step restores it and refreshes the log weights.
  balance_mixture_weights(T, prior);
  if (stats != S) evcv_free(stats);
  evcv_free(prior);
  return 0;
}
