#pragma once
// The after-the-fact search method: the fast method with an n-gram language model on top. A
// word's start frame is known only when it ends, so every word end is recorded as an ending of its
// frame, and when a later word ends its predecessor is chosen among the endings of the frame
// where it began, by language-model score plus the ending's own score.

#include <cstdint>
#include <vector>

struct BACKTRACE;
struct BacktraceTag;
struct GRAMMAR_PROCESSOR;
struct LLLM_CONTROL;
struct NODE_ARRAY;
struct QSS2_HASH;
struct SYMBOL_TABLE;
struct VoxiraConfig;

inline constexpr const char *ATF_CONTROL_ACCOUNT = "ATF method control struct";
// Utterances are limited to this many frames.
inline constexpr int kAtfMaxFrames = 5000;
inline constexpr int kAtfNoBestScore = -2000000000;
// The predecessor cache's key range.
inline constexpr int kAtfMaxCacheWord = 50000;
inline constexpr int kAtfMaxCacheFrame = 10000;

struct AtfEnding {
  int word;  // symbol of the static word table
  int score;
  BacktraceTag *tag;
};

struct ATF_CONTROL {
  // Endings by frame parity (even frames in 0, odd in 1). A frame's endings are appended one
  // after another, so they stay one array however the storage grows.
  bool parity_made[2] = {false, false};
  std::vector<AtfEnding> endings[2];
  int first[kAtfMaxFrames];
  int count[kAtfMaxFrames];
  int best[kAtfMaxFrames];
  int last_frame[2] = {5002, 5001};
  int start_symbol = 0;  // "<s>"
  // (word, frame) -> (index into cache_tags, language-model score); the tags are pointers, which
  // the table's int values cannot hold.
  QSS2_HASH *cache = nullptr;
  std::vector<BacktraceTag *> cache_tags;
  // Word symbols to LLLM indices (0 = unmapped), for the node array it was made for.
  int *sym_to_lllm = nullptr;
  int map_size = 0;
  const NODE_ARRAY *mapped_array = nullptr;
  LLLM_CONTROL *lllm = nullptr;  // the grammar processor's
};

int GpInitializeMethodAtf(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config);
ATF_CONTROL *create_atf_control();
// Frees the control (not the LLLM control it refers to).
void free_atf_control(ATF_CONTROL *control);

int ActivateInitialHypothesisAtf(GRAMMAR_PROCESSOR *gp);
void reset_endings_lists(ATF_CONTROL *control);
// 1 recorded or skipped (pauses, "<s>" and "</s>" after frame 0); 0 for a frame beyond the control.
int record_ending(ATF_CONTROL *control, SYMBOL_TABLE *words, int word, BacktraceTag *tag, int score, int frame);
int map_syms_to_lllm(ATF_CONTROL *control, SYMBOL_TABLE *words, const NODE_ARRAY *array);
int ProcessEndsAtf(GRAMMAR_PROCESSOR *gp, int frame, int null_list);
// The predecessor of word w whose path began after frame f: 1 with *tag and *lm_score, 0 after the
// message.
int get_best_pred(GRAMMAR_PROCESSOR *gp, BACKTRACE *bt, SYMBOL_TABLE *words, float grammar_weight, int word,
                  int frame, BacktraceTag **tag, int *lm_score);
int atf_word_before_tag(ATF_CONTROL *control, BACKTRACE *bt, BacktraceTag *tag);
int get_unigram_reclog(ATF_CONTROL *control, SYMBOL_TABLE *words, int word, int *score);
// Marks every ending's tag, so that tag collection keeps what a later word may still take as its
// predecessor.
void AtfMarkEndingTags(GRAMMAR_PROCESSOR *gp, BACKTRACE *bt);
