/*
 * Checks the choice of a channel from cohort scores and the normalised score for methods 0 to 5.
 * The expected values are worked out by hand from small vectors, where C gives the cohort
 * posteriors and D the scores to be normalised. The statistics are 2 x 2 tables stored row by row.
 */
#include "verifier/sv_score_norm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "verifier/sv_claimant_models.h"

namespace {

TEST(SvScoreNorm, ChannelIsTheFirstStrictlyBestCohort) {
  EXPECT_EQ(sv_first_best({-3.0f, -3.0f}), 0);
  // A tie keeps the earlier index. An empty list, or a score as low as -2e10, gives -1.
  EXPECT_EQ(sv_first_best({-3.0f, -2.0f, -2.0f}), 1);
  EXPECT_EQ(sv_first_best({}), -1);
  EXPECT_EQ(sv_first_best({-2e10f}), -1);
}

TEST(SvScoreNorm, MethodOneEqualsMethodZeroForNeutralStatistics) {
  SvClaimantModels models;
  models.Reset(2);
  // With unit variances the divisor b * (variance - 1) + 1 is 1 for any b, so method 1 falls back
  // to the plain D value of the channel.
  models.score_variances = {1, 1, 1, 1};
  const std::vector<float> C = {-4.0f, -3.5f};
  const std::vector<float> D = {0.25f, -0.75f};
  for (double a : {0.0, 0.5, 3.0})
    for (double b : {0.0, 1.0, 7.5}) {
      EXPECT_DOUBLE_EQ(sv_normalised_score(1, C, D, 1, &models, a, b), sv_normalised_score(0, C, D, 1, &models, a, b))
          << a << " " << b;
    }
  EXPECT_DOUBLE_EQ(sv_normalised_score(0, C, D, 1, &models, 0, 0), -0.75);
}

TEST(SvScoreNorm, MethodsOneToFiveOnConstructedSums) {
  // Two cohorts, channel 0; posteriors p0 = 1/(1+e^-1), p1 = e^-1/(1+e^-1).
  SvClaimantModels models;
  models.Reset(2);
  models.score_means = {0.5f, 1.0f, -1.0f, 2.0f};
  models.score_variances = {2.0f, 4.0f, 0.5f, 8.0f};
  const std::vector<float> C = {-1.0f, -2.0f};
  const std::vector<float> D = {3.0f, -1.0f};
  const double e = std::exp(-1.0);
  const double p0 = 1.0 / (1.0 + e);
  const double p1 = e / (1.0 + e);
  const double a = 0.5;
  const double b = 2.0;
  // (3 - 0.25) / (2 * 1 + 1) is about 0.917: a scales the mean and b the distance of the variance
  // from 1.
  EXPECT_NEAR(sv_normalised_score(1, C, D, 0, &models, a, b), (3.0 - 0.5 * 0.5) / (2.0 * (2.0 - 1.0) + 1.0), 1e-6);
  EXPECT_NEAR(sv_normalised_score(2, C, D, 0, &models, a, b), std::log(p0 * std::exp(3.0) + p1 * std::exp(-1.0)),
              1e-6);
  // Method 3 keeps D[0] and walks down column 0 of the tables (entries 0 and 2); method 4 pairs
  // each D with its diagonal entry (0 and 3).
  EXPECT_NEAR(sv_normalised_score(3, C, D, 0, &models, a, b), p0 * (3.0 - 0.5) / 2.0 + p1 * (3.0 + 1.0) / 0.5, 1e-6);
  EXPECT_NEAR(sv_normalised_score(4, C, D, 0, &models, a, b), p0 * (3.0 - 0.5) / 2.0 + p1 * (-1.0 - 2.0) / 8.0, 1e-6);
  // Method 5 weights all four table entries by the product of row and column posteriors.
  const double five = p0 * (p0 * (3.0 - 0.5) / 2.0 + p1 * (-1.0 - 1.0) / 4.0) +
                      p1 * (p0 * (3.0 + 1.0) / 0.5 + p1 * (-1.0 - 2.0) / 8.0);
  EXPECT_NEAR(sv_normalised_score(5, C, D, 0, &models, a, b), five, 1e-6);
}

TEST(SvScoreNorm, LogSumExpStaysFiniteForLargeDifferences) {
  const std::vector<float> C = {0.0f, 0.0f};
  const std::vector<float> D = {2000.0f, 1000.0f};
  const double score = sv_normalised_score(2, C, D, 0, nullptr, 0, 0);
  // Equal C values give posteriors of 0.5. exp(2000) overflows a double, so the sum has to be
  // formed in the log domain.
  EXPECT_NEAR(score, 2000.0 + std::log(0.5), 1e-3);
}

TEST(SvScoreNorm, NoChannelOrCohortsScoresZero) {
  EXPECT_EQ(sv_normalised_score(0, {-1.0f}, {2.0f}, -1, nullptr, 0, 0), 0.0);
  // The missing statistics must not be touched when there are no cohorts, even for a method that
  // normally uses them.
  EXPECT_EQ(sv_normalised_score(4, {}, {}, 0, nullptr, 0, 0), 0.0);
}

}  // namespace
