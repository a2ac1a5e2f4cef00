// Every rewrite of a network keeps its language: on seeded random word grammars, the paths (and
// their weights) before and after are compared by the language helper.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lexicon/compile/cross_word.h"
#include "lexicon/compile/node_array_optimizer.h"
#include "lexicon/compile/null_skipping.h"
#include "lexicon/compile/optimizer_context.h"
#include "lexicon/compile/pfsg_assembly.h"
#include "network_fixtures.h"
#include "support/capture.h"
#include "support/network_language.h"

namespace mivra_test {
namespace {

// Seeds run from 1 to this number in each test, and failure messages print the seed so that one
// grammar can be replayed alone. The draws are fixed by the seed, but the order left by
// std::shuffle may differ between standard libraries.
constexpr int kSeeds = 200;

// "cab" is listed twice, so its network holds two alternative pronunciations under one word. "x"
// and "y" are here as the pieces of "x-y", which has no entry of its own.
const std::vector<WordPron> &Prons() {
  static const std::vector<WordPron> prons = {
      {"-pau-", "sil"},     {"cat", "k ae t"}, {"cap", "k ae p"}, {"cab", "k ae b"}, {"cab", "k aa b"},
      {"at", "ae t"},       {"a", "ax"},       {"tack", "t ae k"}, {"x", "eh k s"},  {"y", "w ay"},
      {"kit", "k ih t"},    {"bat", "b ae t"},
  };
  return prons;
}
const std::vector<std::string> kWords = {"cat", "cap", "cab", "at", "a", "tack", "x-y", "kit", "bat"};

// The list is deliberately partial as the tests see it: "k[ae]t" and "k[ae]p" are present while
// "k[ae]b" is not, so a context wanted by "cab" has no exact entry. The object is static because
// the lexicon and the rewrites take its address.
OrderedWords &Inventory() {
  static OrderedWords inventory({"sil", "k", "ae", "t", "p", "b", "aa", "ax", "eh", "s", "w", "ay", "ih", "#[k]ae",
                                 "k[ae]t", "k[ae]p", "ae[t]#", "[ae]t", "#[t]ae", "t[ae]k", "k[ih]t", "b[ae]t"});
  return inventory;
}

// A main grammar of 3 to 7 nodes that may call "sub" and a dynamic label, with forward
// transitions, a few repeated ones, and loops back only from word nodes (so every loop passes
// a phone).
std::vector<PfsgSpec> RandomGrammar(unsigned seed, bool slots = true) {
  std::mt19937 random(seed);
  // Each call uses up one draw, so adding, removing or reordering calls changes the grammar of
  // every later step for the same seed.
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  auto weight = [&]() { return static_cast<int>(random() % 6); };
  PfsgSpec main{"main", {}, {}};
  const int n = 3 + static_cast<int>(random() % 5);
  for (int i = 0; i < n; ++i) {
    std::string name;
    if (i == 0) {
      name = "NULL";
    } else if (i == n - 1) {
      // A last node is a pause half of the time, NULL a quarter and a word a quarter, because the
      // second draw happens only after the first one fails.
      name = chance(50) ? "-pau-" : chance(50) ? "NULL" : kWords[random() % kWords.size()];
    } else {
      const int pick = static_cast<int>(random() % 100);
      // The bounds are cumulative: 20% NULL, 10% sub, 5% SLOT, 7% pause and the remaining 58%
      // words. A pick of 33 gives SLOT, or NULL when slots are off.
      name = pick < 20 ? "NULL" : pick < 30 ? "sub" : pick < 35 ? (slots ? "SLOT" : "NULL") : pick < 42 ? "-pau-"
                                                                          : kWords[random() % kWords.size()];
    }
    main.nodes.push_back(name);
  }
  // SLOT passes this test too, so a slot node may carry backward transitions. Turning slots off
  // can therefore change later draws as well as the name of the node.
  auto is_word = [&](int i) {
    const std::string &name = main.nodes[static_cast<std::size_t>(i)];
    return name != "NULL" && name != "-pau-" && name != "sub";
  };
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      // Neighbours are always joined, so the last node can be reached from each node. Longer jumps
      // are added with a chance of 30%.
      if (j == i + 1 || chance(30)) {
        main.transitions.push_back({i, j, weight()});
        // The parallel transition draws its own weight, which gives the optimizer duplicates whose
        // weights may differ.
        if (chance(10)) main.transitions.push_back({i, j, weight()});
      }
    }
    for (int j = 0; j <= i; ++j) {
      // The word test comes first, so no draw is spent on other nodes. With j equal to i this
      // makes a self-loop.
      if (is_word(i) && chance(12)) main.transitions.push_back({i, j, weight()});
    }
  }
  // A short way through, so that some sentence fits the bounds of the comparison.
  const int middle = 1 + static_cast<int>(random() % static_cast<unsigned>(n - 2));
  main.transitions.push_back({0, middle, weight()});
  // When middle is next to the last node, the chain above already joins them. With n = 3, middle
  // is 1 and nothing is added here.
  if (middle + 1 < n - 1) main.transitions.push_back({middle, n - 1, weight()});
  // Shuffling keeps the assembly from relying on transitions that arrive grouped by source or
  // sorted by target.
  std::shuffle(main.transitions.begin(), main.transitions.end(), random);
  PfsgSpec sub{"sub", {"NULL", kWords[random() % kWords.size()], kWords[random() % kWords.size()], "NULL"},
               {{0, 1, weight()}, {0, 2, weight()}, {1, 3, 0}, {2, 3, weight()}}};
  // The main grammar must come first, because Check assembles element 0 and passes the whole array
  // for looking up "sub".
  return {main, sub};
}

