#pragma once
// Word boundaries in compiled networks. Static cross-word connections let every word-final node
// lead straight to the word-initial nodes that may follow it, over the null nodes between words
// and within the acoustic constraints. Cross-word expansion removes the null nodes between words
// and gives every boundary phone a model that depends on the neighbouring word's phone, copying a
// node once per distinct model it needs.
//
// Structural surprises in a network (a null loop, a walk deeper than its stack, a node of an
// unexpected kind) are reported and make the operation fail rather than end the process: the
// networks come from grammars and packages, which are outside input.

#include <vector>

#include "lexicon/networks/node_array.h"

struct PFSG_CONTROL;
struct SYMBOL_TABLE;
class WordCollector;
class WordSet;

// The word-initial nodes (and the final node) that a word-final node reaches through null nodes,
// each with the weight along its way, in the order found. Empty, with *ok set, when the node is
// not word_final, a null node on the way has more successors than the threshold, or nothing is
// found; *ok is 0 for a bad threshold or a broken network.
std::vector<SUCC> GetWordInitialSuccsOfWordFinal(PFSG_CONTROL *control, const NODE_ARRAY *array, int node,
                                                 int threshold, int *ok);
// Gives every word-final node its word-initial successors directly. 1, or 0 for a broken network.
int PfsgPrecompileCrossWordConnections(PFSG_CONTROL *control, NODE_ARRAY *array);

// Expands the array in place. `phonetic_models` holds the names of the recogniser's phonetic
// models (as read from its models file); every model name the expansion uses is added to
// `model_inventory` when one is given. The array, or null when the network cannot be expanded.
NODE_ARRAY *PfsgExpandAndAssignCrossWordNodeArrayAndUpdateModelInventory(PFSG_CONTROL *control,
                                                                        WordSet *phonetic_models, NODE_ARRAY *array,
                                                                        SYMBOL_TABLE *word_symbols,
                                                                        SYMBOL_TABLE *model_symbols,
                                                                        WordCollector *model_inventory);
