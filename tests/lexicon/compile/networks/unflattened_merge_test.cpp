// Merging shared beginnings across calls in an unflattened array: languages and best weights of
// every grammar stay as they were, while equivalent first phones reached through different calls
// become one node.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "lexicon/networks/grammar_list.h"
#include "lexicon/compile/node_array_optimizer.h"
#include "lexicon/compile/optimizer_context.h"
#include "lexicon/compile/pfsg_assembly.h"
#include "lexicon/compile/unflattened_merge.h"
#include "network_fixtures.h"
#include "support/capture.h"
#include "support/network_language.h"

namespace mivra_test {
namespace {

using Languages = std::vector<std::map<std::vector<std::string>, long>>;

// The token a node emits, with its word when word-final: what the merge must not tell apart.
std::string TokenOf(const Nodes *set, const NODE &node) {
  // Two nodes count as equal when these strings are equal. The word enters only for a word-final
  // node, so the "k" of "cat" and the "k" of "cap" both give "k", while the last phone of "cat"
  // gives "t/cat".
  std::string token = ModelOf(set, node);
  if ((node.flags & NODE_WORD_FINAL) != 0) {
    token += '/';
    token += get_symbol_name(set->word_symbols, node.word);
  }
  return token;
}

// The phone nodes that can give the first token of the grammar: reached from its initial node
// through null nodes and into calls.
std::vector<int> FirstPhoneNodes(const NODE_ARRAY *array, int from) {
  // The order of the result follows the stack and carries no meaning; callers only count or search
  // it.
  std::vector<int> out, stack{from};
  std::set<int> seen;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    // The range test comes before the node is read, so a broken index is dropped. The insertion
    // marks the node in the same step, which ends the walk on loops and lists a node reached by
    // two ways once.
    if (i < 0 || i >= array->num_nodes || !seen.insert(i).second) continue;
    const NODE &node = array->nodes[i];
    // For a static link `word` is not a word but the index of the node where the called network
    // starts. The successors of the link are left out, because they follow the called network;
    // this counts on that network giving at least one phone.
    if (NodeFlagsAreStaticLink(node.flags)) {
      stack.push_back(node.word);
    } else if ((node.flags & NODE_NULL) != 0) {
      for (int k = 0; k < node.num_succs; ++k) stack.push_back(NaSuccIndex(node.succs[k]));
    } else if ((node.flags & NODE_LINK) == 0) {
      out.push_back(i);
    }
  }
  return out;
}

// How many first-phone nodes there are, and how many of them emit a token another one does too.
std::pair<int, int> FirstPhoneSharing(const Nodes *set, const NODE_ARRAY *array) {
  std::map<std::string, int> tokens;
  const std::vector<int> firsts = FirstPhoneNodes(array, array->initial);
  for (int i : firsts) ++tokens[TokenOf(set, array->nodes[i])];
  int repeated = 0;
  // A repeated token adds all its nodes, not just the surplus ones: first phones k, k, d give {3,
  // 2}. The second number is therefore 0 when all first tokens differ, and otherwise at least 2.
  for (const auto &[token, n] : tokens) repeated += n > 1 ? n : 0;
  return {static_cast<int>(firsts.size()), repeated};
}

// The reachable nodes (from every grammar's initial node) whose model is `model`.
int ModelNodes(const Nodes *set, const std::string &model) {
  // One array stands for the whole set because the grammars share their node records and differ in
  // where they start. Indices from any grammar's initial node are thus valid in array 0.
  const NODE_ARRAY *array = set->arrays[0];
  std::vector<int> stack;
  for (int g = 0; g < set->num_arrays; ++g) stack.push_back(set->arrays[g]->initial);
  std::set<int> seen;
  int count = 0;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    if (i < 0 || i >= array->num_nodes || !seen.insert(i).second) continue;
    const NODE &node = array->nodes[i];
    if ((node.flags & (NODE_NULL | NODE_LINK)) == 0 && ModelOf(set, node) == model) ++count;
    // Unlike in FirstPhoneNodes, both the called network and what follows the call are walked,
    // since any reachable node counts. A network called from several places still adds its nodes
    // once, through `seen`.
    if (NodeFlagsAreStaticLink(node.flags)) stack.push_back(node.word);
    for (int k = 0; k < node.num_succs; ++k) stack.push_back(NaSuccIndex(node.succs[k]));
  }
  return count;
}

