/*
 * Checks second-pass rescoring of an N-best list, the sample store beside it and the transfer of
 * its configuration. Decoding tests build hypotheses from SegmentSpec values, whose segments point
 * into the fixture's distributions, and hand them to Rescore::Decode together with a TableScorer.
 * Decode asks that scorer for a score per distribution and frame and leaves its result in the
 * list. ReferenceViterbi computes the same result from the same specs and table, so the two can be
 * compared without fixed expected numbers.
 */
#include "recognizer/rescore/rescore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "front-end/scoring/obs_base.h"
#include "recognizer/nbest/nbest_list.h"
#include "support/capture.h"
#include "support/config_records.h"
#include "utilities/config.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

// Scores from a table per distribution (its cache id) and frame; records what was asked.
class TableScorer : public RescoreScorer {
 public:
  void BeginFrame(int) override {}
  // The cache id picks the row and the frame the column, both unchecked, so a test must size the
  // table for each id and frame that decoding can reach. Repeated requests for a pair collapse
  // into one entry of the set.
  float Score(const ObsDistribution *d, int frame) override {
    asked.insert({d->cache_id, frame});
    return table[static_cast<std::size_t>(d->cache_id)][static_cast<std::size_t>(frame)];
  }
  void FinishFrame() override {}

  std::vector<std::vector<float>> table;
  std::set<std::pair<int, int>> asked;
};

// Transitions alternate between staying and advancing: 0, 2 and 4 are the self loops of states 0,
// 1 and 2, while 1 and 3 lead from state 0 to 1 and from 1 to 2. Leaving the last state costs
// exit_weight plus word_weight instead.
struct SegmentSpec {
  int first_distribution;  // its three states use this id and the next two
  int start, end;
  float transitions[5];
  float exit_weight;
  float word_weight;
};

class RescoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_message_level(4);
    distributions_.resize(64);
    for (int i = 0; i < 64; ++i) distributions_[static_cast<std::size_t>(i)].cache_id = i;
    // Taken only after distributions_ has its final size, since a later resize could move the
    // elements and leave these pointers dangling. pointers_ must not grow after this either,
    // because segments keep addresses inside it.
    for (int i = 0; i < 64; ++i) pointers_.push_back(&distributions_[static_cast<std::size_t>(i)]);
  }

  NBestHypothesis *Hypothesis(NBestList *list, const std::vector<SegmentSpec> &specs, int frames) {
    auto *h = new NBestHypothesis(200);
    list->Add(h);
    h->num_frames = frames;
    for (const SegmentSpec &s : specs) {
      auto *segment = new NBestSegment("ph");
      segment->start_frame = s.start;
      segment->end_frame = s.end;
      // The segment gets the address of a run of consecutive pointers, so first_distribution 3
      // gives its states ids 3, 4 and 5, and 61 is the largest usable id. A negative id makes a
      // segment without distributions.
      segment->distributions = s.first_distribution < 0 ? nullptr : &pointers_[static_cast<std::size_t>(s.first_distribution)];
      std::copy(s.transitions, s.transitions + 5, segment->transitions);
      segment->exit_weight = s.exit_weight;
      segment->word_transition_weight = s.word_weight;
      h->AddSegment(segment);
    }
    return h;
  }

  std::vector<ObsDistribution> distributions_;
  std::vector<ObsDistribution *> pointers_;
};

// A left-to-right Viterbi over every state of the segments in order; a state may hold a frame only
// within its segment's span widened by the tolerance.
float ReferenceViterbi(const std::vector<SegmentSpec> &specs, const TableScorer &scores, int frames, int tolerance) {
  // Minus infinity marks an unreachable state. Adding finite weights to it leaves it unchanged, so
  // dead paths need no separate test until the best predecessor is chosen.
  const float none = -std::numeric_limits<float>::infinity();
  const std::size_t n = specs.size() * 3;
  std::vector<float> v(n, none);
  auto allowed = [&](std::size_t state, int f) {
    const SegmentSpec &s = specs[state / 3];
    // With tolerance 2, a segment spanning 10 to 20 may hold frames 8 to 22, so neighbouring
    // segments can overlap and the boundary may shift.
    return f >= s.start - tolerance && f <= s.end + tolerance;
  };
  auto score = [&](std::size_t state, int f) {
    const SegmentSpec &s = specs[state / 3];
    return scores.table[static_cast<std::size_t>(s.first_distribution) + state % 3][static_cast<std::size_t>(f)];
  };
  // A path can begin only in the first state at frame 0.
  if (allowed(0, 0)) v[0] = score(0, 0);
  for (int f = 1; f < frames; ++f) {
    // Built in a separate row because both predecessors must be read as of the previous frame;
    // updating v in place would let a path advance through several states in one frame.
    std::vector<float> next(n, none);
    for (std::size_t state = 0; state < n; ++state) {
      if (!allowed(state, f)) continue;
      const SegmentSpec &s = specs[state / 3];
      const int k = static_cast<int>(state % 3);
      const float self = v[state] + s.transitions[2 * k];
      float from_before = none;
      if (k > 0) {
        from_before = v[state - 1] + s.transitions[2 * k - 1];
      } else if (state >= 3) {
        // The first state of a later segment is entered from the last state of the one before,
        // paying that earlier segment's exit and word weights.
        const SegmentSpec &previous = specs[state / 3 - 1];
        from_before = v[state - 1] + previous.exit_weight + previous.word_weight;
      }
      const float best = std::max(self, from_before);
      if (best != none) next[state] = best + score(state, f);
    }
    v = next;
  }
  const SegmentSpec &last = specs.back();
  // The path must end in the very last state at the last frame, and leaving it is charged like any
  // other segment exit.
  return v[n - 1] + last.exit_weight + last.word_weight;
}

