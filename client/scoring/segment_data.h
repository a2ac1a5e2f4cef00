#pragma once
// What the per-phone analysis works out for one segment of the scored segmentation: per phone the
// frame posteriors of every phone class, each class's Viterbi likelihood and the phone's posteriors
// and grades; per word the sums over its phones. Attached as the segment's user data.

#include <vector>

#include "client/scoring/scoring_matrices.h"

inline constexpr int kSegmentDataMaxClasses = 100;

struct SegmentData {
  // A word's record is (0, 0); a phone's has its duration and the number of phone classes.
  SegmentData(int frames, int classes);
  ~SegmentData();
  SegmentData(const SegmentData &) = delete;
  SegmentData &operator=(const SegmentData &) = delete;

  int frames = 0;
  int classes = 0;
  char short_name[11] = {};
  int class_index = -1;
  int p_cd = 0;  // the segment's probability; sums for a word
  int p_ci = 0;  // the likelihood of the phone's own class
  int p_yt = 0;  // the sum of the frame log probabilities
  int posterior = 0;
  float cd_posterior = 0.0f;
  float ci_posterior = 0.0f;
  float cd_score = 0.0f;
  float ci_score = 0.0f;
  std::vector<int> frame_log_probs;        // F values, phones only
  FloatMatrix *frame_posteriors = nullptr;  // F x m
  IntMatrix *state_scores[3] = {};          // F x m each
  float geometric[kSegmentDataMaxClasses] = {};
  float arithmetic[kSegmentDataMaxClasses] = {};
  int likelihoods[kSegmentDataMaxClasses] = {};
  int best_index[3] = {-1, -1, -1};
  int best_likelihood[3] = {};
  bool analysed = false;  // set once every step of the phone has run
};