// Fixture that owns one built set of grammars at a time. Build replaces the set,
// OptimizeKeepingLanguages changes it in place, and the tests then inspect the nodes through
// `result_`. The grammar list, the grammars and the compiled arrays are raw pointers released by
// Reset, so a test may call Build as often as it likes.
class UnflattenedMerge : public ::testing::Test {
 protected:
  // The words are chosen to overlap: five share a first "k" with "cat", "cap" and "cat" agree for
  // two phones, and "cab" has two pronunciations that part after the "k". "at", "ox", "dog" and
  // "doc" supply other beginnings.
  UnflattenedMerge()
      : lexicon_({{"-pau-", "sil"},
                  {"cat", "k ae t"},
                  {"cap", "k ae p"},
                  {"cab", "k ae b"},
                  {"cab", "k aa b"},
                  {"kit", "k ih t"},
                  {"dog", "d ao g"},
                  {"doc", "d ao k"},
                  {"at", "ae t"},
                  {"ox", "aa k s"},
                  {"hum-pau", "k ae t"},
                  {"@reject@", "k ae t"}},
                 nullptr) {}
  ~UnflattenedMerge() override { Reset(); }

  // Setting each pointer to null matters as much as the release: the destructor and the next Build
  // both come through here and would otherwise free the same object twice.
  void Reset() {
    delete result_;
    result_ = nullptr;
    FreeGrammarList(names_);
    names_ = nullptr;
    if (pfsgs_ != nullptr) PfsgDeletePfsgArray(pfsgs_);
    pfsgs_ = nullptr;
  }

  // Returns false at the first grammar that can't be assembled. What was made up to then stays in
  // the members until the next Reset, so callers assert on the result before they look at
  // `result_`.
  bool Build(const std::vector<PfsgSpec> &specs, const std::vector<std::string> &grammars) {
    Reset();
    pfsgs_ = MakePfsgArray(specs);
    names_ = NewGrammarList(static_cast<int>(grammars.size()));
    for (const std::string &g : grammars) AddToGrammarList(names_, g.c_str());
    result_ = new StaticNodes("COMPILED-NODE-ARRAYS", names_->count, 1, nullptr,
                              copy_symbol_table(lexicon_.networks()->word_symbols),
                              copy_symbol_table(lexicon_.networks()->model_symbols));
    // The arrays are added in the order of `names_`, because the assembly below takes a single
    // index g for both. All of them are in place before the first grammar is assembled into the
    // set.
    for (int g = 0; g < names_->count; ++g) result_->AddNodeArray(NaNodeArrayNew(names_->names[g], 0, -1, -1, 1));
    OutputCapture capture;
    for (int g = 0; g < names_->count; ++g) {
      if (!PfsgAssembleUnflattenedNodeArrayFromPfsgArray(result_, g, pfsgs_, lexicon_.networks(), nullptr, names_)) {
        return false;
      }
    }
    return true;
  }

  // Gives one map for each grammar, from token sequence to its best weight. Paths that say the
  // same thing fall into one entry, so joining them is no difference, whereas a lost sentence or a
  // shifted weight is.
  Languages Language() const {
    Languages out;
    LanguageBounds bounds;
    // The limits must exceed what the grammars can say, or two cut-off languages would be
    // compared. The longest sentences here are two words of three phones, six phones in all, which
    // stays below 10; the check on `truncated` guards this.
    bounds.max_tokens = 10;
    bounds.max_calls = 6;
    for (int g = 0; g < result_->num_arrays; ++g) {
      const NetworkLanguage language = EnumerateLanguage(result_->arrays[g], result_->model_symbols,
                                                         result_->word_symbols, bounds);
      // EXPECT is used since the ASSERT macros return without a value and so can't stand in a
      // function that returns one.
      EXPECT_FALSE(language.truncated) << g;
      EXPECT_FALSE(language.paths.empty()) << g;
      out.push_back(language.Best());
    }
    return out;
  }

