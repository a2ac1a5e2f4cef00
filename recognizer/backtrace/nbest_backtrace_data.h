#pragma once
// The n-best data of an n-best pass's backtrace. The n-best search creates it and adds the state
// of its searches; the run-time settings below are what the parameter layer reaches. The
// backtrace frees it through `release` (it cannot know the search's own record).

struct NBestBacktraceData {
  int remove_duplicates;
  int remove_pause_duplicates;
  int use_pruning;
  int use_recognizer_pruning;
  int pruning_threshold;
  int use_probs_from_gp;
  float num_answers_ratio;
  void (*release)(NBestBacktraceData *data);
};

inline constexpr float kNBestDefaultAnswersRatio = 10.0f;
inline constexpr int kNBestDefaultPruningThreshold = 2000;

// The answers ratio as kept: a negative value made positive, one below 1.0 warned about and
// replaced by the default.
float NBestClampAnswersRatio(float ratio);
// The configured pruning threshold as kept: a negative value made positive.
int NBestClampPruningThreshold(int threshold);
