// Optimising an unflattened array, in which every grammar shares one array and links call the
// shared networks: the languages of all grammars stay as they were, counted through the calls.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lexicon/networks/grammar_list.h"
#include "lexicon/compile/node_array_optimizer.h"
#include "lexicon/compile/pfsg_assembly.h"
#include "network_fixtures.h"
#include "support/capture.h"
#include "support/network_language.h"

namespace mivra_test {
namespace {

// Counts over the whole array, whether or not a grammar reaches the link, so the counts before and
// after optimising can be compared directly.
int StaticLinks(const NODE_ARRAY *array) {
  int links = 0;
  for (int i = 0; i < array->num_nodes; ++i) links += NodeFlagsAreStaticLink(array->nodes[i].flags) ? 1 : 0;
  return links;
}

// Fixture that holds one built set of grammars and frees it at the end of the test. Build
// overwrites the pointers without releasing what they held, so a test that builds again has to
// free the three objects and set them to null first.
class Unflattened : public ::testing::Test {
 protected:
  Unflattened()
      : lexicon_({{"-pau-", "sil"}, {"cat", "k ae t"}, {"cap", "k ae p"}, {"dog", "d ao g"}, {"ox", "aa k s"}},
                 nullptr) {}
  ~Unflattened() override {
    delete result_;
    FreeGrammarList(names_);
    if (pfsgs_ != nullptr) PfsgDeletePfsgArray(pfsgs_);
  }
  bool Build(const std::vector<PfsgSpec> &specs, const std::vector<std::string> &grammars) {
    pfsgs_ = MakePfsgArray(specs);
    names_ = NewGrammarList(static_cast<int>(grammars.size()));
    for (const std::string &g : grammars) AddToGrammarList(names_, g.c_str());
    result_ = new StaticNodes("COMPILED-NODE-ARRAYS", names_->count, 1, nullptr,
                              copy_symbol_table(lexicon_.networks()->word_symbols),
                              copy_symbol_table(lexicon_.networks()->model_symbols));
    // Arrays are added in the order of `names_`, since the assembly uses the same index g for the
    // grammar's name and its array.
    for (int g = 0; g < names_->count; ++g) result_->AddNodeArray(NaNodeArrayNew(names_->names[g], 0, -1, -1, 1));
    for (int g = 0; g < names_->count; ++g) {
      if (!PfsgAssembleUnflattenedNodeArrayFromPfsgArray(result_, g, pfsgs_, lexicon_.networks(), labels_, names_)) {
        return false;
      }
    }
    return true;
  }
  // Returns plain values, one map from token sequence to best weight for each grammar, so a result
  // taken before Optimize stays valid after the nodes are rewritten. The comparison means
  // something only if the enumeration was complete, hence the check on `truncated`.
  std::vector<std::map<std::vector<std::string>, long>> Languages() const {
    std::vector<std::map<std::vector<std::string>, long>> out;
    for (int g = 0; g < result_->num_arrays; ++g) {
      const NetworkLanguage language =
          EnumerateLanguage(result_->arrays[g], result_->model_symbols, result_->word_symbols);
      EXPECT_FALSE(language.truncated);
      out.push_back(language.Best());
    }
    return out;
  }
  // Array 0 is enough, because the grammars share its nodes. Whether the result is right is judged
  // by the callers, from the languages.
  void Optimize() {
    OutputCapture capture;
    OptimizeNodeArray(result_, result_->arrays[0], nullptr, 2, 1, 1, 0, 0, 1);
  }

