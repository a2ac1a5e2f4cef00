/*
 * Word grammars are turned into node arrays in two ways, and the tests check the resulting
 * numbering, transitions and refusals. The flattened form copies a network for each use of a word
 * or subgrammar, and the test that asks for it owns the array. The unflattened form places each
 * network once in a node block shared by several grammars and reaches it through links. There the
 * result set must already hold an empty array for each grammar, in the order of the name list,
 * before assembly fills them.
 */
#include "lexicon/compile/pfsg_assembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/networks/grammar_list.h"
#include "network_fixtures.h"
#include "support/capture.h"
#include "support/network_language.h"

namespace mivra_test {
namespace {

using SuccList = std::vector<std::pair<int, int>>;

// The fixture keeps the grammar array but not the assembled one, so each successful test deletes
// its own result. Calling Assemble again requires releasing the earlier grammar first.
class Assembly : public ::testing::Test {
 protected:
  Assembly() : lexicon_({{"-pau-", "sil"}, {"cat", "k ae t"}, {"dog", "d ao g"}, {"ox", "aa k s"}}, nullptr) {}
  NODE_ARRAY *Assemble(const std::vector<PfsgSpec> &specs, ResizableArray<char *> *labels = nullptr) {
    pfsgs_ = MakePfsgArray(specs);
    return PfsgAssembleNodeArrayFromPfsg(&pfsgs_->pfsgs[0], pfsgs_, labels, lexicon_.networks(), nullptr);
  }
  ~Assembly() override {
    if (pfsgs_ != nullptr) PfsgDeletePfsgArray(pfsgs_);
  }
  // Names are looked up in the lexicon's own table, which works because assembly carries the word
  // numbers over unchanged.
  std::string Word(const NODE &node) const { return get_symbol_name(lexicon_.networks()->word_symbols, node.word); }

  Lexicon lexicon_;
  PFSG_ARRAY *pfsgs_ = nullptr;
};

// The count is one null node, three phones of "cat" and three nodes of the pause, which begins at
// 4. The pause network is a loop, so its entry is also where it ends, and node 4 is the final
// node.
TEST_F(Assembly, AWordBetweenNullAndPauseGivesSevenNodes) {
  NODE_ARRAY *array = Assemble({{"g", {"NULL", "cat", "-pau-"}, {{0, 1, 0}, {1, 2, 0}}}});
  ASSERT_NE(array, nullptr);
  EXPECT_STREQ(array->name, "g");
  EXPECT_EQ(array->num_nodes, 7);
  EXPECT_EQ(array->initial, 0);
  EXPECT_EQ(array->final, 4);
  EXPECT_EQ(array->nodes[0].flags, NODE_NULL);
  EXPECT_EQ(Succs(array->nodes[0]), (SuccList{{1, 0}}));
  EXPECT_EQ(Succs(array->nodes[3]), (SuccList{{4, 0}}));
  EXPECT_EQ(Word(array->nodes[1]), "cat");
  // The pause loop is copied with its indices moved.
  EXPECT_EQ(Succs(array->nodes[4]), (SuccList{{5, 0}}));
  EXPECT_EQ(Succs(array->nodes[6]), (SuccList{{4, 0}}));
  NaNodeArrayDelete(array, 1);
}

TEST_F(Assembly, TransitionsBecomeWeightedSuccessorsInTargetOrder) {
  NODE_ARRAY *array = Assemble({{"g", {"NULL", "dog", "cat", "NULL"}, {{0, 2, 7}, {2, 3, 0}, {0, 1, 14}, {1, 3, 0}}}});
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->num_nodes, 8);
  // dog at 1..3, cat at 4..6, the last null node at 7.
  EXPECT_EQ(Succs(array->nodes[0]), (SuccList{{1, 14}, {4, 7}}));
  EXPECT_EQ(Succs(array->nodes[3]), (SuccList{{7, 0}}));
  EXPECT_EQ(Succs(array->nodes[6]), (SuccList{{7, 0}}));
  EXPECT_EQ(array->final, 7);
  NaNodeArrayDelete(array, 1);
}

// Each use of "pets" brings 1 + 3 + 3 + 1 = 8 nodes. Two independent choices between two words
// give four sequences of six tokens.
TEST_F(Assembly, ASubgrammarUsedTwiceIsCopiedTwice) {
  NODE_ARRAY *array = Assemble({{"main", {"NULL", "pets", "pets", "NULL"}, {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}}},
                                {"pets", {"NULL", "cat", "dog", "NULL"}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}}});
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->num_nodes, 1 + 8 + 8 + 1);
  const NetworkLanguage language = EnumerateLanguage(array, lexicon_.networks()->model_symbols,
                                                     lexicon_.networks()->word_symbols);
  std::vector<std::vector<std::string>> expected;
  for (const char *first : {"k ae t/cat", "d ao g/dog"}) {
    for (const char *second : {"k ae t/cat", "d ao g/dog"}) {
      std::vector<std::string> tokens;
      for (const char *part : {first, second}) {
        std::string text = part;
        std::size_t start = 0;
        // The loop cuts the text at spaces; the piece after the last space has no delimiter and is
        // added once the loop ends.
        for (std::size_t space; (space = text.find(' ', start)) != std::string::npos; start = space + 1) {
          tokens.push_back(text.substr(start, space - start));
        }
        tokens.push_back(text.substr(start));
      }
      expected.push_back(tokens);
    }
  }
  // Sequences are compared as an ordered list, so the expected ones are put in sorted order first.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(language.Sequences(), expected);
  NaNodeArrayDelete(array, 1);
}

