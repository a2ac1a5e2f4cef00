#pragma once
// What both LLLM readers use to fill the model: the tables are made from the counts, entries are
// added by word index, and each table is frozen when its section ends.

#include <vector>

#include "recognizer/ngram/lllm.h"

LLLM_CONTROL *lllm_create_control();

// Rows of trigrams longer than this are refused.
inline constexpr int kLllmMaxTrigramRow = 400000;

// False after the message when an array cannot be allocated.
bool lllm_init_unigrams(LLLM_CONTROL *control, int n1);
// The next index gets the word (copied as given) and both values.
bool lllm_add_unigram(LLLM_CONTROL *control, const char *word, double log10_prob, double log10_backoff);
bool lllm_init_bigrams(LLLM_CONTROL *control, int n2);
// Both indices must be valid. A scaled value outside the signed 16-bit halves is clamped.
bool lllm_add_bigram(LLLM_CONTROL *control, int w1, int w2, double log10_prob, double log10_backoff);
void lllm_freeze_bigrams(LLLM_CONTROL *control);

// Gathers the trigrams of one first word at a time; first words must come in ascending order.
class LllmTrigramRows {
 public:
  explicit LllmTrigramRows(LLLM_CONTROL *control) : control_(control) {}
  bool Init();
  // All indices valid. False (after the message) when the order or the row size is broken.
  bool Add(int w1, int w2, int w3, double log10_prob);
  // Flushes the last row and freezes the trigrams.
  bool Finish();

 private:
  struct Entry {
    int w2;
    int w3;
    ScaledLogProb value;
  };
  bool Flush();

  LLLM_CONTROL *control_;
  int current_ = -9999;
  std::vector<Entry> row_;
};
