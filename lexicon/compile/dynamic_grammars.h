#pragma once
// Dynamic grammars: compiled word grammars placed at the dynamic-grammar labels of a package's
// grammar file. The search set holds in slot k the grammar of label k (null while the label is
// empty); its array count is one past the highest slot ever filled, so that clearing all reaches
// every filled label. The search set's symbol tables only grow.

#include <cstdint>

#include "lexicon/dictionary/pause_phones.h"

class Nodes;
class StaticNodes;

// 0 for a label the file does not define.
int ClearDynamicGrammar(StaticNodes *static_nodes, Nodes *search_set, const char *label);
int ClearAllDynamicGrammars(Nodes *search_set);
// Puts a copy of the compiled set's first array, renumbered into the search set's word symbols
// and with its pause and reject nodes marked, at the label. The compiled set must have been
// prepared for recognition and stays the caller's. 1, or 0: nothing changed for an unknown label
// or an unprepared set, the label left empty for a later failure.
int ReplaceDynamicGrammar(StaticNodes *static_nodes, Nodes *search_set, Nodes *compiled, const char *label,
                          const PausePhones *pause_phones, ModelNameFunction model_name = nullptr,
                          void *context = nullptr);
// Deletes the array of slot k. 0 for a slot outside the set's capacity.
int ClearDynamicGrammarSlot(Nodes *search_set, int k);
// Merges from's word symbols into into's (word_map[i] = into's index of from's symbol i; it has
// one entry more than from has symbols) and from's model symbols as well.
int MergeSymbolInfo(Nodes *into, Nodes *from, int *word_map);
