#pragma once
// Merging shared beginnings across calls in an unflattened array, where every grammar shares one
// array and link nodes call the shared networks. For a node, the nodes its successors really
// lead to (through null nodes and into called networks) are collected, and equivalent ones are
// merged into a new node; a path that went into a called network gets a new link node (a
// "pusher") that calls the rest of that network and returns where the original call returned.
// Nodes that existed before are never changed except for the successor list of the node whose
// successors are merged, so networks shared with other callers stay as they were.

struct OptimizerContext;

// Marks, in the context, the nodes through which a cycle re-enters a depth-first walk from every
// grammar's initial node and every link target (successors and static link targets followed).
void MarkLoopHeads(OptimizerContext *context);
// One pass from every grammar's initial node; the new nodes are appended to the shared array and
// every grammar array that shares its records is updated. The number of nodes merged away.
// Needs the context's link references and loop-head marks to be current.
int MergeSuccessorsUnflattened(OptimizerContext *context);