class LanguageProperty : public ::testing::Test {
 protected:
  LanguageProperty() : lexicon_(Prons(), &Inventory(), {"x-y"}) {
    labels_ = NewDynamicGrammarLabels();
    labels_->Append(STRDUP("SLOT"));
  }
  ~LanguageProperty() override {
    // The strings were duplicated by the fixture, so they are freed here while the array can still
    // be indexed.
    for (int i = 0; i < labels_->Count(); ++i) FREE((*labels_)[i]);
    delete labels_;
  }

  // Assembles the grammar of the seed, applies the rewrite and compares the languages.
  // `inspect` sees the rewritten array once output capture has ended.
  template <typename Rewrite>
  void Check(unsigned seed, bool exact, bool multiset, bool weights, Rewrite rewrite,
             const std::function<void(NODE_ARRAY *)> &inspect = nullptr, bool slots = true) {
    PFSG_ARRAY *pfsgs = MakePfsgArray(RandomGrammar(seed, slots));
    DynamicNodes *result = MakeResultSet(lexicon_.networks());
    OutputCapture capture;
    NODE_ARRAY *array = PfsgAssembleNodeArrayFromPfsg(&pfsgs->pfsgs[0], pfsgs, labels_, lexicon_.networks(), nullptr);
    ASSERT_NE(array, nullptr) << "seed " << seed;
    // From here the set owns the array, and deleting the set at the end of Check releases both.
    result->AddNodeArray(array);
    LanguageBounds bounds;
    bounds.max_tokens = 10;
    bounds.exact_models = exact;
    // The rewrite changes the array in place, so the language has to be recorded before it runs.
    const NetworkLanguage before = EnumerateLanguage(array, result->model_symbols, result->word_symbols, bounds);
    rewrite(result, array);
    const NetworkLanguage after = EnumerateLanguage(array, result->model_symbols, result->word_symbols, bounds);
    // Capture ends before the assertions so that their messages reach the real output.
    capture.Stop();
    ASSERT_FALSE(before.truncated) << "seed " << seed;
    ASSERT_FALSE(after.truncated) << "seed " << seed;
    // Two empty languages would compare equal and prove nothing, so the network must have at least
    // one path within the bounds.
    ASSERT_FALSE(before.paths.empty()) << "seed " << seed;
    // The strictest comparison that was asked for wins: all paths with their weights, then the
    // best weight of each sequence, then the sequences alone. With multiset set, the weights flag
    // has no effect.
    if (multiset) {
      EXPECT_EQ(before.paths, after.paths) << "seed " << seed;
    } else if (weights) {
      EXPECT_EQ(DescribeDifference(before.Best(), after.Best()), "") << "seed " << seed;
    } else {
      EXPECT_EQ(before.Sequences(), after.Sequences()) << "seed " << seed;
    }
    // A rewrite that drops or renumbers nodes must leave no successor index past the end of the
    // shortened array.
    for (int i = 0; i < array->num_nodes; ++i) {
      for (int k = 0; k < array->nodes[i].num_succs; ++k) {
        ASSERT_LT(NaSuccIndex(array->nodes[i].succs[k]), array->num_nodes) << "seed " << seed;
      }
    }
    if (inspect) inspect(array);
    delete result;
    PfsgDeletePfsgArray(pfsgs);
  }