TEST_F(RescoreTest, SampleStoreGrowsExactlyAfterItsFirst120000) {
  Rescore rescore(1000.0f, 3);
  std::vector<short> block(8000, 7);
  // Fifteen blocks of 8000 fill the first store to exactly 120000, so its capacity must not change
  // during the loop.
  for (int i = 0; i < 15; ++i) {
    rescore.AddSamples(8000, block.data());
    EXPECT_EQ(rescore.sample_capacity(), 120000) << i;
  }
  // The marked sample opens the sixteenth block and lands at index 120000, the first position
  // beyond the original store. The capacity then grows to just what is needed: 128000, then
  // 130000.
  block[0] = 11;
  rescore.AddSamples(8000, block.data());
  EXPECT_EQ(rescore.sample_capacity(), 128000);
  std::vector<short> tail(2000, 5);
  rescore.AddSamples(2000, tail.data());
  EXPECT_EQ(rescore.sample_capacity(), 130000);
  EXPECT_EQ(rescore.sample_count(), 130000);
  EXPECT_EQ(rescore.samples()[120000], 11);
  EXPECT_EQ(rescore.samples()[129999], 5);
  // Resetting drops the samples but keeps the grown store for the next utterance.
  rescore.ResetSamples();
  EXPECT_EQ(rescore.sample_count(), 0);
  EXPECT_EQ(rescore.sample_capacity(), 130000);
  // A first block beyond the usual store gets a store of its own size.
  Rescore big(1000.0f, 3);
  std::vector<short> large(150000, 1);
  big.AddSamples(150000, large.data());
  EXPECT_EQ(big.sample_capacity(), 150000);
}

TEST_F(RescoreTest, SegmentIsDecodedUpToTheToleranceAfterItsEnd) {
  Rescore rescore(100000.0f, 3);
  TableScorer scores;
  scores.table.assign(3, std::vector<float>(60, -1.0f));
  NBestList list(1);
  Hypothesis(&list, {{0, 0, 40, {-1, -1, -1, -1, -1}, 0, 0}}, 60);
  rescore.Decode(&list, &scores);
  std::set<int> frames;
  for (auto [id, frame] : scores.asked) frames.insert(frame);
  // The segment ends at frame 40 and the tolerance is 3, so scoring stops at 43 although the
  // hypothesis has 60 frames. Frames 0 to 43 make 44 distinct ones, which also shows that none was
  // skipped.
  EXPECT_EQ(*frames.rbegin(), 43);
  EXPECT_EQ(frames.size(), 44u);
  // The hypothesis's rescore is its exit at the last frame it was decoded.
  EXPECT_NE(list.Rescore(0), kNBestRescoreWhenAdded);
}

