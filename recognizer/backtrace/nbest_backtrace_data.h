#pragma once
// The n-best data of an n-best pass's backtrace. The n-best search creates it and adds the state
// of its searches; the run-time settings below are what the parameter layer reaches.

struct NBestBacktraceData {
  int remove_duplicates;
  int remove_pause_duplicates;
  int use_pruning;
  int use_recognizer_pruning;
  int pruning_threshold;
  int use_probs_from_gp;
  float num_answers_ratio;
};
