#pragma once
// Activating a hypothesis on a grammar node (a record from the storage, its flags derived from
// the node, its state arrays grown to the node's model, its single successor cached, and its
// entry in the gstate map) and deactivating one hypothesis or a whole list.

#include <cstdint>

#include "recognizer/grammar/hyp.h"

struct ACTIVE_HYP_LIST;
struct GRAMMAR_PROCESSOR;

// The HYP flags that a node's flags give (everything but fresh and single successor).
std::uint32_t ActiveHypFlagsFromNode(std::uint16_t node_flags);

// The new hypothesis, or none: with *error 1 when no record could be had or the map refused it
// (the caller's step fails), with *error 0 when its state arrays could not grow (the caller skips
// the node).
HYP *ActiveHypActivate(GRAMMAR_PROCESSOR *gp, NODE *node, int gstate, std::int32_t first_entry_score,
                       std::int32_t second_entry_score, HypTag first_entry_tag, HypTag second_entry_tag, int context,
                       void *node_base, int *error);
int ActiveHypResizeStateMemory(HYP *hyp, GRAMMAR_PROCESSOR *gp, int num_states);
int ActiveHypDeactivate(GRAMMAR_PROCESSOR *gp, HYP *hyp);
int ActiveHypDeactivateList(GRAMMAR_PROCESSOR *gp, ACTIVE_HYP_LIST *list);
