/*
 * Exercises the mixture record: creation, deep copying, scoring a frame, normalising weights, and
 * gathering and clearing statistics. Scoring is tested both with caller-supplied arrays, which
 * leave the record as it was, and with the record's own arrays. Expected values are worked out by
 * hand or by an exhaustive loop in the test.
 */
#include "verifier/evcv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/sv_mixtures.h"
#include "utilities/memory.h"

namespace {

using mivra_test::EvcvPtr;
using mivra_test::FrameSet;

// Four Gaussians share the weight evenly, 1/4 each. With unit variances the log terms vanish, so
// the constant is -0.5 ln(2 pi) per dimension, -2.7568 for three.
TEST(Evcv, CreateGivesUnitGaussiansAndUniformWeights) {
  EvcvPtr e(evcv_create(4, 3, 1));
  ASSERT_EQ(e->m, 4);
  EXPECT_EQ(e->type, EXT_VECTOR_OF_CD_VECTORS_TYPE);
  EXPECT_EQ(e->weight_exponent, 1.0f);
  for (int g = 0; g < 4; ++g) {
    EXPECT_FLOAT_EQ(e->weights[g], 0.25f);
    EXPECT_FLOAT_EQ(e->log_weights[g], std::log(0.25f));
    EXPECT_EQ(e->gaussians[g]->variances[2], 1.0f);
    EXPECT_FLOAT_EQ(e->gaussians[g]->constant, -3.0f * 0.9189385f);
  }
}

TEST(Evcv, CopyIsDeep) {
  EvcvPtr e = mivra_test::RandomMixture(3, 2, 7);
  EvcvPtr c(evcv_copy(e.get()));
  c->gaussians[1]->mean[0] += 1.0f;
  c->weights[0] = 0.0f;
  EXPECT_NE(c->gaussians[1]->mean[0], e->gaussians[1]->mean[0]);
  EXPECT_NE(e->weights[0], 0.0f);
  EXPECT_EQ(c->gaussians[2]->variances[1], e->gaussians[2]->variances[1]);
}

TEST(Evcv, PosteriorsSumToOneAndVanishFarBelowTheBest) {
  EvcvPtr e(evcv_create(4, 2, 1));
  mivra_test::SetGaussian(e.get(), 0, {0.0f, 0.0f}, {0.5f, 0.5f});
  mivra_test::SetGaussian(e.get(), 1, {0.5f, -0.5f}, {0.5f, 0.5f});
  // About 70.5 below the best: exp() would still give a float above 0, the cut-off gives 0.
  mivra_test::SetGaussian(e.get(), 2, {8.5f, 0.2f}, {0.5f, 0.5f});
  // About 58.5 below: kept.
  mivra_test::SetGaussian(e.get(), 3, {7.75f, 0.2f}, {0.5f, 0.5f});
  // With variances of 0.5 a score drops by the plain squared distance to the mean: 0.05 for
  // Gaussian 0, 0.65 for 1, 70.56 for 2 and 58.52 for 3. Equal weights leave these gaps as they
  // are.
  const float x[2] = {0.1f, 0.2f};
  // A shared model is scored into caller scratch and keeps its own arrays untouched.
  const EXT_VECTOR_OF_CD_VECTORS *shared = e.get();
  float scores[4];
  float posteriors[4];
  evcv_posteriors(shared, x, scores, posteriors);
  // Confirms the setup: the gap is wide, yet its exponential is still above 0 in float, so a
  // posterior of exactly 0 must come from the cut-off and not from underflow.
  ASSERT_GT(scores[0] - scores[2], 60.0f);
  ASSERT_GT(std::exp(scores[2] - scores[0]), 0.0f);
  EXPECT_NEAR(posteriors[0] + posteriors[1] + posteriors[2] + posteriors[3], 1.0, 1e-6);
  EXPECT_EQ(posteriors[2], 0.0f);
  EXPECT_GT(posteriors[3], 0.0f);
  EXPECT_GT(posteriors[0], posteriors[1]);
  EXPECT_EQ(e->posteriors[0], 0.0f);
  // The two-argument form writes into the record and returns that array, which the caller must not
  // free.
  const float *own = evcv_posteriors(e.get(), x);
  EXPECT_EQ(own, e->posteriors);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(own[g], posteriors[g]);
}

// The pointers are nulled after FREE, as null is what tells the scoring call to allocate. The new
// arrays then belong to the record.
TEST(Evcv, PosteriorsOfARecordWithoutScratchMakeIt) {
  EvcvPtr e = mivra_test::RandomMixture(2, 2, 3);
  FREE(e->posteriors);
  FREE(e->scores);
  e->posteriors = nullptr;
  e->scores = nullptr;
  const float x[2] = {0.0f, 0.0f};
  const float *p = evcv_posteriors(e.get(), x);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p[0] + p[1], 1.0, 1e-6);
}