  // Only array 0 is handed over, as the other grammars use the same nodes. A failing ASSERT leaves
  // this helper but not the test that called it, so the checks after it still run.
  void Optimize(int keep = 1) {
    OutputCapture capture;
    ASSERT_EQ(OptimizeNodeArray(result_, result_->arrays[0], nullptr, 2, 1, keep, 0, 0, 1), 1);
  }

  // Optimises and checks that every grammar keeps its language and best weights, that the
  // grammars still share one set of records, and that every successor lies inside the array.
  void OptimizeKeepingLanguages(const std::string &what) {
    // The language is taken as plain values before the call, because the optimiser rewrites the
    // nodes in place and nothing of the old network can be read afterwards.
    const Languages before = Language();
    Optimize();
    const Languages after = Language();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t g = 0; g < before.size(); ++g) {
      EXPECT_EQ(DescribeDifference(before[g], after[g]), "") << what << ", grammar " << g;
    }
    const NODE_ARRAY *shared = result_->arrays[0];
    // The optimiser was given array 0 alone, so this shows that the other grammars were carried
    // along. Had one kept an old pointer or node count, its language would be read from outdated
    // records.
    for (int g = 1; g < result_->num_arrays; ++g) {
      EXPECT_EQ(result_->arrays[g]->nodes, shared->nodes) << what;
      EXPECT_EQ(result_->arrays[g]->num_nodes, shared->num_nodes) << what;
    }
    for (int i = 0; i < shared->num_nodes; ++i) {
      const NODE &node = shared->nodes[i];
      for (int k = 0; k < node.num_succs; ++k) ASSERT_LT(NaSuccIndex(node.succs[k]), shared->num_nodes) << what;
      // The target of a call is a node index held in `word`, not among the successors. It has to
      // be renumbered with them when nodes move, hence a check of its own.
      if (NodeFlagsAreStaticLink(node.flags)) {
        ASSERT_LT(node.word, shared->num_nodes) << what;
      }
    }
  }

  Lexicon lexicon_;
  PFSG_ARRAY *pfsgs_ = nullptr;
  GRAMMAR_LIST *names_ = nullptr;
  StaticNodes *result_ = nullptr;
};

// A grammar of parallel items between two null nodes.
PfsgSpec Choice(const std::string &name, const std::vector<std::string> &items, const std::vector<int> &weights = {}) {
  // Node 0 is the start, the items take 1 to n, and n + 1 is the end. Choice("pets", {"cat",
  // "dog"}, {0, 2}) gives 0 to 1 with weight 0, 0 to 2 with weight 2, and 1 and 2 to 3 with weight
  // 0.
  PfsgSpec shape{name, {"NULL"}, {}};
  for (std::size_t k = 0; k < items.size(); ++k) shape.nodes.push_back(items[k]);
  shape.nodes.push_back("NULL");
  const int end = static_cast<int>(items.size()) + 1;
  for (int k = 1; k < end; ++k) {
    const std::size_t w = static_cast<std::size_t>(k - 1);
    // Weights sit on the way into an item, in front of its first phone, which is what makes
    // merging first phones hard. Missing weights count as 0 and surplus ones are ignored, so
    // callers may pass three for two items.
    shape.transitions.push_back({0, k, w < weights.size() ? weights[w] : 0});
    shape.transitions.push_back({k, end, 0});
  }
  return shape;
}

