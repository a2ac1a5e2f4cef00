#pragma once
// The models of one enrolled speaker: one mixture per cohort of the verifier (entries may be
// absent), the cohort the training adapted, the training frames behind each model and the score
// statistics of normalisation (n x n, row-major).

#include <vector>

struct EXT_VECTOR_OF_CD_VECTORS;

struct SvClaimantModels {
  SvClaimantModels() = default;
  ~SvClaimantModels() { Clear(); }
  SvClaimantModels(const SvClaimantModels &) = delete;
  SvClaimantModels &operator=(const SvClaimantModels &) = delete;

  // n cohorts: no models, best cohort -1, trained frames 0, score means 0 and every score
  // variance 1.0 (normalisations divide by off-diagonal elements too).
  void Reset(int n);
  // Frees the models when owned and forgets them.
  void ClearModels();
  void Clear();
  int count() const { return static_cast<int>(models.size()); }
  bool has_models() const { return !models.empty(); }

  std::vector<EXT_VECTOR_OF_CD_VECTORS *> models;
  bool owns = false;
  int best_cohort = -1;
  std::vector<int> trained_frames;
  std::vector<float> score_means;
  std::vector<float> score_variances;
};
