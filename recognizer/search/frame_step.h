#pragma once
// The grammar processor's part of one decoding step: clearing the null hypotheses of the previous
// step, pruning the real hypotheses that the phone processor has just scored, collecting the
// backtrace tags nobody holds any more, and moving every hypothesis that leaves its node into the
// node's successors (real hypotheses first, then the null hypotheses they reach, level by level).

#include "recognizer/grammar/hyp.h"

struct BACKTRACE;
struct GRAMMAR_PROCESSOR;

int gp_init_frame(GRAMMAR_PROCESSOR *gp, int frame);
int gp_process_frame(GRAMMAR_PROCESSOR *gp, int frame);
int gp_end_frame(GRAMMAR_PROCESSOR *gp);
int prune_hypotheses(GRAMMAR_PROCESSOR *gp, int frame);

// Marks every tag a real hypothesis holds (both exit tags, then its state tags) in batches.
void GpMarkActiveTags(GRAMMAR_PROCESSOR *gp, BACKTRACE *bt);
inline constexpr int kGpMarkBatch = 20;

// For every real hypothesis in list order: its state tags (once scored), then its two entry
// tags. The array is accounted to "continuous setup"; set_all_active_tags writes a renumbered
// array of the same layout back and frees it.
HypTag *get_all_active_tags(GRAMMAR_PROCESSOR *gp, int *length);
void set_all_active_tags(GRAMMAR_PROCESSOR *gp, int length, HypTag *tags);

// Whether tags are to be collected now; the backtrace's own rule unless a test sets another.
using GpCollectionPolicy = int (*)(BACKTRACE *bt);
void GpSetCollectionPolicy(GpCollectionPolicy policy);
