#pragma once
// The last stage of optimising an unflattened array, where every grammar of a compilation shares
// one array and link nodes call the shared networks (the pause network, subgrammars).

struct OptimizerContext;

// Returns are moved forward and calls in last position become jumps: a zero-weight transition
// into a successor-less null network end (not a grammar's final node) is dropped and its holder
// becomes the network end; then a link that is a network end without successors (and not a
// grammar's final node, where the grammar ends after the call returns) becomes a null node
// leading into the called network.
void FinishUnflattenedNetwork(OptimizerContext *context);
