#pragma once
// Compiling grammars into node-array sets. A host's run-time word grammar list becomes a PFSG
// (an alternative of its words, or the one word sequence of its grammar string), the PFSG and
// the per-word networks of a private dictionary become one assembled, checked network.
// CompilePfsg is the general step behind it, also used by the grammar compiler tool for package
// grammars with subgrammars and dynamic-grammar labels.

#include "utilities/containers.h"

struct GRAMMAR_LIST;
struct PFSG_ARRAY;
struct PFSG_CONTROL;
struct WordGrammarInfoList;
class Nodes;
class WordCollector;
class WordSet;

// A DynamicNodes "COMPILED-NODE-ARRAYS" holding one array named after the grammar (null name:
// "no name") whose final node carries network_end, or null. `inventory` holds the phonetic
// model names to choose from (none: the phones themselves); the pause phones give "-pau-" its
// pronunciations when the list has none for it. The caller owns the result.
Nodes *CompileWordGrammarIntoNodeArray(WordGrammarInfoList *wgil, WordSet *inventory, const char *name, int optimise,
                                       const char *const *pause_phones, int num_pause_phones);

// A PFSG array holding the list's one PFSG, or null.
PFSG_ARRAY *WGILToPFSG(WordGrammarInfoList *wgil, const char *name);
// The alternative of the distinct names, for a list without a grammar string.
PFSG_ARRAY *WGILToSimpleOrPFSG(WordGrammarInfoList *wgil, const char *name);
// The chain of the grammar string's words, each followed by "-pau-"; null for a string without
// words or with an upper-case letter.
PFSG_ARRAY *WGILToSimpleAndPFSG(WordGrammarInfoList *wgil, const char *name);

// Assembles, optimises and checks every grammar of `grammar_names` from `pfsgs` and the per-word
// networks. Optimisation mode 0 is full, 1 partial, any other none; with keep_probabilities 0
// every weight is cleared. A dynamic result is a DynamicNodes; otherwise a StaticNodes holding a
// copy of the labels, one shared array for all grammars when unflattened. `inventory` (may be
// null) holds the model names the optimiser may choose where it rebuilds boundary models. The
// flattened grammars named in `expansion_names` are expanded for cross-word modelling with the
// names of `phonetic_models` (the recogniser's model set), each model name they use going to
// `collected` when given; control word 1 precompiles cross-word connections.
Nodes *CompilePfsg(PFSG_CONTROL *control, PFSG_ARRAY *pfsgs, GRAMMAR_LIST *grammar_names, Nodes *word_networks,
                   WordSet *inventory, int merge_threshold, int exact_models, int keep_probabilities,
                   int optimisation_mode, int verbose, int unflattened, ResizableArray<char *> *labels,
                   WordSet *phonetic_models, int expansion_count, const char *const *expansion_names,
                   int dynamic_result, WordCollector *collected = nullptr);