TEST_F(Assembly, ADynamicLabelBecomesASlotNodeWithThePfsgTransitions) {
  ResizableArray<char *> *labels = NewDynamicGrammarLabels();
  labels->Append(STRDUP("OTHER"));
  labels->Append(STRDUP("NAMES"));
  NODE_ARRAY *array = Assemble({{"g", {"NULL", "NAMES", "cat"}, {{0, 1, 0}, {1, 2, 3}}}}, labels);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->num_nodes, 5);
  EXPECT_EQ(array->nodes[1].flags, NODE_LINK | NODE_DYNAMIC_SLOT);
  // A slot stores the complement of its label's position, here ~1 = -2 for the second label. The
  // result is negative even for position 0, so it stays distinct from ordinary word numbers and
  // link targets.
  EXPECT_EQ(array->nodes[1].word, ~1);
  EXPECT_EQ(array->nodes[1].model, 0);
  EXPECT_EQ(Succs(array->nodes[1]), (SuccList{{2, 3}}));
  NaNodeArrayDelete(array, 1);
  for (int i = 0; i < labels->Count(); ++i) FREE((*labels)[i]);
  delete labels;
}

// The cases are a name that is neither word nor grammar, a grammar that contains itself, and
// transitions that end past the last node or start before the first. A grammar copied into itself
// would have no end, so it is refused as an unknown constituent.
TEST_F(Assembly, RefusalsNameTheirCause) {
  struct Case {
    std::vector<PfsgSpec> specs;
    const char *message;
  };
  const std::vector<Case> cases = {
      {{{"g", {"NULL", "unicorn"}, {{0, 1, 0}}}}, "Couldn't find constituent node array for pfsg \"unicorn\".\n"},
      {{{"g", {"NULL", "g"}, {{0, 1, 0}}}}, "Couldn't find constituent node array for pfsg \"g\".\n"},
      {{{"g", {"NULL", "cat"}, {{0, 5, 0}}}}, "pfsg(g)->trans[0].to (5) out of range\n"},
      {{{"g", {"NULL", "cat"}, {{-1, 1, 0}}}}, "pfsg(g)->trans[0].from (-1) < (0)\n"},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    NODE_ARRAY *array = Assemble(c.specs);
    capture.Stop();
    EXPECT_EQ(array, nullptr);
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
    // Assemble overwrites the pointer on the next round, so the grammar is released here. Clearing
    // the pointer keeps the destructor from deleting the last one twice.
    PfsgDeletePfsgArray(pfsgs_);
    pfsgs_ = nullptr;
  }
}

