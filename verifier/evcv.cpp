/*
 * Builds and copies mixtures, keeps their training statistics and scores single frames against
 * them. A Gaussian's score is its log density plus its weighted log weight, so the cached log
 * weights and normalising constants must be refreshed whenever weights or variances change;
 * evcv_normalize_weights and cont_dist_set_constant do that. Scoring either yields posteriors for
 * all Gaussians or just the index of the best one.
 */
#include "verifier/evcv.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "front-end/models/gaussian.h"
#include "front-end/models/gaussian_records.h"
#include "utilities/memory.h"

namespace {

float *evcv_floats(int n) {
  return static_cast<float *>(CALLOC(static_cast<std::size_t>(n), sizeof(float), EVCV_ACCOUNT));
}

float *copy_evcv_floats(const float *from, int n) {
  // An absent optional array stays absent in the copy.
  if (from == nullptr || n <= 0) return nullptr;
  float *to = evcv_floats(n);
  std::memcpy(to, from, sizeof(float) * static_cast<std::size_t>(n));
  return to;
}

}  // namespace

float evcv_log_weight(float w) { return w > 0.0f ? std::log(w) : std::log(kEvcvFloor); }

EXT_VECTOR_OF_CD_VECTORS *evcv_create(int G, int D, int diagonal) {
  EXT_VECTOR_OF_CD_VECTORS *e = alloc_ext_vector_of_cd_vectors(G);
  for (int g = 0; g < G; ++g) {
    e->gaussians[g] = create_continuous_distribution(D, diagonal);
    // The constant and the log weight are derived values, so they are filled in after the
    // variances and weights exist.
    cont_dist_set_constant(e->gaussians[g]);
    e->log_weights[g] = evcv_log_weight(e->weights[g]);
  }
  e->scores = evcv_floats(G);
  e->posteriors = evcv_floats(G);
  return e;
}

EXT_VECTOR_OF_CD_VECTORS *evcv_copy(const EXT_VECTOR_OF_CD_VECTORS *e) {
  if (e == nullptr) return nullptr;
  const int G = e->m;
  EXT_VECTOR_OF_CD_VECTORS *c = alloc_ext_vector_of_cd_vectors(G);
  for (int g = 0; g < G; ++g)
    c->gaussians[g] = e->gaussians[g] != nullptr ? copy_continuous_distribution(e->gaussians[g]) : nullptr;
  for (int k = 0; k < 2; ++k) c->unfilled[k] = copy_evcv_floats(e->unfilled[k], G);
  c->scores = copy_evcv_floats(e->scores, G);
  if (G > 0) {
    std::memcpy(c->weights, e->weights, sizeof(float) * static_cast<std::size_t>(G));
    std::memcpy(c->log_weights, e->log_weights, sizeof(float) * static_cast<std::size_t>(G));
    std::memcpy(c->occupancies, e->occupancies, sizeof(float) * static_cast<std::size_t>(G));
  }
  c->weight_exponent = e->weight_exponent;
  c->total_occupancy = e->total_occupancy;
  c->posteriors = copy_evcv_floats(e->posteriors, G);
  return c;
}

void evcv_free(EXT_VECTOR_OF_CD_VECTORS *e) { free_ext_vector_of_cd_vectors(e); }

void free_labeled_evcv_array(EXT_VECTOR_OF_CD_VECTORS **records, char **labels, int count) {
  free_labeled_array_of_vector_of_cont_dist_vectors(records, labels, count);
}

int evcv_dimension(const EXT_VECTOR_OF_CD_VECTORS *e) {
  if (e == nullptr || e->m < 1 || e->gaussians[0] == nullptr) return 0;
  return e->gaussians[0]->n;
}

void evcv_clear_statistics(EXT_VECTOR_OF_CD_VECTORS *e) {
  for (int g = 0; g < e->m; ++g) {
    clear_continuous_distribution_statistics(e->gaussians[g]);
    e->occupancies[g] = 0.0f;
  }
  e->total_occupancy = 0.0f;
}

