// The frame step and hypothesis propagation over hand-built node arrays: whole decodes with a
// scripted scorer, and the walks into successors case by case.

#include <gtest/gtest.h>

#include <random>

#include "support/search_decoder.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/hyp_activation.h"
#include "recognizer/search/propagation.h"

namespace {

using namespace search_test;

// sil, then "a" or "b", then sil again and a null final node.
w::Array SilAbSil() {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 5;
  a.nodes = {Null({{1, 0}}), Word("sil", {{2, 0}, {3, 0}}), Word("a", {{4, 0}}), Word("b", {{4, 0}}),
             Word("sil", {{5, 0}}), Null({}, w::kNetworkEnd)};
  return a;
}

void ScoreSilWordSil(Decoder &d, const std::string &good, const std::string &poor) {
  d.script.fallback = -1000;
  d.Score("sil", 0, 10, 0);
  d.Score("sil", 30, 50, 0);
  d.Score(good, 10, 30, 0);
  d.Score(poor, 10, 30, -300);
}

TEST(FrameStep, DecodesTheWordTheScoresFavour) {
  for (const auto &[good, poor] : {std::pair<const char *, const char *>{"b", "a"}, {"a", "b"}}) {
    SCOPED_TRACE(good);
    Decoder d;
    ASSERT_TRUE(d.Build(SilAbSil(), {"sil", "a", "b"}, {})) << d.err;
    ScoreSilWordSil(d, good, poor);
    EXPECT_EQ(d.Decode(40), std::string("sil ") + good + " sil");
    EXPECT_GT(d.final_score, -40 * 1000);
  }
}

// A step with a phone processor that was not told frames 1, 3, 5, ... fails.
TEST(FrameStep, AStepOutOfTurnFails) {
  Decoder d;
  ASSERT_TRUE(d.Build(SilAbSil(), {"sil", "a", "b"}, {})) << d.err;
  ASSERT_TRUE(d.Start());
  ASSERT_TRUE(d.Step(1));
  mivra_test::OutputCapture quiet;
  EXPECT_FALSE(d.Step(5));
}

// Tag collection at every step marks all that hypotheses hold: the answer is the same as without
// it, over a long utterance with state tags (AddressSanitizer watches the rest).
TEST(FrameStep, CollectingEveryStepKeepsTheAnswer) {
  std::string answers[2], traces[2];
  std::int32_t scores[2];
  int collections = 0;
  for (int collect = 0; collect < 2; ++collect) {
    Decoder d;
    ASSERT_TRUE(d.Build(SilAbSil(), {"sil", "a", "b"}, {{"rec.pass1.bt.States", "TRUE"}})) << d.err;
    d.script.fallback = -1000;
    d.Score("sil", 0, 100, 0);
    d.Score("sil", 200, 300, 0);
    d.Score("b", 100, 200, 0);
    d.Score("a", 100, 200, -200);
    // Uneven scores, so that state paths differ from frame to frame.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-150, 0);
    for (auto &[name, id] : d.script.ids)
      for (int f = 0; f < 302; ++f) d.script.table[{id, f}] = d.script.Score(id, f) + noise(random);
    static int *counter;
    counter = &collections;
    if (collect)
      GpSetCollectionPolicy([](BACKTRACE *) {
        ++*counter;
        return 1;
      });
    answers[collect] = d.Decode(300);
    scores[collect] = d.final_score;
    traces[collect] = d.trace;
    GpSetCollectionPolicy(nullptr);
  }
  EXPECT_EQ(answers[0], "sil b sil");
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(scores[1], scores[0]);
  EXPECT_EQ(traces[1], traces[0]);
  EXPECT_NE(traces[0].find("s:"), std::string::npos) << traces[0];
  EXPECT_EQ(collections, 150);  // steps 1, 3, ..., 299
}

// A node with two successors and a fake predecessor on it, the grammar processor otherwise empty.
class Starts : public ::testing::Test {
 protected:
  void SetUp() override {
    w::Array a;
    a.name = "top";
    a.initial = 0;
    a.final = 4;
    a.nodes = {Null({{1, 0}}), Word("p", {{2, -100}, {3, 0}}), Word("a", {{4, 0}}), Word("b", {{4, 0}}),
               Null({}, w::kNetworkEnd)};
    ASSERT_TRUE(d_.Build(a, {"p", "a", "b"}, {}, 1000)) << d_.err;
    ASSERT_TRUE(d_.Start());
    gp_ = d_.gp;
    ActiveHypDeactivateList(gp_, gp_->null_list);
    ActiveHypDeactivateList(gp_, gp_->real_list);
    NODE *p = &gp_->grammar->nodes[1];
    // The lower weight first, whatever order preparation left.
    if (GpWeightedSuccScore(p->succs[0], gp_->grammar_weight) > GpWeightedSuccScore(p->succs[1], gp_->grammar_weight))
      std::swap(p->succs[0], p->succs[1]);
    low_ = GpWeightedSuccScore(p->succs[0], gp_->grammar_weight);
    high_ = GpWeightedSuccScore(p->succs[1], gp_->grammar_weight);
    ASSERT_LT(low_, high_);
    low_node_ = GpSuccTarget(p->succs[0]);
    high_node_ = GpSuccTarget(p->succs[1]);
    pred_.node = p;
    threshold_ = PruningGetThreshold(d_.pruning);
  }
  HYP *At(int node) { return gp_->method->map_lookup(gp_, node, 0); }
  int Starts2(HYP *pred, std::int32_t score, HypTag tag, int *used1, int *used2) {
    return ProcessStartsBase(gp_, pred, 1, score, tag, used1, score, tag, used2, 0);
  }

