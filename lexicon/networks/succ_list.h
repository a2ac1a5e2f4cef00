#pragma once
// Building and rewriting the successor lists of nodes while networks are compiled. A node's
// count is 16-bit, so every list is checked against that limit before it is stored: a longer
// list would wrap the count silently.

#include <vector>

#include "lexicon/networks/node_array.h"

inline constexpr int kMaxSuccsPerNode = 65535;

// Replaces the node's successor list by `succs` (allocated under `account`, none for an empty
// list). 0, with the node unchanged, when the list is longer than a node can hold.
int NaSetNodeSuccs(NODE *node, const std::vector<SUCC> &succs, const char *account);
// The node's successors as a vector.
std::vector<SUCC> NaNodeSuccs(const NODE *node);
// A successor word for a weight that may lie outside the byte-log range: the weight is held to
// -255 .. 255 first, since a larger magnitude would spill out of its eight bits.
SUCC NaMakeClampedSucc(int target, long weight);
