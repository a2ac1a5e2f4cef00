/*
 * Checks two ways of building a recognition network from grammars. The first takes a list of words
 * with pronunciations and probabilities, or a grammar string over those words, turns it into a
 * state graph and expands that graph into phone nodes. The second compiles named graphs that may
 * refer to each other and to labels filled in later, using a ready lexicon. Some tests compare
 * exact nodes and weights, others only the word sequences a network accepts, because flattening,
 * optimising and cross-word modelling may change the nodes but not the language. Refused input
 * must give null and name its cause.
 */
#include "lexicon/compile/word_grammar_compile.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compile_fixtures.h"
#include "lexicon/networks/grammar_list.h"
#include "lexicon/compile/networks/network_fixtures.h"
#include "lexicon/networks/pfsg.h"
#include "support/capture.h"
#include "support/word_list.h"
#include "utilities/logprob.h"

namespace mivra_test {
namespace {

using SuccList = std::vector<std::pair<int, int>>;
using Sequences = std::set<std::vector<std::string>>;

const char *const kPause[] = {"-"};

// Owns a compiled set and deletes it at the end of the scope, also when an ASSERT leaves the test
// early. A null set, the result of a refusal, needs no special handling.
struct Compiled {
  explicit Compiled(Nodes *set) : set(set) {}
  ~Compiled() { delete set; }
  Nodes *set;
};

TEST(CompileWordGrammar, YesOrNoGivesTheNineNodeNetwork) {
  WordList inventory({"y", "eh", "s", "n", "ow", "-"});
  WordGrammarInfoList *wgil = MakeWgil({{"yes", "y eh s", 0.5}, {"no", "n ow", 0.5}});
  Compiled c(CompileWordGrammarIntoNodeArray(wgil, &inventory, "WORD_LIST_GRAMMAR", 0, kPause, 1));
  // The list is deleted before the network is examined, so the compiled set must hold its own
  // copies of whatever it needs from it.
  WGILDelete(wgil);
  ASSERT_NE(c.set, nullptr);
  EXPECT_STREQ(c.set->name, "COMPILED-NODE-ARRAYS");
  EXPECT_EQ(c.set->HasDynamicGrammars(), 0);
  ASSERT_EQ(c.set->num_arrays, 1);
  const NODE_ARRAY *a = c.set->arrays[0];
  EXPECT_STREQ(a->name, "WORD_LIST_GRAMMAR");
  ASSERT_EQ(a->num_nodes, 9);
  EXPECT_EQ(a->initial, 0);
  EXPECT_EQ(a->final, 6);
  // Nodes 1 and 2 spell "no" and nodes 3 to 5 spell "yes", although the list was given in the
  // other order. Node 6 ends the network, and nodes 7 and 8 are the pause phone and the null node
  // that leads back to 6. The pause phone has 0x0006, the 0x0002 of a first phone and the 0x0004
  // of a last phone together, since its word has one phone.
  const std::vector<std::uint16_t> flags = {0x0001, 0x0002, 0x0004, 0x0002, 0x0000, 0x0004, 0x1201, 0x0006, 0x0001};
  const std::vector<std::string> models = {"", "n", "ow", "y", "eh", "s", "", "-", ""};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(a->nodes[i].flags, flags[static_cast<std::size_t>(i)]) << i;
    // Null nodes have model 0, so the name is looked up only where there is one.
    const std::string model = a->nodes[i].model != 0 ? ModelOf(c.set, a->nodes[i]) : "";
    EXPECT_EQ(model, models[static_cast<std::size_t>(i)]) << i;
  }
  const ByteLog half = to_byte_log(LogOfProbability(0.5));
  ASSERT_EQ(half, 7);
  ASSERT_EQ(a->nodes[0].num_succs, 2);
  // An arc is packed into one word with the weight in the top byte and the target below it: weight
  // 7 and target 1 give 0x07000001. The assertion that the weight for 0.5 is 7 ties this literal
  // to the conversion.
  EXPECT_EQ(a->nodes[0].succs[0], 0x07000001u);
  EXPECT_EQ(a->nodes[0].succs[1], 0x07000003u);
  EXPECT_EQ(Succs(a->nodes[2]), (SuccList{{6, 0}}));
  EXPECT_EQ(Succs(a->nodes[5]), (SuccList{{6, 0}}));
  EXPECT_EQ(Succs(a->nodes[8]), (SuccList{{6, 0}}));
  EXPECT_EQ(get_symbol_name(c.set->word_symbols, a->nodes[2].word), std::string("no"));
  EXPECT_EQ(get_symbol_name(c.set->word_symbols, a->nodes[5].word), std::string("yes"));
}

TEST(CompileWordGrammar, WeightsAreClearedOnlyWhenEveryProbabilityIsOne) {
  struct Case {
    double yes;
    double no;
    ByteLog yes_weight;
    ByteLog no_weight;
    bool zeroing_reported;
  };
  // In the first row all weights are cleared and a message says so. In the last row "no" also has
  // weight 0, but only because a probability of 1 costs nothing; the 0.25 of "yes" stays, and no
  // message may appear.
  const std::vector<Case> cases = {
      {1.0, 1.0, 0, 0, true},
      {0.5, 0.5, to_byte_log(LogOfProbability(0.5)), to_byte_log(LogOfProbability(0.5)), false},
      {0.25, 1.0, to_byte_log(LogOfProbability(0.25)), 0, false},
  };
  for (const Case &k : cases) {
    WordGrammarInfoList *wgil = MakeWgil({{"yes", "y eh s", k.yes}, {"no", "n ow", k.no}});
    OutputCapture capture;
    Compiled c(CompileWordGrammarIntoNodeArray(wgil, nullptr, "g", 0, kPause, 1));
    capture.Stop();
    WGILDelete(wgil);
    ASSERT_NE(c.set, nullptr);
    const NODE_ARRAY *a = c.set->arrays[0];
    // Node 0 leads to "no" (node 1) and "yes" (node 3), sorted by probability.
    std::map<int, int> weights;
    for (auto [target, weight] : Succs(a->nodes[0])) weights[target] = weight;
    EXPECT_EQ(weights[1], k.no_weight) << k.yes << " " << k.no;
    EXPECT_EQ(weights[3], k.yes_weight) << k.yes << " " << k.no;
    EXPECT_EQ(capture.err().find("ZEROING ALL GRAMMAR PROBABILITIES IN NODE-ARRAY \"g\"") != std::string::npos,
              k.zeroing_reported)
        << capture.err();
  }
}

TEST(CompileWordGrammar, EachNameStandsOnceWhereItOccursLast) {
  // "yes" is listed twice with different pronunciations and probabilities. The graph gets one node
  // for it, and the probability of the later entry, 0.125, replaces the 0.5 of the first.
  WordGrammarInfoList *wgil = MakeWgil({{"yes", "y eh s", 0.5}, {"no", "n ow", 0.25}, {"yes", "y ae", 0.125}});
  PFSG_ARRAY *pfsgs = WGILToPFSG(wgil, "g");
  ASSERT_NE(pfsgs, nullptr);
  ASSERT_EQ(pfsgs->num_pfsgs, 1);
  const PFSG *p = &pfsgs->pfsgs[0];
  EXPECT_STREQ(p->name, "g");
  // Node 0 branches to the words and node 3 is the shared pause at the end. The probabilities sit
  // on the arcs into the words, so the arcs out of them cost nothing.
  EXPECT_EQ(NodeNames(p), (std::vector<std::string>{"NULL", "no", "yes", "-pau-"}));
  EXPECT_EQ(p->initial, 0);
  EXPECT_EQ(p->final, 3);
  ASSERT_EQ(p->num_trans, 4);
  // The list keeps equal names in the order they came, so "yes" last has probability 0.125.
  const std::vector<PFSG_TRANSITION> expected = {{0, 1, to_byte_log(LogOfProbability(0.25))},
                                                 {0, 2, to_byte_log(LogOfProbability(0.125))},
                                                 {1, 3, 0},
                                                 {2, 3, 0}};
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(p->transitions[t].from, expected[static_cast<std::size_t>(t)].from) << t;
    EXPECT_EQ(p->transitions[t].to, expected[static_cast<std::size_t>(t)].to) << t;
    EXPECT_EQ(p->transitions[t].weight, expected[static_cast<std::size_t>(t)].weight) << t;
  }
  PfsgDeletePfsgArray(pfsgs);
  WGILDelete(wgil);
}

