#pragma once
// The language of a grammar network, for checking that a rewrite keeps it: every path from the
// initial node to the final node, through link nodes with a call stack, with the sequence of
// tokens it passes and its summed transition weight. A token is a node's model name (its core
// phone when models are compared loosely), followed by "/word" on word-final nodes; a
// dynamic-grammar slot is "<slot k>". Paths are bounded by their number of tokens and calls, so
// loops are followed a bounded number of times.

#include <map>
#include <string>
#include <vector>

struct NODE_ARRAY;
struct SYMBOL_TABLE;

namespace mivra_test {

struct LanguageBounds {
  int max_tokens = 8;
  int max_calls = 4;
  // Steps of one path; a path that would need more marks the result truncated, which a test
  // should treat as a broken network (null nodes going round without end).
  int max_steps = 400;
  bool exact_models = true;
};

struct NetworkLanguage {
  // Every path's weight (unclamped sum), per token sequence, sorted.
  std::map<std::vector<std::string>, std::vector<long>> paths;
  bool truncated = false;

  // Per token sequence, the weight of its most probable path.
  std::map<std::vector<std::string>, long> Best() const;
  // The token sequences alone.
  std::vector<std::vector<std::string>> Sequences() const;
  std::size_t NumPaths() const;
};

NetworkLanguage EnumerateLanguage(const NODE_ARRAY *array, const SYMBOL_TABLE *model_symbols,
                                  const SYMBOL_TABLE *word_symbols, const LanguageBounds &bounds = {});
// A readable listing of the differences of two path maps, empty when they are equal.
std::string DescribeDifference(const std::map<std::vector<std::string>, long> &before,
                               const std::map<std::vector<std::string>, long> &after);

}  // namespace mivra_test
