/*
 * Follows a hypothesis record through its life: ActiveHypActivate takes it from storage, fills it
 * from its node, links it into the real or null list and enters it in the gstate map; deactivation
 * takes it out of both and puts it on the free list. Storage is there only once GpInitSentence has
 * run, so nearly every fixture test opens a sentence first and closes it with GpEndSentence. The
 * map tests exchange the map or the node array between sentences and check lookup, size and reuse.
 * Diagnostics are captured, since the refusals are told apart by their text.
 */
#include <gtest/gtest.h>

#include "front-end/models/phonetic_models.h"
#include "gp_fixture.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "lexicon/networks/node_array.h"
#include "utilities/lbuf.h"

using namespace gp_test;

namespace {

// Node flags are translated bit by bit, not copied. The four bits from 0x0020 to 0x0100 move up
// one place (0x0020 gives 0x040), the named ones map to HYP_ constants, and bits with no
// counterpart give 0. The last row combines five bits to show that the translations add up without
// disturbing each other.
TEST(ActiveHypFlags, EachNodeFlagGivesItsHypothesisFlag) {
  const std::pair<std::uint16_t, std::uint32_t> cases[] = {
      {0x0001, HYP_NULL},   {0x0008, HYP_REJECT}, {0x0010, HYP_NO_WTW},  {0x1000, HYP_DYNAMIC_EXIT},
      {0x0020, 0x040},      {0x0040, 0x080},      {0x0080, 0x100},       {0x0100, 0x200},
      {0x0002, 0},          {0x0004, 0},          {0x0200, 0},           {0x0400, 0},
      {0x0800, 0},          {0x2000, 0},          {0x1119, HYP_NULL | HYP_REJECT | HYP_NO_WTW | HYP_DYNAMIC_EXIT | 0x200},
  };
  for (const auto &[node_flags, hyp_flags] : cases) EXPECT_EQ(ActiveHypFlagsFromNode(node_flags), hyp_flags) << std::hex << node_flags;
}

// A block size of 0 is not an error: the list is still made, with 1024 hypotheses per block and a
// warning.
TEST(AvailableHypList, BelowOneHypothesisPerBlockTakesTheDefault) {
  mivra_test::OutputCapture capture;
  AVAILABLE_HYP_LIST *list = AvailableHypListNew(0);
  capture.Stop();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->hyps_per_block, 1024);
  EXPECT_NE(capture.err().find("WARNING: AvailableHypListNew: Illegal number of hyps per block=0. Using 1024."),
            std::string::npos);
  AvailableHypListFree(list);
}

class ActiveHypsTest : public GpFixture {
 protected:
  // Nodes 1 and 2 both get the three-state scratch model. Their topology bits are cleared because
  // the prepared ones describe the models being replaced, and a leftover bit would show up in the
  // exact flag comparison of the activation test.
  void SetUp() override {
    GpFixture::SetUp();
    gp_.reset(Create());
    ASSERT_NE(gp_, nullptr) << err_;
    model_.name = const_cast<char *>("m-a");
    model_.num_states = 3;
    // Scratch models of the test's own in place of the prepared ones.
    for (int i : {1, 2}) {
      gp_->grammar->nodes[i].model = reinterpret_cast<std::intptr_t>(&model_);
      gp_->grammar->nodes[i].flags &= static_cast<std::uint16_t>(~NODE_TOPOLOGY_MASK);
    }
  }
  // The processor has to go before the base fixture frees the vocabulary behind the phonetic
  // models. Left to the member destructors, it would be freed only after that.
  void TearDown() override {
    gp_.reset();
    GpFixture::TearDown();
  }
  // The two entry scores and the two tags differ, so a record with a pair swapped fails the field
  // checks.
  HYP *Activate(int gstate, int context, int *error) {
    return ActiveHypActivate(gp_.get(), &gp_->grammar->nodes[gstate], gstate, 11, 22, tag1_, tag2_, context, &model_,
                             error);
  }

  GpPtr gp_;
  PHONETIC_MODEL model_{};
  BacktraceTag tag_a_{}, tag_b_{};
  HypTag tag1_ = &tag_a_;
  HypTag tag2_ = &tag_b_;
};

