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

struct EXT_VECTOR_OF_CD_VECTORS {
  int type;  // EXT_VECTOR_OF_CD_VECTORS_TYPE
  int m;
  CONT_DIST **gaussians;
  float *unfilled[3];  // kept for their users; nothing fills them
  float *weights;
  float *log_weights;
  float extra1;
  float *extras;
  float extra2;
  float *unfilled_last;
};

// m slots of null Gaussians, no weights; m >= 0.
CONT_DIST_VECTOR *alloc_cont_dist_vector(int m);
// Also frees the Gaussians it owns; null is allowed.
void free_cont_dist_vector(CONT_DIST_VECTOR *v);

// m slots of null Gaussians, weights 1/m, extra1 1.0, everything else zero; m >= 0.
EXT_VECTOR_OF_CD_VECTORS *alloc_ext_vector_of_cd_vectors(int m);
void free_ext_vector_of_cd_vectors(EXT_VECTOR_OF_CD_VECTORS *v);
