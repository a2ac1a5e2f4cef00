#pragma once
// Whether one place of the grammar reaches another through null and link nodes only (the step
// between two adjacent phones of an n-best answer), and the grammar weight of the way.

#include <vector>

#include "recognizer/nbest/nbest_grammar.h"

struct NBestVisitKey;

// 1 with *weight (the grammar weight times the summed successor weights, truncated) when `to` is
// reached from `from`; 0 otherwise. `visited` is scratch, emptied first.
int NBestConnect(const NBestGrammar &grammar, const NBestGrammarPlace &from, const NBestGrammarPlace &to,
                 std::vector<NBestVisitKey> *visited, int *weight);