  Decoder d_;
  GRAMMAR_PROCESSOR *gp_ = nullptr;
  HYP pred_{};
  std::int32_t low_ = 0, high_ = 0, threshold_ = 0;
  int low_node_ = 0, high_node_ = 0;
};

TEST_F(Starts, FirstSuccessorBelowTheThresholdEndsTheWalk) {
  // Below the threshold through the first successor, above it through the second.
  const std::int32_t score = threshold_ - low_ - 1;
  ASSERT_GE(score + high_, threshold_);
  int used1 = -1, used2 = -1;
  ASSERT_EQ(Starts2(&pred_, score, nullptr, &used1, &used2), 1);
  EXPECT_EQ(At(low_node_), nullptr);
  EXPECT_EQ(At(high_node_), nullptr);
  EXPECT_EQ(used1, 0);
  EXPECT_EQ(used2, 0);

  // With prune-rejects on a null predecessor ends it too; with it off it enters both.
  pred_.flags = HYP_NULL;
  GpSetPruneRejects(gp_, 1);
  ASSERT_EQ(Starts2(&pred_, score, nullptr, &used1, &used2), 1);
  EXPECT_EQ(At(high_node_), nullptr);
  GpSetPruneRejects(gp_, 0);
  ASSERT_EQ(Starts2(&pred_, score, nullptr, &used1, &used2), 1);
  ASSERT_NE(At(low_node_), nullptr);
  ASSERT_NE(At(high_node_), nullptr);
  EXPECT_EQ(At(high_node_)->entry_score1, score + high_);
  EXPECT_EQ(used1, 1);
}

TEST_F(Starts, EqualCandidatesKeepTheFirstPredecessorsTag) {
  int first_mark, second_mark;
  const HypTag first_tag = reinterpret_cast<HypTag>(&first_mark);
  const HypTag second_tag = reinterpret_cast<HypTag>(&second_mark);
  int used1 = 0, used2 = 0;
  ASSERT_EQ(Starts2(&pred_, 0, first_tag, &used1, &used2), 1);
  EXPECT_EQ(used1, 1);
  HYP other{};
  other.node = pred_.node;
  ASSERT_EQ(Starts2(&other, 0, second_tag, &used1, &used2), 1);
  EXPECT_EQ(used1, 0);
  EXPECT_EQ(used2, 0);
  EXPECT_EQ(At(high_node_)->entry_tag1, first_tag);
  EXPECT_EQ(At(high_node_)->entry_tag2, first_tag);
  // A better second candidate replaces only that stream.
  ASSERT_EQ(ProcessStartsBase(gp_, &other, 1, 0, second_tag, &used1, 5, second_tag, &used2, 0), 1);
  EXPECT_EQ(used1, 0);
  EXPECT_EQ(used2, 1);
  EXPECT_EQ(At(high_node_)->entry_tag1, first_tag);
  EXPECT_EQ(At(high_node_)->entry_tag2, second_tag);
  EXPECT_EQ(At(high_node_)->entry_score2, 5 + high_);
}

// Real hypotheses that leave their nodes by hand-set exit scores.
class Ends : public ::testing::Test {
 protected:
  void Build(const w::Array &a, const std::vector<std::string> &words) {
    ASSERT_TRUE(d_.Build(a, words, {}, 1000)) << d_.err;
    ASSERT_TRUE(d_.Start());
    gp_ = d_.gp;
    ActiveHypDeactivateList(gp_, gp_->null_list);
    ActiveHypDeactivateList(gp_, gp_->real_list);
    gp_statistics_reset(gp_);
  }
  HYP *Leaving(int node, std::int32_t score) {
    int error = 0;
    HYP *h = ActiveHypActivate(gp_, &gp_->grammar->nodes[node], node, 0, 0, nullptr, nullptr, 0, nullptr, &error);
    h->flags &= ~HYP_FRESH;
    h->best_score = score;
    h->exit_score1 = h->exit_score2 = score;
    return h;
  }
  HYP *At(int node) { return gp_->method->map_lookup(gp_, node, 0); }

