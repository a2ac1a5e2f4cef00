/*
 * Checks the adapter that lets the n-best search read a grammar processor's record: finding nodes
 * in the current array, passing on the two weights, and turning a node's phonetic model into the
 * form used for rescoring. The records are plain structs on the stack, and the adapter works from
 * a pointer to them, so a test can change a field after construction and ask again.
 */
#include "recognizer/nbest/gp_nbest_grammar.h"

#include <gtest/gtest.h>

#include <vector>

#include "front-end/models/phonetic_models.h"
#include "front-end/scoring/obs_base.h"
#include "lexicon/networks/node_array.h"
#include "recognizer/grammar/gp_record.h"

namespace {

TEST(GpNBestGrammarTest, LocatesNodesOfTheCurrentArrayOnly) {
  std::vector<NODE> nodes(4);
  // The fifth and sixth values, 1 and 3, are the indexes of the initial and final node.
  NODE_ARRAY array{nullptr, 4, 4, 4, 1, 3, nodes.data(), 0};
  GRAMMAR_PROCESSOR gp{};
  gp.grammar = &array;
  gp.grammar_weight = 1.5f;
  gp.wtw = -40;
  GpNBestGrammar grammar(&gp);
  EXPECT_EQ(grammar.InitialNode(), &nodes[1]);
  EXPECT_EQ(grammar.FinalNode(), &nodes[3]);
  const NODE_ARRAY *found = nullptr;
  int index = -1;
  ASSERT_TRUE(grammar.Locate(&nodes[2], &found, &index));
  EXPECT_EQ(found, &array);
  EXPECT_EQ(index, 2);
  NODE outside{};
  EXPECT_FALSE(grammar.Locate(&outside, &found, &index));
  EXPECT_EQ(grammar.GrammarWeight(), 1.5f);
  EXPECT_EQ(grammar.WordTransitionWeight(), -40);
  array.final = 9;  // a final index past the array names no node
  EXPECT_EQ(grammar.FinalNode(), nullptr);
}

TEST(GpNBestGrammarTest, ThreeStateModelGivesItsTransitionsInOrder) {
  // File order differs from the order wanted: self 0, 0-1, self 1, 1-2, self 2.
  unsigned char from[] = {0, 1, 0, 2, 1};
  unsigned char to[] = {1, 2, 0, 2, 1};
  // Entry i runs from from[i] to to[i] with prob[i]. The third entry, 0 to 0 with -10, therefore
  // comes out first, and 2 to 2 with -50 comes out last.
  int prob[] = {-11, -22, -10, -50, -21};
  ObsDistribution d[3];
  ObsDistribution *rescoring[3] = {&d[0], &d[1], &d[2]};
  PHONETIC_MODEL model{};
  model.trans_from = from;
  model.trans_to = to;
  model.trans_prob = prob;
  model.num_trans = 5;
  model.output_prob = -60;
  model.num_states = 3;
  model.topology = TOPOLOGY_THREE_STATE;
  model.rescoring_distributions = rescoring;
  NODE node{};
  node.model = reinterpret_cast<std::intptr_t>(&model);
  GRAMMAR_PROCESSOR gp{};
  GpNBestGrammar grammar(&gp);
  NBestPhoneModel out;
  ASSERT_TRUE(grammar.PhoneModel(&node, &out));
  EXPECT_EQ(std::vector<int>(out.transitions, out.transitions + 5), (std::vector<int>{-10, -11, -21, -22, -50}));
  EXPECT_EQ(out.exit_weight, -60);
  // The same pointer comes back, not a copy, so the model's table has to outlive the result.
  EXPECT_EQ(out.distributions, rescoring);
  model.num_trans = 4;  // no self loop on the last state: not a model the rescoring pass decodes
  EXPECT_FALSE(grammar.PhoneModel(&node, &out));
  node.flags = NODE_NULL;
  EXPECT_FALSE(grammar.PhoneModel(&node, &out));
}

}  // namespace
