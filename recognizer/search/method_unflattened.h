#pragma once
// The unflattened search method: grammars whose label nodes stand for sub-grammars of the same
// node array or for dynamic grammars filled at run time, searched without copying them into one
// network. A hypothesis's context is the node-stack position of the call it is in (-1 at the top
// level), so one node holds one hypothesis per call; reaching a dynamic-grammar exit inside a
// call returns to the caller through the call's stack entry.

#include <cstdint>

#include "recognizer/grammar/hyp.h"

struct GRAMMAR_PROCESSOR;
struct VoxiraConfig;

// Calls nested deeper than this (through labels that resolve to null nodes, returns and node 0)
// fail the step instead of exhausting the thread's stack.
inline constexpr int kUnflattenedMaxNesting = 1000;

int GpInitializeMethodUnflattened(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config);
int ActivateInitialHypothesisUnflattened(GRAMMAR_PROCESSOR *gp);
int ProcessEndsUnflattened(GRAMMAR_PROCESSOR *gp, int frame, int null_list);
// `hyp` may be none (a node passed through without a hypothesis); the node is node_index of
// node_base (none: the current node array); nested counts the levels of calls above this one (0:
// called from process ends).
int ProcessStartsUnflattened(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, std::int32_t first_score, HypTag first_tag,
                             int *first_used, std::int32_t second_score, HypTag second_tag, int *second_used,
                             int ppr_applies, int node_index, int context, void *node_base, int nested);
