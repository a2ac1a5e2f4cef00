/*
 * Turns short tables of words, pronunciations and probabilities into grammar lists for the
 * compiler, and turns compiled networks back into plain word sequences that a test can compare.
 * MakeWgil stands at the start of that path and WordSequences at its end, where differences in
 * pronunciation and pauses have dropped out. Failures inside the helpers are reported as non-fatal
 * test failures, so the calling test carries on.
 */
#pragma once
// Word grammar lists and compiled sets for the compilation tests.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "support/network_language.h"

namespace mivra_test {

// A null pron leaves the item without a pronunciation of its own.
struct GrammarItem {
  const char *word;
  const char *pron;
  double probability;
};

// The caller deletes the list with WGILDelete.
inline WordGrammarInfoList *MakeWgil(const std::vector<GrammarItem> &items, const char *grammar_string = nullptr) {
  WordGrammarInfoList *list = WGILNew();
  for (const GrammarItem &g : items) {
    WordGrammarInfo *item = WGINew(g.word);
    if (g.pron != nullptr) WGISetPronunciation(item, g.pron);
    WGISetProbability(item, g.probability);
    EXPECT_EQ(WGILAddItem(list, item), 1);
    // The item is deleted as soon as it has been added, so the list cannot depend on this
    // instance.
    WGIDelete(item);
  }
  if (grammar_string != nullptr) {
    EXPECT_EQ(WGILSetGrammarString(list, grammar_string), 1);
  }
  return list;
}

// Names come in node order with repeats kept, so a position in the result is a node index.
inline std::vector<std::string> NodeNames(const PFSG *pfsg) {
  std::vector<std::string> names;
  for (int i = 0; i < pfsg->num_nodes; ++i) names.emplace_back(pfsg->node_names[i]);
  return names;
}

// Every word sequence that the compiled array accepts, pause words left out, dynamic slots as
// "<slot k>".
inline std::set<std::vector<std::string>> WordSequences(const NODE_ARRAY *array, const Nodes *set) {
  std::set<std::vector<std::string>> sequences;
  LanguageBounds bounds;
  bounds.max_tokens = 16;
  const NetworkLanguage language = EnumerateLanguage(array, set->model_symbols, set->word_symbols, bounds);
  // A network with a loop or very long paths would be cut off by the bounds, and a comparison
  // against a partial set would mean little.
  EXPECT_FALSE(language.truncated);
  for (const std::vector<std::string> &tokens : language.Sequences()) {
    std::vector<std::string> words;
    for (const std::string &token : tokens) {
      // Slot tokens are kept whole and must be caught before the slash test, which drops tokens
      // without a slash. From "t/cat" the word "cat" is taken, while a bare "ae" adds nothing.
      if (token.rfind("<slot", 0) == 0) {
        words.push_back(token);
        continue;
      }
      const std::size_t slash = token.find('/');
      if (slash == std::string::npos) continue;
      const std::string word = token.substr(slash + 1);
      if (word != "-pau-") words.push_back(word);
    }
    // Being a set, it merges paths that differ just in phones or pauses; a path of pauses alone
    // adds an empty sequence.
    sequences.insert(words);
  }
  return sequences;
}

}  // namespace mivra_test
