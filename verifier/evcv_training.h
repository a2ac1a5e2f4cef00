#pragma once
// Training of extended mixtures: from scratch (random codebook, weighted k-means, EM with the
// replacement of weak Gaussians) and by maximum-a-posteriori adaptation of a prior mixture with a
// relevance factor. Progress lines go to standard output (training) and standard error
// (adaptation frame counts).

#include "front-end/dsp/f_vector.h"
#include "front-end/models/gaussian_mixture.h"
#include "verifier/sv_random.h"

// G Gaussians from n frames of equal dimension: a codebook of G frames chosen at random, k-means
// weighted by the inverse sample variance, Gaussians of half that variance weighted by their
// frame counts, then EM. Null, after a NON-FATAL error, for fewer than two frames, fewer frames
// than Gaussians, G below 1, frames of unequal or zero length, or a failed k-means.
EXT_VECTOR_OF_CD_VECTORS *evcv_train_from_scratch(const F_VECTOR *const *frames, int n, int G, int vq_iterations,
                                                  int em_iterations, int hard, float weak_fraction,
                                                  SvRandom *random);

// EM iterations over the frames: replacement of weak Gaussians, statistics from the frames (hard:
// each frame to its best Gaussian with weight 1; else to every Gaussian with its posterior), then
// re-estimation.
void evcv_em_iterations(const F_VECTOR *const *frames, int n, EXT_VECTOR_OF_CD_VECTORS *e, int iterations, int hard,
                        int tie, float factor, float weak_fraction, SvRandom *random);

// The Gaussians whose weight is below fraction / G, weakest first and at most the lower half of
// them, become perturbed copies of the strongest ones, each pair sharing the strong weight.
void evcv_replace_weak_gaussians(EXT_VECTOR_OF_CD_VECTORS *e, float fraction, SvRandom *random);

// Adapts T towards the frames (or, with use_statistics 1, towards the statistics already in S),
// with posteriors or best Gaussians of S, which must have T's shape (index-aligned Gaussians).
// Each Gaussian moves by n / (r + n) of the way, n its occupancy. Returns 0, or 1 after a
// NON-FATAL error when T is missing, S differs from T in shape, or a frame is shorter than T's
// dimension; T is then unchanged.
int evcv_adapt(const F_VECTOR *const *frames, int n, EXT_VECTOR_OF_CD_VECTORS *T, EXT_VECTOR_OF_CD_VECTORS *S,
               int use_statistics, float r, int hard, int adapt_weights, int adapt_means, int adapt_variances);
