#pragma once
// The n-best search method: hypotheses on one node are kept apart by the last word of their path
// (pauses pass the word before them on), so that the backtrace keeps the histories of different
// word sequences for its n-best search; at the end of the utterance that search fills the grammar
// processor's table of answers.

#include <cstdint>

#include "recognizer/grammar/hyp.h"

class NBestGrammar;
struct GRAMMAR_PROCESSOR;
struct VoxiraConfig;

// The key of the first hypothesis of an utterance, before any word.
inline constexpr int kGpNBestInitialKey = 999999;

// The n-best set-up of the methods that answer n-best lists: the "rec.pass1.gp.NbestFilename"
// output, the refusal of a state backtrace, and the backtrace's n-best data over `grammar`,
// which the grammar processor owns from here on (also on failure). 1/0.
int GpNBestSetUp(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config, NBestGrammar *grammar);

int GpInitializeMethodNBest(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config);
int ActivateInitialHypothesisNBest(GRAMMAR_PROCESSOR *gp);
int ProcessStartsNBest(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, std::int32_t first_score, HypTag first_tag,
                       int *first_used, std::int32_t second_score, HypTag second_tag, int *second_used,
                       int ppr_applies);
int EndSentenceNBest(GRAMMAR_PROCESSOR *gp, HypTag *best_tag, std::int32_t *best_score);

// The last-word key a hypothesis hands on to its successors.
int GpNBestLastWordKey(const GRAMMAR_PROCESSOR *gp, const HYP *hyp);