// At one node per phone, 8390 uses of a 1000-phone word need 8,390,000 nodes, just above the limit
// of 8,388,608. With 8388 uses the total would still fit.
TEST(AssemblyLimits, TheNodeLimitIsEnforcedBeforeAnythingIsAllocated) {
  std::string long_pron;
  for (int i = 0; i < 1000; ++i) long_pron += i == 0 ? "a" : " a";
  Lexicon lexicon({{"long", long_pron}}, nullptr);
  PfsgSpec shape{"big", {}, {}};
  for (int i = 0; i < 8390; ++i) shape.nodes.push_back("long");
  PFSG_ARRAY *pfsgs = MakePfsgArray({shape});
  OutputCapture capture;
  EXPECT_EQ(PfsgAssembleNodeArrayFromPfsg(&pfsgs->pfsgs[0], pfsgs, nullptr, lexicon.networks(), nullptr), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("exceeding the limit of 8388608\n"), std::string::npos);
  PfsgDeletePfsgArray(pfsgs);
}

TEST_F(Assembly, AModelLessPhoneNodeIsRefused) {
  StaticNodes *networks = lexicon_.networks();
  NODE_ARRAY *cat = networks->FindNodeArray("cat");
  const std::intptr_t model = cat->nodes[1].model;
  cat->nodes[1].model = 0;
  OutputCapture capture;
  NODE_ARRAY *array = Assemble({{"g", {"NULL", "cat"}, {{0, 1, 0}}}});
  capture.Stop();
  // The lexicon's own network was altered for this test, so its model is put back before the
  // results are checked.
  cat->nodes[1].model = model;
  EXPECT_EQ(array, nullptr);
  // The number in the message counts within the network of "cat"; in the assembled array the same
  // phone would be node 2, after the initial null.
  EXPECT_NE(capture.err().find("unassigned phonetic model for node 1 in node array cat.\n"), std::string::npos);
}

class UnflattenedAssembly : public Assembly {
 protected:
  // Two grammars sharing the subgrammar "pets"; every array is the set's, shared.
  void Build() {
    pfsgs_ = MakePfsgArray({{"one", {"NULL", "pets", "-pau-"}, {{0, 1, 0}, {1, 2, 0}}},
                            {"two", {"NULL", "ox", "pets"}, {{0, 1, 0}, {1, 2, 0}}},
                            {"pets", {"NULL", "cat", "dog", "NULL"}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}}});
    names_ = NewGrammarList(2);
    AddToGrammarList(names_, "one");
    AddToGrammarList(names_, "two");
    // The set receives copies of the symbol tables, so it and the lexicon can each release their
    // own.
    result_ = new StaticNodes("COMPILED-NODE-ARRAYS", 2, 1, nullptr,
                              copy_symbol_table(lexicon_.networks()->word_symbols),
                              copy_symbol_table(lexicon_.networks()->model_symbols));
    // These arrays start without nodes and without valid end points. The index g later passed to
    // the assembly picks both the array and the name, so the two orders must agree.
    for (int g = 0; g < 2; ++g) result_->AddNodeArray(NaNodeArrayNew(names_->names[g], 0, -1, -1, 1));
  }
  // This runs before the base destructor, so the set is gone by the time the grammars are
  // released.
  ~UnflattenedAssembly() override {
    delete result_;
    FreeGrammarList(names_);
  }
  GRAMMAR_LIST *names_ = nullptr;
  StaticNodes *result_ = nullptr;
};

