/*
 * Turns accumulated sums into new means, variances and weights. Both families share moments and
 * set_deviation, and differ in how they treat a variance that is too small and in whether they
 * report failure. Gaussians are updated first, from their own occupancies; weights follow from the
 * mixture's separate occupancy array, and optional tying comes last because it blends the new
 * variances.
 */
#include "verifier/evcv_reestimate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "utilities/messages.h"
#include "verifier/evcv.h"

namespace {

// Sets mean and variance of dimension d from the statistics; false when the variance underflows.
bool moments(CONT_DIST *g, int d, float *var) {
  // Divides by the occupancy, so callers must deal with 0 first. Occupancy 4 with sums 8 and 20
  // gives mean 2 and variance 20 / 4 - 4 = 1. The new mean is stored even when the variance is
  // rejected.
  const float mean = g->first_order[d] / g->occupancy;
  g->mean[d] = mean;
  *var = g->second_order[d] / g->occupancy - mean * mean;
  return *var > kEvcvFloor;
}

// Variance, inverse deviation and the normaliser term are set together so that they stay
// consistent; the caller stores the finished constant after the last dimension.
void set_deviation(CONT_DIST *g, int d, float var, float deviation, double *constant) {
  g->variances[d] = var;
  g->inverse_deviations[d] = 1.0f / deviation;
  *constant += -std::log(static_cast<double>(deviation)) - kEvcvLogSqrt2Pi;
}

void reestimate_weights(EXT_VECTOR_OF_CD_VECTORS *e) {
  for (int g = 0; g < e->m; ++g) {
    // Occupancies 3 and 1 with total 4 give weights 0.75 and 0.25. A total of 0 makes every weight
    // 0, with floored logs.
    e->weights[g] = e->total_occupancy > 0.0f ? e->occupancies[g] / e->total_occupancy : 0.0f;
    e->log_weights[g] = evcv_log_weight(e->weights[g]);
  }
}

}  // namespace

void reestimate_continous_distribution(CONT_DIST *g) {
  if (g->occupancy <= 0.0f) {
    report_warning("reestimate_continous_distribution", "Pruned continuous distribution that had no training data\n");
    prune_continuous_distribution(g);
    return;
  }
  double constant = 0.0;
  for (int d = 0; d < g->n; ++d) {
    const float previous = g->variances[d];
    float var;
    float deviation;
    if (!moments(g, d, &var)) {
      report_warning("reestimate_continous_distribution", "Sigma computation underflow, scaling variance by %f\n",
                     static_cast<double>(kVarianceUnderflowScale));
      // A previous variance of 0.8 becomes 0.2. The floor applies to the deviation, which keeps
      // its inverse and logarithm finite.
      var = previous * kVarianceUnderflowScale;
      deviation = std::max(std::sqrt(var), kEvcvFloor);
    } else {
      deviation = std::sqrt(var);
    }
    set_deviation(g, d, var, deviation, &constant);
  }
  g->constant = static_cast<float>(constant);
}

int ReestimateContinousDistribution(CONT_DIST *g) {
  if (g == nullptr) {
    report_nonfatal_error("ReestimateContinousDistribution", "NULL vector supplied.\n");
    return 0;
  }
  if (g->type != DIAGONAL_COVARIANCE_TYPE_NUM) {
    report_nonfatal_error("ReestimateContinousDistribution", "Only diagonal covariance supported.\n");
    return 0;
  }
  if (g->occupancy == 0.0f) {
    prune_continuous_distribution(g);
    return 1;
  }
  double constant = 0.0;
  for (int d = 0; d < g->n; ++d) {
    float var;
    // The floor gives a deviation of 1e-10, whatever the previous variance was.
    if (!moments(g, d, &var)) var = kEvcvFloor;
    set_deviation(g, d, var, std::sqrt(var), &constant);
  }
  g->constant = static_cast<float>(constant);
  return 1;
}

void evcv_reestimate(EXT_VECTOR_OF_CD_VECTORS *e, int tie, float factor) {
  for (int g = 0; g < e->m; ++g) reestimate_continous_distribution(e->gaussians[g]);
  reestimate_weights(e);
  if (tie == 1) ext_tie_mixture_variances_together(e, factor);
}

int ReestimateExtVectorOfCds(EXT_VECTOR_OF_CD_VECTORS *e, int tie, float factor) {
  if (e == nullptr) {
    report_nonfatal_error("ReestimateExtVectorOfCds", "Evcv is NULL.\n");
    return 0;
  }
  for (int g = 0; g < e->m; ++g) {
    // Stops at the first failure: Gaussians before it are already updated, while the weights are
    // not.
    if (!ReestimateContinousDistribution(e->gaussians[g])) {
      report_info("ReestimateExtVectorOfCds", "Unable to reestimate cd vector.\n");
      return 0;
    }
  }
  reestimate_weights(e);
  if (tie == 1) ext_tie_mixture_variances_together(e, factor);
  return 1;
}

void ext_tie_mixture_variances_together(EXT_VECTOR_OF_CD_VECTORS *e, float a) {
  const int D = evcv_dimension(e);
  std::vector<double> pooled(static_cast<std::size_t>(D), 0.0);
  double total = 0.0;
  for (int g = 0; g < e->m; ++g) {
    const CONT_DIST *c = e->gaussians[g];
    total += c->occupancy;
    for (int d = 0; d < D; ++d) pooled[static_cast<std::size_t>(d)] += static_cast<double>(c->occupancy) * c->variances[d];
  }
  // Without occupancy there is no average to pull towards, so variances and constants stay
  // unchanged.
  if (total <= 0.0) return;
  for (int g = 0; g < e->m; ++g) {
    CONT_DIST *c = e->gaussians[g];
    double constant = 0.0;
    for (int d = 0; d < D; ++d) {
      // Pooling is complete before any variance is overwritten. Occupancies 3 and 1 with variances
      // 1 and 5 pool to (3 + 5) / 4 = 2, so a = 0.5 gives 1.5 and 3.5; a = 1 would make both 2.
      const float var = (1.0f - a) * c->variances[d] + a * static_cast<float>(pooled[static_cast<std::size_t>(d)] / total);
      set_deviation(c, d, var, std::max(std::sqrt(var), kEvcvFloor), &constant);
    }
    c->constant = static_cast<float>(constant);
  }
}