TEST(Evcv, BestGaussianEqualsExhaustiveArgmax) {
  // An exponent of 0 takes the weights out of the decision, leaving the density alone.
  for (float exponent : {1.0f, 0.5f, 0.0f}) {
    EvcvPtr e = mivra_test::RandomMixture(16, 7, 11);
    e->weight_exponent = exponent;
    FrameSet frames;
    mivra_test::AddClusters(&frames, {std::vector<float>(7, 0.0f)}, {300}, 2.0f, 5);
    for (int i = 0; i < frames.size(); ++i) {
      const float *x = frames[i]->values;
      int argmax = 0;
      float best = -1e30f;
      for (int g = 0; g < e->m; ++g) {
        const float s = continuous_distribution_log_prob(e->gaussians[g], x, -1e30f) + e->log_weights[g] * exponent;
        // The strict comparison keeps the lowest index on a tie.
        if (s > best) {
          best = s;
          argmax = g;
        }
      }
      ASSERT_EQ(evcv_best_gaussian(e.get(), x), argmax) << "frame " << i << " exponent " << exponent;
    }
  }
}

TEST(Evcv, NormalizeWeightsScalesToOneAndFloorsLogs) {
  EvcvPtr e(evcv_create(3, 1, 1));
  // The sum is 8, so 2 and 6 become 0.25 and 0.75. The zero weight stays out of the logarithm,
  // whose floor is ln(1e-20).
  mivra_test::SetWeights(e.get(), {2.0f, 0.0f, 6.0f});
  evcv_normalize_weights(e.get());
  EXPECT_FLOAT_EQ(e->weights[0], 0.25f);
  EXPECT_FLOAT_EQ(e->weights[2], 0.75f);
  EXPECT_FLOAT_EQ(e->log_weights[1], std::log(1e-20f));
  evcv_normalize_weights(nullptr);
}

TEST(Evcv, AccumulateAndClearStatistics) {
  EvcvPtr e(evcv_create(1, 2, 1));
  const float x[2] = {2.0f, -3.0f};
  // Two half counts of the same frame add up to one: occupancy 1, first order 2 x 0.5 x -3 = -3,
  // second order 2 x 0.5 x 9 = 9.
  cont_dist_accumulate(e->gaussians[0], x, 0.5f);
  cont_dist_accumulate(e->gaussians[0], x, 0.5f);
  EXPECT_FLOAT_EQ(e->gaussians[0]->occupancy, 1.0f);
  EXPECT_FLOAT_EQ(e->gaussians[0]->first_order[1], -3.0f);
  EXPECT_FLOAT_EQ(e->gaussians[0]->second_order[1], 9.0f);
  // Set by hand, because accumulating into a single Gaussian does not reach the mixture's own
  // totals. Clearing has to reset both levels.
  e->occupancies[0] = 4.0f;
  e->total_occupancy = 4.0f;
  evcv_clear_statistics(e.get());
  EXPECT_EQ(e->gaussians[0]->occupancy, 0.0f);
  EXPECT_EQ(e->gaussians[0]->second_order[0], 0.0f);
  EXPECT_EQ(e->occupancies[0], 0.0f);
  EXPECT_EQ(e->total_occupancy, 0.0f);
}

}  // namespace
