/*
 * Checks which hypothesis decides the result at the end of an utterance, and how the statistics
 * are printed and reset. Tests place records straight into the lists of an open sentence, and
 * Choose runs both the single-best search and the collection of all finals over them, so the two
 * can be compared. The order of preference is finals of the null list, finals of the real list,
 * then the best non-final of the null list and last of the real list; with nothing to choose, the
 * initial tag and the floor score come back.
 */
#include "recognizer/grammar/final_hyps.h"

#include <gtest/gtest.h>

#include <deque>

#include "gp_fixture.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "lexicon/networks/node_array.h"
#include "recognizer/grammar/gp_statistics.h"
#include "utilities/memory.h"

using namespace gp_test;

namespace {

// Only its address matters: a result equal to it shows that no hypothesis was chosen.
BacktraceTag g_initial{};
HypTag InitialTag(void *) { return &g_initial; }

class FinalHypsTest : public GpFixture {
 protected:
  void SetUp() override {
    GpFixture::SetUp();
    // Set before Create, which is handed the link.
    link_.initial_tag = InitialTag;
    gp_.reset(Create());
    ASSERT_NE(gp_, nullptr) << err_;
    ASSERT_EQ(GpInitSentence(gp_.get(), &client_), 1);
    // Start from empty lists; the cases below place their own records.
    ActiveHypDeactivateList(gp_.get(), gp_->null_list);
  }
  // The placed records never went through activation, so they are taken off the lists directly
  // before the sentence is ended, and the processor is freed before the base fixture's vocabulary.
  void TearDown() override {
    ActiveHypListEmpty(gp_->real_list);
    ActiveHypListEmpty(gp_->null_list);
    HypTag tag = nullptr;
    std::int32_t score = 0;
    GpEndSentence(gp_.get(), &client_, &tag, &score);
    gp_.reset();
    GpFixture::TearDown();
  }
  // A record on node `index` of the current array in the given list.
  HYP *Place(ACTIVE_HYP_LIST *list, int index, std::int32_t score) {
    // Bypasses ActiveHypActivate and so the map, which lets many records share one gstate, as the
    // tests with several finals need.
    HYP *hyp = ActiveHypListAddHyp(list);
    hyp->node = &gp_->grammar->nodes[index];
    hyp->gstate = index;
    hyp->entry_score2 = score;
    hyp->entry_tag2 = &tags_.emplace_back();  // a distinct tag per record
    hyp->entry_score1 = score + 1000;  // never the criterion
    return hyp;
  }
  int Final() const { return gp_->grammar->final; }

  struct Choice {
    HypTag tag = nullptr;
    std::int32_t score = 0;
    std::vector<HYP *> all;
    HypTag all_tag = nullptr;
    std::int32_t all_score = 0;
    std::string err;
  };
  // Both searches see the same lists. The caller owns the returned array and frees it, but its
  // entries still point at records that belong to the lists, so the copy in `all` is good only
  // while those stay placed.
  Choice Choose() {
    Choice c;
    mivra_test::OutputCapture capture;
    EXPECT_EQ(get_best_prob_and_tag(gp_.get(), &c.tag, &c.score), 1);
    int count = 0;
    HYP **array = get_all_final_hyps(gp_.get(), &c.all_tag, &c.all_score, &count);
    capture.Stop();
    c.err = capture.err();
    EXPECT_NE(array, nullptr);
    if (array != nullptr) c.all.assign(array, array + count);
    FREE(array);
    return c;
  }

