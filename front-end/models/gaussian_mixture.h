#pragma once
// Gaussian mixtures: the plain mixture (a count of Gaussians with weights and log weights, which
// the compact form read from a mixtures file leaves empty) and the extended mixture that speaker
// verification keeps, with its extra fields.

#include "front-end/models/gaussian.h"

inline constexpr const char *EXT_VECTOR_ACCOUNT = "ext_vector_of_cd_f_vectors";
inline constexpr const char *EXT_VECTOR_GAUSSIANS_ACCOUNT = "const_dist_f_vector";

enum : int {
  CONT_DIST_VECTOR_TYPE = 30,
  EXT_VECTOR_OF_CD_VECTORS_TYPE = 31,
};

struct CONT_DIST_VECTOR {
  int type;  // CONT_DIST_VECTOR_TYPE
  int m;
  CONT_DIST **gaussians;
  float *weights;      // null in the compact form
  float *log_weights;  // null in the compact form
  // Gaussians shared with other mixtures (Gaussian clustering) belong to the table they came from.
  int owns_gaussians;
};

// On file the mixture header's extra1, extras and extra2 are the weight exponent, the occupancies
// and the total occupancy.
struct EXT_VECTOR_OF_CD_VECTORS {
  int type;  // EXT_VECTOR_OF_CD_VECTORS_TYPE
  int m;
  CONT_DIST **gaussians;
  float *unfilled[2];  // copied and freed with the record; nothing fills them
  float *scores;       // scratch: the last frame's Gaussian scores (null until needed)
  float *weights;
  float *log_weights;
  float weight_exponent;  // multiplies the log weights when frames are scored
  float *occupancies;
  float total_occupancy;
  float *posteriors;  // scratch: the last frame's posteriors (null until needed)
};

// m slots of null Gaussians, no weights; m >= 0.
CONT_DIST_VECTOR *alloc_cont_dist_vector(int m);
// Also frees the Gaussians it owns; null is allowed.
void free_cont_dist_vector(CONT_DIST_VECTOR *v);

// m slots of null Gaussians, weights 1/m, weight exponent 1.0, everything else zero; m >= 0.
EXT_VECTOR_OF_CD_VECTORS *alloc_ext_vector_of_cd_vectors(int m);
void free_ext_vector_of_cd_vectors(EXT_VECTOR_OF_CD_VECTORS *v);