TEST(CompileWordGrammar, AGrammarStringBecomesAChainWithPauses) {
  // The string mixes a leading blank, a tab and a line ending on purpose: they separate words or
  // are dropped, and must not become part of a name.
  WordGrammarInfoList *wgil = MakeWgil({{"call", "k ao l", 1.0}, {"home", "hh ow m", 1.0}}, " call\thome \r\n");
  PFSG_ARRAY *pfsgs = WGILToPFSG(wgil, "g");
  ASSERT_NE(pfsgs, nullptr);
  const PFSG *p = &pfsgs->pfsgs[0];
  // A pause follows each word, so two words give four nodes and three arcs in a row. There is no
  // null node in front; the chain starts at the first word.
  EXPECT_EQ(NodeNames(p), (std::vector<std::string>{"call", "-pau-", "home", "-pau-"}));
  EXPECT_EQ(p->initial, 0);
  EXPECT_EQ(p->final, 3);
  ASSERT_EQ(p->num_trans, 3);
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(p->transitions[t].from, t);
    EXPECT_EQ(p->transitions[t].to, t + 1);
    EXPECT_EQ(p->transitions[t].weight, 0);
  }
  PfsgDeletePfsgArray(pfsgs);

  // The same list is compiled again after it was turned into a graph, so that conversion must
  // leave it usable. The pauses do not appear among the accepted words.
  Compiled c(CompileWordGrammarIntoNodeArray(wgil, nullptr, "g", 1, kPause, 1));
  WGILDelete(wgil);
  ASSERT_NE(c.set, nullptr);
  EXPECT_EQ(WordSequences(c.set->arrays[0], c.set), (Sequences{{"call", "home"}}));
}