  GpPtr gp_;
  // A deque, because emplace_back leaves earlier elements where they are; with a vector, growth
  // would invalidate the tag pointers held by the records.
  std::deque<BacktraceTag> tags_;
};

TEST_F(FinalHypsTest, NothingLeftGivesTheInitialTagAndTheFloor) {
  Choice c = Choose();
  EXPECT_EQ(c.tag, &g_initial);
  EXPECT_EQ(c.score, kGpScoreFloor);
  EXPECT_EQ(c.all_tag, &g_initial);
  EXPECT_EQ(c.all_score, kGpScoreFloor);
  // An empty result is one null entry with a count of 1, not an array of length 0.
  EXPECT_EQ(c.all, (std::vector<HYP *>{nullptr}));
  EXPECT_NE(c.err.find("INFO: get_best_prob_and_tag: No final hyp found."), std::string::npos) << c.err;
}

// The list is chosen before the scores are compared: -100 in the null list wins over 100 in the
// real list. The non-final null record with 500 does not count while a final exists.
TEST_F(FinalHypsTest, AFinalHypothesisOfTheNullListBeatsABetterRealOne) {
  HYP *real_final = Place(gp_->real_list, Final(), 100);
  HYP *null_final = Place(gp_->null_list, Final(), -100);
  Place(gp_->null_list, 0, 500);
  Choice c = Choose();
  EXPECT_EQ(c.tag, null_final->entry_tag2);
  EXPECT_EQ(c.score, -100);
  EXPECT_EQ(c.all, (std::vector<HYP *>{null_final}));
  EXPECT_EQ(c.all_tag, null_final->entry_tag2);
  (void)real_final;
}

// A null list holding only non-finals does not stop the search for finals in the real list. The
// real non-final with 900 is passed over, the finals keep their list order, and -20 beats -30.
TEST_F(FinalHypsTest, RealFinalsWhenTheNullListHasNone) {
  Place(gp_->null_list, 0, 500);
  HYP *a = Place(gp_->real_list, Final(), -30);
  Place(gp_->real_list, 1, 900);
  HYP *b = Place(gp_->real_list, Final(), -20);
  Choice c = Choose();
  EXPECT_EQ(c.tag, b->entry_tag2);
  EXPECT_EQ(c.all, (std::vector<HYP *>{a, b}));
  EXPECT_EQ(c.all_score, -20);
}

// Only a strictly better score replaces the current best, in both searches.
TEST_F(FinalHypsTest, EqualScoresGoToTheEarlier) {
  HYP *first = Place(gp_->null_list, Final(), 7);
  Place(gp_->null_list, Final(), 7);
  Choice c = Choose();
  EXPECT_EQ(c.tag, first->entry_tag2);
  EXPECT_EQ(c.all_tag, first->entry_tag2);
  EXPECT_EQ(c.all.size(), 2u);
}

TEST_F(FinalHypsTest, WithoutFinalsTheBestNullThenTheBestRealIsTaken) {
  HYP *real = Place(gp_->real_list, 1, 900);
  HYP *null = Place(gp_->null_list, 0, -5);
  Choice c = Choose();
  EXPECT_EQ(c.tag, null->entry_tag2);  // the null list is searched alone while it has any
  EXPECT_EQ(c.all, (std::vector<HYP *>{null}));
  EXPECT_NE(c.err.find("WARNING: get_all_final_hyps: Found no final hyps, searching for best non-final hyp."),
            std::string::npos);
  // With the null list now empty, the same call falls through to the real list and its 900.
  ActiveHypListDeleteHyp(gp_->null_list, null);
  c = Choose();
  EXPECT_EQ(c.tag, real->entry_tag2);
  EXPECT_EQ(c.score, 900);
}

// The setting turns off the fallback to non-finals, so the outcome is the same as with empty lists
// although two hypotheses are active.
TEST_F(FinalHypsTest, UseOnlyFinalNeverChoosesAnotherHypothesis) {
  mivra_test::OutputCapture capture;
  EXPECT_EQ(set_use_only_final_hyps(gp_.get(), 1), 1);
  capture.Stop();
  EXPECT_NE(capture.err().find("INFO: set_use_only_final_hyps: Using only final hyps."), std::string::npos);
  Place(gp_->real_list, 1, 900);
  Place(gp_->null_list, 0, 800);
  Choice c = Choose();
  EXPECT_EQ(c.tag, &g_initial);
  EXPECT_EQ(c.score, kGpScoreFloor);
  EXPECT_EQ(c.all, (std::vector<HYP *>{nullptr}));
  HypTag tag = nullptr;
  std::int32_t score = 0;
  // The end-of-sentence routine has to respect the setting too.
  EXPECT_EQ(EndSentenceBase(gp_.get(), &tag, &score), 1);
  EXPECT_EQ(tag, &g_initial);
}

TEST_F(FinalHypsTest, TheArrayOfFinalsGrowsPastAHundred) {
  std::vector<HYP *> placed;
  // Scores run from 0 to 16 and repeat, so the best score 16 occurs first at index 16 and again at
  // 33, 50 and so on. The tie rule makes placed[16] the expected winner, and comparing the whole
  // array shows that no entry is lost or reordered as it grows.
  for (int i = 0; i < 250; ++i) placed.push_back(Place(gp_->null_list, Final(), i % 17));
  Choice c = Choose();
  EXPECT_EQ(c.all, placed);
  EXPECT_EQ(c.all_score, 16);
  EXPECT_EQ(c.all_tag, placed[16]->entry_tag2);
}

// Totals over 10 frames, mostly not multiples of 10, so that the per-frame figures show whether
// they are cut or rounded.
GpStatistics Fixture() {
  GpStatistics s{};
  s.frames = 10;
  s.real_active = 1234;
  s.real_ends = 456;
  s.real_starts = 789;
  s.saved = 734;
  s.pruned = 500;
  s.word_ends = 37;
  s.null_active = 300;
  s.null_ends = 120;
  s.null_starts = 130;
  s.null_levels = 25;
  s.reject_active = 100;
  s.reject_ends = 9;
  s.reject_starts = 11;
  return s;
}

// Counts per frame are cut to whole numbers: 37 word ends over 10 frames print as 3, and 9 reject
// ends as 0. Null actives are a share of real and null together, 300 of 1534 or 19.6 %. Reject
// actives and starts are shares of the real ones, 100 of 1234 or 8.1 % and 11 of 789 or 1.4 %.
TEST_F(FinalHypsTest, StatisticsLinesShowCountsPerFrameAndPercentagesOfRawCounts) {
  *gp_->stats = Fixture();
  mivra_test::OutputCapture capture;
  gp_print_statistics_internal(gp_.get());
  capture.Stop();
  // 500 of 1234 is 40.5 %; the per-frame counts (50 of 123) would give 40.7 %.
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "PFSG_REALS: 123 active, 45 ends, 78 starts, 73 saved, 50 pruned (40.5%), 3 bt",
                                    "PFSG_NULLS: 30 active (19.6%), 12 ends, 13 starts, 2 levels",
                                    "PFSG_REJECTS: 10 active (8.1%), 0 ends, 1 starts (1.4%)",
                                }));
}

