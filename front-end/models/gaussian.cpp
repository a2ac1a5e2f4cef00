/*
 * Creates, copies, converts, reestimates, quantises and scores Gaussians, with diagonal covariance
 * as the working form. During training, mean and inverse_deviations hold sums that reestimation
 * turns in place into a mean and an inverse deviation, together with the log constant. Scoring
 * subtracts half the weighted squared distance from that constant and gives up early once a
 * threshold is out of reach. The list evaluators raise that threshold as better scores turn up.
 * Quantising replaces both arrays by byte codes, after which only the quantised scorer applies.
 */
#include "front-end/models/gaussian.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "front-end/dsp/f_matrix.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

float *new_floats(int n, float value) {
  float *a = static_cast<float *>(MALLOC(static_cast<std::size_t>(n), sizeof(float), FRONT_END_ACCOUNT));
  for (int i = 0; i < n; ++i) a[i] = value;
  return a;
}

// Null stays null, so a copy lacks the same arrays as its source.
float *copy_floats(const float *from, int n) {
  if (from == nullptr) return nullptr;
  float *a = static_cast<float *>(MALLOC(static_cast<std::size_t>(n), sizeof(float), FRONT_END_ACCOUNT));
  std::memcpy(a, from, sizeof(float) * static_cast<std::size_t>(n));
  return a;
}

// Takes over the matrix and frees it, so the caller must drop its pointer. The result is a new
// array that the caller owns.
float *diagonal_of(int n, float **m) {
  if (m == nullptr) return nullptr;
  float *d = f_matrix_diagonal(n, m, new_floats(n, 0.0f));
  free_f_matrix(m);
  return d;
}

// The reverse of diagonal_of: the array is freed and the new matrix belongs to the caller.
float **matrix_of(int n, float *d) {
  if (d == nullptr) return nullptr;
  float **m = diagonal_f_matrix(n, d, nullptr);
  FREE(d);
  return m;
}

// Equals n times dimension_constant at the variance floor.
float never_winning_constant(int n) {
  const float per_dimension = -std::log(std::sqrt(kVarianceFloor)) - kLogSqrt2Pi;
  return static_cast<float>(n) * per_dimension;
}

// The log of one dimension's normalising factor, 1 / (sigma * sqrt(2 pi)). For variance 1 the
// logarithm is 0 and -kLogSqrt2Pi remains.
float dimension_constant(float variance) {
  return -std::log(std::sqrt(variance)) - kLogSqrt2Pi;
}

// The early-exit sum shared by the plain and the quantised primitive: mean(i) and invdev(i) give
// the parameters of dimension i. True when the sum stayed within the bound.
template <class Mean, class InvDev>
bool bounded_sum(int n, const float *x, float bound, Mean mean, InvDev invdev, float *sum_out) {
  // Terms are squares, so the sum can't shrink and a bound once passed stays passed. It is tested
  // after each block of five: for n = 13 after 5 and 10 dimensions. The last three are added
  // untested, so true may come with a sum above the bound, and below five dimensions there is no
  // early exit. On false, sum_out isn't written.
  float sum = 0.0f;
  int i = 0;
  for (const int blocks_end = n - n % 5; i < blocks_end; i += 5) {
    for (int j = i; j < i + 5; ++j) {
      const float d = (x[j] - mean(j)) * invdev(j);
      sum += d * d;
    }
    if (sum > bound) return false;
  }
  for (; i < n; ++i) {
    const float d = (x[i] - mean(i)) * invdev(i);
    sum += d * d;
  }
  *sum_out = sum;
  return true;
}

// Solves constant - sum / 2 >= threshold for the sum. With constant -10 and threshold -60 the
// bound is 100, and a sum of 100 scores exactly -60. A threshold above the constant gives a
// negative bound, which the first full block exceeds.
float exit_bound(const CONT_DIST *g, float threshold) {
  return -2.0f * (threshold - g->constant);
}

bool plain_sum(const CONT_DIST *g, const float *x, float threshold, float *sum) {
  const float *mean = g->mean;
  const float *invdev = g->inverse_deviations;
  return bounded_sum(
      g->n, x, exit_bound(g, threshold), [mean](int i) { return mean[i]; }, [invdev](int i) { return invdev[i]; },
      sum);
}

