#pragma once
// Gaussians: a mean, a diagonal covariance (kept as variances and inverse deviations) and a log
// normaliser, with the accumulators of training, and the log-likelihood primitives that the
// scorers and vocal tract normalisation call for every frame. Likelihoods are in natural-log
// units; the scorers convert them with kNaturalLogToLogProb.

inline constexpr const char *CONT_DIST_ACCOUNT = "cont_dist_vector";

enum : int {
  DIAGONAL_COVARIANCE_TYPE_NUM = 20,
  FULL_COVARIANCE_TYPE_NUM = 21,
};

// ln sqrt(2 pi), as the design rounds it.
inline constexpr float kLogSqrt2Pi = 0.9189385f;
// The floor of a variance, and the score of a Gaussian that cannot win.
inline constexpr float kVarianceFloor = 1e-20f;
inline constexpr float kNeverScore = 1e30f;
// Natural-log units to LogProb units.
inline constexpr float kNaturalLogToLogProb = 10000.5f;

struct CONT_DIST {
  int type;  // DIAGONAL_COVARIANCE_TYPE_NUM or FULL_COVARIANCE_TYPE_NUM
  int n;
  float *mean;
  // Diagonal form: n values each; full form: the n x n matrices below instead. Null when not kept.
  float *variances;
  float *inverse_deviations;
  float **variance_matrix;
  float **inverse_deviation_matrix;
  // 2n one-byte codes (mean, inverse deviation) once quantised, else null.
  unsigned char *codes;
  float occupancy;
  float constant;  // sum over dimensions of -ln sqrt(variance) - ln sqrt(2 pi)
  float *first_order;
  float *second_order;          // diagonal form
  float **second_order_matrix;  // full form
};

// A diagonal Gaussian of dimension n >= 1: mean 0, variances and inverse deviations 1. Asking for
// full covariance is a fatal error (the form is no longer built); so is n < 1.
CONT_DIST *create_continuous_distribution(int n, int diagonal);
// A diagonal Gaussian with all its arrays zero, for readers that fill it; null for n < 1.
CONT_DIST *alloc_zeroed_continuous_distribution(int n);
CONT_DIST *copy_continuous_distribution(const CONT_DIST *g);
void free_continuous_distribution(CONT_DIST *g);
void clear_continuous_distribution_statistics(CONT_DIST *g);
// Between the full and the diagonal form; other types are left alone.
void continuous_distribution_full_to_diagonal(CONT_DIST *g);
void continuous_distribution_diagonal_to_full(CONT_DIST *g);
// A Gaussian that never wins: far-away means, tiny variances, occupancy 0.
void prune_continuous_distribution(CONT_DIST *g);
// The same without touching variances and accumulators.
void make_never_winning(CONT_DIST *g);

// Status of re-estimation.
enum : int {
  REESTIMATE_OK = 0,
  REESTIMATE_FLOORED = 1,
  REESTIMATE_UNSUPPORTED = 2,  // full covariance with data: refused (a NON-FATAL error)
  REESTIMATE_NEVER_WINNING = 3,
};
// The mean array holds first-order sums and the inverse-deviation array second-order sums (as in
// the compact record); turns them into mean, variance and inverse deviation.
int reestimate_continous_distribution_in_place(CONT_DIST *g);

// One-byte codes from bins: more than 256 bins is a fatal error (a caller's invariant; readers
// check the count first).
unsigned char quantize_value(float v, const float *bins, int num_bins);
void quantize_continuous_distribution(CONT_DIST *g, const float *mean_bins, const float *inverse_deviation_bins,
                                      int num_bins);

// constant - 0.5 sum ((x - mean) invdev)^2, giving up with -1e30 as soon as a block of five
// dimensions takes the sum past what the threshold allows.
float continuous_distribution_log_prob(const CONT_DIST *g, const float *x, float threshold);
float quantized_continuous_distribution_log_prob(const CONT_DIST *g, const float *x, float threshold,
                                                 const float *mean_bins, const float *inverse_deviation_bins);
// As continuous_distribution_log_prob; on giving up also writes constant - 1e30 to the bound.
float continuous_distribution_log_prob_with_bound(const CONT_DIST *g, const float *x, float threshold,
                                                  float *bound);

// Scores the Gaussians at the listed positions with a threshold that follows the best score so far
// (best - beam). Ties keep the earlier position.
void evaluate_gaussian_list(CONT_DIST *const *gaussians, const float *x, float beam, const unsigned char *list,
                            int n, float *scores, float *best, int *best_position);
void evaluate_quantized_gaussian_list(CONT_DIST *const *gaussians, const float *x, float beam,
                                      const unsigned char *list, int n, float *scores, float *best,
                                      int *best_position, const float *mean_bins,
                                      const float *inverse_deviation_bins);
