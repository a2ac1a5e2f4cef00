#pragma once
// The run-time part of an interpreter's grammar: for each dynamic label of the compiled grammar
// a small network of its own (node 0 a null start whose successors are the word nodes, node 1
// the null final end, node k + 2 the word of item k), and the dynamic words that the compiled
// word table lacks, numbered from its size W on.
//
// Each network keeps its commands, values and texts in pools of its own, released with the
// network, so that replacing a label's words again and again does not grow memory. Dynamic words
// are only ever added: a word keeps its number for the life of the interpreter.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nl/nl_grammar_records.h"
#include "utilities/lbuf.h"

inline constexpr const char *kNLDynamicAccount = "NL Dynamic Account";

struct NLDynamicNetwork {
  std::int32_t node_count = 0;
  NLNode *nodes = nullptr;
  // Node 0's successors are filled from the back of this array, so that the newest entry stands
  // first; node 0's array is a tail of it.
  std::int32_t *start_successors = nullptr;
  std::int32_t capacity = 0;
  LBUF *commands = nullptr;
  LBUF *data = nullptr;
  LBUF *strings = nullptr;
};

class NLDynamicLabels {
 public:
  NLDynamicLabels(std::int32_t label_count, std::int32_t compiled_word_count);
  ~NLDynamicLabels();
  NLDynamicLabels(const NLDynamicLabels &) = delete;
  NLDynamicLabels &operator=(const NLDynamicLabels &) = delete;

  std::int32_t count() const { return static_cast<std::int32_t>(networks_.size()); }
  const NLDynamicNetwork &network(std::int32_t k) const { return networks_[k]; }
  NLDynamicNetwork &network(std::int32_t k) { return networks_[k]; }

  // Releases the label's nodes, successor arrays and pools; the label then has no nodes.
  void Clear(std::int32_t k);
  // Gives an empty label room for `items` word nodes behind its start and end nodes.
  void Prepare(std::int32_t k, std::int32_t items);
  // Makes node `node` a word node for `word` leading to the end node, with no commands yet.
  void SetWordNode(std::int32_t k, std::int32_t node, std::int32_t word);
  // Puts the word node in front of the start node's successors.
  void Link(std::int32_t k, std::int32_t node);

  // W + position of a dynamic word, or 0 when it is none.
  std::int32_t WordNumber(const char *text) const;
  // The word's number, appending it when it is new.
  std::int32_t AddWord(const char *text);
  std::int32_t word_count() const { return static_cast<std::int32_t>(words_.size()); }

 private:
  std::vector<NLDynamicNetwork> networks_;
  std::int32_t compiled_word_count_;
  LBUF *word_texts_;
  std::vector<const char *> words_;
  std::unordered_map<std::string_view, std::int32_t> numbers_;
};
