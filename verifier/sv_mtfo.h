#pragma once
// The model transform between cohorts: for every ordered pair of cohort models (s, t) and every
// Gaussian, the weight ratio, the variance ratios and the mean differences that carry a mixture
// trained on cohort s over to cohort t.

#include <cstddef>

#include "front-end/models/gaussian_mixture.h"

// The largest table the transform keeps, in floats (1 GiB).
inline constexpr std::size_t kMaxMtfoTableFloats = std::size_t{1} << 28;

class SV_Mtfo {
 public:
  SV_Mtfo() = default;
  virtual ~SV_Mtfo();
  SV_Mtfo(const SV_Mtfo &) = delete;
  SV_Mtfo &operator=(const SV_Mtfo &) = delete;

  // 0, 1 for no models or models that differ in Gaussian count or dimension, 2 when the table
  // would be too large to allocate. A source weight or variance of 0 or below gives ratio 1.
  int Create(EXT_VECTOR_OF_CD_VECTORS *const *models, int M);
  // Carries E (trained on model s) over to model t, then balances its weights against R.
  // 0, or 1 for an invalid transform, a mixture of another shape or an index outside the models.
  int Apply(EXT_VECTOR_OF_CD_VECTORS *E, int s, const EXT_VECTOR_OF_CD_VECTORS *R, int t) const;

  int valid() const { return valid_; }
  int dimension() const { return D_; }
  int gaussians() const { return G_; }
  int models() const { return M_; }
  std::size_t table_size() const { return table_size_; }

 private:
  const float *Block(int s, int t) const { return table_ + (static_cast<std::size_t>(s) * M_ + t) * block_size_; }

  int D_ = 0;
  int G_ = 0;
  int M_ = 0;
  std::size_t table_size_ = 0;
  std::size_t block_size_ = 0;
  float *table_ = nullptr;
  int owns_ = 0;
  int valid_ = 1;
};
