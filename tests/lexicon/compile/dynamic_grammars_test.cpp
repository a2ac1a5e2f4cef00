/*
 * Places compiled word grammars into the numbered slots of a search network and checks what each
 * slot and the symbol tables hold afterwards. A label is looked up in the static set to find its
 * slot, the compiled array is copied there, and its words are translated to the search network's
 * own symbol indices. The fixture owns all the sets, including the compiled ones, so a grammar can
 * be placed more than once. Compile marks a set as prepared before Replace is called, because an
 * unprepared one is refused. The last test merges symbol tables directly, without the fixture.
 */
#include "lexicon/compile/dynamic_grammars.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compile_fixtures.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/compile/word_grammar_compile.h"
#include "support/capture.h"
#include "utilities/memory.h"

namespace mivra_test {
namespace {

const char *const kPause[] = {"-"};

// Before the engine takes model references, a prepared test set still names its models by symbol.
const char *CompiledModelName(const Nodes *, std::intptr_t model, void *context) {
  // The set comes from the context argument, for which Replace passes the compiled set, and the
  // model value is used as an index into its model symbols.
  return get_symbol_name(static_cast<Nodes *>(context)->model_symbols, static_cast<int>(model));
}

class DynamicGrammars : public ::testing::Test {
 protected:
  DynamicGrammars() {
    ResizableArray<char *> *labels = NewDynamicGrammarLabels();
    // The order of the labels fixes the slots: NAMES is 0, CITIES 1 and OTHER 2. The tests index
    // search_->arrays by these numbers.
    for (const char *l : {"NAMES", "CITIES", "OTHER"}) labels->Append(STRDUP(l));
    static_ = new StaticNodes("package", 1, 0, labels, make_symbol_table("words", 4), make_symbol_table("models", 4));
    search_ = new DynamicNodes("search", 3, make_symbol_table("words", 4), make_symbol_table("models", 4));
    // Added before "yes" so that "yes" gets index 2, a position it would not have in a table
    // filled from the grammar alone.
    add_symbol(search_->word_symbols, "zero");
    add_symbol(search_->word_symbols, "yes");
    pauses_ = PauseOldDefaultPausePhones();
  }
  ~DynamicGrammars() override {
    // Replacing a grammar leaves its compiled set with the fixture, which keeps each one until the
    // test ends.
    for (Nodes *c : compiled_) delete c;
    delete search_;
    delete static_;
    PauseFreePausePhones(pauses_);
  }
  Nodes *Compile(const std::vector<GrammarItem> &items) {
    WordGrammarInfoList *wgil = MakeWgil(items);
    Nodes *set = CompileWordGrammarIntoNodeArray(wgil, nullptr, "g", 0, kPause, 1);
    WGILDelete(wgil);
    EXPECT_NE(set, nullptr);
    // Set by hand, since no engine prepares the models here.
    set->prepared = 1;
    compiled_.push_back(set);
    return set;
  }
  int Replace(Nodes *compiled, const char *label) {
    return ReplaceDynamicGrammar(static_, search_, compiled, label, pauses_, CompiledModelName, compiled);
  }
  // Words are read from word-final nodes alone, so the earlier phones of a word add nothing. An
  // empty slot gives an empty set.
  std::set<std::string> SlotWords(int k) const {
    std::set<std::string> words;
    const NODE_ARRAY *a = search_->arrays[k];
    for (int n = 0; a != nullptr && n < a->num_nodes; ++n) {
      if ((a->nodes[n].flags & NODE_WORD_FINAL) != 0) words.insert(get_symbol_name(search_->word_symbols, a->nodes[n].word));
    }
    return words;
  }