TEST(CompileWordGrammar, GrammarStringsThatAreNoSimpleSequenceAreRefused) {
  // One capital letter anywhere is enough for a refusal, and so is a string with nothing but white
  // space.
  for (const char *string : {"Call home", "call hOme", "  \t\n "}) {
    WordGrammarInfoList *wgil = MakeWgil({{"call", "k ao l", 1.0}, {"home", "hh ow m", 1.0}}, string);
    OutputCapture capture;
    EXPECT_EQ(WGILToPFSG(wgil, "g"), nullptr) << string;
    Compiled c(CompileWordGrammarIntoNodeArray(wgil, nullptr, "g", 0, kPause, 1));
    capture.Stop();
    EXPECT_EQ(c.set, nullptr) << string;
    EXPECT_NE(capture.err().find("Can't currently compile a non-simple WGIL grammar.\n"), std::string::npos);
    EXPECT_NE(capture.err().find("Couldn't create pfsg from WGIL.\n"), std::string::npos);
    WGILDelete(wgil);
  }
}

TEST(CompileWordGrammar, RefusalsNameTheirCause) {
  // This inventory covers the phones of both words but lacks "-", so the failure comes from the
  // pause word and not from the grammar's own words.
  WordList no_pause_model({"y", "eh", "s", "n", "ow"});
  WordGrammarInfoList *yes_no = MakeWgil({{"yes", "y eh s", 0.5}, {"no", "n ow", 0.5}});
  WordGrammarInfoList *empty = WGILNew();
  // "home" is in the grammar string but not in the list. The string itself is simple, so the
  // refusal comes later, when the node array is assembled.
  WordGrammarInfoList *unknown_word = MakeWgil({{"call", "k ao l", 1.0}}, "call home");
  WordGrammarInfoList *no_pron = MakeWgil({{"call", nullptr, 1.0}});
  struct Case {
    WordGrammarInfoList *wgil;
    WordSet *inventory;
    // One refusal may write several messages, from the inner cause to the step that gave up. Each
    // is searched for on its own, so other output around it does no harm.
    std::vector<const char *> messages;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, {"NULL WGIL input.\n"}},
      {empty, nullptr, {"WGIL contains no words.\n"}},
      {yes_no, &no_pause_model, {"Cannot find context-independent model (-)\n", "Couldn't create per word node arrays.\n"}},
      {unknown_word, nullptr, {"Couldn't assemble node array for grammar g.\n", "Couldn't compile node array.\n"}},
      {no_pron, nullptr, {"Couldn't add word \"call\" to dictionary with pron \"(null)\".\n"}},
  };
  for (const Case &k : cases) {
    OutputCapture capture;
    Compiled c(CompileWordGrammarIntoNodeArray(k.wgil, k.inventory, "g", 0, kPause, 1));
    capture.Stop();
    EXPECT_EQ(c.set, nullptr);
    for (const char *message : k.messages) EXPECT_NE(capture.err().find(message), std::string::npos) << capture.err();
  }
  // The cases only borrow the lists, which are freed once here after the last compile. The null
  // list of the first case is not among them.
  for (WordGrammarInfoList *l : {yes_no, empty, unknown_word, no_pron}) WGILDelete(l);
}

