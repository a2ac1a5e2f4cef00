/*
 * Sets up and tears down one speaker's model set; Reset and the destructor both go through Clear,
 * which frees the models before it drops the ownership flag.
 */
#include "verifier/sv_claimant_models.h"

#include "verifier/evcv.h"

void SvClaimantModels::Reset(int n) {
  Clear();
  if (n < 0) n = 0;
  const auto size = static_cast<std::size_t>(n);
  trained_frames.assign(size, 0);
  score_means.assign(size * size, 0.0f);
  score_variances.assign(size * size, 1.0f);
}

void SvClaimantModels::ClearModels() {
  if (owns)
    for (EXT_VECTOR_OF_CD_VECTORS *m : models) evcv_free(m);
  models.clear();
}

void SvClaimantModels::Clear() {
  ClearModels();
  owns = false;
  best_cohort = -1;
  trained_frames.clear();
  score_means.clear();
  score_variances.clear();
}
