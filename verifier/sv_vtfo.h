#pragma once
// The variance transform of a verifier: the mean variance per dimension over every Gaussian of
// the cohort models, towards which a mixture's variances are pulled.

#include "front-end/models/gaussian_mixture.h"

class SV_Vtfo {
 public:
  SV_Vtfo() = default;
  virtual ~SV_Vtfo();
  SV_Vtfo(const SV_Vtfo &) = delete;
  SV_Vtfo &operator=(const SV_Vtfo &) = delete;

  // 0, or 1 for no models or models of unequal dimension or without Gaussians.
  int Create(EXT_VECTOR_OF_CD_VECTORS *const *models, int M);
  // var = scaling * var + weight * mean variance, floored at 1e-20; weight 0 with scaling 1
  // changes nothing. 0, or 1 for an invalid transform or a mixture of another dimension.
  int Apply(EXT_VECTOR_OF_CD_VECTORS *E, float weight, float scaling) const;

  int valid() const { return valid_; }
  int dimension() const { return D_; }
  float mean_variance(int d) const { return mean_variances_[d]; }

 private:
  int D_ = 0;
  float *mean_variances_ = nullptr;
  int owns_ = 0;
  int valid_ = 1;
};