TEST_F(UnflattenedMerge, FirstPhonesReachedThroughDifferentCallsBecomeOneNode) {
  struct Case {
    std::string what;
    std::vector<PfsgSpec> pfsgs;
    std::vector<std::string> grammars;
    int k_nodes_after;  // reachable "k" nodes afterwards; -1 when not checked
  };
  // In the first case "cat" costs 2 + 0, "dog" 2 + 1 and "cap" 0. Once "cat" and "cap" share their
  // "k", the difference of 2 can't stay in front of it and has to appear where the two words part.
  // In the case with two grammars only "one" has a word beside the call, so joining "pets" with
  // "cap" there must not let "two" say "cap".
  const std::vector<Case> cases = {
      {"a call beside a word", {Choice("main", {"pets", "cap"}, {2, 0}), Choice("pets", {"cat", "dog"}, {0, 1})},
       {"main"}, 1},
      {"two calls used once each", {Choice("main", {"a", "b"}, {0, 3}), Choice("a", {"cat"}), Choice("b", {"kit"})},
       {"main"}, 1},
      {"a call inside a call", {Choice("main", {"outer", "cab"}, {1, 0}), Choice("outer", {"inner", "ox"}),
        Choice("inner", {"cat", "doc"}, {4, 0})},
       {"main"}, -1},
      {"one subgrammar, two grammars, one with a word beside it",
       {Choice("one", {"pets", "cap"}), Choice("two", {"pets", "ox"}), Choice("pets", {"cat", "dog"}, {0, 2})},
       {"one", "two"}, -1},
      // The call of "s1" ends "tail" but also leads on, so the call keeps its network end.
      {"a call that ends its caller", {Choice("main", {"tail", "cap"}),
        {"tail", {"NULL", "s1", "ox", "NULL"}, {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}}, 0, 1},
        Choice("s1", {"cat", "kit"}, {1, 0})},
       {"main"}, -1},
      {"a subgrammar called twice in parallel", {Choice("main", {"pets", "pets", "kit"}, {0, 1, 2}),
        Choice("pets", {"cat", "dog"})},
       {"main"}, -1},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(Build(c.pfsgs, c.grammars)) << c.what;
    std::vector<std::pair<int, int>> before;
    for (int g = 0; g < result_->num_arrays; ++g) before.push_back(FirstPhoneSharing(result_, result_->arrays[g]));
    // Without a repeated first phone the case would pass with no merging at all. Only grammar 0 is
    // held to this: in the case with two grammars, "two" starts with "k", "d" and "aa" and has
    // nothing to join.
    ASSERT_GT(before[0].second, 0) << c.what << ": the case must share a first phone";
    OptimizeKeepingLanguages(c.what);
    for (int g = 0; g < result_->num_arrays; ++g) {
      const auto after = FirstPhoneSharing(result_, result_->arrays[g]);
      EXPECT_EQ(after.second, 0) << c.what << ", grammar " << g;
      // Equality is allowed, because a grammar that had no repeated first phone may keep as many
      // first nodes as before.
      EXPECT_LE(after.first, before[static_cast<std::size_t>(g)].first) << c.what << ", grammar " << g;
    }
    if (c.k_nodes_after >= 0) {
      EXPECT_EQ(ModelNodes(result_, "k"), c.k_nodes_after) << c.what;
    }
  }
}

// The weights 1 and 0 lie on the two calls, ahead of both shared phones. With a single "k" and a
// single "ae" left, the extra 1 of "cat" can only be charged after the "ae", on the way to "t";
// the language check confirms that it is.
TEST_F(UnflattenedMerge, SecondPhonesOfMergedPathsAreMergedToo) {
  // "cat" inside one call and "cap" inside another share "k ae": both phones become one node
  // each, the last phones stay apart.
  ASSERT_TRUE(Build({Choice("main", {"a", "b"}, {1, 0}), Choice("a", {"cat"}), Choice("b", {"cap"})}, {"main"}));
  EXPECT_EQ(ModelNodes(result_, "ae"), 2);
  OptimizeKeepingLanguages("k ae t, k ae p");
  EXPECT_EQ(ModelNodes(result_, "k"), 1);
  EXPECT_EQ(ModelNodes(result_, "ae"), 1);
  EXPECT_EQ(ModelNodes(result_, "t"), 1);
  EXPECT_EQ(ModelNodes(result_, "p"), 1);
}

