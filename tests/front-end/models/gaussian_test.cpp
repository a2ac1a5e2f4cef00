// Gaussians: creation and its forms, re-estimation, quantisation and the early-exit primitives.

#include "front-end/models/gaussian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// Checks Gaussian creation, re-estimation, scoring and quantisation against values small enough to
// work out by hand. The scoring and copy tests get their Gaussians from a helper that fills in
// sums and re-estimates them, so they depend on re-estimation working. During accumulation the
// mean and inverse-deviation arrays hold first- and second-order sums; re-estimation turns them in
// place into the values that scoring reads. Quantisation then replaces those arrays by byte codes,
// so a plain score must be taken before it or from a copy.
struct GaussianDeleter {
  void operator()(CONT_DIST *g) const { free_continuous_distribution(g); }
};
using GaussianPtr = std::unique_ptr<CONT_DIST, GaussianDeleter>;

// A diagonal Gaussian with the given means and unit variances, its constant computed as loading
// would compute it.
GaussianPtr unit_gaussian(const std::vector<float> &mean) {
  // The second argument 1 asks for the diagonal form; 0 asks for full covariance, which ends the
  // process.
  GaussianPtr g(create_continuous_distribution(static_cast<int>(mean.size()), 1));
  g->occupancy = 1.0f;
  for (std::size_t i = 0; i < mean.size(); ++i) {
    g->mean[i] = mean[i];
    // Sums of one observation at the mean give variance 0; add one unit to the second-order sum.
    g->inverse_deviations[i] = mean[i] * mean[i] + 1.0f;
  }
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. For a mean of 2 the sums are 2 and 5 with occupancy 1, so the variance is 5 - 2 * 2 =
  // 1 and nothing is floored.
  EXPECT_EQ(reestimate_continous_distribution_in_place(g.get()), REESTIMATE_OK);
  return g;
}

TEST(Gaussian, UnitVarianceConstantAndLogLikelihoods) {
  GaussianPtr g = unit_gaussian({0.0f, 0.0f});
  // With unit variances the constant is -(n / 2) * ln(2 pi), which is -1.837877 for n = 2.
  EXPECT_FLOAT_EQ(g->constant, -1.837877f);
  const float origin[] = {0.0f, 0.0f};
  const float ones[] = {1.0f, 1.0f};
  EXPECT_FLOAT_EQ(continuous_distribution_log_prob(g.get(), origin, -kNeverScore), -1.837877f);
  // The score is the constant minus half the sum of squared scaled distances: here the sum is 1 +
  // 1, so the score drops by 1.
  EXPECT_FLOAT_EQ(continuous_distribution_log_prob(g.get(), ones, -kNeverScore), -2.837877f);
}

TEST(Gaussian, CreationGivesUnitDiagonal) {
  GaussianPtr g(create_continuous_distribution(3, 1));
  EXPECT_EQ(g->type, DIAGONAL_COVARIANCE_TYPE_NUM);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g->mean[i], 0.0f);
    EXPECT_EQ(g->variances[i], 1.0f);
    EXPECT_EQ(g->inverse_deviations[i], 1.0f);
    EXPECT_EQ(g->first_order[i], 0.0f);
  }
  EXPECT_EQ(g->occupancy, 0.0f);
  // Creation does not compute the normalising constant, which would be about -2.7568 for three
  // unit variances. It is set by re-estimation.
  EXPECT_EQ(g->constant, 0.0f);
}

TEST(GaussianDeathTest, FullCovarianceIsNotBuilt) {
  // The call runs in a child process, which must exit with code 1 and print the text to stderr.
  EXPECT_EXIT(create_continuous_distribution(2, 0), ::testing::ExitedWithCode(1),
              "FULL_COVARIANCE_TYPE_NUM no longer supported");
}

// The sum is checked after each whole block of five dimensions only.
struct EarlyExitCase {
  int n;
  int far_dimension;  // the one dimension 10 away from the mean
  // True when the far dimension lies inside a complete block, that is below 5 * (n / 5) in integer
  // division.
  bool exits;
};

// Must stay in the namespace of the case type, where GoogleTest looks it up to print a failing
// parameter readably.
void PrintTo(const EarlyExitCase &c, std::ostream *out) {
  *out << "n=" << c.n << " far=" << c.far_dimension << (c.exits ? " exits" : " runs");
}

class EarlyExit : public ::testing::TestWithParam<EarlyExitCase> {};