TEST_F(ActiveHypsTest, ActivationFillsTheRecordAndItsList) {
  // Starting the sentence calls the fixture's TestActivateInitial, which is where the one null
  // hypothesis comes from.
  ASSERT_EQ(GpInitSentence(gp_.get(), &client_), 1);
  // The initial (null) node is active in the null list.
  ASSERT_EQ(gp_->null_list->count, 1);
  EXPECT_EQ(gp_->null_list->first->gstate, 0);
  EXPECT_EQ(gp_->null_list->first->flags & (HYP_NULL | HYP_FRESH), HYP_NULL | HYP_FRESH);

  NODE *node = &gp_->grammar->nodes[1];
  node->model = reinterpret_cast<std::intptr_t>(&model_);
  // SetUp cleared these bits, so only this one is set; it must come back as 0x040 in the
  // hypothesis flags.
  node->flags |= 0x1 << NODE_TOPOLOGY_SHIFT;  // as preparation writes a two-state class
  gp_->grammar_weight = 1.5f;
  // Weight and successor are set before activation because the record takes its successor data at
  // that moment. The low part of the word comes back as succ_node 3. The top byte 0x85 is 133, and
  // 133 times the weight 1.5 is 199.5, which agrees with the expected succ_score of -199 once the
  // fraction is dropped.
  node->succs[0] = 0x85000003u;
  // Starts at -1 so that the 0 checked below proves that activation wrote it.
  int error = -1;
  HYP *hyp = Activate(1, 0, &error);
  ASSERT_NE(hyp, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(gp_->real_list->count, 1);
  EXPECT_EQ(gp_->real_list->last, hyp);
  EXPECT_EQ(hyp->node, node);
  EXPECT_EQ(hyp->entry_score1, 11);
  EXPECT_EQ(hyp->entry_score2, 22);
  EXPECT_EQ(hyp->entry_tag1, tag1_);
  EXPECT_EQ(hyp->entry_tag2, tag2_);
  EXPECT_EQ(hyp->best_score, kGpScoreFloor);
  EXPECT_EQ(hyp->exit_score1, kGpScoreFloor);
  EXPECT_EQ(hyp->exit_score2, kGpScoreFloor);
  EXPECT_EQ(hyp->exit_tag2, nullptr);
  EXPECT_EQ(hyp->last_extended_frame, -1);
  EXPECT_EQ(hyp->node_base, &model_);
  EXPECT_EQ(hyp->flags, HYP_FRESH | HYP_SINGLE_SUCC | 0x040u);
  EXPECT_EQ(hyp->succ_node, 3);
  EXPECT_EQ(hyp->succ_score, -199);
  EXPECT_GE(hyp->state_capacity, 3);
  ASSERT_NE(hyp->state_scores, nullptr);
  ASSERT_NE(hyp->state_tags, nullptr);

  // Deactivation must clear the map entry as well as the list link; a lookup would otherwise
  // return a record that is already on the free list.
  HYP *first = gp_->null_list->first;
  EXPECT_EQ(ActiveHypDeactivate(gp_.get(), first), 1);
  EXPECT_EQ(gp_->null_list->count, 0);
  EXPECT_EQ(gp_->method->map_lookup(gp_.get(), 0, 0), nullptr);
  HypTag tag = nullptr;
  std::int32_t score = 0;
  // The real hypothesis is still active here, so ending the sentence has to empty the list by
  // itself.
  EXPECT_EQ(GpEndSentence(gp_.get(), &client_, &tag, &score), 1);
  EXPECT_EQ(gp_->real_list->count, 0);
}

// The array map is indexed by gstate alone: a hypothesis activated with context 5 is also found
// under context 9. The grammar has nodes 0 to 3, so gstate 4 is the first index past the end.
TEST_F(ActiveHypsTest, TheArrayMapFindsTheFirstHypothesisWhateverTheContext) {
  ASSERT_EQ(GpInitSentence(gp_.get(), &client_), 1);
  int error = 0;
  HYP *first = Activate(2, 5, &error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(gp_->method->map_lookup(gp_.get(), 2, 9), first);
  EXPECT_EQ(gp_->method->map_lookup(gp_.get(), 1, 5), nullptr);
  // Out of the array: nothing, rather than a read past it.
  EXPECT_EQ(gp_->method->map_lookup(gp_.get(), 4, 0), nullptr);
  EXPECT_EQ(gp_->method->map_lookup(gp_.get(), -1, 0), nullptr);
  HypTag tag = nullptr;
  std::int32_t score = 0;
  GpEndSentence(gp_.get(), &client_, &tag, &score);
}

TEST_F(ActiveHypsTest, AReusedRecordKeepsItsLargerStateArrays) {
  ASSERT_EQ(GpInitSentence(gp_.get(), &client_), 1);
  PHONETIC_MODEL big{};
  big.num_states = 8;
  // The capacity follows the model on the node, here 8 states, and not the three-state model that
  // Activate passes as an argument.
  gp_->grammar->nodes[1].model = reinterpret_cast<std::intptr_t>(&big);
  gp_->grammar->nodes[2].model = reinterpret_cast<std::intptr_t>(&model_);
  int error = 0;
  HYP *hyp = Activate(1, 0, &error);
  ASSERT_NE(hyp, nullptr);
  std::int32_t *scores = hyp->state_scores;
  EXPECT_EQ(hyp->state_capacity, 8);
  ASSERT_EQ(ActiveHypDeactivate(gp_.get(), hyp), 1);
  // The record just freed is the next one handed out. Node 2 needs only 3 states, so the arrays
  // for 8 are kept, at the same address, and not reallocated.
  HYP *again = Activate(2, 0, &error);
  EXPECT_EQ(again, hyp);
  EXPECT_EQ(again->state_capacity, 8);
  EXPECT_EQ(again->state_scores, scores);
  HypTag tag = nullptr;
  std::int32_t score = 0;
  GpEndSentence(gp_.get(), &client_, &tag, &score);
}

TEST_F(ActiveHypsTest, HashMapsKeepHypothesesApartByContext) {
  for (int kind : {GSTATE_MAP_STD_HASH, GSTATE_MAP_UF_HASH}) {
    SCOPED_TRACE(kind);
    // The map is exchanged while no sentence is open, so no active hypothesis is registered in the
    // old one.
    GstateToActiveMapFree(gp_->map);
    gp_->map = GstateToActiveMapNew(kind);
    // The lookup belongs to the map kind. With the old pointer cleared, the lookups below depend
    // on one being installed for the new map after this point.
    gp_->method->map_lookup = nullptr;
    ASSERT_EQ(GpInitSentence(gp_.get(), &client_), 1);
    int error = 0;
    // Same gstate, different contexts: a hash map keys on both, so each lookup must give its own
    // record and context 7 must give none.
    HYP *a = Activate(2, 5, &error);
    HYP *b = Activate(2, 6, &error);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(gp_->method->map_lookup(gp_.get(), 2, 5), a);
    EXPECT_EQ(gp_->method->map_lookup(gp_.get(), 2, 6), b);
    EXPECT_EQ(gp_->method->map_lookup(gp_.get(), 2, 7), nullptr);
    ASSERT_EQ(ActiveHypDeactivateList(gp_.get(), gp_->real_list), 1);
    EXPECT_EQ(gp_->real_list->count, 0);
    EXPECT_EQ(gp_->method->map_lookup(gp_.get(), 2, 5), nullptr);
    // The whole list went to the free list in one splice, in order.
    EXPECT_EQ(gp_->available->free_list, a);
    EXPECT_EQ(a->next, b);
    HypTag tag = nullptr;
    std::int32_t score = 0;
    EXPECT_EQ(GpEndSentence(gp_.get(), &client_, &tag, &score), 1);
  }
}

// The initial hypothesis sits in the null list, so the real list is empty right after the sentence
// starts.
TEST_F(ActiveHypsTest, DeletingFromAnEmptyListIsRefused) {
  ASSERT_EQ(GpInitSentence(gp_.get(), &client_), 1);
  HYP stray{};
  mivra_test::OutputCapture capture;
  EXPECT_EQ(ActiveHypListDeleteHyp(gp_->real_list, &stray), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Empty list input."), std::string::npos);
  HypTag tag = nullptr;
  std::int32_t score = 0;
  GpEndSentence(gp_.get(), &client_, &tag, &score);
}

// No GpInitSentence here, so the available list has no LBUF to take a record from. The caller gets
// null and error 1, and both the storage level and the activation level report it.
TEST_F(ActiveHypsTest, WithoutStorageNoRecordIsHandedOut) {
  mivra_test::OutputCapture capture;
  int error = 0;
  EXPECT_EQ(Activate(1, 0, &error), nullptr);
  capture.Stop();
  EXPECT_EQ(error, 1);
  EXPECT_NE(capture.err().find("LBUF in available hypothesis list not initialized!"), std::string::npos);
  EXPECT_NE(capture.err().find("Couldn't add to active hyp list."), std::string::npos);
}

// The wanted hash size in these rows is the node count plus the smaller of that count and 1000:
// 999 gives 1998, 50000 gives 51000. The buckets are the next power of two, and a wanted size that
// is already one stays as it is, as 8 does.
TEST_F(ActiveHypsTest, MapSizesFollowTheNodeCount) {
  const int cases[][4] = {
      // nodes, array entries, hash wanted, buckets
      {999, 999, 1998, 2048},
      {1000, 1000, 2000, 2048},
      {49999, 49999, 50999, 65536},
      {50000, 50000, 51000, 65536},
      {4, 4, 8, 8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(GstateToActiveMapWantedSize(GSTATE_MAP_ARRAY, c[0]), c[1]);
    EXPECT_EQ(GstateToActiveMapWantedSize(GSTATE_MAP_STD_HASH, c[0]), c[2]);
    EXPECT_EQ(GstateToActiveMapWantedSize(GSTATE_MAP_UF_HASH, c[0]), c[2]);
    NODE_ARRAY *array = NaNodeArrayNew("big", c[0], 0, c[0] - 1, 0);
    // The map is sized from num_nodes, which the test sets itself after making the array.
    array->num_nodes = c[0];
    NODE_ARRAY *current = gp_->grammar;
    gp_->grammar = array;
    for (int kind : {GSTATE_MAP_ARRAY, GSTATE_MAP_STD_HASH, GSTATE_MAP_UF_HASH}) {
      // A fresh map for each kind and case, because a map that is already large enough is kept:
      // the 4-node case would still show the 65536 buckets of the case before it.
      GstateToActiveMapFree(gp_->map);
      gp_->map = GstateToActiveMapNew(kind);
      mivra_test::OutputCapture capture;
      ASSERT_EQ(GstateToActiveMapInitSentence(gp_.get()), 1);
      capture.Stop();
      EXPECT_EQ(GstateToActiveMapSize(gp_->map), kind == GSTATE_MAP_ARRAY ? c[1] : c[3]) << kind;
    }
    // The processor gets its own array back before the large one is deleted, so it is never left
    // pointing at freed nodes.
    gp_->grammar = current;
    NaNodeArrayDelete(array, 1);
  }
}

// 600 nodes want 1200 entries and get 2048 buckets. Going back to the four-node grammar wants only
// 8, and the larger table is kept.
TEST_F(ActiveHypsTest, TheMapIsRemadeOnlyForALargerArray) {
  GstateToActiveMapFree(gp_->map);
  gp_->map = GstateToActiveMapNew(GSTATE_MAP_STD_HASH);
  NODE_ARRAY *big = NaNodeArrayNew("big", 600, 0, 599, 0);
  big->num_nodes = 600;
  NODE_ARRAY *small = gp_->grammar;
  gp_->grammar = big;
  ASSERT_EQ(GstateToActiveMapInitSentence(gp_.get()), 1);
  EXPECT_EQ(GstateToActiveMapSize(gp_->map), 2048);
  const TWOINT_HASHTABLE *table = gp_->map->std_hash;
  gp_->grammar = small;
  mivra_test::OutputCapture capture;
  ASSERT_EQ(GstateToActiveMapInitSentence(gp_.get()), 1);
  capture.Stop();
  EXPECT_EQ(gp_->map->std_hash, table);
  // A freed and remade table could land on the same address, so the missing message is checked as
  // well as the pointer.
  EXPECT_EQ(capture.err().find("Made std_hash_map"), std::string::npos);
  NaNodeArrayDelete(big, 1);
}

TEST(GstateMap, UnknownKindsAreRefused) {
  mivra_test::OutputCapture capture;
  EXPECT_EQ(GstateToActiveMapNew(3), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("Unknown map type input=3."), std::string::npos);
}

TEST_F(ActiveHypsTest, ApplyVisitsRealHypothesesInOrderAndStopsAtTheFirstFailure) {
  ASSERT_EQ(GpInitSentence(gp_.get(), &client_), 1);
  int error = 0;
  Activate(1, 0, &error);
  Activate(2, 0, &error);
  // Static because the callback is a lambda without captures, which can still reach a static
  // local. It is cleared since it outlives one run of the test.
  static std::vector<int> seen;
  seen.clear();
  int processor = 0;
  // The address only has to be non-null: it is what the callback receives as its first argument.
  gp_->pass.phone_processor = &processor;
  auto record = [](void *pp, HYP *hyp) {
    EXPECT_NE(pp, nullptr);
    seen.push_back(hyp->gstate);
    return 1;
  };
  EXPECT_EQ(GpApplyFunctionToAllActiveHyps(gp_.get(), record), 1);
  // The initial hypothesis, gstate 0, is also active but is missing here, because the null list is
  // not visited.
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  mivra_test::OutputCapture capture;
  EXPECT_EQ(GpApplyFunctionToAllActiveHyps(gp_.get(), [](void *, HYP *hyp) { return hyp->gstate == 1 ? 1 : 0; }), 0);
  capture.Stop();
  // The number in the message is the position in the list counted from 0, not the gstate: the
  // callback fails on gstate 2, the second record.
  EXPECT_NE(capture.err().find("Function failed on hypothesis 1!"), std::string::npos);
  HypTag tag = nullptr;
  std::int32_t score = 0;
  GpEndSentence(gp_.get(), &client_, &tag, &score);
}

}  // namespace
