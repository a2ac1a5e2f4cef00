#pragma once
// The verification result of one recognizer object: the last utterance's score and channel and
// the sums over the utterances since the last clear.

#include <vector>

class SV_Result {
 public:
  SV_Result() = default;
  virtual ~SV_Result() = default;
  // Both channels -1, everything but the threshold 0, the arrays empty.
  void Clear();

  int valid = 1;
  float threshold = 0.0f;
  float score = 0.0f;
  float score_sum = 0.0f;
  int scored_utterances = 0;
  int channel = -1;
  int overall_channel = -1;
  int channel_matched = 0;
  int overall_channel_matched = 0;
  std::vector<float> last_cohort_scores;
  std::vector<float> summed_cohort_scores;
  std::vector<float> last_claimant_scores;
  std::vector<float> summed_claimant_scores;
};