TEST_P(EarlyExit, OnlyAfterWholeBlocks) {
  const EarlyExitCase c = GetParam();
  GaussianPtr g = unit_gaussian(std::vector<float>(static_cast<std::size_t>(c.n), 0.0f));
  std::vector<float> x(static_cast<std::size_t>(c.n), 0.0f);
  x[static_cast<std::size_t>(c.far_dimension)] = 10.0f;
  // The bound allows a sum of 2; the far dimension alone adds 100.
  const float threshold = g->constant - 1.0f;
  const float score = continuous_distribution_log_prob(g.get(), x.data(), threshold);
  // A marker value that shows whether the call wrote the bound: it is overwritten on an early exit
  // and left alone otherwise.
  float bound = 123.0f;
  const float bounded = continuous_distribution_log_prob_with_bound(g.get(), x.data(), threshold, &bound);
  if (c.exits) {
    EXPECT_EQ(score, -kNeverScore);
    EXPECT_EQ(bounded, -kNeverScore);
    EXPECT_EQ(bound, g->constant + -kNeverScore);
  } else {
    // 10 squared, halved, is 50. The result is far below the threshold and still comes back in
    // full, so a caller cannot take a returned score to mean that the threshold was met.
    EXPECT_FLOAT_EQ(score, g->constant - 50.0f);
    EXPECT_FLOAT_EQ(bounded, g->constant - 50.0f);
    EXPECT_EQ(bound, 123.0f);
  }
  // With the lowest threshold nothing stops early.
  EXPECT_FLOAT_EQ(continuous_distribution_log_prob(g.get(), x.data(), -kNeverScore), g->constant - 50.0f);
}

// With n = 13 the whole blocks cover dimensions 0 to 9, so 4 and 9 exit while 10 and 12 fall in
// the unchecked tail. With n = 4 there is no whole block, and with n = 5 the single block is also
// the end of the vector.
INSTANTIATE_TEST_SUITE_P(Blocks, EarlyExit,
                         ::testing::Values(EarlyExitCase{13, 4, true}, EarlyExitCase{13, 9, true},
                                           EarlyExitCase{13, 10, false}, EarlyExitCase{13, 12, false},
                                           EarlyExitCase{6, 4, true}, EarlyExitCase{6, 5, false},
                                           EarlyExitCase{4, 0, false}, EarlyExitCase{5, 0, true}));

TEST(Gaussian, ReestimationFromSums) {
  GaussianPtr g(create_continuous_distribution(2, 1));
  // Occupancy 2 divides both sums. Dimension 0 gives mean 2 / 2 = 1 and variance 4 / 2 - 1 = 1;
  // dimension 1 gives mean 4 / 2 = 2 and variance 10 / 2 - 4 = 1.
  g->occupancy = 2.0f;
  g->mean[0] = 2.0f;
  g->mean[1] = 4.0f;
  g->inverse_deviations[0] = 4.0f;
  g->inverse_deviations[1] = 10.0f;
  EXPECT_EQ(reestimate_continous_distribution_in_place(g.get()), REESTIMATE_OK);
  EXPECT_EQ(g->mean[0], 1.0f);
  EXPECT_EQ(g->mean[1], 2.0f);
  EXPECT_EQ(g->variances[0], 1.0f);
  EXPECT_EQ(g->variances[1], 1.0f);
  EXPECT_EQ(g->inverse_deviations[1], 1.0f);
  EXPECT_FLOAT_EQ(g->constant, -1.837877f);
}

TEST(Gaussian, ReestimationFloorsVariance) {
  GaussianPtr g(create_continuous_distribution(2, 1));
  g->occupancy = 1.0f;
  g->mean[0] = 3.0f;
  g->inverse_deviations[0] = 9.0f;  // variance 0
  g->mean[1] = 0.0f;
  g->inverse_deviations[1] = 4.0f;  // variance 4
  // One floored dimension is enough for this status. The other keeps its variance of 4, whose
  // inverse deviation is 1 / sqrt(4) = 0.5.
  EXPECT_EQ(reestimate_continous_distribution_in_place(g.get()), REESTIMATE_FLOORED);
  EXPECT_EQ(g->variances[0], kVarianceFloor);
  EXPECT_FLOAT_EQ(g->inverse_deviations[0], 1e10f);
  EXPECT_EQ(g->variances[1], 4.0f);
  EXPECT_EQ(g->inverse_deviations[1], 0.5f);
}

