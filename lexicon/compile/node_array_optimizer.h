#pragma once
// Shrinking an assembled network without changing the phone sequences it accepts or their
// probabilities: null nodes are bypassed, unreachable nodes and duplicate transitions removed,
// equivalent successors of a node merged from the front (shared word prefixes) and equivalent
// predecessors from the back (shared suffixes).

#include <vector>

#include "lexicon/networks/node_array.h"

struct OptimizerContext;
class Nodes;
class WordSet;

// Mode 0 optimises fully; mode 1 only bypasses null nodes and removes unreachable nodes and
// duplicate transitions; any other mode leaves the array alone. Always 1.
int OptimizeNodeArray(Nodes *result, NODE_ARRAY *array, WordSet *inventory, int merge_threshold, int exact_models,
                      int keep_probabilities, int mode, int verbose, int unflattened);

// Drops the nodes that cannot be reached from the initial node (from every grammar's initial
// node when unflattened) through successors and link targets, renumbering the rest in order.
// The final node always stays. The number removed.
int RemoveUnreachableNodes(OptimizerContext *context);
// One entry per target, in target order, with the run's most probable weight (or 0 when
// probabilities are not kept). The new count.
int RemoveDuplicateSuccessors(SUCC *succs, int n, int keep_probabilities);
