#pragma once
// One n-best answer while the search builds it: its words and tags from the end of the utterance
// backwards, its score, and the offsets from its last tag to the final hypothesis it came from.

#include <vector>

struct BacktraceTag;

struct NBestAnswer {
  std::vector<const char *> words;  // not owned: the symbol tables' texts
  std::vector<BacktraceTag *> tags;
  int score = 0;
  int complete = 0;
  int score_offset = 0;
  int grammar_offset = 0;
  // The quick search's answer when no final hypothesis gives one ("@reject@", no tags).
  bool reject = false;

  void Clear();
  void CopyFrom(const NBestAnswer &other);
  BacktraceTag *Earliest() const { return tags.empty() ? nullptr : tags.back(); }
};

// "-pau-", or four or more characters ending in "-pau".
bool NBestIsPauseWord(const char *word);

inline constexpr int kNBestMaxKeptWords = 1024;
inline constexpr int kNBestAnswerText = 1024;

// Fewer words first; equal counts compare the earliest words first, by text.
int NBestCompareWords(const NBestAnswer &a, const NBestAnswer &b);
// The same with every pause word left out (at most 1024 kept words of each answer).
int NBestComparePauseBlind(const NBestAnswer &a, const NBestAnswer &b);
// The non-pause words, each followed by a blank, within 1024 characters; 0 when cut.
int NBestAnswerText(const NBestAnswer &a, char *buffer, int size);
