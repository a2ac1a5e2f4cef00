#pragma once
// The working state of one node-array optimisation: the array, the set whose symbols it uses,
// the switches, and the predecessor and link-reference tables that the rewrites keep in step.

#include <cstdint>
#include <vector>

#include "utilities/logprob.h"

struct NODE_ARRAY;
struct SYMBOL_TABLE;
class Nodes;
class WordSet;

struct OptimizerPred {
  int pred;
  ByteLog weight;
};

struct OptimizerContext {
  Nodes *result = nullptr;  // the result set (its arrays share the records when unflattened)
  NODE_ARRAY *array = nullptr;
  WordSet *inventory = nullptr;
  SYMBOL_TABLE *model_symbols = nullptr;
  SYMBOL_TABLE *word_symbols = nullptr;
  int exact_models = 1;
  int keep_probabilities = 1;
  int unflattened = 0;
  int merge_threshold = 2;
  // Per node: its predecessors sorted by index (one entry per predecessor), and whether its
  // predecessors have been merged.
  std::vector<std::vector<OptimizerPred>> preds;
  std::vector<char> done;
  // Per node: the static links that point at it, plus one per grammar whose initial node it is.
  std::vector<int> link_refs;
  // Per node: set where a cycle re-enters a depth-first walk (unflattened merging stops there).
  std::vector<char> loop_heads;
};

// The grammar arrays whose initial and final nodes the optimisation must keep: the context's
// array, and every array of the result set when unflattened.
std::vector<NODE_ARRAY *> OptimizerGrammarArrays(const OptimizerContext &context);
// Whether node n is the initial or final node of one of those arrays.
bool OptimizerIsTerminal(const OptimizerContext &context, int n);