TEST(CompileWordGrammar, OptimisedNetworksAcceptTheListsWords) {
  WordGrammarInfoList *wgil =
      MakeWgil({{"two", "t uw", 1.0}, {"ten", "t eh n", 1.0}, {"tin", "t ih n", 1.0}, {"one", "w ah n", 1.0}});
  for (int optimise : {0, 1}) {
    Compiled c(CompileWordGrammarIntoNodeArray(wgil, nullptr, nullptr, optimise, kPause, 1));
    ASSERT_NE(c.set, nullptr);
    const NODE_ARRAY *a = c.set->arrays[0];
    // A null grammar name is replaced by this text.
    EXPECT_STREQ(a->name, "no name");
    EXPECT_NE(a->nodes[a->final].flags & NODE_NETWORK_END, 0);
    // Both settings must accept the same four words; optimising may merge nodes but must not add
    // or lose a word.
    EXPECT_EQ(WordSequences(a, c.set), (Sequences{{"one"}, {"ten"}, {"tin"}, {"two"}})) << optimise;
    if (optimise) {
      // The three words beginning with t share one first phone node.
      int t_nodes = 0;
      for (int i = 0; i < a->num_nodes; ++i) t_nodes += a->nodes[i].model != 0 && ModelOf(c.set, a->nodes[i]) == "t";
      EXPECT_EQ(t_nodes, 1);
    }
  }
  WGILDelete(wgil);
}

// Holds three graphs for the tests below. "main" enters the subgrammar "digit" and loops back for
// another digit before the closing pause, "digit" chooses between "one" and "two", and "other" has
// the label NAMES where a dynamic grammar goes. The graphs, labels, control and grammar list
// belong to the fixture and are freed in its destructor, after the compiled sets that are local to
// a test.
class CompilePfsgTest : public ::testing::Test {
 protected:
  CompilePfsgTest() : lexicon_({{"-pau-", "sil"}, {"one", "w ah n"}, {"two", "t uw"}}, nullptr) {
    pfsgs_ = MakePfsgArray({{"main", {"NULL", "digit", "-pau-"}, {{0, 1, 0}, {1, 0, 0}, {1, 2, 0}}},
                            {"digit", {"NULL", "one", "two", "NULL"}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}},
                            {"other", {"NULL", "NAMES", "two"}, {{0, 1, 0}, {1, 2, 0}}}});
    labels_ = NewDynamicGrammarLabels();
    // The label array stores plain pointers, so each text is duplicated here and freed one by one
    // before the array is deleted.
    labels_->Append(STRDUP("NAMES"));
    control_ = PfsgControlCreate();
  }
  ~CompilePfsgTest() override {
    PfsgDeletePfsgArray(pfsgs_);
    for (int i = 0; i < labels_->Count(); ++i) FREE((*labels_)[i]);
    delete labels_;
    PfsgControlFree(control_);
    FreeGrammarList(names_);
  }
  // Stores a new list in names_ without freeing the old one, so a test that compiles again must
  // call FreeGrammarList first. The phonetic models are always passed as null; a test that needs
  // them calls CompilePfsg itself.
  Nodes *Compile(std::vector<const char *> grammars, int unflattened, int dynamic, int expansion_count = 0,
                 const char *const *expansion = nullptr) {
    names_ = NewGrammarList(1);
    for (const char *g : grammars) AddToGrammarList(names_, g);
    return CompilePfsg(control_, pfsgs_, names_, lexicon_.networks(), nullptr, 2, 1, 1, 0, 0, unflattened, labels_,
                       nullptr, expansion_count, expansion, dynamic);
  }

  Lexicon lexicon_;
  PFSG_ARRAY *pfsgs_ = nullptr;
  ResizableArray<char *> *labels_ = nullptr;
  PFSG_CONTROL *control_ = nullptr;
  GRAMMAR_LIST *names_ = nullptr;
};

TEST_F(CompilePfsgTest, FlattenedStaticResultKeepsTheLanguageAndALabelCopy) {
  Compiled c(Compile({"main", "other"}, 0, 0));
  ASSERT_NE(c.set, nullptr);
  // The cast is valid because the dynamic argument was 0, which gives a static result.
  auto *set = static_cast<StaticNodes *>(c.set);
  ASSERT_EQ(set->num_arrays, 2);
  EXPECT_EQ(set->shared, 0);
  ASSERT_EQ(set->labels->Count(), 1);
  EXPECT_STREQ((*set->labels)[0], "NAMES");
  // Equal text at a different address shows that the set has its own copy and does not depend on
  // the fixture's labels.
  EXPECT_NE((*set->labels)[0], (*labels_)[0]);
  EXPECT_EQ(set->HasDynamicGrammars(), 1);
  // One or two, repeated, then optional pauses.
  const Sequences main = WordSequences(set->FindNodeArray("main"), set);
  for (const Sequences::value_type &words : std::vector<Sequences::value_type>{
           {"one"}, {"two"}, {"two", "one"}, {"one", "one", "two"}}) {
    EXPECT_TRUE(main.count(words)) << words.size();
  }
  for (const Sequences::value_type &words : main) {
    EXPECT_FALSE(words.empty());
    for (const std::string &w : words) EXPECT_TRUE(w == "one" || w == "two") << w;
  }
  // NAMES has no words yet and shows up as a slot, numbered by its position in the label array.
  EXPECT_EQ(WordSequences(set->FindNodeArray("other"), set), (Sequences{{"<slot 0>", "two"}}));
}