  Decoder d_;
  GRAMMAR_PROCESSOR *gp_ = nullptr;
};

// A hypothesis created during the walk is not walked: here a reject one, which would otherwise go
// on below the threshold with prune-rejects off.
TEST_F(Ends, HypothesesMadeDuringAWalkAreNotExtendedInIt) {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 4;
  w::Node y = Word("y", {{3, 0}});
  y.flags |= w::kReject;
  a.nodes = {Null({{1, 0}}), Word("x", {{2, 0}}), y, Word("z", {{4, 0}}), Null({}, w::kNetworkEnd)};
  Build(a, {"x", "y", "z"});
  GpSetPruneRejects(gp_, 0);
  Leaving(1, 0);
  ASSERT_EQ(ProcessEndsBase(gp_, 1, 0), 1);
  ASSERT_NE(At(2), nullptr);
  EXPECT_EQ(At(3), nullptr);
  EXPECT_EQ(gp_->stats->real_ends, 1);
  // The next walk takes it.
  ASSERT_EQ(ProcessEndsBase(gp_, 3, 0), 1);
  EXPECT_NE(At(3), nullptr);
}

// Null list [A, B] with A -> B: B is walked first, then A improves it, so B is walked again at
// the next null level and passes the better score on to the final node.
TEST_F(Ends, ANullHypothesisImprovedAfterItsWalkIsWalkedAgain) {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 5;
  // 1 -> B (3), 2 -> A (4); A -> B -> final (5).
  a.nodes = {Null({{1, 0}, {2, 0}}), Word("r", {{3, 0}}), Word("s", {{4, 0}}), Null({{5, 0}}), Null({{3, 0}}),
             Null({}, w::kNetworkEnd)};
  for (const bool improves : {true, false}) {
    SCOPED_TRACE(improves);
    d_.Free();
    Build(a, {"r", "s"});
    // Walked from the tail: 2 first (making A), then 1 (making B).
    Leaving(1, -100);
    Leaving(2, improves ? -50 : -150);
    ASSERT_EQ(gp_process_frame(gp_, 1), 1);
    ASSERT_NE(At(5), nullptr);
    // Levels: B and A, then the final node (and B again when improved, then the final node again).
    EXPECT_EQ(gp_->stats->null_levels, improves ? 3 : 2);
    EXPECT_EQ(At(5)->entry_score1, improves ? -50 : -100);
  }
}

}  // namespace

namespace {

// The active tags in list order: each hypothesis's state tags, then its two entry tags; a
// renumbered array is written back in the same layout.
TEST(ActiveTags, RoundTripInListOrder) {
  Decoder d;
  ASSERT_TRUE(d.Build(SilAbSil(), {"sil", "a", "b"}, {})) << d.err;
  ScoreSilWordSil(d, "b", "a");
  ASSERT_TRUE(d.Start());
  for (int t = 1; t < 15; t += 2) ASSERT_TRUE(d.Step(t));
  int length = 0;
  HypTag *tags = get_all_active_tags(d.gp, &length);
  int expected = 0;
  for (HYP *h = d.gp->real_list->first; h != nullptr; h = h->next) {
    const int states = (h->flags & HYP_FRESH) != 0 ? 0 : 3;
    for (int s = 0; s < states; ++s) EXPECT_EQ(tags[expected + s], h->state_tags[s]);
    EXPECT_EQ(tags[expected + states], h->entry_tag1);
    EXPECT_EQ(tags[expected + states + 1], h->entry_tag2);
    expected += states + 2;
  }
  ASSERT_EQ(length, expected);
  ASSERT_GT(length, 4);
  static char marks[512];
  const auto mark = [](int i) { return reinterpret_cast<HypTag>(&marks[i]); };
  for (int i = 0; i < length; ++i) tags[i] = mark(i);
  set_all_active_tags(d.gp, length, tags);
  int i = 0;
  for (HYP *h = d.gp->real_list->first; h != nullptr; h = h->next) {
    const int states = (h->flags & HYP_FRESH) != 0 ? 0 : 3;
    for (int s = 0; s < states; ++s) EXPECT_EQ(h->state_tags[s], mark(i++));
    EXPECT_EQ(h->entry_tag1, mark(i++));
    EXPECT_EQ(h->entry_tag2, mark(i++));
  }

  HypTag *again = get_all_active_tags(d.gp, &length);
  mivra_test::OutputCapture capture;
  set_all_active_tags(d.gp, length - 1, again);
  capture.Stop();
  EXPECT_NE(capture.err().find("was not in sync with get_all ..."), std::string::npos) << capture.err();
}

}  // namespace
