#pragma once
// Small lexicons and word-level grammars from which the network tests compile node arrays.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lexicon/dictionary/dictionary.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/compile/word_networks.h"
#include "support/word_list.h"
#include "utilities/memory.h"

namespace mivra_test {

// A word list that keeps the order words are given in (the vocabulary order of a conversion).
class OrderedWords : public WordSet {
 public:
  explicit OrderedWords(std::vector<std::string> words) : words_(std::move(words)) {}
  int SearchWord(const char *word) override {
    for (const std::string &w : words_) {
      if (w == word) return 1;
    }
    return 0;
  }
  int GetNumWords() override { return static_cast<int>(words_.size()); }
  int GetWordN(int i, char *buffer) override {
    if (i < 0 || i >= GetNumWords()) return 0;
    std::snprintf(buffer, 1024, "%s", words_[static_cast<std::size_t>(i)].c_str());
    return 1;
  }

 private:
  std::vector<std::string> words_;
};

struct WordPron {
  std::string word;
  std::string pron;
};

// A dictionary of the given pronunciations and the per-word networks of its words.
class Lexicon {
 public:
  // The vocabulary is the dictionary's words in order, then `extra_words` (words made of pieces).
  Lexicon(const std::vector<WordPron> &prons, WordSet *inventory, const std::vector<std::string> &extra_words = {}) {
    dictionary_ = DictionaryNew(16);
    std::vector<std::string> words;
    for (const WordPron &p : prons) {
      EXPECT_EQ(DictionaryAddAsciiWordAndPron(dictionary_, p.word.c_str(), p.pron.c_str()), 1) << p.word;
      bool seen = false;
      for (const std::string &w : words) seen = seen || w == p.word;
      if (!seen) words.push_back(p.word);
    }
    words.insert(words.end(), extra_words.begin(), extra_words.end());
    vocabulary_ = std::make_unique<OrderedWords>(words);
    networks_ = ConvertDictionaryToStaticNodes(dictionary_, vocabulary_.get(), inventory);
  }
  ~Lexicon() {
    delete networks_;
    DictionaryFree(dictionary_);
  }
  StaticNodes *networks() const { return networks_; }

 private:
  Dictionary *dictionary_ = nullptr;
  std::unique_ptr<OrderedWords> vocabulary_;
  StaticNodes *networks_ = nullptr;
};

struct Transition {
  int from;
  int to;
  int weight;
};

struct PfsgSpec {
  std::string name;
  std::vector<std::string> nodes;
  std::vector<Transition> transitions;
  int initial = 0;
  int final = -1;  // the last node when not given
};

// The PFSGs as one array; the caller deletes it with PfsgDeletePfsgArray.
inline PFSG_ARRAY *MakePfsgArray(const std::vector<PfsgSpec> &specs) {
  PFSG_ARRAY *array = PfsgCreatePfsgArray(nullptr, static_cast<int>(specs.size()));
  for (std::size_t k = 0; k < specs.size(); ++k) {
    const PfsgSpec &shape = specs[k];
    PFSG *pfsg = &array->pfsgs[k];
    const int n = static_cast<int>(shape.nodes.size());
    EXPECT_EQ(PfsgInitializePfsg(pfsg, shape.name.c_str(), n, static_cast<int>(shape.transitions.size()), shape.initial,
                                 shape.final >= 0 ? shape.final : n - 1),
              1);
    for (int i = 0; i < n; ++i) pfsg->node_names[i] = STRDUP(shape.nodes[static_cast<std::size_t>(i)].c_str());
    for (std::size_t t = 0; t < shape.transitions.size(); ++t) {
      pfsg->transitions[t] = {shape.transitions[t].from, shape.transitions[t].to, shape.transitions[t].weight};
    }
  }
  return array;
}

// A result set of the kind a compilation fills: copies of the networks' symbol tables.
inline DynamicNodes *MakeResultSet(const Nodes *networks, int capacity = 1) {
  return new DynamicNodes("COMPILED-NODE-ARRAYS", capacity, copy_symbol_table(networks->word_symbols),
                          copy_symbol_table(networks->model_symbols));
}

inline std::vector<std::pair<int, int>> Succs(const NODE &node) {
  std::vector<std::pair<int, int>> out;
  for (int k = 0; k < node.num_succs; ++k) out.emplace_back(NaSuccIndex(node.succs[k]), NaSuccWeight(node.succs[k]));
  return out;
}

inline std::string ModelOf(const Nodes *set, const NODE &node) {
  return get_symbol_name(set->model_symbols, static_cast<int>(node.model));
}

}  // namespace mivra_test

namespace mivra_test {

struct HandNode {
  std::uint16_t flags;
  std::string model;  // "" for none
  std::string word;   // "" for none
  std::vector<std::pair<int, int>> succs;
  int target = -1;    // the word field of a link node
};

// One array written node by node, in a set that owns it and its symbol tables.
class HandNetwork {
 public:
  HandNetwork(const std::vector<HandNode> &shape, int initial, int final) {
    set_ = new DynamicNodes("HAND", 1, make_symbol_table("word symbols", 8), make_symbol_table("model symbols", 8));
    array_ = NaNodeArrayNew("hand", static_cast<int>(shape.size()), initial, final, 0);
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const HandNode &h = shape[i];
      NODE &node = array_->nodes[i];
      node.flags = h.flags;
      node.model = h.model.empty() ? 0 : add_symbol(set_->model_symbols, h.model.c_str());
      node.word = h.target >= 0 ? h.target : h.word.empty() ? 0 : add_symbol(set_->word_symbols, h.word.c_str());
      node.num_succs = static_cast<std::uint16_t>(h.succs.size());
      node.succs = h.succs.empty() ? nullptr : static_cast<SUCC *>(MALLOC(h.succs.size(), sizeof(SUCC), "test"));
      for (std::size_t k = 0; k < h.succs.size(); ++k) {
        node.succs[k] = NaMakeSucc(static_cast<std::uint32_t>(h.succs[k].first), h.succs[k].second);
      }
    }
    set_->AddNodeArray(array_);
  }
  ~HandNetwork() { delete set_; }
  NODE_ARRAY *array() const { return array_; }
  DynamicNodes *set() const { return set_; }

 private:
  DynamicNodes *set_;
  NODE_ARRAY *array_;
};

}  // namespace mivra_test