  StaticNodes *static_ = nullptr;
  Nodes *search_ = nullptr;
  PausePhones *pauses_ = nullptr;
  std::vector<Nodes *> compiled_;
};

TEST_F(DynamicGrammars, ReplacingTwiceLeavesOnlyTheSecondGrammar) {
  Nodes *first = Compile({{"yes", "y eh s", 1.0}, {"no", "n ow", 1.0}});
  Nodes *second = Compile({{"red", "r eh d", 1.0}, {"@reject@", "rej", 1.0}});
  ASSERT_EQ(Replace(first, "CITIES"), 1);
  // CITIES is slot 1, so the count becomes 2 although slot 0 is empty: it reaches past the highest
  // slot filled and does not say how many are in use.
  EXPECT_EQ(search_->num_arrays, 2);
  EXPECT_EQ(SlotWords(1), (std::set<std::string>{"yes", "no", "-pau-"}));
  ASSERT_EQ(Replace(second, "CITIES"), 1);
  EXPECT_EQ(SlotWords(1), (std::set<std::string>{"red", "@reject@", "-pau-"}));
  EXPECT_EQ(search_->arrays[0], nullptr);
  EXPECT_EQ(search_->arrays[2], nullptr);
  // The compiled sets stay whole and the caller's; the placed copy has records of its own.
  EXPECT_NE(search_->arrays[1]->nodes, second->arrays[0]->nodes);
  EXPECT_EQ(second->num_arrays, 1);
  // Pause and reject nodes are marked in the placed copy.
  int pauses = 0, rejects = 0;
  const NODE_ARRAY *a = search_->arrays[1];
  for (int n = 0; n < a->num_nodes; ++n) {
    pauses += (a->nodes[n].flags & NODE_PAUSE) != 0;
    rejects += (a->nodes[n].flags & NODE_REJECT) != 0;
  }
  EXPECT_GT(pauses, 0);
  // "@reject@" has the single phone "rej", hence exactly one marked node, while pauses may take
  // several.
  EXPECT_EQ(rejects, 1);
  EXPECT_EQ(ClearAllDynamicGrammars(search_), 1);
  EXPECT_EQ(search_->arrays[1], nullptr);
}

TEST_F(DynamicGrammars, KnownWordsKeepTheirIndicesAndNewOnesAreAdded) {
  Nodes *compiled = Compile({{"yes", "y eh s", 1.0}, {"no", "n ow", 1.0}});
  const int before = get_num_symbols(search_->word_symbols);
  ASSERT_EQ(Replace(compiled, "NAMES"), 1);
  const int yes = get_symbol(search_->word_symbols, "yes");
  EXPECT_EQ(yes, 2);
  // "no" and "-pau-" are new.
  EXPECT_EQ(get_num_symbols(search_->word_symbols), before + 2);
  const NODE_ARRAY *a = search_->arrays[0];
  for (int n = 0; n < a->num_nodes; ++n) {
    const NODE &node = a->nodes[n];
    // Index 0 means that the node carries no word, so there is no name to compare.
    if (node.word == 0) continue;
    // The placed copy keeps the node order of the compiled array, which lets the same n address
    // both. The indices may differ, so the names are compared.
    const char *own = get_symbol_name(compiled->word_symbols,
                                      compiled->arrays[0]->nodes[n].word);
    EXPECT_STREQ(get_symbol_name(search_->word_symbols, node.word), own) << n;
  }
  // A second placement of the same words adds nothing.
  ASSERT_EQ(Replace(compiled, "OTHER"), 1);
  EXPECT_EQ(get_num_symbols(search_->word_symbols), before + 2);
  EXPECT_EQ(search_->num_arrays, 3);
}

TEST_F(DynamicGrammars, ClearAllAfterTwoReplacesEmptiesEverySlot) {
  Nodes *a = Compile({{"yes", "y eh s", 1.0}});
  Nodes *b = Compile({{"no", "n ow", 1.0}});
  ASSERT_EQ(Replace(a, "OTHER"), 1);
  ASSERT_EQ(Replace(b, "NAMES"), 1);
  EXPECT_EQ(search_->num_arrays, 3);
  EXPECT_EQ(ClearAllDynamicGrammars(search_), 1);
  // Goes up to max_arrays, not num_arrays, so slots beyond the current count are checked too.
  for (int k = 0; k < search_->max_arrays; ++k) EXPECT_EQ(search_->arrays[k], nullptr) << k;
  // Clearing slots that are already empty also succeeds.
  EXPECT_EQ(ClearAllDynamicGrammars(search_), 1);
}

TEST_F(DynamicGrammars, ArraysAreFoundByNameWhileEarlierSlotsAreEmpty) {
  ASSERT_EQ(Replace(Compile({{"yes", "y eh s", 1.0}}), "OTHER"), 1);
  ASSERT_EQ(search_->num_arrays, 3);
  ASSERT_EQ(search_->arrays[0], nullptr);
  ASSERT_NE(search_->arrays[2], nullptr);
  ASSERT_NE(search_->arrays[2]->name, nullptr);
  // The search has to pass over the null entries in slots 0 and 1 before it reaches the one that
  // is filled.
  EXPECT_EQ(search_->FindNodeArray(search_->arrays[2]->name), search_->arrays[2]);
  EXPECT_EQ(search_->FindNodeArray("no such grammar"), nullptr);
}

TEST_F(DynamicGrammars, ClearsOfLabels) {
  Nodes *a = Compile({{"yes", "y eh s", 1.0}});
  ASSERT_EQ(Replace(a, "NAMES"), 1);
  OutputCapture capture;
  EXPECT_EQ(ClearDynamicGrammar(static_, search_, "STREETS"), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Unknown dynamic grammar: STREETS\n"), std::string::npos);
  EXPECT_NE(search_->arrays[0], nullptr);
  // CITIES is a known label whose slot was never filled, and clearing it still succeeds; an
  // unknown label fails and leaves the other slots alone.
  EXPECT_EQ(ClearDynamicGrammar(static_, search_, "CITIES"), 1);
  EXPECT_EQ(ClearDynamicGrammar(static_, search_, "NAMES"), 1);
  EXPECT_EQ(search_->arrays[0], nullptr);
  DynamicNodes empty("empty", 0, make_symbol_table("w", 1), make_symbol_table("m", 1));
  EXPECT_EQ(ClearAllDynamicGrammars(&empty), 1);
}

TEST_F(DynamicGrammars, RefusedReplacesChangeNothing) {
  Nodes *placed = Compile({{"yes", "y eh s", 1.0}});
  Nodes *unprepared = Compile({{"no", "n ow", 1.0}});
  // Undoes the mark that Compile has set. The word "no" is not yet in the search network, so a
  // merge done before the refusal would show in the symbol count.
  unprepared->prepared = 0;
  ASSERT_EQ(Replace(placed, "NAMES"), 1);
  NODE_ARRAY *before = search_->arrays[0];
  const int symbols = get_num_symbols(search_->word_symbols);
  struct Case {
    Nodes *compiled;
    const char *label;
    const char *message;
  };
  const std::vector<Case> cases = {
      {unprepared, "NAMES", "Phonetic model pointers of dynamic node array not initialized\n"},
      {placed, "STREETS", "Unknown dynamic grammar: STREETS\n"},
      {placed, nullptr, "Unknown dynamic grammar: (null)\n"},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(Replace(c.compiled, c.label), 0);
    capture.Stop();
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
    // The same pointer must still be in the slot; an equal copy would not be enough.
    EXPECT_EQ(search_->arrays[0], before);
    EXPECT_EQ(get_num_symbols(search_->word_symbols), symbols);
  }
}

TEST(MergeSymbolInfo, RefusesMissingSetsAndMergesBothTables) {
  DynamicNodes into("into", 1, make_symbol_table("w", 2), make_symbol_table("m", 2));
  DynamicNodes from("from", 1, make_symbol_table("w", 2), make_symbol_table("m", 2));
  add_symbol(into.word_symbols, "b");
  add_symbol(from.word_symbols, "a");
  add_symbol(from.word_symbols, "b");
  add_symbol(from.model_symbols, "x");
  // Indexed by symbol number in the source set, with entry 0 for the reserved index. The -1
  // entries show that the merge really writes the others.
  int map[3] = {0, -1, -1};
  OutputCapture capture;
  EXPECT_EQ(MergeSymbolInfo(&into, nullptr, map), 0);
  EXPECT_EQ(MergeSymbolInfo(nullptr, &from, map), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("NULL nodes to merge info from.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL nodes to merge info into.\n"), std::string::npos);
  ASSERT_EQ(MergeSymbolInfo(&into, &from, map), 1);
  EXPECT_EQ(map[0], 0);
  // "a" is number 1 in the source but new to the target, which already has "b" at 1, so it goes to
  // 2. "b" is number 2 in the source and maps to the existing 1.
  EXPECT_EQ(map[1], 2);
  EXPECT_EQ(map[2], 1);
  EXPECT_EQ(get_symbol(into.model_symbols, "x"), 1);
}

}  // namespace
}  // namespace mivra_test
