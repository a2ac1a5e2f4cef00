/*
 * Allocates and frees the two mixture records. A new record has null Gaussian slots for a reader
 * to fill, and the free functions walk all m slots whether or not they were filled. The plain
 * mixture carries an ownership flag because its Gaussians may belong to a shared table; the
 * extended one has no such flag and frees its Gaussians unconditionally.
 */
#include "front-end/models/gaussian_mixture.h"

#include <cstddef>

#include "front-end/dsp/f_vector.h"
#include "utilities/memory.h"

namespace {

float *zero_floats(int m) {
  // An empty mixture gets a null array, so m has to be tested before an element is touched.
  if (m <= 0) return nullptr;
  return static_cast<float *>(CALLOC(static_cast<std::size_t>(m), sizeof(float), FRONT_END_ACCOUNT));
}

CONT_DIST **gaussian_slots(int m, const char *account) {
  if (m <= 0) return nullptr;
  return static_cast<CONT_DIST **>(CALLOC(static_cast<std::size_t>(m), sizeof(CONT_DIST *), account));
}

}  // namespace

CONT_DIST_VECTOR *alloc_cont_dist_vector(int m) {
  if (m < 0) return nullptr;
  CONT_DIST_VECTOR *v = static_cast<CONT_DIST_VECTOR *>(CALLOC(1, sizeof(CONT_DIST_VECTOR), CONT_DIST_ACCOUNT));
  v->type = CONT_DIST_VECTOR_TYPE;
  v->m = m;
  v->gaussians = gaussian_slots(m, CONT_DIST_ACCOUNT);
  // A reader that fills the slots from a shared table must clear this before the mixture can be
  // freed.
  v->owns_gaussians = 1;
  return v;
}

void free_cont_dist_vector(CONT_DIST_VECTOR *v) {
  if (v == nullptr) return;
  // Without the flag, a Gaussian tied into two mixtures would be freed twice.
  if (v->owns_gaussians)
    for (int i = 0; i < v->m; ++i) free_continuous_distribution(v->gaussians[i]);
  FREE(v->gaussians);
  FREE(v->weights);
  FREE(v->log_weights);
  FREE(v);
}

EXT_VECTOR_OF_CD_VECTORS *alloc_ext_vector_of_cd_vectors(int m) {
  if (m < 0) return nullptr;
  EXT_VECTOR_OF_CD_VECTORS *v =
      static_cast<EXT_VECTOR_OF_CD_VECTORS *>(CALLOC(1, sizeof(EXT_VECTOR_OF_CD_VECTORS), EXT_VECTOR_ACCOUNT));
  v->type = EXT_VECTOR_OF_CD_VECTORS_TYPE;
  v->m = m;
  v->gaussians = gaussian_slots(m, EXT_VECTOR_GAUSSIANS_ACCOUNT);
  v->weights = zero_floats(m);
  // For m = 4 each weight is 0.25; for m = 0 the loop does not run, so nothing is divided by zero.
  for (int i = 0; i < m; ++i) v->weights[i] = 1.0f / static_cast<float>(m);
  v->log_weights = zero_floats(m);
  v->weight_exponent = 1.0f;
  v->occupancies = zero_floats(m);
  v->total_occupancy = 0.0f;
  return v;
}

void free_ext_vector_of_cd_vectors(EXT_VECTOR_OF_CD_VECTORS *v) {
  if (v == nullptr) return;
  for (int i = 0; i < v->m; ++i) free_continuous_distribution(v->gaussians[i]);
  FREE(v->gaussians);
  for (float *a : v->unfilled) FREE(a);
  FREE(v->weights);
  FREE(v->log_weights);
  FREE(v->occupancies);
  FREE(v->scores);
  FREE(v->posteriors);
  FREE(v);
}
