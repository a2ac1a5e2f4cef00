#pragma once
// The end of an n-best sentence once the final hypotheses are known: the n-best evaluation of
// the backtrace, each answer as text and probability (written to the n-best output), the
// confidences, the rescoring of the answers with the second model set and their re-sort.

#include <cstdio>
#include <string>
#include <vector>

class Rescore;
struct BACKTRACE;
struct BacktraceTag;
struct RESULT_LIST;

inline constexpr int kNBestNoScore = -987654321;

struct NBestSentenceAnswer {
  std::string text;
  int probability = 0;
  BacktraceTag *final_tag = nullptr;
  int final_score = kNBestNoScore;
  int grammar_score = kNBestNoScore;
  int confidence = 0;
  std::vector<int> word_confidences;
};

// Fills the answer's confidences from its result list (the grammar processor's scoring).
using NBestConfidenceFill = void (*)(void *context, RESULT_LIST *list, NBestSentenceAnswer *answer);

struct NBestSentenceEnd {
  BACKTRACE *bt = nullptr;
  // The final hypotheses in their sorted order: second entry tags, scores and grammar scores.
  BacktraceTag **tags = nullptr;
  const int *scores = nullptr;
  const int *grammar_scores = nullptr;
  int num_final = 0;
  int beam = 0;
  int wanted = 0;
  std::FILE *nbest_output = nullptr;  // "NBEST_HYP_%d" lines, or null
  Rescore *rescore = nullptr;         // null when the pass does not rescore
  NBestConfidenceFill confidence = nullptr;
  void *confidence_context = nullptr;
};

// 1 with the answers (rescored and re-sorted when there is a rescoring pass), 0 on failure.
int NBestEndSentenceAnswers(const NBestSentenceEnd &end, std::vector<NBestSentenceAnswer> *answers);