  Lexicon lexicon_;
  ResizableArray<char *> *labels_ = nullptr;
};

// Bypassing a null node merges no paths, so the strictest comparison applies. Each of the three
// passes gets a freshly assembled network of the same seed and is judged alone.
TEST_F(LanguageProperty, NullSkippingKeepsEveryPathAndWeight) {
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    Check(seed, true, true, true, [](Nodes *, NODE_ARRAY *array) {
      OptimizerContext context;
      context.array = array;
      ASSERT_EQ(PfsgSkipOverOneSuccNulls(&context), 1);
    });
    Check(seed, true, true, true, [](Nodes *, NODE_ARRAY *array) { ASSERT_EQ(PfsgSkipOverOnePredNulls(array), 1); });
    Check(seed, true, true, true, [](Nodes *set, NODE_ARRAY *array) {
      ASSERT_EQ(PfsgSkipOverWordInitialNulls(array, set->word_symbols), 1);
    });
  }
}

// Merging nodes may fold equal sequences into one path, so path counts are not compared. Best
// weights are compared when keep is set; otherwise just the sequences are.
TEST_F(LanguageProperty, OptimisationKeepsTheLanguageInEveryMode) {
  struct Mode {
    int mode;
    int exact;
    int keep;
    int threshold;
  };
  const Mode modes[] = {{1, 1, 1, 2}, {0, 1, 1, 2}, {0, 1, 1, 1}, {0, 0, 1, 2}, {0, 1, 0, 2}, {1, 1, 0, 2}};
  for (const Mode &m : modes) {
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
      SCOPED_TRACE(testing::Message() << "mode " << m.mode << " exact " << m.exact << " keep " << m.keep
                                      << " threshold " << m.threshold);
      // The exact flag also sets how finely the helper tells models apart, since merging on
      // inexact equality may change which context a node names.
      Check(seed, m.exact != 0, false, m.keep != 0, [&](Nodes *set, NODE_ARRAY *array) {
        ASSERT_EQ(OptimizeNodeArray(set, array, &Inventory(), m.threshold, m.exact, m.keep, m.mode, 0, 0), 1);
      });
    }
  }
}

// Expansion replaces plain phone models by context-dependent ones, so models are compared
// inexactly while best weights must still agree. Slots are turned off for these grammars.
TEST_F(LanguageProperty, CrossWordExpansionKeepsThePhoneSequences) {
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    Check(
        seed, false, false, true,
        [&](Nodes *set, NODE_ARRAY *array) {
          PFSG_CONTROL *control = PfsgControlCreate();
          // The returned pointer must be the array passed in, because Check enumerates that same
          // array afterwards.
          EXPECT_EQ(PfsgExpandAndAssignCrossWordNodeArrayAndUpdateModelInventory(
                        control, &Inventory(), array, set->word_symbols, set->model_symbols, nullptr),
                    array);
          PfsgControlFree(control);
        },
        nullptr, false);
  }
}

TEST_F(LanguageProperty, OptimisedNetworksNeverGrowNorRepeatATransition) {
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    int before = 0;
    Check(
        seed, true, false, true,
        [&](Nodes *set, NODE_ARRAY *array) {
          // The size is taken before the rewrite and read by the inspection lambda, which Check
          // calls later in the same iteration.
          before = array->num_nodes;
          OptimizeNodeArray(set, array, &Inventory(), 2, 1, 1, 0, 0, 0);
        },
        [&](NODE_ARRAY *array) {
      EXPECT_LE(array->num_nodes, before) << "seed " << seed;
      for (int i = 0; i < array->num_nodes; ++i) {
        const NODE &node = array->nodes[i];
        std::vector<int> targets;
        for (int k = 0; k < node.num_succs; ++k) targets.push_back(NaSuccIndex(node.succs[k]));
        std::sort(targets.begin(), targets.end());
        // Sorting puts equal targets side by side: 4, 2, 4 becomes 2, 4, 4, and the pair of fours
        // is then found as a repeated transition.
        EXPECT_EQ(std::adjacent_find(targets.begin(), targets.end()), targets.end()) << "seed " << seed;
      }
        });
  }
}

}  // namespace
}  // namespace mivra_test
