/*
 * Small grammars are assembled into node arrays, optimized in place and then examined by model
 * name, since node numbers may change on the way. The fixture holds the lexicon, the grammar and
 * the result set, and Assemble has to run before Optimize because it creates the set that Optimize
 * works on. Where merging is expected, the best weight of each sequence is also compared before
 * and after. The last test needs no network and feeds plain successor lists to the duplicate
 * removal.
 */
#include "lexicon/compile/node_array_optimizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/compile/pfsg_assembly.h"
#include "network_fixtures.h"
#include "support/capture.h"
#include "support/network_language.h"

namespace mivra_test {
namespace {

using SuccList = std::vector<std::pair<int, int>>;

// Assemble is meant to be called once per test: it stores the grammar and the set in members that
// the destructor releases once.
class Optimizer : public ::testing::Test {
 protected:
  // The words are chosen for their overlaps: "cat" and "kid" begin with the same phone, while "at"
  // and "bat" end with the same two.
  Optimizer()
      : lexicon_({{"-pau-", "sil"}, {"cat", "k ae t"}, {"kid", "k ih d"}, {"at", "ae t"}, {"bat", "b ae t"}}, nullptr) {}
  ~Optimizer() override {
    delete result_;
    if (pfsgs_ != nullptr) PfsgDeletePfsgArray(pfsgs_);
  }
  NODE_ARRAY *Assemble(const PfsgSpec &shape) {
    pfsgs_ = MakePfsgArray({shape});
    result_ = MakeResultSet(lexicon_.networks());
    NODE_ARRAY *array = PfsgAssembleNodeArrayFromPfsg(&pfsgs_->pfsgs[0], pfsgs_, nullptr, lexicon_.networks(), nullptr);
    // The set takes over the array, so tests must not delete what Assemble returns.
    result_->AddNodeArray(array);
    return array;
  }
  // The fixed arguments are a threshold of 2, exact model comparison and no statistics.
  int Optimize(NODE_ARRAY *array, int keep, int mode = 0) {
    return OptimizeNodeArray(result_, array, nullptr, 2, 1, keep, mode, 0, 0);
  }
  std::vector<int> NodesWithModel(const NODE_ARRAY *array, const std::string &model) const {
    std::vector<int> out;
    for (int i = 0; i < array->num_nodes; ++i) {
      if (ModelOf(result_, array->nodes[i]) == model) out.push_back(i);
    }
    return out;
  }
  // This returns the weight of the first transition found into the target, so it is meaningful
  // when the target has a single incoming one. -999 marks a target that nothing enters.
  int IncomingWeight(const NODE_ARRAY *array, int target) const {
    for (int i = 0; i < array->num_nodes; ++i) {
      for (const auto &[t, w] : Succs(array->nodes[i])) {
        if (t == target) return w;
      }
    }
    return -999;
  }

  Lexicon lexicon_;
  PFSG_ARRAY *pfsgs_ = nullptr;
  DynamicNodes *result_ = nullptr;
};

TEST_F(Optimizer, WordsSharingTheirFirstPhoneShareItsNode) {
  NODE_ARRAY *array = Assemble({"g", {"NULL", "cat", "kid", "NULL"}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}});
  ASSERT_NE(array, nullptr);
  const auto before = EnumerateLanguage(array, result_->model_symbols, result_->word_symbols).Best();
  OutputCapture capture;
  EXPECT_EQ(Optimize(array, 1), 1);
  capture.Stop();
  const std::vector<int> k = NodesWithModel(array, "k");
  // The count is asserted rather than expected because k[0] is used as an index below.
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(NodesWithModel(array, "ae").size(), 1u);
  EXPECT_EQ(NodesWithModel(array, "ih").size(), 1u);
  // The shared node now branches to "ae" and "ih", and the initial node, which had two successors,
  // keeps one.
  EXPECT_EQ(array->nodes[k[0]].num_succs, 2);
  EXPECT_EQ(array->nodes[array->initial].num_succs, 1);
  EXPECT_EQ(DescribeDifference(before, EnumerateLanguage(array, result_->model_symbols, result_->word_symbols).Best()),
            "");
}

TEST_F(Optimizer, UnequalWeightsMoveBehindTheSharedNode) {
  // Probabilities 0.5 and 0.25.
  NODE_ARRAY *array = Assemble({"g", {"NULL", "cat", "kid", "NULL"}, {{0, 1, 7}, {0, 2, 14}, {1, 3, 0}, {2, 3, 0}}});
  const auto before = EnumerateLanguage(array, result_->model_symbols, result_->word_symbols).Best();
  OutputCapture capture;
  Optimize(array, 1);
  capture.Stop();
  const std::vector<int> k = NodesWithModel(array, "k"), ae = NodesWithModel(array, "ae"), ih = NodesWithModel(array, "ih");
  ASSERT_EQ(k.size(), 1u);
  ASSERT_EQ(ae.size(), 1u);
  ASSERT_EQ(ih.size(), 1u);
  // The shared node is entered with the better weight, 7. The rest of the other one, 14 - 7 = 7,
  // moves onto the transition to "ih", so "cat" still costs 7 + 0 and "kid" 7 + 7.
  EXPECT_EQ(IncomingWeight(array, k[0]), 7);
  std::vector<std::pair<int, int>> succs = Succs(array->nodes[k[0]]);
  std::sort(succs.begin(), succs.end());
  // Node numbers are not fixed, so the expected pairs are ordered by index. With "ae" at 3 and
  // "ih" at 5 they would be {3, 0} and {5, 7}.
  EXPECT_EQ(succs, (SuccList{{std::min(ae[0], ih[0]), ae[0] < ih[0] ? 0 : 7},
                             {std::max(ae[0], ih[0]), ae[0] < ih[0] ? 7 : 0}}));
  EXPECT_EQ(DescribeDifference(before, EnumerateLanguage(array, result_->model_symbols, result_->word_symbols).Best()),
            "");
}

// Both words end in "t" before the same null node, but a merged node could no longer tell which
// word had been spoken.
TEST_F(Optimizer, WordEndsOfDifferentWordsStayApart) {
  NODE_ARRAY *array = Assemble({"g", {"NULL", "at", "bat", "NULL"}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}});
  OutputCapture capture;
  Optimize(array, 1);
  capture.Stop();
  EXPECT_EQ(NodesWithModel(array, "t").size(), 2u);
}