TEST(Gaussian, NoOccupancyGivesNeverWinning) {
  GaussianPtr g(create_continuous_distribution(3, 1));
  g->occupancy = 0.0f;
  g->variances[0] = 7.0f;
  // Without occupancy there is nothing to divide by, so the means go to 1e30, out of reach of
  // ordinary input.
  EXPECT_EQ(reestimate_continous_distribution_in_place(g.get()), REESTIMATE_NEVER_WINNING);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g->mean[i], 1e30f);
    EXPECT_FLOAT_EQ(g->inverse_deviations[i], 1e10f);
  }
  EXPECT_EQ(g->variances[0], 7.0f);  // untouched
  // Each dimension adds ln(1e10) - 0.5 * ln(2 pi) = 23.025851 - 0.918939 = 22.106912. The constant
  // is large and positive, so it is the distant mean that keeps the score down.
  EXPECT_NEAR(g->constant, 3 * 22.106912f, 1e-4f);
}

TEST(Gaussian, PruneAlsoFloorsVariancesAndClearsAccumulators) {
  GaussianPtr g(create_continuous_distribution(2, 1));
  g->occupancy = 5.0f;
  g->first_order[1] = 3.0f;
  g->second_order[0] = 4.0f;
  prune_continuous_distribution(g.get());
  EXPECT_EQ(g->occupancy, 0.0f);
  // Here pruning differs from re-estimation without occupancy, which leaves the variances as they
  // were.
  EXPECT_EQ(g->variances[0], kVarianceFloor);
  EXPECT_EQ(g->first_order[1], 0.0f);
  EXPECT_EQ(g->second_order[0], 0.0f);
  EXPECT_EQ(g->mean[1], 1e30f);
  EXPECT_NEAR(g->constant, 2 * 22.106912f, 1e-4f);
}

TEST(Gaussian, FullAndDiagonalFormsKeepTheDiagonal) {
  GaussianPtr g = unit_gaussian({1.0f, 2.0f});
  g->variances[1] = 9.0f;
  g->second_order[0] = 5.0f;
  continuous_distribution_diagonal_to_full(g.get());
  // The type decides which of the two variance pointers is set, so it is asserted before the
  // matrix is read.
  ASSERT_EQ(g->type, FULL_COVARIANCE_TYPE_NUM);
  EXPECT_EQ(g->variances, nullptr);
  EXPECT_EQ(g->variance_matrix[1][1], 9.0f);
  EXPECT_EQ(g->variance_matrix[0][1], 0.0f);
  continuous_distribution_full_to_diagonal(g.get());
  ASSERT_EQ(g->type, DIAGONAL_COVARIANCE_TYPE_NUM);
  EXPECT_EQ(g->variance_matrix, nullptr);
  EXPECT_EQ(g->variances[1], 9.0f);
  EXPECT_EQ(g->second_order[0], 5.0f);
  // A second conversion to diagonal leaves it alone.
  continuous_distribution_full_to_diagonal(g.get());
  EXPECT_EQ(g->variances[1], 9.0f);
}

TEST(Gaussian, CopyIsIndependent) {
  GaussianPtr g = unit_gaussian({1.0f, 2.0f});
  g->first_order[0] = 6.0f;
  GaussianPtr c(copy_continuous_distribution(g.get()));
  // Changing the source after the copy shows that the means are not shared. Both objects are freed
  // by their own owner, so a shared array would be freed twice.
  g->mean[0] = 100.0f;
  EXPECT_EQ(c->mean[0], 1.0f);
  EXPECT_EQ(c->first_order[0], 6.0f);
  EXPECT_EQ(c->constant, g->constant);
  EXPECT_EQ(c->occupancy, g->occupancy);
  EXPECT_NE(c->variances, g->variances);
}

struct QuantizeCase {
  std::vector<float> bins;
  float value;
  int code;
};

void PrintTo(const QuantizeCase &c, std::ostream *out) {
  *out << c.bins.size() << " bins, " << c.value << " -> " << c.code;
}

class QuantizeValue : public ::testing::TestWithParam<QuantizeCase> {};

// A value outside the bins takes the nearest end: with bins 0 and 1, 7 gives code 1 and -3 gives
// code 0. The midpoint 0.5 goes to the upper bin.
TEST_P(QuantizeValue, NearestBinTiesGoUp) {
  const QuantizeCase c = GetParam();
  EXPECT_EQ(quantize_value(c.value, c.bins.data(), static_cast<int>(c.bins.size())), c.code);
}

INSTANTIATE_TEST_SUITE_P(Bins, QuantizeValue,
                         ::testing::Values(QuantizeCase{{0, 1}, 0.5f, 1}, QuantizeCase{{0, 1}, 0.4f, 0},
                                           QuantizeCase{{0, 1}, 7.0f, 1}, QuantizeCase{{0, 1}, -3.0f, 0},
                                           QuantizeCase{{0, 1, 2}, 1.4f, 1}, QuantizeCase{{0, 1, 2}, 1.6f, 2},
                                           QuantizeCase{{5}, 0.0f, 0}));

