/*
 * Each null-skipping pass is run on a tiny network written out node by node, and the successor
 * lists it leaves are compared entry by entry. The passes redirect transitions around null nodes
 * and add up the weights on the way, so the expected values can be worked out by hand. Order
 * within a list is compared too, which shows where added transitions go. The last test covers the
 * comparisons of nodes and pause words directly.
 */
#include "lexicon/compile/null_skipping.h"

#include <gtest/gtest.h>

#include "lexicon/compile/optimizer_context.h"
#include "network_fixtures.h"
#include "support/capture.h"
#include "support/network_language.h"

namespace mivra_test {
namespace {

using SuccList = std::vector<std::pair<int, int>>;
constexpr std::uint16_t kNull = NODE_NULL;

// The wrapper gives this pass the same signature as the one-predecessor pass, so both can be run
// from one loop. The array is the one context field it sets.
int SkipOneSucc(NODE_ARRAY *array) {
  OptimizerContext context;
  context.array = array;
  return PfsgSkipOverOneSuccNulls(&context);
}

TEST(NullSkipping, ASingleSuccessorNullIsBypassedWithTheWeightsMultiplied) {
  HandNetwork net({{0, "a", "", {{1, 3}, {3, 0}}}, {kNull, "", "", {{2, 2}}}, {0, "b", "", {{3, 0}}}, {kNull, "", "", {}}},
                  0, 3);
  ASSERT_EQ(SkipOneSucc(net.array()), 1);
  EXPECT_EQ(Succs(net.array()->nodes[0]), (SuccList{{2, byte_log_multiply(2, 3)}, {3, 0}}));
  // Weights are logarithmic, so multiplying probabilities adds them: 3 into the null node and 2
  // out of it make 5.
  EXPECT_EQ(byte_log_multiply(2, 3), 5);
}

TEST(NullSkipping, AChainOfNullNodesIsBypassedCompletely) {
  HandNetwork net({{0, "a", "", {{1, 1}}},
                   {kNull, "", "", {{2, 1}}},
                   {kNull, "", "", {{3, 1}}},
                   {kNull, "", "", {{4, 1}}},
                   {0, "b", "", {}}},
                  0, 4);
  ASSERT_EQ(SkipOneSucc(net.array()), 1);
  // The four transitions of weight 1 add up to 4, so the bypass must follow the chain to its end
  // and not stop at the next null node.
  EXPECT_EQ(Succs(net.array()->nodes[0]), (SuccList{{4, 4}}));
}

TEST(NullSkipping, ProtectedNullNodesKeepTheirIncomingTransitions) {
  // A network end, a dynamic slot and the array's final node, each with one successor.
  for (std::uint16_t flags : {std::uint16_t(kNull | NODE_NETWORK_END),
                              std::uint16_t(kNull | NODE_LINK | NODE_DYNAMIC_SLOT), std::uint16_t(kNull)}) {
    // A plain null node is protected here by being the final node. The other two are protected by
    // their flags, so the final node is moved out of the way to 3.
    const int final = flags == kNull ? 1 : 3;
    HandNetwork net({{0, "a", "", {{1, 0}}}, {flags, "", "", {{2, 0}}}, {0, "b", "", {{3, 0}}}, {kNull, "", "", {}}},
                    0, final);
    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type. Both passes run on the same network, which must stay unchanged after each.
    for (int (*skip)(NODE_ARRAY *) : {+[](NODE_ARRAY *a) { return SkipOneSucc(a); },
                                      +[](NODE_ARRAY *a) { return PfsgSkipOverOnePredNulls(a); }}) {
      ASSERT_EQ(skip(net.array()), 1);
      EXPECT_EQ(Succs(net.array()->nodes[0]), (SuccList{{1, 0}})) << flags;
    }
  }
}

TEST(NullSkipping, ALinkIsRetargetedThroughANullWithAZeroWeight) {
  HandNetwork net({{kNull, "", "", {{1, 0}}},
                   {NODE_LINK, "", "", {{4, 0}}, 2},
                   {kNull, "", "", {{3, 0}}},
                   {NODE_NETWORK_END, "c", "", {}},
                   {kNull, "", "", {}}},
                  0, 4);
  ASSERT_EQ(SkipOneSucc(net.array()), 1);
  // A link names its target as a bare index in the word field, with no room for a weight. The null
  // node at 2 passes on to 3 at weight 0, so moving the link loses nothing.
  EXPECT_EQ(net.array()->nodes[1].word, 3);
}

TEST(NullSkipping, OnePredecessorNullsAreBypassedButSharedOnesStay) {
  // Node 1 has one predecessor and two successors; node 4 has two predecessors.
  HandNetwork net({{0, "a", "", {{1, 2}, {4, 0}}},
                   {kNull, "", "", {{2, 1}, {3, 4}}},
                   {0, "b", "", {{4, 0}}},
                   {0, "c", "", {{4, 0}}},
                   {kNull, "", "", {{5, 0}}},
                   {0, "d", "", {{6, 0}}},
                   {kNull, "", "", {}}},
                  0, 6);
  ASSERT_EQ(PfsgSkipOverOnePredNulls(net.array()), 1);
  // The first replacement takes the old slot, 2 + 1 = 3, and the second is appended, 2 + 4 = 6.
  // This is why node 4 stands between them.
  EXPECT_EQ(Succs(net.array()->nodes[0]), (SuccList{{2, 3}, {4, 0}, {3, 6}}));
  EXPECT_EQ(Succs(net.array()->nodes[2]), (SuccList{{4, 0}}));
  EXPECT_EQ(Succs(net.array()->nodes[3]), (SuccList{{4, 0}}));
}

TEST(NullSkipping, WordBeginNodesAreBypassedExceptThoseOfPauses) {
  const std::uint16_t begin = kNull | NODE_WORD_START;
  HandNetwork net({{kNull, "", "", {{1, 2}, {4, 0}}},
                   {begin, "", "either", {{2, 1}, {3, 0}}},
                   {NODE_WORD_INITIAL, "iy", "either", {{6, 0}}},
                   {NODE_WORD_INITIAL, "ay", "either", {{6, 0}}},
                   {begin, "", "-pau-", {{5, 0}}},
                   {NODE_WORD_INITIAL, "sil", "-pau-", {{6, 0}}},
                   {kNull, "", "", {}}},
                  0, 6);
  OutputCapture capture;
  ASSERT_EQ(PfsgSkipOverWordInitialNulls(net.array(), net.set()->word_symbols), 1);
  capture.Stop();
  // The begin node of "either" is replaced by its two phones at 2 + 1 = 3 and 2 + 0 = 2. The
  // transition to the pause's begin node 4 is left alone.
  EXPECT_EQ(Succs(net.array()->nodes[0]), (SuccList{{2, 3}, {4, 0}, {3, 2}}));
  EXPECT_NE(capture.err().find("optimizing transitions in node-array hand\n"), std::string::npos);
}

// With the last argument at 1 the whole model name must match; at 0 the part in brackets is
// enough. Links match when their targets do, and a link does not match a phone node even in the
// loose comparison.
TEST(NullSkipping, EquivalenceComparesLinkTargetsOrModelNames) {
  HandNetwork net({{0, "a[b]c", "", {}},
                   {0, "x[b]y", "", {}},
                   {0, "a[b]c", "", {}},
                   {NODE_LINK, "", "", {}, 0},
                   {NODE_LINK, "", "", {}, 0},
                   {NODE_LINK, "", "", {}, 1}},
                  0, 0);
  const NODE *n = net.array()->nodes;
  const SYMBOL_TABLE *models = net.set()->model_symbols;
  EXPECT_EQ(NodesEquivalent(&n[0], &n[2], models, 1), 1);
  EXPECT_EQ(NodesEquivalent(&n[0], &n[1], models, 1), 0);
  EXPECT_EQ(NodesEquivalent(&n[0], &n[1], models, 0), 1);
  EXPECT_EQ(NodesEquivalent(&n[3], &n[4], models, 1), 1);
  EXPECT_EQ(NodesEquivalent(&n[3], &n[5], models, 1), 0);
  EXPECT_EQ(NodesEquivalent(&n[3], &n[0], models, 0), 0);
  EXPECT_TRUE(IsPauseWord("-pau-"));
  EXPECT_TRUE(IsPauseWord("in-pau"));
  // The hyphen before "pau" is required, and further text after the closing hyphen rules the word
  // out.
  EXPECT_FALSE(IsPauseWord("pau"));
  EXPECT_FALSE(IsPauseWord("-pau-x"));
}

}  // namespace
}  // namespace mivra_test