// Both sides are tested at once: in "one" the call of "pets" shares "k" with "cap" and has to be
// merged, while "zoo", which starts with "d" and "aa", stands beside them and must stay a shared
// network.
TEST_F(UnflattenedMerge, ACallWithNothingToShareIsLeftAsItWas) {
  // "zoo" shares no first phone with anything beside it; both grammars keep calling the one
  // network, and no second node leads into its words.
  ASSERT_TRUE(Build({Choice("one", {"pets", "cap", "zoo"}), Choice("two", {"zoo", "cat"}),
                     Choice("pets", {"cat", "kit"}), Choice("zoo", {"dog", "ox"}, {1, 0})},
                    {"one", "two"}));
  OptimizeKeepingLanguages("zoo beside pets");
  const NODE_ARRAY *array = result_->arrays[0];
  int into_zoo = 0;
  for (int i = 0; i < array->num_nodes; ++i) {
    const NODE &node = array->nodes[i];
    // The entry of "zoo" is recognised by its shape, a null node that leads directly to both "d"
    // and "aa". The whole array is searched, so a second copy of that entry would raise the count
    // to 2 wherever it was.
    if ((node.flags & NODE_NULL) == 0) continue;
    bool d = false, aa = false;
    for (int k = 0; k < node.num_succs; ++k) {
      const std::string model = ModelOf(result_, array->nodes[NaSuccIndex(node.succs[k])]);
      d = d || model == "d";
      aa = aa || model == "aa";
    }
    into_zoo += d && aa ? 1 : 0;
  }
  EXPECT_EQ(into_zoo, 1);
  EXPECT_EQ(FirstPhoneSharing(result_, result_->arrays[0]).second, 0);
}

// Here the usual goal is reversed, and a repeated first phone is the right outcome. The first
// phones are the "k" of "cat", the "k" of the special word and the "d" of "dog", and the two "k"
// nodes have to stay apart.
TEST_F(UnflattenedMerge, PauseAndRejectWordsAreNeverMerged) {
  // "hum-pau" and "@reject@" are spoken like "cat"; only the real word may share its phones.
  for (const std::string &word : {std::string("hum-pau"), std::string("@reject@")}) {
    ASSERT_TRUE(Build({Choice("main", {"pets", word}), Choice("pets", {"cat", "dog"})}, {"main"})) << word;
    OptimizeKeepingLanguages(word);
    int k_of_word = 0;
    const NODE_ARRAY *array = result_->arrays[0];
    for (int i : FirstPhoneNodes(array, array->initial)) {
      const NODE &node = array->nodes[i];
      // The word is read from the node itself, since TokenOf leaves it out for a phone that isn't
      // word-final and would show both nodes as plain "k".
      if (ModelOf(result_, node) == "k" && std::string(get_symbol_name(result_->word_symbols, node.word)) == word) {
        ++k_of_word;
      }
    }
    EXPECT_EQ(k_of_word, 1) << word;
    // Exactly the two "k" nodes still repeat: the one counted above and that of "cat".
    EXPECT_EQ(FirstPhoneSharing(result_, array).second, 2) << word;
  }
}