template <class Score>
void evaluate_list(CONT_DIST *const *gaussians, float beam, const unsigned char *list, int n, float *scores,
                   float *best, int *best_position, Score score) {
  // Starts so low that the first Gaussians are in effect scored in full. With beam 50, a best of
  // -80 sets the threshold to -130, and a later -70 raises it to -120; it moves only when the best
  // improves.
  float threshold = -kNeverScore;
  float top = -kNeverScore;
  int top_position = 0;
  for (int k = 0; k < n; ++k) {
    const float s = score(gaussians[list[k]], threshold);
    // Stored by position in the list, not by Gaussian number; best_position is counted the same
    // way.
    scores[k] = s;
    // Strict, so the earliest of equal scores wins. With an empty list, or when nothing beats the
    // start value, the result is -kNeverScore at position 0.
    if (s > top) {
      top = s;
      top_position = k;
      threshold = s - beam;
    }
  }
  *best = top;
  *best_position = top_position;
}

}  // namespace

// Returns null for a dimension below 1, where create_continuous_distribution ends with a fatal
// error. The codes and the matrices stay null from CALLOC, which marks a plain diagonal Gaussian.
CONT_DIST *alloc_zeroed_continuous_distribution(int n) {
  if (n < 1) return nullptr;
  CONT_DIST *g = static_cast<CONT_DIST *>(CALLOC(1, sizeof(CONT_DIST), CONT_DIST_ACCOUNT));
  g->type = DIAGONAL_COVARIANCE_TYPE_NUM;
  g->n = n;
  g->mean = new_floats(n, 0.0f);
  g->variances = new_floats(n, 0.0f);
  g->inverse_deviations = new_floats(n, 0.0f);
  g->first_order = new_floats(n, 0.0f);
  g->second_order = new_floats(n, 0.0f);
  return g;
}

CONT_DIST *create_continuous_distribution(int n, int diagonal) {
  if (!diagonal) report_fatal_error("create_continuous_distribution", "FULL_COVARIANCE_TYPE_NUM no longer supported\n");
  if (n < 1) report_fatal_error("create_continuous_distribution", "dimension %d is not positive\n", n);
  CONT_DIST *g = alloc_zeroed_continuous_distribution(n);
  // Unit variances, but the constant stays 0 until reestimation or the caller sets it.
  for (int i = 0; i < n; ++i) {
    g->variances[i] = 1.0f;
    g->inverse_deviations[i] = 1.0f;
  }
  return g;
}

// A deep copy that shares no array with its source. Matrices aren't copied, since the full form is
// refused first.
CONT_DIST *copy_continuous_distribution(const CONT_DIST *g) {
  if (g->type == FULL_COVARIANCE_TYPE_NUM)
    report_fatal_error("create_continuous_distribution", "FULL_COVARIANCE_TYPE_NUM no longer supported\n");
  CONT_DIST *c = static_cast<CONT_DIST *>(CALLOC(1, sizeof(CONT_DIST), CONT_DIST_ACCOUNT));
  c->type = g->type;
  c->n = g->n;
  c->occupancy = g->occupancy;
  c->constant = g->constant;
  c->mean = copy_floats(g->mean, g->n);
  c->first_order = copy_floats(g->first_order, g->n);
  c->variances = copy_floats(g->variances, g->n);
  c->inverse_deviations = copy_floats(g->inverse_deviations, g->n);
  c->second_order = copy_floats(g->second_order, g->n);
  if (g->codes != nullptr) {
    // Two bytes per dimension, one for the mean and one for the inverse deviation.
    c->codes = static_cast<unsigned char *>(MALLOC(2, static_cast<std::size_t>(g->n), FRONT_END_ACCOUNT));
    std::memcpy(c->codes, g->codes, 2 * static_cast<std::size_t>(g->n));
  }
  return c;
}

// Covers the diagonal, full and quantised forms alike: arrays that a form doesn't use are null.
void free_continuous_distribution(CONT_DIST *g) {
  if (g == nullptr) return;
  FREE(g->mean);
  FREE(g->variances);
  FREE(g->inverse_deviations);
  free_f_matrix(g->variance_matrix);
  free_f_matrix(g->inverse_deviation_matrix);
  FREE(g->codes);
  FREE(g->first_order);
  FREE(g->second_order);
  free_f_matrix(g->second_order_matrix);
  FREE(g);
}

void clear_continuous_distribution_statistics(CONT_DIST *g) {
  g->occupancy = 0.0f;
  if (g->first_order != nullptr) std::memset(g->first_order, 0, sizeof(float) * static_cast<std::size_t>(g->n));
  if (g->second_order != nullptr) std::memset(g->second_order, 0, sizeof(float) * static_cast<std::size_t>(g->n));
  // Clears n * n floats from the first row's address, which relies on the rows lying in one
  // contiguous block.
  if (g->second_order_matrix != nullptr)
    std::memset(g->second_order_matrix[0], 0, sizeof(float) * static_cast<std::size_t>(g->n) * g->n);
}

