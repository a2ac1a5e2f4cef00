#pragma once
// The Viterbi recurrences of one decoding step (frames t - 1 and t, and frame t + 1 for the
// second exit) over one hypothesis. Their tie rules are part of their definition and differ:
// the fixed recurrences (three-state default topology, two-state) prefer the self-loop over the
// first entry, the second entry over the continued first state, the later state in a maximum of
// two, and the higher state for the best; the general one prefers the entries and the earlier
// transition in table order, and the lower state for the best.

#include "recognizer/phone/phone_processor_record.h"

// Default topology (3 states, 0-0 0-1 1-1 1-2 2-2), fresh or continuing.
int process_phonearc_3_5(void *pp, HYP *hyp);
// Two states, 0-0 0-1 1-1.
int process_phonearc_2_3(void *pp, HYP *hyp);
// Any model, by its own transition tables; state tags when the backtrace traces states.
int process_phonearc_default(void *pp, HYP *hyp);
// By the hypothesis's topology code.
int process_phonearc(void *pp, HYP *hyp);

// The process function that the phone processor's settings and models choose.
PpProcessFn PpChooseRecurrence(const PHONE_PROCESSOR *pp);