// Zero totals must print 0.0% and not divide by zero. With no frames there is no per-frame figure
// at all, so the second call prints only the warning.
TEST_F(FinalHypsTest, StatisticsWithZeroDivisorsAndWithoutFrames) {
  GpStatistics s{};
  s.frames = 3;
  *gp_->stats = s;
  mivra_test::OutputCapture capture;
  gp_print_statistics_internal(gp_.get());
  gp_->stats->frames = 0;
  gp_print_statistics_internal(gp_.get());
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "PFSG_REALS: 0 active, 0 ends, 0 starts, 0 saved, 0 pruned (0.0%), 0 bt",
                                    "PFSG_NULLS: 0 active (0.0%), 0 ends, 0 starts, 0 levels",
                                    "PFSG_REJECTS: 0 active (0.0%), 0 ends, 0 starts (0.0%)",
                                    "WARNING: gp_print_statistics_internal: Failed because number of frames = 0!",
                                }));
}

TEST_F(FinalHypsTest, StatisticsAreResetAtEveryUtterance) {
  *gp_->stats = Fixture();
  // The address is kept to show that the next sentence clears the same record in place and does
  // not allocate another.
  GpStatistics *record = gp_->stats;
  ActiveHypListEmpty(gp_->null_list);
  HypTag tag = nullptr;
  std::int32_t score = 0;
  GpEndSentence(gp_.get(), &client_, &tag, &score);
  ASSERT_EQ(GpInitSentence(gp_.get(), &client_), 1);
  EXPECT_EQ(gp_->stats, record);
  EXPECT_EQ(gp_->stats->frames, 0);
  EXPECT_EQ(gp_->stats->pruned, 0);
  EXPECT_EQ(gp_->stats->real_active, 0);
  // The second GpInitSentence activated the initial hypothesis again. It did go through
  // activation, so it is deactivated here, as SetUp does, and not merely dropped from the list.
  ActiveHypDeactivateList(gp_.get(), gp_->null_list);
}

}  // namespace
