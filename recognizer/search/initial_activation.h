#pragma once
// The start of an utterance shared by the search methods that keep a context on a node: the
// initial node activated under a context of the method's choosing, and the null nodes it reaches
// walked at once, before the first step.

#include "recognizer/grammar/hyp.h"

struct GRAMMAR_PROCESSOR;

// The initial node of the current node array, activated with first entry score 0, second entry
// score -500000000, both entry tags the backtrace's initial tag and grammar scores 0; none after
// a message under the caller's name.
HYP *GpActivateInitialNode(GRAMMAR_PROCESSOR *gp, int context, const char *function);
// For a null initial hypothesis: null process-ends at frame 0 until nothing is pending. 1/0.
int GpExtendInitialNulls(GRAMMAR_PROCESSOR *gp, HYP *initial, const char *function);