  Lexicon lexicon_;
  PFSG_ARRAY *pfsgs_ = nullptr;
  GRAMMAR_LIST *names_ = nullptr;
  StaticNodes *result_ = nullptr;
  // Handed to the assembly as it is; the fixture neither sets nor frees it.
  ResizableArray<char *> *labels_ = nullptr;
};

TEST_F(Unflattened, SharedSubgrammarsStaySharedAndATailCallBecomesAJump) {
  // Three calls are written here: "one" calls "pets", "two" calls "more", and "more" calls "pets".
  // Only the last stands at the end of a called network, where returning to "more" would just
  // return again, so a jump can replace it. "two" then says "ox cap" and "cat" or "dog", with 3
  // added for "cat".
  ASSERT_TRUE(Build({{"one", {"NULL", "pets", "-pau-"}, {{0, 1, 0}, {1, 2, 0}}},
                     {"two", {"NULL", "ox", "more"}, {{0, 1, 0}, {1, 2, 0}}},
                     {"more", {"NULL", "cap", "pets", "NULL"}, {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}}},
                     {"pets", {"NULL", "cat", "dog", "NULL"}, {{0, 1, 3}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}}},
                    {"one", "two"}));
  const auto before = Languages();
  const int links = StaticLinks(result_->arrays[0]);
  Optimize();
  const auto after = Languages();
  ASSERT_EQ(after.size(), 2u);
  for (std::size_t g = 0; g < 2; ++g) EXPECT_EQ(DescribeDifference(before[g], after[g]), "") << g;
  // The pointers themselves are compared: equal contents in two separate arrays would mean that
  // the sharing was lost.
  EXPECT_EQ(result_->arrays[1]->nodes, result_->arrays[0]->nodes);
  EXPECT_EQ(result_->arrays[1]->num_nodes, result_->arrays[0]->num_nodes);
  // The call of "pets" that ends "more" became a jump; the other calls stay.
  EXPECT_EQ(StaticLinks(result_->arrays[0]), links - 1);
  // One copy of the subgrammar's words.
  int cats = 0;
  for (int i = 0; i < result_->arrays[0]->num_nodes; ++i) {
    const NODE &node = result_->arrays[0]->nodes[i];
    // Looking only at word-final nodes counts a word once instead of once for each of its phones.
    // Expanding "pets" into its callers would give more than one.
    if ((node.flags & NODE_WORD_FINAL) != 0 && std::string(get_symbol_name(result_->word_symbols, node.word)) == "cat") {
      ++cats;
    }
  }
  EXPECT_EQ(cats, 1);
}

TEST_F(Unflattened, RandomGrammarsKeepTheirLanguagesThroughTheCalls) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    auto word = [&]() { return std::vector<std::string>{"cat", "cap", "dog", "ox", "pets", "-pau-"}[random() % 6]; };
    PfsgSpec main{"main", {"NULL", word(), word(), word(), "NULL"}, {}};
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 5; ++j) {
        // Transitions only lead forward, so no loop arises and the languages stay finite.
        // Neighbours are linked in any case, which keeps the last node reachable; one in three of
        // the longer jumps is added, even 0 to 4, which skips all words.
        if (j == i + 1 || random() % 3 == 0) main.transitions.push_back({i, j, static_cast<int>(random() % 5)});
      }
    }
    PfsgSpec pets{"pets", {"NULL", word(), word(), "NULL"},
                  {{0, 1, static_cast<int>(random() % 5)}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}};
    // A "pets" inside "pets" would be a network that calls itself, with sentences of any length,
    // and the enumeration would be cut short. Such a draw becomes "cat".
    for (std::string &name : pets.nodes) {
      if (name == "pets") name = "cat";
    }
    ASSERT_TRUE(Build({main, pets}, {"main"})) << seed;
    const auto before = Languages();
    Optimize();
    EXPECT_EQ(DescribeDifference(before[0], Languages()[0]), "") << "seed " << seed;
    // The next Build would overwrite these pointers, so the set is released here. They are set to
    // null because the destructor runs after the last round and would free them again.
    delete result_;
    result_ = nullptr;
    FreeGrammarList(names_);
    names_ = nullptr;
    PfsgDeletePfsgArray(pfsgs_);
    pfsgs_ = nullptr;
  }
}

}  // namespace
}  // namespace mivra_test