// Keeps the diagonals and drops the other elements. A Gaussian that isn't full is left alone.
void continuous_distribution_full_to_diagonal(CONT_DIST *g) {
  if (g->type != FULL_COVARIANCE_TYPE_NUM) return;
  g->type = DIAGONAL_COVARIANCE_TYPE_NUM;
  if (g->variance_matrix != nullptr) {
    FREE(g->variances);
    g->variances = diagonal_of(g->n, g->variance_matrix);
  }
  if (g->inverse_deviation_matrix != nullptr) {
    FREE(g->inverse_deviations);
    g->inverse_deviations = diagonal_of(g->n, g->inverse_deviation_matrix);
  }
  if (g->second_order_matrix != nullptr) {
    FREE(g->second_order);
    g->second_order = diagonal_of(g->n, g->second_order_matrix);
  }
  // diagonal_of has freed these matrices, so the pointers must go or free_continuous_distribution
  // would free them again.
  g->variance_matrix = nullptr;
  g->inverse_deviation_matrix = nullptr;
  g->second_order_matrix = nullptr;
}

// matrix_of frees each array it converts, hence the nulls at the end. The mean and first_order
// have the same layout in both forms and aren't touched.
void continuous_distribution_diagonal_to_full(CONT_DIST *g) {
  if (g->type != DIAGONAL_COVARIANCE_TYPE_NUM) return;
  g->type = FULL_COVARIANCE_TYPE_NUM;
  g->variance_matrix = matrix_of(g->n, g->variances);
  g->inverse_deviation_matrix = matrix_of(g->n, g->inverse_deviations);
  g->second_order_matrix = matrix_of(g->n, g->second_order);
  g->variances = nullptr;
  g->inverse_deviations = nullptr;
  g->second_order = nullptr;
}

// A mean far from real input, with the largest inverse deviation the floor allows, makes the
// squared distance enormous, so the score loses to an ordinary Gaussian. The variances aren't
// changed here; prune_continuous_distribution sets them itself.
void make_never_winning(CONT_DIST *g) {
  g->occupancy = 0.0f;
  g->constant = never_winning_constant(g->n);
  const float inverse = 1.0f / std::sqrt(kVarianceFloor);
  for (int i = 0; i < g->n; ++i) {
    if (g->mean != nullptr) g->mean[i] = kNeverScore;
    if (g->inverse_deviations != nullptr) g->inverse_deviations[i] = inverse;
  }
}

void prune_continuous_distribution(CONT_DIST *g) {
  make_never_winning(g);
  for (int i = 0; i < g->n; ++i)
    if (g->variances != nullptr) g->variances[i] = kVarianceFloor;
  clear_continuous_distribution_statistics(g);
}

// On entry mean holds the sum of x, inverse_deviations the sum of x squared, and occupancy their
// total weight. Occupancy 4 with sums 8 and 20 gives mean 2, variance 20/4 - 4 = 1 and inverse
// deviation 1. The sums are overwritten, so a second call would take the results for sums.
int reestimate_continous_distribution_in_place(CONT_DIST *g) {
  // Tested first, since the loop divides by the occupancy. A full Gaussian is made diagonal
  // beforehand so that make_never_winning finds its inverse deviations in an array.
  if (g->occupancy <= 0.0f) {
    continuous_distribution_full_to_diagonal(g);
    make_never_winning(g);
    return REESTIMATE_NEVER_WINNING;
  }
  if (g->type == FULL_COVARIANCE_TYPE_NUM) {
    // Only reachable from a model file: refused rather than ending the process.
    report_nonfatal_error("reestimate_continous_distribution_in_place", "Full covariance not supported\n");
    return REESTIMATE_UNSUPPORTED;
  }
  int status = REESTIMATE_OK;
  g->constant = 0.0f;
  if (g->variances == nullptr) g->variances = new_floats(g->n, 0.0f);
  for (int i = 0; i < g->n; ++i) {
    const float mean = g->mean[i] / g->occupancy;
    float variance = g->inverse_deviations[i] / g->occupancy - mean * mean;
    // Rounding or identical samples can make the variance zero or negative, which would break the
    // square root and the division. One floored dimension is enough to change the status.
    if (variance <= kVarianceFloor) {
      variance = kVarianceFloor;
      status = REESTIMATE_FLOORED;
    }
    g->mean[i] = mean;
    g->variances[i] = variance;
    g->inverse_deviations[i] = 1.0f / std::sqrt(variance);
    g->constant += dimension_constant(variance);
  }
  return status;
}

