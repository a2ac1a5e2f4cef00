#pragma once
// The n-best search over the tags of the simple backtrace: the word-level kind replaces the
// history of an answer's earliest word by the other histories of the same word ending at the same
// frame; the quick kind extends answers phone by phone, best first, checked against the grammar.
// Its data hangs on the backtrace and lives from the installation of the n-best method until the
// backtrace is freed; answers and tag lists are pooled, never freed during recognition.

#include <vector>

#include "recognizer/backtrace/nbest_backtrace_data.h"

class NBestGrammar;
struct BACKTRACE;
struct BacktraceTag;
struct NBestAnswer;
struct TWOINT_HASHTABLE;
struct VoxiraConfig;

inline constexpr int kNBestNormal = 0;
inline constexpr int kNBestQuick = 1;
inline constexpr int kNBestAnswersAllocated = 1024;
inline constexpr int kNBestMaxQuickIterations = 10001;
inline constexpr int kNBestNoBestScore = -500000000;

using NBestTagList = std::vector<BacktraceTag *>;

// A visited (node, extra, array) triple of the connection test.
struct NBestVisitKey {
  const void *node;
  const void *array;
  int extra;
};

struct NBestSearchData : NBestBacktraceData {
  int kind;
  BACKTRACE *bt;          // not owned
  NBestGrammar *grammar;  // not owned
  std::vector<NBestAnswer *> open;
  std::vector<NBestAnswer *> next;
  std::vector<NBestAnswer *> complete;
  std::vector<NBestAnswer *> free_answers;
  std::vector<NBestAnswer *> all_answers;  // owns every answer made
  int answers_wanted;
  int answers_found;
  int max_answers_kept;
  int pruning_in_use;
  int recognizer_beam;
  int best_score;
  // Word level: extension lists by (node index in its array, frame). A hit is checked against the
  // node itself, since nodes of two arrays can share an index; such a rare second list is kept
  // uncached.
  TWOINT_HASHTABLE *frame_node_to_list_hash;
  std::vector<NBestTagList *> uncached_lists;
  std::vector<int> hash_keys1;
  std::vector<int> hash_keys2;
  std::vector<NBestTagList *> spare_lists;
  std::vector<NBestTagList *> all_lists;  // owns every tag list made
  // Quick: tags that carry a cached extension list.
  std::vector<BacktraceTag *> tags_with_lists;
  std::vector<NBestVisitKey> visited;
};

// Reads "rec.QuickNBest" and installs the data of that kind on the backtrace. 1/0.
int BacktraceNBestConstructor(BACKTRACE *bt, VoxiraConfig *config, NBestGrammar *grammar);
// Both kinds; the settings come from the configuration when it has them. 1/0.
int BacktraceNBestAllocate(BACKTRACE *bt, VoxiraConfig *config, NBestGrammar *grammar, int kind);
NBestSearchData *BacktraceNBestData(BACKTRACE *bt);
int BacktraceNBestInitialize(BACKTRACE *bt, int answers_wanted, int beam);

// Pool operations of the searches.
NBestAnswer *NBestNewAnswer(NBestSearchData *data);
void NBestFreeAnswer(NBestSearchData *data, NBestAnswer *answer);
NBestTagList *NBestNewTagList(NBestSearchData *data);
void NBestGiveBackTagList(NBestSearchData *data, NBestTagList *list);

// The previous word tag: walking back to a 'w' tag or the initial tag; null on a broken chain.
BacktraceTag *NBestPreviousWordTag(BacktraceTag *tag);
// The previous phone tag (pauses skipped when asked); a broken chain gives the initial tag.
BacktraceTag *NBestPreviousPhoneTag(BacktraceTag *tag, BacktraceTag *initial, bool skip_pauses);

int BacktraceNBestWordSearch(NBestSearchData *data, BacktraceTag **tags, const int *scores, const int *grammar_scores,
                             int count);
int BacktraceNBestQuickSearch(NBestSearchData *data, BacktraceTag **tags, const int *scores, const int *grammar_scores,
                              int count);

// The results of answer i: the answer itself, clamped into range with a report.
NBestAnswer *GetNBestAnswer(const std::vector<NBestAnswer *> &answers, int index);
