#pragma once
// The extended Gaussian mixture as speaker verification uses it ("evcv"): creation, copying and
// freeing, sufficient statistics, and the scoring of one frame (posteriors, best Gaussian).
//
// Models that a verifier shares between threads are read-only: score them with the forms that
// write into caller-owned scratch.

#include "front-end/models/gaussian_mixture.h"

inline constexpr const char *EVCV_ACCOUNT = "ext_cont_dist_primitives";
// ln sqrt(2 pi) in the precision of the training arithmetic.
inline constexpr double kEvcvLogSqrt2Pi = 0.9189385332046727;
// The floor of variances, deviations and weights whose logarithm is taken.
inline constexpr float kEvcvFloor = 1e-20f;
// Scores more than this far below the best frame score get posterior 0.
inline constexpr float kPosteriorCutoff = 60.0f;

// G >= 1 Gaussians of dimension D >= 1 with mean 0 and variance 1, weights 1/G, exponent 1.0,
// statistics and scratch 0. Full covariance (diagonal 0) is a fatal error of the caller.
EXT_VECTOR_OF_CD_VECTORS *evcv_create(int G, int D, int diagonal);
// A deep copy, Gaussians and every present array included; null for null.
EXT_VECTOR_OF_CD_VECTORS *evcv_copy(const EXT_VECTOR_OF_CD_VECTORS *e);
void evcv_free(EXT_VECTOR_OF_CD_VECTORS *e);
// Frees each record and label, then both arrays (either may be null).
void free_labeled_evcv_array(EXT_VECTOR_OF_CD_VECTORS **records, char **labels, int count);

// The dimension of the first Gaussian; 0 for a mixture without Gaussians.
int evcv_dimension(const EXT_VECTOR_OF_CD_VECTORS *e);

void evcv_clear_statistics(EXT_VECTOR_OF_CD_VECTORS *e);
// occupancy += w; first order += w x, second order += w x^2 per dimension.
void cont_dist_accumulate(CONT_DIST *g, const float *x, float w);
// The log normaliser from the variances: sum of -ln sqrt(var) - ln sqrt(2 pi).
void cont_dist_set_constant(CONT_DIST *g);
// First order = mean m, second order = (var + mean^2) m, with m the occupancy truncated.
void cont_dist_rebuild_accumulators(CONT_DIST *g);

// Scores of x per Gaussian (log density plus exponent times log weight) into scores[G], and the
// posteriors into posteriors[G]: 0 beyond kPosteriorCutoff below the best, then normalised (a sum
// of 0 divides by 1).
void evcv_posteriors(const EXT_VECTOR_OF_CD_VECTORS *e, const float *x, float *scores, float *posteriors);
// The same into the record's own scratch arrays (made on first use); returns the posteriors.
const float *evcv_posteriors(EXT_VECTOR_OF_CD_VECTORS *e, const float *x);
// The index of the best-scoring Gaussian; the density stops early against the running best, and
// ties keep the lower index.
int evcv_best_gaussian(const EXT_VECTOR_OF_CD_VECTORS *e, const float *x);

// Weights divided by their sum, log weights recomputed (floored); null is allowed.
void evcv_normalize_weights(EXT_VECTOR_OF_CD_VECTORS *e);
// ln(w), or ln(1e-20) for a weight of 0 or below.
float evcv_log_weight(float w);
