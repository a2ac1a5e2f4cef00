/*
 * Checks two steps of network compilation that look across word boundaries: linking word ends
 * directly to the words that follow, and choosing phone models by the neighbouring phones. The
 * first tests use small hand-built networks, where successors and weights can be followed exactly.
 * The Expansion fixture instead assembles a network from a small lexicon, records its language,
 * expands it and records the language again. Its tests then look at which models the nodes
 * received, and compare the best sequences from before and after.
 */
#include "lexicon/compile/cross_word.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lexicon/compile/model_names.h"
#include "lexicon/compile/pfsg_assembly.h"
#include "network_fixtures.h"
#include "support/capture.h"
#include "support/network_language.h"

namespace mivra_test {
namespace {

using SuccList = std::vector<std::pair<int, int>>;
constexpr std::uint16_t kNull = NODE_NULL;

// Repeated names collapse in the set, so it tells which names were reported but not how often.
class Collected : public WordCollector {
 public:
  int AddWord(const char *word) override {
    names.insert(word);
    return 1;
  }
  std::set<std::string> names;
};

// A word end, a null node with two successors, and two word beginnings.
std::vector<HandNode> WordEndBeforeTwoWords() {
  return {{kNull, "", "", {{1, 0}}},
          {NODE_WORD_INITIAL | NODE_WORD_FINAL, "a", "a", {{2, 3}}},
          {kNull, "", "", {{3, 1}, {4, 2}}},
          {NODE_WORD_INITIAL | NODE_WORD_FINAL, "b", "b", {{5, 0}}},
          {NODE_WORD_INITIAL | NODE_WORD_FINAL, "c", "c", {{5, 0}}},
          {kNull, "", "", {}}};
}

TEST(CrossWordConnections, TheThresholdBoundsTheFanOutThatIsFollowed) {
  PFSG_CONTROL *control = PfsgControlCreate();
  HandNetwork net(WordEndBeforeTwoWords(), 0, 5);
  int ok = 0;
  // Node 2 has two successors, more than the threshold of 1, so it is not followed. The result is
  // empty but ok stays 1, since this is a limit and not an error.
  EXPECT_TRUE(GetWordInitialSuccsOfWordFinal(control, net.array(), 1, 1, &ok).empty());
  EXPECT_EQ(ok, 1);
  const std::vector<SUCC> found = GetWordInitialSuccsOfWordFinal(control, net.array(), 1, 2, &ok);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(NaSuccIndex(found[0]), 3);
  // Weights add up along the path through the null node: 3 into it plus 1 out of it gives 4, and
  // for the other word 3 plus 2 gives 5.
  EXPECT_EQ(NaSuccWeight(found[0]), 4);
  EXPECT_EQ(NaSuccIndex(found[1]), 4);
  EXPECT_EQ(NaSuccWeight(found[1]), 5);
  // Not a word end: nothing, and no error.
  EXPECT_TRUE(GetWordInitialSuccsOfWordFinal(control, net.array(), 0, 2, &ok).empty());
  EXPECT_EQ(ok, 1);
  OutputCapture capture;
  // A threshold below 1 is an error, reported through ok as well as in the output.
  GetWordInitialSuccsOfWordFinal(control, net.array(), 1, 0, &ok);
  capture.Stop();
  EXPECT_EQ(ok, 0);
  EXPECT_NE(capture.err().find("illegal threshold (0)\n"), std::string::npos);

  // The lower threshold has to come first. It leaves the link to the null node in place, and the
  // second call then replaces that link in the same array.
  PfsgSetCrossWordThreshold(control, 1);
  PfsgPrecompileCrossWordConnections(control, net.array());
  EXPECT_EQ(Succs(net.array()->nodes[1]), (SuccList{{2, 3}}));
  PfsgSetCrossWordThreshold(control, 2);
  PfsgPrecompileCrossWordConnections(control, net.array());
  EXPECT_EQ(Succs(net.array()->nodes[1]), (SuccList{{3, 4}, {4, 5}}));
  // The other word ends lead to the final node.
  EXPECT_EQ(Succs(net.array()->nodes[3]), (SuccList{{5, 0}}));
  PfsgControlFree(control);
}

TEST(CrossWordConnections, ANullLoopIsReportedNotFatal) {
  // Nodes 2 and 3 are null nodes that point at each other, so following them never reaches a word
  // or the final node.
  PFSG_CONTROL *control = PfsgControlCreate();
  HandNetwork net({{kNull, "", "", {{1, 0}}},
                   {NODE_WORD_FINAL, "a", "a", {{2, 0}}},
                   {kNull, "", "", {{3, 0}}},
                   {kNull, "", "", {{2, 0}}},
                   {kNull, "", "", {}}},
                  0, 4);
  OutputCapture capture;
  EXPECT_EQ(PfsgPrecompileCrossWordConnections(control, net.array()), 1);
  capture.Stop();
  // After the search gives up, the word end keeps its original link and the call still returns 1.
  EXPECT_EQ(Succs(net.array()->nodes[1]), (SuccList{{2, 0}}));
  EXPECT_NE(capture.err().find("stack full"), std::string::npos) << capture.err();
  PfsgControlFree(control);
}

// A name such as "ae[t]k" stands for a "t" between "ae" and "k", and "#" marks a word boundary.
// Plain names such as "t" are there for phones whose context has no entry in the list.
class Expansion : public ::testing::Test {
 protected:
  Expansion()
      : models_({"sil", "ae", "t", "k", "ih", "p", "n", "b", "ae[t]k", "ae[t]p", "ae[t]b", "ae[t]#", "#[ae]t"}),
        lexicon_({{"-pau-", "sil"}, {"at", "ae t"}, {"kit", "k ih t"}, {"pin", "p ih n"}, {"bin", "b ih n"}},
                 nullptr) {}
  ~Expansion() override {
    delete result_;
    if (pfsgs_ != nullptr) PfsgDeletePfsgArray(pfsgs_);
  }
  // Meant for one call per test: the results are stored in members that the destructor frees, and
  // a second call would overwrite them.
  NODE_ARRAY *Expand(const PfsgSpec &shape, Collected *collected = nullptr) {
    pfsgs_ = MakePfsgArray({shape});
    result_ = MakeResultSet(lexicon_.networks());
    NODE_ARRAY *array = PfsgAssembleNodeArrayFromPfsg(&pfsgs_->pfsgs[0], pfsgs_, nullptr, lexicon_.networks(), nullptr);
    result_->AddNodeArray(array);
    LanguageBounds bounds;
    // Expansion changes the model names, so the two languages could not be compared if exact names
    // were required.
    bounds.exact_models = false;
    before_ = EnumerateLanguage(array, result_->model_symbols, result_->word_symbols, bounds);
    PFSG_CONTROL *control = PfsgControlCreate();
    NODE_ARRAY *expanded = PfsgExpandAndAssignCrossWordNodeArrayAndUpdateModelInventory(
        control, &models_, array, result_->word_symbols, result_->model_symbols, collected);
    PfsgControlFree(control);
    // Reads the array that was passed in, not the returned pointer, so the comparison relies on
    // the expansion changing that array in place.
    if (expanded != nullptr) after_ = EnumerateLanguage(array, result_->model_symbols, result_->word_symbols, bounds);
    return expanded;
  }
  // Null nodes are left out before the model is looked up; the result holds node indices, in
  // ascending order.
  std::vector<int> WithModel(const NODE_ARRAY *array, const std::string &model) const {
    std::vector<int> out;
    for (int i = 0; i < array->num_nodes; ++i) {
      if ((array->nodes[i].flags & NODE_NULL) == 0 && ModelOf(result_, array->nodes[i]) == model) out.push_back(i);
    }
    return out;
  }
  std::string Word(const NODE_ARRAY *array, int n) const {
    return get_symbol_name(result_->word_symbols, array->nodes[n].word);
  }