TEST_F(UnflattenedAssembly, GrammarsShareOneArrayWithOneCopyOfEachNetwork) {
  Build();
  for (int g = 0; g < 2; ++g) {
    ASSERT_EQ(PfsgAssembleUnflattenedNodeArrayFromPfsgArray(result_, g, pfsgs_, lexicon_.networks(), nullptr, names_), 1);
  }
  NODE_ARRAY *one = result_->arrays[0], *two = result_->arrays[1];
  // pause 3; "one": null, link to pets, pause link; "two": null, ox 3, link; "pets": 1 + 3 + 3 + 1.
  EXPECT_EQ(one->num_nodes, 3 + 3 + 5 + 8);
  EXPECT_EQ(two->num_nodes, one->num_nodes);
  // Both grammars point at the same nodes and differ just in their initial and final indices.
  // Changing a node through one of them changes it for the other.
  EXPECT_EQ(two->nodes, one->nodes);
  EXPECT_NE(one->nodes[0].flags & NODE_NETWORK_END, 0);
  int links = 0, cats = 0;
  const int pets_start = 3 + 3 + 5;
  for (int i = 0; i < one->num_nodes; ++i) {
    const NODE &node = one->nodes[i];
    if (NodeFlagsAreStaticLink(node.flags)) {
      ++links;
      // Link targets are absolute positions in the shared block: 0 is the pause, and pets_start is
      // 3 + 3 + 5 = 11.
      EXPECT_TRUE(node.word == 0 || node.word == pets_start) << i << " " << node.word;
    }
    if (node.word > 0 && !NodeFlagsAreStaticLink(node.flags) && Word(node) == "cat") ++cats;
  }
  EXPECT_EQ(links, 3);
  // Three nodes carry "cat", one for each phone. A second copy of the word would make six.
  EXPECT_EQ(cats, 3);
  EXPECT_EQ(one->initial, 3);
  EXPECT_EQ(one->final, 5);
  EXPECT_NE(one->nodes[5].flags & NODE_NETWORK_END, 0);
  EXPECT_EQ(two->initial, 6);
  EXPECT_EQ(two->final, 10);
  // Both grammars reach their words through the shared subgrammar.
  const NetworkLanguage first = EnumerateLanguage(one, result_->model_symbols, result_->word_symbols);
  const NetworkLanguage second = EnumerateLanguage(two, result_->model_symbols, result_->word_symbols);
  EXPECT_EQ(first.paths.count({"k", "ae", "t/cat"}), 1u);
  // The pause may be passed with or without its phone, so "one" accepts "cat" both ways.
  EXPECT_EQ(first.paths.count({"k", "ae", "t/cat", "sil/-pau-"}), 1u);
  EXPECT_EQ(second.paths.count({"aa", "k", "s/ox", "d", "ao", "g/dog"}), 1u);
  // "two" has to begin with "ox". Sharing a block must not let it accept a sentence of the other
  // grammar.
  EXPECT_EQ(second.paths.count({"k", "ae", "t/cat"}), 0u);
}

// After a failure the prepared array must still be empty, with no half-filled node block attached,
// so that the fixture can delete the set as usual.
TEST_F(UnflattenedAssembly, ANameThatIsNothingFailsAndLeavesNoNodes) {
  pfsgs_ = MakePfsgArray({{"one", {"NULL", "unicorn"}, {{0, 1, 0}}}});
  names_ = NewGrammarList(1);
  AddToGrammarList(names_, "one");
  result_ = new StaticNodes("COMPILED-NODE-ARRAYS", 1, 1, nullptr, copy_symbol_table(lexicon_.networks()->word_symbols),
                            copy_symbol_table(lexicon_.networks()->model_symbols));
  result_->AddNodeArray(NaNodeArrayNew("one", 0, -1, -1, 1));
  OutputCapture capture;
  EXPECT_EQ(PfsgAssembleUnflattenedNodeArrayFromPfsgArray(result_, 0, pfsgs_, lexicon_.networks(), nullptr, names_), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Couldn't process PFSG node \"unicorn\"!\n"), std::string::npos);
  EXPECT_EQ(result_->arrays[0]->num_nodes, 0);
  EXPECT_EQ(result_->arrays[0]->nodes, nullptr);
}

}  // namespace
}  // namespace mivra_test