// Walks up the bins and stops at the first that is nearer than its right neighbour, so the bins
// must be sorted. With bins 0, 1, 3 the value 1.2 gives code 1; a tie moves right, so 0.5 gives 1
// as well.
unsigned char quantize_value(float v, const float *bins, int num_bins) {
  if (num_bins > 256)
    report_fatal_error("quantize_value", "num_bins cannot be > 256, because of 'char' quantization\n");
  // The last bin has no right neighbour to compare with.
  for (int j = 0; j + 1 < num_bins; ++j) {
    const float here = std::fabs(v - bins[j]);
    const float next = std::fabs(v - bins[j + 1]);
    if (here < next) return static_cast<unsigned char>(j);
  }
  return static_cast<unsigned char>(num_bins > 0 ? num_bins - 1 : 0);
}

// Codes are interleaved, mean at 2i and inverse deviation at 2i + 1. The float arrays are then
// freed, so a second call or a plain score would read null; the caller must keep the bins for
// scoring.
void quantize_continuous_distribution(CONT_DIST *g, const float *mean_bins, const float *inverse_deviation_bins,
                                      int num_bins) {
  if (g->codes == nullptr)
    g->codes = static_cast<unsigned char *>(MALLOC(2, static_cast<std::size_t>(g->n), FRONT_END_ACCOUNT));
  for (int i = 0; i < g->n; ++i) {
    g->codes[2 * i] = quantize_value(g->mean[i], mean_bins, num_bins);
    g->codes[2 * i + 1] = quantize_value(g->inverse_deviations[i], inverse_deviation_bins, num_bins);
  }
  FREE(g->mean);
  FREE(g->inverse_deviations);
  g->mean = nullptr;
  g->inverse_deviations = nullptr;
}

// An early exit returns -kNeverScore in place of the real score. Otherwise constant -10 with a sum
// of 40 gives -30.
float continuous_distribution_log_prob(const CONT_DIST *g, const float *x, float threshold) {
  float sum;
  if (!plain_sum(g, x, threshold, &sum)) return -kNeverScore;
  return g->constant - 0.5f * sum;
}

// Needs the codes, and the same bin tables they were made with.
float quantized_continuous_distribution_log_prob(const CONT_DIST *g, const float *x, float threshold,
                                                 const float *mean_bins, const float *inverse_deviation_bins) {
  const unsigned char *codes = g->codes;
  float sum;
  if (!bounded_sum(
          g->n, x, exit_bound(g, threshold), [=](int i) { return mean_bins[codes[2 * i]]; },
          [=](int i) { return inverse_deviation_bins[codes[2 * i + 1]]; }, &sum))
    return -kNeverScore;
  return g->constant - 0.5f * sum;
}

// Writes *bound only on an early exit; after a full score it keeps the caller's value.
float continuous_distribution_log_prob_with_bound(const CONT_DIST *g, const float *x, float threshold,
                                                  float *bound) {
  float sum;
  if (!plain_sum(g, x, threshold, &sum)) {
    *bound = g->constant + -kNeverScore;
    return -kNeverScore;
  }
  return g->constant - 0.5f * sum;
}

// List entries are bytes, so only the first 256 Gaussians can be reached.
void evaluate_gaussian_list(CONT_DIST *const *gaussians, const float *x, float beam, const unsigned char *list,
                            int n, float *scores, float *best, int *best_position) {
  evaluate_list(gaussians, beam, list, n, scores, best, best_position,
                [x](const CONT_DIST *g, float threshold) { return continuous_distribution_log_prob(g, x, threshold); });
}

// Each listed Gaussian must have been quantised with these two tables, since its codes index them
// directly.
void evaluate_quantized_gaussian_list(CONT_DIST *const *gaussians, const float *x, float beam,
                                      const unsigned char *list, int n, float *scores, float *best,
                                      int *best_position, const float *mean_bins,
                                      const float *inverse_deviation_bins) {
  evaluate_list(gaussians, beam, list, n, scores, best, best_position, [=](const CONT_DIST *g, float threshold) {
    return quantized_continuous_distribution_log_prob(g, x, threshold, mean_bins, inverse_deviation_bins);
  });
}