TEST_F(CompilePfsgTest, UnflattenedGrammarsShareOneArray) {
  Compiled c(Compile({"main", "other"}, 1, 0));
  ASSERT_NE(c.set, nullptr);
  ASSERT_EQ(c.set->num_arrays, 2);
  EXPECT_EQ(c.set->shared, 1);
  // There are two array entries, but both point to the same nodes. The entries stay usable by
  // name, and each still accepts only its own language.
  EXPECT_EQ(c.set->arrays[0]->nodes, c.set->arrays[1]->nodes);
  EXPECT_EQ(WordSequences(c.set->FindNodeArray("other"), c.set), (Sequences{{"<slot 0>", "two"}}));
}

TEST_F(CompilePfsgTest, CrossWordModellingKeepsTheWordSequences) {
  // The plain network gives the reference; the two other ways of handling word boundaries are
  // measured against its word sequences.
  Compiled plain(Compile({"main"}, 0, 1));
  ASSERT_NE(plain.set, nullptr);
  const Sequences expected = WordSequences(plain.set->arrays[0], plain.set);
  FreeGrammarList(names_);
  // Expansion: boundary phones take models of their neighbours where the model set has them.
  WordList phonetic_models({"w", "ah", "n", "t", "uw", "sil", "n]t", "uw]w", "n]w", "uw]t"});
  const char *const main_only[] = {"main"};
  names_ = NewGrammarList(1);
  AddToGrammarList(names_, "main");
  OutputCapture capture;
  Compiled expanded(CompilePfsg(control_, pfsgs_, names_, lexicon_.networks(), nullptr, 2, 1, 1, 0, 0, 0, labels_,
                                &phonetic_models, 1, main_only, 1));
  capture.Stop();
  ASSERT_NE(expanded.set, nullptr) << capture.err();
  EXPECT_NE(capture.out().find("\tExpanding grammar main for crossword modeling\n\n"), std::string::npos);
  EXPECT_EQ(WordSequences(expanded.set->arrays[0], expanded.set), expected);
  FreeGrammarList(names_);
  // Precompiled connections lead word ends straight to the next words.
  PfsgSetStaticCrossWordConnections(control_, 1);
  Compiled connected(Compile({"main"}, 0, 1));
  ASSERT_NE(connected.set, nullptr);
  EXPECT_EQ(WordSequences(connected.set->arrays[0], connected.set), expected);
}

TEST_F(CompilePfsgTest, RefusalsLeaveNoResult) {
  const char *const main_only[] = {"main"};
  {
    // Expansion needs the model set.
    OutputCapture capture;
    // The helper passes no phonetic models, so asking for the expansion of "main" has to fail.
    Compiled c(Compile({"main"}, 0, 1, 1, main_only));
    capture.Stop();
    EXPECT_EQ(c.set, nullptr);
    EXPECT_NE(capture.err().find("Couldn't assemble node array for grammar main.\n"), std::string::npos)
        << capture.err();
  }
  FreeGrammarList(names_);
  {
    OutputCapture capture;
    // "main" alone would compile, but one unknown name makes the whole call fail instead of giving
    // a partial set.
    Compiled c(Compile({"main", "missing"}, 0, 1));
    capture.Stop();
    EXPECT_EQ(c.set, nullptr);
    EXPECT_NE(capture.err().find("Couldn't assemble node array for grammar missing.\n"), std::string::npos);
  }
  FreeGrammarList(names_);
  {
    // Unflattened grammars are not expanded, and say so once.
    OutputCapture capture;
    // Here the request for expansion is only ignored with a message, and the network is still
    // built.
    Compiled c(Compile({"main", "other"}, 1, 0, 1, main_only));
    capture.Stop();
    EXPECT_NE(c.set, nullptr);
    const std::string message = "Cross word expansion is not supported with  dont_flatten option\n";
    const std::size_t first = capture.err().find(message);
    EXPECT_NE(first, std::string::npos);
    // The second search starts one character after the first hit, so a repeated message would be
    // found even though two grammars were compiled.
    EXPECT_EQ(capture.err().find(message, first + 1), std::string::npos);
  }
}

}  // namespace
}  // namespace mivra_test
