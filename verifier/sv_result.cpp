/*
 * Resets accumulated and per-utterance fields together; the emptied sums make
 * SV_Kernel::VerifyEndUtterance size them anew.
 */
#include "verifier/sv_result.h"

void SV_Result::Clear() {
  score = score_sum = 0.0f;
  scored_utterances = channel_matched = overall_channel_matched = 0;
  channel = overall_channel = -1;
  last_cohort_scores.clear();
  summed_cohort_scores.clear();
  last_claimant_scores.clear();
  summed_claimant_scores.clear();
}
