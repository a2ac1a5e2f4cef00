#pragma once
// Word-boundary analysis of a network added as a dynamic grammar: marks with NODE_MEETING the
// nodes where paths from different word contexts meet, which the quick n-best backtrace must
// keep apart. Three stages: the direct predecessors of the constrained-entry nodes (which make
// two such nodes equivalent), the sets of constrained-entry nodes that reach each node, and the
// word-end context of each node.

struct NODE_ARRAY;

inline constexpr const char *COUNT_PREDS_ACCOUNT = "Count Preds";

// The array's successors and link targets must lie inside it (see GpNodeArrayLinksAreSound).
void GpAnalyseWordBoundaries(NODE_ARRAY *array);
