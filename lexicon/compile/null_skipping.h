#pragma once
// Rewrites that let transitions jump over null nodes where that changes no path and no path
// probability: the first stage of node-array optimisation. They only redirect successor words;
// nodes left unreachable are removed afterwards. A null node is protected, and never bypassed,
// when it carries dynamic_slot or network_end or is its array's final node: the engine must pass
// through it there (a dynamic grammar is called, a network ends, the grammar may end).

#include <string>

struct NODE;
struct NODE_ARRAY;
struct SYMBOL_TABLE;
struct OptimizerContext;

// Bypasses null nodes with one successor (and retargets links through such nodes with a zero
// weight), pass after pass until nothing changes.
int PfsgSkipOverOneSuccNulls(OptimizerContext *context);
// Bypasses null nodes with one predecessor and at least one successor, one per node and pass.
int PfsgSkipOverOnePredNulls(NODE_ARRAY *array);
// Bypasses the word_start nodes of words other than pause words.
int PfsgSkipOverWordInitialNulls(NODE_ARRAY *array, SYMBOL_TABLE *word_symbols);

bool NodeIsProtectedNull(const NODE_ARRAY *array, int n);
// 1 when both are links with the same target, or both non-links with the same model name
// (exactly, or by core phone when exact is 0).
int NodesEquivalent(const NODE *a, const NODE *b, const SYMBOL_TABLE *model_symbols, int exact);
// The model name of a node, reduced to its core phone unless exact.
std::string NodeModelName(const NODE *node, const SYMBOL_TABLE *model_symbols, int exact);

// Bookkeeping: every node's predecessor count; and the link references of every node (static
// links pointing at it plus one per grammar whose initial node it is).
void CountPredecessors(const NODE_ARRAY *array, int *counts, int cap);
void CountLinkReferences(OptimizerContext *context);
// A word is a pause word when it is "-pau-" or at least four characters ending in "-pau".
bool IsPauseWord(const char *word);