void cont_dist_accumulate(CONT_DIST *g, const float *x, float w) {
  g->occupancy += w;
  // Only the diagonal second moments are kept, one x[d] squared per dimension, without cross
  // terms.
  for (int d = 0; d < g->n; ++d) {
    g->first_order[d] += w * x[d];
    g->second_order[d] += w * x[d] * x[d];
  }
}

void cont_dist_set_constant(CONT_DIST *g) {
  double constant = 0.0;
  // Summed in double to limit rounding over many dimensions. A variance of 4 adds -ln 2 - 0.9189 =
  // -1.6121. Variances must be above 0, as the logarithm is not floored here.
  for (int d = 0; d < g->n; ++d) constant += -std::log(std::sqrt(static_cast<double>(g->variances[d]))) - kEvcvLogSqrt2Pi;
  g->constant = static_cast<float>(constant);
}

void cont_dist_rebuild_accumulators(CONT_DIST *g) {
  // An occupancy of 3.7 counts as 3: with mean 2 and variance 1 the sums become 6 and (1 + 4) * 3
  // = 15.
  const float m = std::trunc(g->occupancy);
  for (int d = 0; d < g->n; ++d) {
    g->first_order[d] = g->mean[d] * m;
    g->second_order[d] = (g->variances[d] + g->mean[d] * g->mean[d]) * m;
  }
}

void evcv_posteriors(const EXT_VECTOR_OF_CD_VECTORS *e, const float *x, float *scores, float *posteriors) {
  float best = -kNeverScore;
  for (int g = 0; g < e->m; ++g) {
    scores[g] = continuous_distribution_log_prob(e->gaussians[g], x, -kNeverScore) +
                e->log_weights[g] * e->weight_exponent;
    if (scores[g] > best) best = scores[g];
  }
  float sum = 0.0f;
  for (int g = 0; g < e->m; ++g) {
    // Measuring from the best score keeps exp() from underflowing for every Gaussian when log
    // scores are very low. Scores -1000 and -1001 give 1 and 0.368, which normalise to 0.731 and
    // 0.269.
    const float gap = scores[g] - best;
    posteriors[g] = gap >= -kPosteriorCutoff ? std::exp(gap) : 0.0f;
    sum += posteriors[g];
  }
  if (sum == 0.0f) sum = 1.0f;
  for (int g = 0; g < e->m; ++g) posteriors[g] /= sum;
}

// The result points into the mixture's own scratch and is overwritten by the next call on the same
// mixture.
const float *evcv_posteriors(EXT_VECTOR_OF_CD_VECTORS *e, const float *x) {
  if (e->scores == nullptr) e->scores = evcv_floats(e->m);
  if (e->posteriors == nullptr) e->posteriors = evcv_floats(e->m);
  evcv_posteriors(static_cast<const EXT_VECTOR_OF_CD_VECTORS *>(e), x, e->scores, e->posteriors);
  return e->posteriors;
}

int evcv_best_gaussian(const EXT_VECTOR_OF_CD_VECTORS *e, const float *x) {
  float best = -kNeverScore;
  int index = 0;
  for (int g = 0; g < e->m; ++g) {
    const float t = e->log_weights[g] * e->weight_exponent;
    // A Gaussian wins only if density + t exceeds best, so best - t is the bound that the density
    // alone has to beat. If none wins, index 0 is returned.
    const float s = continuous_distribution_log_prob(e->gaussians[g], x, best - t) + t;
    if (s > best) {
      best = s;
      index = g;
    }
  }
  return index;
}

void evcv_normalize_weights(EXT_VECTOR_OF_CD_VECTORS *e) {
  if (e == nullptr) return;
  float sum = 0.0f;
  for (int g = 0; g < e->m; ++g) sum += e->weights[g];
  for (int g = 0; g < e->m; ++g) {
    // Weights 2, 1, 1 become 0.5, 0.25, 0.25. With a sum of 0 or below they stay as they are, but
    // their logs are still recomputed.
    if (sum > 0.0f) e->weights[g] /= sum;
    e->log_weights[g] = evcv_log_weight(e->weights[g]);
  }
}