TEST_F(Optimizer, OnlyInitialAndFinalRemainWhenNothingElseIsReachable) {
  NODE_ARRAY *array = Assemble({"g", {"NULL", "NULL", "cat"}, {{2, 1, 0}}, 0, 1});
  // The five nodes are two nulls and the three phones of "cat". The sole transition leaves "cat",
  // so nothing can be reached from the initial node; the final node must survive even so.
  ASSERT_EQ(array->num_nodes, 5);
  OutputCapture capture;
  Optimize(array, 1);
  capture.Stop();
  EXPECT_EQ(array->num_nodes, 2);
  EXPECT_EQ(array->initial, 0);
  EXPECT_EQ(array->final, 1);
}

TEST_F(Optimizer, ModeTwoLeavesTheArrayAsItWas) {
  NODE_ARRAY *array = Assemble({"g", {"NULL", "cat", "kid", "NULL"}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}});
  // The copy is taken before the call and never joins the result set, so this test deletes it
  // itself.
  NODE_ARRAY *copy = NaNodeArrayCopy(array);
  EXPECT_EQ(Optimize(array, 1, 2), 1);
  ASSERT_EQ(array->num_nodes, copy->num_nodes);
  for (int i = 0; i < array->num_nodes; ++i) {
    EXPECT_EQ(Succs(array->nodes[i]), Succs(copy->nodes[i]));
    EXPECT_EQ(array->nodes[i].flags, copy->nodes[i].flags);
    EXPECT_EQ(array->nodes[i].model, copy->nodes[i].model);
  }
  NaNodeArrayDelete(copy, 1);
}

TEST_F(Optimizer, VerboseStatisticsGoToStandardOutput) {
  NODE_ARRAY *array = Assemble({"g", {"NULL", "cat", "kid", "NULL"}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}});
  OutputCapture capture;
  OptimizeNodeArray(result_, array, nullptr, 2, 1, 1, 0, 1, 0);
  capture.Stop();
  const std::vector<std::string> lines = capture.OutLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "\tNode array optimization on g (8 nodes) ... ");
  // A search with rfind from position 0 tests for a prefix. The numbers in this line and in the
  // second "Merged" line are left open, while the successor merge is fixed at 1, the second "k".
  EXPECT_EQ(lines[1].rfind("\t\tRemoved ", 0), 0u);
  EXPECT_EQ(lines[2], "\t\tMerged 1 successor nodes");
  EXPECT_EQ(lines[3].rfind("\t\tMerged ", 0), 0u);
  EXPECT_EQ(lines[5], "");
}

// A smaller number is a more probable weight, so 1 wins over 3 and -1 over 2. With keep at 0 the
// merged transition gets weight 0 instead. The third case shows that equal targets need not be
// adjacent on input and that the result is ordered by target.
TEST(DuplicateSuccessors, RunsToOneTargetKeepTheMostProbableWeight) {
  struct Case {
    std::vector<std::pair<int, int>> in;
    int keep;
    std::vector<std::pair<int, int>> out;
  };
  const Case cases[] = {
      {{{4, 3}, {4, 1}}, 1, {{4, 1}}},
      {{{4, 3}, {4, 1}}, 0, {{4, 0}}},
      {{{9, 2}, {1, 5}, {9, -1}, {1, 5}}, 1, {{1, 5}, {9, -1}}},
      {{{2, 6}}, 1, {{2, 6}}},
  };
  for (const Case &c : cases) {
    std::vector<SUCC> succs;
    for (const auto &[t, w] : c.in) succs.push_back(NaMakeSucc(static_cast<std::uint32_t>(t), w));
    // The list is rewritten in place, and just the first n entries are valid afterwards.
    const int n = RemoveDuplicateSuccessors(succs.data(), static_cast<int>(succs.size()), c.keep);
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < n; ++k) out.emplace_back(NaSuccIndex(succs[k]), NaSuccWeight(succs[k]));
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace mivra_test