TEST(GaussianDeathTest, MoreThan256BinsIsFatal) {
  // A code is one byte, so 256 bins use up the codes 0 to 255 and a 257th could not be expressed.
  std::vector<float> bins(257, 0.0f);
  EXPECT_EXIT(quantize_value(0.0f, bins.data(), 257), ::testing::ExitedWithCode(1),
              "num_bins cannot be > 256, because of 'char' quantization");
}

TEST(Gaussian, QuantisedScoresMatchPlainOnExactBins) {
  GaussianPtr plain = unit_gaussian({1.0f, -1.0f, 0.5f});
  // The constant is not recomputed for this new value, but the copy below takes the same constant,
  // so the two scores remain comparable.
  plain->inverse_deviations[2] = 2.0f;
  GaussianPtr quantised(copy_continuous_distribution(plain.get()));
  const float mean_bins[] = {-1.0f, 0.5f, 1.0f};
  const float inverse_bins[] = {1.0f, 2.0f, 4.0f};
  quantize_continuous_distribution(quantised.get(), mean_bins, inverse_bins, 3);
  EXPECT_EQ(quantised->mean, nullptr);
  EXPECT_EQ(quantised->inverse_deviations, nullptr);
  // Codes are interleaved as mean, inverse deviation for each dimension: means 1, -1, 0.5 give 2,
  // 0, 1 and inverse deviations 1, 1, 2 give 0, 0, 1.
  const unsigned char expected[] = {2, 0, 0, 0, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(quantised->codes[i], expected[i]) << i;
  const float x[] = {0.25f, 2.0f, -1.0f};
  EXPECT_EQ(quantized_continuous_distribution_log_prob(quantised.get(), x, -kNeverScore, mean_bins, inverse_bins),
            continuous_distribution_log_prob(plain.get(), x, -kNeverScore));
}

TEST(Gaussian, ListEvaluationFollowsTheBestScore) {
  // Five dimensions so that the threshold can cut a Gaussian after its first block.
  std::vector<GaussianPtr> owned;
  owned.push_back(unit_gaussian({0, 0, 0, 0, 0}));
  owned.push_back(unit_gaussian({1, 0, 0, 0, 0}));
  owned.push_back(unit_gaussian({0, 0, 0, 0, 0}));
  owned.push_back(unit_gaussian({9, 0, 0, 0, 0}));
  CONT_DIST *gaussians[] = {owned[0].get(), owned[1].get(), owned[2].get(), owned[3].get()};
  const float x[] = {0, 0, 0, 0, 0};
  const float c = owned[0]->constant;
  // Scores and the best position follow this list, not the Gaussian numbers: scores[0] belongs to
  // Gaussian 1 and position 1 means Gaussian 0.
  const unsigned char list[] = {1, 0, 2, 3};
  float scores[4];
  float best = 0.0f;
  int position = -1;
  evaluate_gaussian_list(gaussians, x, 10.0f, list, 4, scores, &best, &position);
  EXPECT_FLOAT_EQ(scores[0], c - 0.5f);
  EXPECT_FLOAT_EQ(scores[1], c);
  EXPECT_FLOAT_EQ(scores[2], c);       // ties with the best
  EXPECT_EQ(scores[3], -kNeverScore);  // 40.5 below the best, beyond the beam of 10
  // c is about -4.59, below the 0 that best held before the call, so the starting value plays no
  // part.
  EXPECT_FLOAT_EQ(best, c);
  EXPECT_EQ(position, 1);  // the earlier of the tie
  // A wide beam lets the far one through.
  evaluate_gaussian_list(gaussians, x, 100.0f, list, 4, scores, &best, &position);
  EXPECT_FLOAT_EQ(scores[3], c - 40.5f);
  // The quantised list agrees when the bins hold the exact values.
  const float means[] = {0, 1, 9};
  const float inverses[] = {1, 1, 1};
  // This drops the float means and inverse deviations, so it has to come after the last plain
  // evaluation.
  for (CONT_DIST *g : gaussians) quantize_continuous_distribution(g, means, inverses, 3);
  float qscores[4];
  evaluate_quantized_gaussian_list(gaussians, x, 10.0f, list, 4, qscores, &best, &position, means, inverses);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(qscores[k], k == 3 ? -kNeverScore : scores[k]) << k;
  EXPECT_EQ(position, 1);
}

}  // namespace
