#pragma once
// HYP: one active hypothesis of the grammar search, a token sitting on one grammar node with two
// parallel score streams (one decoding step covers two frames: the first stream leaves its model
// after frame t, the second after frame t + 1). Scores are ScaledLogProb; tags are backtrace tags,
// opaque here (null for none).

#include <cstdint>

#include "lexicon/networks/node_array.h"

struct BacktraceTag;
using HypTag = BacktraceTag *;

// The score of an unreached state, entry or exit.
inline constexpr std::int32_t kGpScoreFloor = -500000000;

// HYP flag bits.
inline constexpr std::uint32_t HYP_FRESH = 0x1;           // state arrays hold no scores yet
inline constexpr std::uint32_t HYP_SINGLE_SUCC = 0x2;     // the cached successor fields are valid
inline constexpr std::uint32_t HYP_NULL = 0x4;            // node without a model; in the null list
inline constexpr std::uint32_t HYP_NO_WTW = 0x8;          // no word transition weight at its word end
inline constexpr std::uint32_t HYP_REJECT = 0x10;         // reject hypothesis
inline constexpr std::uint32_t HYP_DYNAMIC_EXIT = 0x20;   // dynamic-grammar exit
inline constexpr std::uint32_t HYP_TOPOLOGY_MASK = 0x3C0; // model topology, from node bits 0x1E0 << 1

struct HYP {
  int gstate;  // index of its node in the current node array
  NODE *node;
  std::int32_t best_score;
  HypTag best_tag;
  std::int32_t entry_score1;
  HypTag entry_tag1;
  std::int32_t exit_score1;
  HypTag exit_tag1;
  std::int32_t entry_score2;
  HypTag entry_tag2;
  std::int32_t exit_score2;
  HypTag exit_tag2;
  std::int32_t exit_grammar_score;
  std::int32_t entry_grammar_score;
  std::int32_t *state_scores;
  HypTag *state_tags;
  int state_capacity;
  int succ_node;             // cached single successor (HYP_SINGLE_SUCC)
  std::int32_t succ_score;   // its weighted transition score
  int last_extended_frame;   // of a null hypothesis; -1 at creation
  std::uint32_t flags;
  int context;               // second key of the gstate maps
  int constraint1;           // the standard method's constraint pair
  int constraint2;
  int last_word_key;         // the n-best method's last word
  void *node_base;           // given at activation
  HYP *prev;
  HYP *next;
};

// The weighted transition score of a successor word: its signed ByteLog weight (minus the
// magnitude in bits 24-31, plus when bit 23 is set) times the grammar weight, truncated toward
// zero. The product is formed in double from the float weight, so that every caller (the
// activation cache and each method's process starts) gets the same integer.
inline std::int32_t GpWeightedSuccScore(SUCC succ, float grammar_weight) {
  const int magnitude = static_cast<int>(succ >> 24);
  const int log_score = (succ & kSuccSignBit) != 0 ? magnitude : -magnitude;
  return static_cast<std::int32_t>(static_cast<double>(log_score) * static_cast<double>(grammar_weight));
}

inline int GpSuccTarget(SUCC succ) { return static_cast<int>(succ & kSuccIndexMask); }
