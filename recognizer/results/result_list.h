#pragma once
// RESULT_LIST: the recognised sentence of a pass as a flat, time-ordered list of entries (words,
// phones and states with their frames and scores), with a tree view of words over phones over
// states built on demand and the answer string of its words. Entries are recycled through a
// spare list and freed only with the list. Everything is charged to "backtrace-results".

#include <cstdint>

#include "recognizer/results/result_entry_list.h"

struct NODE;
struct BacktraceTag;

inline constexpr int RESULT_LIST_VALID = 97089;


struct RESULT_ENTRY {
  NODE *node;  // the traced tag's node; null when there is none
  char *name;  // owned
  char kind;   // 'w', 'p', 's'; 'u' once cleared
  int start_frame;
  int end_frame;
  int duration;
  int score;          // acoustic score over the entry
  int grammar_score;  // grammar score over the entry
  int confidence;
  int posterior;  // mean per-frame score over the entry
  RESULT_ENTRY_LIST *constituents;  // owned list: phones of a word, states of a phone
  RESULT_ENTRY *parent;             // the entry above; null for a word
  // For a word of the tree: the list's entry collection it belongs to.
  const RESULT_ENTRY_LIST *owner;
};

struct RESULT_LIST {
  BacktraceTag *tag;  // the tag last traced into the list
  int start_frame;
  int end_frame;
  int duration;
  int total_score;       // the sentence score, set by the pass
  int word_score_total;  // sum of the word entries' scores
  int second_total;      // never changed here
  int confidence;
  int *word_confidences;  // owned
  int num_word_confidences;
  int word_count_override;  // when not 0, the number of words callers are given
  int num_entries;
  int num_words;  // counted when the tree is made
  RESULT_ENTRY_LIST entries;  // time order once a trace has finished
  RESULT_ENTRY_LIST spare;    // cleared entries for reuse
  char *answer;               // owned
  int answer_size;
  RESULT_ENTRY_LIST *words;  // the top level of the tree, or null
  int tree_valid;            // 1 while the tree matches the entries
  int valid;                 // RESULT_LIST_VALID while usable
};

inline constexpr int kResultListInitialEntries = 50;
inline constexpr int kResultListInitialAnswerSize = 1000;

// Frees the name and constituent list and zeroes the entry, kind 'u'.
void ResultEntryClear(RESULT_ENTRY *entry);

RESULT_LIST *ResultListNew();
// 0 for an invalid list.
int ResultListFree(RESULT_LIST *list);
int ResultListIsValid(const RESULT_LIST *list);
// Every entry, cleared, goes to the spare list; the answer, tree and word confidences are dropped.
int ResultListClear(RESULT_LIST *list);

// A cleared entry for the caller to fill and append: the last spare one, or a new one.
RESULT_ENTRY *ResultListGetSpareEntry(RESULT_LIST *list);
int ResultListAppendEntry(RESULT_LIST *list, RESULT_ENTRY *entry);
int ResultListReverse(RESULT_LIST *list);

// Sums the scores of the word entries into the list's word-score total and returns it.
int ResultListSumWordScores(RESULT_LIST *list);
// 1 when the list holds at least two entries and the first starts or ends after the last.
int ResultListIsReversed(const RESULT_LIST *list);
// Start, end and duration of the whole list from its first and last entries.
void ResultListSetTimes(RESULT_LIST *list);

// The words over phones over states; 0 without entries or without word entries.
int make_backtrace_tree(RESULT_LIST *list);

// Accessors. Entry i is null outside 0 to the number of entries - 1.
RESULT_ENTRY *ResultListGetEntry(const RESULT_LIST *list, int i);
int ResultListGetNumEntries(const RESULT_LIST *list);
const char *ResultListGetAnswerString(const RESULT_LIST *list);
int ResultListGetTotalScore(const RESULT_LIST *list);
void ResultListSetTotalScore(RESULT_LIST *list, int score);
int ResultListGetConfidence(const RESULT_LIST *list);
void ResultListSetConfidence(RESULT_LIST *list, int confidence);
void ResultListSetWordCountOverride(RESULT_LIST *list, int count);
// Builds the tree, then the override when it is not 0, else the counted words.
int ResultListGetNumWords(RESULT_LIST *list);
// A count below 1 leaves none and returns 0; else the values are copied.
int ResultListSetWordConfidences(RESULT_LIST *list, int count, const int *values);
// Copies up to `max` values out and returns how many; 0 when there are none.
int ResultListGetWordConfidences(const RESULT_LIST *list, int max, int *values);