TEST_F(UnflattenedMerge, RandomGrammarsSharingSubgrammarsKeepTheirLanguages) {
  const std::vector<std::string> words = {"cat", "cap", "cab", "kit", "dog", "doc", "at", "ox"};
  int shared_before = 0, shared_after = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    // Each seed starts its own generator, so a failure can be repeated from the seed in its
    // message without running the seeds before it.
    std::mt19937 random(seed);
    auto pick = [&](const std::vector<std::string> &from) { return from[random() % from.size()]; };
    auto weight = [&]() { return static_cast<int>(random() % 5); };
    // "s1" holds words, "s2" words and a call of "s1"; both grammars may call either, more
    // than once, and sequences of two items appear.
    std::vector<PfsgSpec> pfsgs;
    for (const std::string name : {"g1", "g2"}) {
      PfsgSpec g{name, {"NULL"}, {}};
      const int alternatives = 2 + static_cast<int>(random() % 3);
      std::vector<int> ends;
      for (int a = 0; a < alternatives; ++a) {
        const int first = static_cast<int>(g.nodes.size());
        // "s1" is listed twice to be drawn half of the time. That makes parallel calls of one
        // network, and of "s2" which calls it again, frequent.
        g.nodes.push_back(pick({"s1", "s2", "s1", pick(words)}));
        g.transitions.push_back({0, first, weight()});
        int last = first;
        // One alternative in three gets a second item. It is appended right after the first, so
        // its index is first + 1. When "NULL" is drawn the item says nothing and only adds its
        // weight.
        if (random() % 3 == 0) {
          g.nodes.push_back(pick({"s1", pick(words), "NULL"}));
          g.transitions.push_back({first, last + 1, weight()});
          last = first + 1;
        }
        ends.push_back(last);
      }
      const int end = static_cast<int>(g.nodes.size());
      g.nodes.push_back("NULL");
      for (int e : ends) g.transitions.push_back({e, end, weight()});
      pfsgs.push_back(g);
    }
    // The same word may be drawn twice, which gives two paths with one sentence and perhaps
    // different weights; only the better weight has to survive.
    std::vector<std::string> s1_items = {pick(words), pick(words)};
    if (random() % 2 == 0) s1_items.push_back(pick(words));
    pfsgs.push_back(Choice("s1", s1_items, {weight(), weight(), weight()}));
    pfsgs.push_back(Choice("s2", {"s1", pick(words), pick(words)}, {weight(), weight(), weight()}));
    ASSERT_TRUE(Build(pfsgs, {"g1", "g2"})) << seed;
    for (int g = 0; g < 2; ++g) shared_before += FirstPhoneSharing(result_, result_->arrays[g]).second;
    OptimizeKeepingLanguages("seed " + std::to_string(seed));
    for (int g = 0; g < 2; ++g) {
      const int repeated = FirstPhoneSharing(result_, result_->arrays[g]).second;
      EXPECT_EQ(repeated, 0) << "seed " << seed << ", grammar " << g;
      shared_after += repeated;
    }
  }
  // Guards the test itself: if the random grammars seldom shared a first phone, the zero below
  // would prove little.
  EXPECT_GT(shared_before, 100);
  EXPECT_EQ(shared_after, 0);
}

// Passes 0 for `keep`, so only the token sequences are compared and not their weights. Shared
// first phones still have to be merged.
TEST_F(UnflattenedMerge, WithoutProbabilitiesTheSentencesStay) {
  ASSERT_TRUE(Build({Choice("main", {"pets", "cap", "cab"}, {3, 0, 1}), Choice("pets", {"cat", "kit"}, {2, 0})},
                    {"main"}));
  LanguageBounds bounds;
  const auto before = EnumerateLanguage(result_->arrays[0], result_->model_symbols, result_->word_symbols, bounds);
  Optimize(0);
  const auto after = EnumerateLanguage(result_->arrays[0], result_->model_symbols, result_->word_symbols, bounds);
  EXPECT_EQ(before.Sequences(), after.Sequences());
  EXPECT_EQ(FirstPhoneSharing(result_, result_->arrays[0]).second, 0);
}

