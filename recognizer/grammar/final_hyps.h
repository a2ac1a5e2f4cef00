#pragma once
// The choice of the hypothesis the backtrace reads the answer from: the best one on the final
// node of the current node array, null list before real list, or (when allowed) the best one
// anywhere. A hypothesis is scored by its second entry score and tagged by its second entry tag;
// of equal scores the one met first in list order wins.

#include <cstdint>

#include "recognizer/grammar/hyp.h"

struct GRAMMAR_PROCESSOR;

inline constexpr const char *FINAL_HYPS_ACCOUNT = "final active list";

int set_use_only_final_hyps(GRAMMAR_PROCESSOR *gp, int flag);
// 1; the initial tag and -500000000 when no hypothesis may be chosen.
int get_best_prob_and_tag(GRAMMAR_PROCESSOR *gp, HypTag *tag, std::int32_t *score);
// Every final hypothesis of the null list, or else of the real list, or else the best one
// anywhere when allowed, or else one empty (null) entry; the caller frees the array with FREE.
HYP **get_all_final_hyps(GRAMMAR_PROCESSOR *gp, HypTag *tag, std::int32_t *score, int *count);
// The base end of sentence of the search methods.
int EndSentenceBase(GRAMMAR_PROCESSOR *gp, HypTag *best_tag, std::int32_t *best_score);
