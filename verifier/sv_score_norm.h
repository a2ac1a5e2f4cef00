#pragma once
// Score normalisation of one verification utterance: from the mean cohort frame scores C_k, the
// mean claimant-minus-cohort differences D_k, the channel c and the claimant's score statistics
// (means M and variances V, n x n row-major) to the utterance's score before thresholds.

#include <vector>

struct SvClaimantModels;

// The first index whose value is strictly greater than every earlier one (from -1e10), or -1.
int sv_first_best(const std::vector<float> &values);

// Methods: 1 mean and variance normalised at the channel, 2 log of the posterior-weighted
// exp(D_k), 3 to 5 posterior-weighted normalised differences; any other value D_c. Statistics the
// claimant lacks (or of another shape) count as mean 0, variance 1. 0 without a channel.
double sv_normalised_score(int method, const std::vector<float> &C, const std::vector<float> &D, int c,
                           const SvClaimantModels *models, double a, double b);