// Hand-made networks the compiler would never build: the merging must stay inside the array,
// finish, and keep what can be said.
TEST(UnflattenedMergeMalformed, BrokenLinksAndLoopsEndTheWalkWithoutHarm) {
  const std::uint16_t link = NODE_LINK, null = NODE_NULL, initial = NODE_WORD_INITIAL, fin = NODE_WORD_FINAL;
  struct Case {
    std::string what;
    std::vector<HandNode> nodes;
  };
  // A row holds the flags, the phone, the word, the successors as index and weight, and for a link
  // the index it calls. The first case calls node 99 in an array of four. The others return to a
  // node without passing a phone, so a walk that waits for a phone before it stops would not end.
  const std::vector<Case> cases = {
      {"a link past the end", {{null, "", "", {{1, 0}, {2, 0}}},
                               {link, "", "", {{3, 0}}, 99},
                               {initial | fin, "k", "cat", {{3, 0}}},
                               {null, "", "", {}}}},
      {"a link that calls itself", {{null, "", "", {{1, 0}, {2, 0}}},
                                    {link, "", "", {{3, 0}}, 1},
                                    {initial | fin, "k", "cat", {{3, 0}}},
                                    {null, "", "", {}}}},
      {"null nodes in a circle", {{null, "", "", {{1, 0}, {4, 0}}},
                                  {null, "", "", {{2, 0}}},
                                  {null, "", "", {{1, 0}, {3, 0}}},
                                  {initial | fin, "k", "cat", {{5, 0}}},
                                  {initial | fin, "k", "cat", {{5, 1}}},
                                  {null, "", "", {}}}},
      {"two calls of a network that calls itself first",
       {{null, "", "", {{1, 0}, {2, 0}}},
        {link, "", "", {{6, 0}}, 3},
        {link, "", "", {{6, 0}}, 3},
        {null, "", "", {{4, 0}, {5, 0}}},
        {link, "", "", {{5, 0}}, 3},
        {initial | fin | NODE_NETWORK_END, "k", "cat", {}},
        {null, "", "", {}}}},
  };
  for (const Case &c : cases) {
    HandNetwork network(c.nodes, 0, static_cast<int>(c.nodes.size()) - 1);
    LanguageBounds bounds;
    // A network that calls itself has no longest chain of calls, so the enumeration is cut at 3.
    // Both languages are taken under the same limits, and for the same reason `truncated` isn't
    // checked here.
    bounds.max_calls = 3;
    const auto before = EnumerateLanguage(network.array(), network.set()->model_symbols,
                                          network.set()->word_symbols, bounds);
    {
      OutputCapture capture;
      ASSERT_EQ(OptimizeNodeArray(network.set(), network.array(), nullptr, 2, 1, 1, 0, 0, 1), 1) << c.what;
    }
    const NODE_ARRAY *array = network.array();
    for (int i = 0; i < array->num_nodes; ++i) {
      for (int k = 0; k < array->nodes[i].num_succs; ++k) {
        // Only successors are checked. The targets of links are left out, because the first case
        // has one outside the array from the start.
        ASSERT_LT(NaSuccIndex(array->nodes[i].succs[k]), array->num_nodes) << c.what;
      }
    }
    const auto after = EnumerateLanguage(array, network.set()->model_symbols, network.set()->word_symbols, bounds);
    EXPECT_EQ(before.Sequences(), after.Sequences()) << c.what;
  }
}

TEST(UnflattenedMergeMalformed, LoopHeadsAreWhereACycleReentersTheWalk) {
  const std::uint16_t null = NODE_NULL, fin = NODE_WORD_FINAL;
  // 0 -> 1 -> 2 -> 1 (a loop re-entering at 1), 2 -> 3; a link 4 (reached from nowhere) calls 5,
  // which leads to itself.
  HandNetwork network({{null, "", "", {{1, 0}}},
                       {fin, "k", "cat", {{2, 0}}},
                       {fin, "t", "cat", {{1, 0}, {3, 0}}},
                       {null, "", "", {}},
                       {NODE_LINK, "", "", {}, 5},
                       {fin, "d", "dog", {{5, 0}}}},
                      0, 3);
  // MarkLoopHeads is called directly, with nothing but the array filled in.
  OptimizerContext context;
  context.array = network.array();
  MarkLoopHeads(&context);
  // One entry for each node, by index. Node 1 is marked because 2 leads back to it, and node 5
  // because it follows itself. Node 2 lies on the loop too but is entered only from 1, so it is no
  // head. Node 5 can't be reached from node 0, which shows that the marking covers more than the
  // initial node's paths.
  EXPECT_EQ(context.loop_heads, (std::vector<char>{0, 1, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace mivra_test