TEST_F(RescoreTest, RescoresEqualAnIndependentViterbi) {
  // A fixed seed keeps the table the same from run to run. Its 18 rows cover ids 0 to 8 for the
  // first hypothesis and 9 to 17 for the second.
  std::mt19937 random(59);
  std::uniform_real_distribution<float> uniform(-60.0f, -1.0f);
  const int frames = 36;
  TableScorer scores;
  scores.table.resize(18);
  for (auto &row : scores.table) {
    row.resize(frames);
    for (float &value : row) value = uniform(random);
  }
  const std::vector<SegmentSpec> first = {{0, 0, 9, {-2, -5, -3, -4, -1}, -6, 0},
                                          {3, 10, 20, {-1, -3, -2, -2, -4}, -2, -9},
                                          {6, 21, 35, {-3, -1, -1, -6, -2}, -1, 0}};
  const std::vector<SegmentSpec> second = {{9, 0, 14, {-1, -1, -1, -1, -1}, -3, 0},
                                           {12, 15, 24, {-2, -2, -2, -2, -2}, -1, -4},
                                           {15, 25, 35, {-4, -2, -3, -1, -2}, -5, 0}};
  for (int tolerance : {0, 2, 5}) {
    // The beam is far wider than any score difference these tables can give, so pruning cannot
    // remove the path that the reference finds.
    Rescore rescore(1e9f, tolerance);
    NBestList list(2);
    Hypothesis(&list, first, frames);
    Hypothesis(&list, second, frames);
    rescore.Decode(&list, &scores);
    EXPECT_NEAR(list.Rescore(0), ReferenceViterbi(first, scores, frames, tolerance), 1e-2) << tolerance;
    EXPECT_NEAR(list.Rescore(1), ReferenceViterbi(second, scores, frames, tolerance), 1e-2) << tolerance;
    // Distinct scores make sure that results swapped between the hypotheses would be noticed.
    EXPECT_NE(list.Rescore(0), list.Rescore(1));
  }
}

TEST_F(RescoreTest, PrunedOrUnboundHypothesesKeepTheirRescore) {
  const int frames = 20;
  TableScorer scores;
  scores.table.assign(9, std::vector<float>(frames, -1.0f));
  // Id 3 is the second hypothesis's entry state, so at frame 0 it scores -10000 against -1 for the
  // first, far outside the beam of 500.
  for (float &value : scores.table[3]) value = -10000.0f;  // the second hypothesis is hopeless
  Rescore rescore(500.0f, 2);
  NBestList list(3);
  Hypothesis(&list, {{0, 0, 19, {-1, -1, -1, -1, -1}, 0, 0}}, frames);
  Hypothesis(&list, {{3, 0, 19, {-1, -1, -1, -1, -1}, 0, 0}}, frames);
  // A phone whose model has no second-pass distribution.
  Hypothesis(&list, {{0, 0, 9, {-1, -1, -1, -1, -1}, 0, 0}, {-1, 10, 19, {-1, -1, -1, -1, -1}, 0, 0}}, frames);
  rescore.Decode(&list, &scores);
  // The surviving path costs 20 frame scores and 19 transitions of -1 each, -39 in total, well
  // above the bound. The other two must still hold the value given when they were added.
  EXPECT_GT(list.Rescore(0), -200.0f);
  EXPECT_EQ(list.Rescore(1), kNBestRescoreWhenAdded);
  EXPECT_EQ(list.Rescore(2), kNBestRescoreWhenAdded);
}

TEST_F(RescoreTest, ObsParametersMoveUnderObsAsIntegerFloatOrString) {
  ConfigPtr from = MakeConfig({{"rescore.obs.NumFeatures", "7.9"},
                               {"rescore.obs.ObservationMethod", "mixt"},
                               {"rescore.obs.GaussianWeight", "0.25"},
                               {"rescore.Pruning", "900"}});
  ConfigPtr to = MakeConfig({});
  OutputCapture capture;
  RescoreTransferObsParameters(from.get(), to.get());
  capture.Stop();
  int n = 0;
  ASSERT_EQ(VoxiraConfigGetIntParameter(to.get(), "obs.NumFeatures", &n), 0);
  // The text 7.9 is stored as an integer and loses its fraction, so looking like a fraction does
  // not make a value a float.
  EXPECT_EQ(n, 7);
  char text[32];
  ASSERT_EQ(VoxiraConfigGetStringParameter(to.get(), "obs.ObservationMethod", text, sizeof text), 0);
  EXPECT_STREQ(text, "mixt");
  float weight = 0;
  ASSERT_EQ(VoxiraConfigGetFloatParameter(to.get(), "obs.GaussianWeight", &weight), 0);
  EXPECT_FLOAT_EQ(weight, 0.25f);
  // rescore.Pruning lies outside rescore.obs, so it is not carried over.
  EXPECT_FALSE(VoxiraConfigParameterExists(to.get(), "obs.Pruning"));
  // Both streams are joined so that the check does not depend on which one the messages use.
  const std::string err = capture.err() + capture.out();
  EXPECT_NE(err.find("Set INT parameter \"obs.NumFeatures\" = 7"), std::string::npos) << err;
  EXPECT_NE(err.find("Set STRING parameter \"obs.ObservationMethod\" = \"mixt\""), std::string::npos) << err;
}

}  // namespace
