#pragma once
// How hypotheses leave their nodes and enter the successors, shared by the search methods that
// keep no context on a node: the initial hypothesis, the walk over a list of hypotheses that
// leave their nodes (with their phone and word events), and the entry into the successors.

#include <cstdint>

#include "recognizer/grammar/hyp.h"

struct GRAMMAR_PROCESSOR;

int ActivateInitialHypothesisBase(GRAMMAR_PROCESSOR *gp);
int ProcessEndsBase(GRAMMAR_PROCESSOR *gp, int frame, int null_list);
int ProcessStartsBase(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, std::int32_t first_score, HypTag first_tag,
                      int *first_used, std::int32_t second_score, HypTag second_tag, int *second_used, int ppr_applies);