  OrderedWords models_;
  Lexicon lexicon_;
  PFSG_ARRAY *pfsgs_ = nullptr;
  DynamicNodes *result_ = nullptr;
  NetworkLanguage before_, after_;
};

TEST_F(Expansion, AWordEndBeforeThreeDifferentPhonesBecomesThreeNodes) {
  OutputCapture capture;
  Collected collected;
  NODE_ARRAY *array = Expand({"g", {"NULL", "at", "NULL", "kit", "pin", "bin", "NULL"},
                              {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {2, 4, 0}, {2, 5, 0}, {3, 6, 0}, {4, 6, 0}, {5, 6, 0}}},
                             &collected);
  capture.Stop();
  ASSERT_NE(array, nullptr) << capture.err();
  const std::pair<const char *, const char *> expected[] = {{"ae[t]k", "kit"}, {"ae[t]p", "pin"}, {"ae[t]b", "bin"}};
  for (const auto &[model, word] : expected) {
    const std::vector<int> nodes = WithModel(array, model);
    ASSERT_EQ(nodes.size(), 1u) << model;
    const NODE &t = array->nodes[nodes[0]];
    // Each copy of the final "t" keeps just the link to the word whose first phone matches its
    // model: "ae[t]k" leads to "kit" and not to "pin" or "bin".
    ASSERT_EQ(t.num_succs, 1) << model;
    EXPECT_EQ(Word(array, NaSuccIndex(t.succs[0])), word) << model;
  }
  // Just the last phone of "at" is split. Its first phone has one context, a boundary before and
  // "t" after, and stays a single node.
  EXPECT_EQ(WithModel(array, "#[ae]t").size(), 1u);
  EXPECT_EQ(collected.names.count("ae[t]k"), 1u);
  // The four words have 11 phones in all; the final "t" of "at" becomes three nodes instead of
  // one, which makes 13.
  EXPECT_NE(capture.err().find("Implemented 13 real nodes using 9 CI phonetic models\n"), std::string::npos)
      << capture.err();
  EXPECT_EQ(before_.Best(), after_.Best());
}

TEST_F(Expansion, AWordEndBeforeTheFinalNodeSeesAWordBoundary) {
  OutputCapture capture;
  NODE_ARRAY *array = Expand({"g", {"NULL", "at", "NULL"}, {{0, 1, 0}, {1, 2, 0}}});
  capture.Stop();
  ASSERT_NE(array, nullptr) << capture.err();
  // No word follows "at", just the final null node, so the right context of its "t" is the
  // boundary mark.
  EXPECT_EQ(WithModel(array, "ae[t]#").size(), 1u);
  EXPECT_EQ(before_.Best(), after_.Best());
}

TEST_F(Expansion, PauseNodesKeepTheirModels) {
  OutputCapture capture;
  NODE_ARRAY *array = Expand({"g", {"NULL", "-pau-", "kit", "-pau-"}, {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}}});
  capture.Stop();
  ASSERT_NE(array, nullptr) << capture.err();
  // Both pauses, at the start and at the end, keep the plain "sil" model even though one has "kit"
  // after it and the other before it.
  EXPECT_EQ(WithModel(array, "sil").size(), 2u);
  EXPECT_EQ(DescribeDifference(before_.Best(), after_.Best()), "");
}

}  // namespace
}  // namespace mivra_test
