#pragma once
// The cohorts database file: a big-endian identifier 0x02020202 and version 1, then a labelled
// array of extended mixtures. Its bytes are outside input: every model is checked before use.

#include <cstdint>

#include "front-end/models/gaussian_mixture.h"

inline constexpr std::int32_t kCohortsDatabaseId = 0x02020202;
inline constexpr std::int32_t kCohortsDatabaseVersion = 1;

// Reads the file into models, labels and count (the caller frees them with
// free_labeled_evcv_array). 0; 3 when it cannot be opened, 115 without a whole header, 1 for
// another identifier or an unreadable array, 110 for another version. Messages carry the
// function name given.
int read_cohorts_database(const char *path, EXT_VECTOR_OF_CD_VECTORS ***models, char ***labels, int *count,
                          const char *function);

// 0 when the models can serve as cohorts: the same Gaussian count and dimension throughout
// (the scoring indexes every cohort at the root's Gaussians), diagonal Gaussians with finite
// means, positive finite variances and inverse deviations, finite weights of 0 or more, finite log
// weights, and a label for every model. Else 1 with a NON-FATAL error naming the model.
int check_cohort_models(EXT_VECTOR_OF_CD_VECTORS *const *models, char *const *labels, int count,
                        const char *function);
