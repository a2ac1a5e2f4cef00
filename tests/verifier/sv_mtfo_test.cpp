/*
 * Builds a transform table from a set of random mixtures and checks what applying it does to a
 * mixture. Create takes the models and fixes their order; Apply then names a source and a target
 * by index in that order. The tests work on copies made with evcv_copy, so the models stay
 * available as reference values. Refusals are checked twice, by the returned status and by the
 * text captured from the error stream.
 */
#include "verifier/sv_mtfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/capture.h"
#include "support/sv_mixtures.h"
#include "verifier/mixture_balance.h"

namespace {

using mivra_test::EvcvPtr;
using mivra_test::OutputCapture;

// owned keeps the mixtures alive while models holds the same ones, in the same order, as the plain
// pointer array Create wants. Seeds run from 100 upwards, so runs repeat and the models of one set
// differ.
struct Cohorts {
  std::vector<EvcvPtr> owned;
  std::vector<EXT_VECTOR_OF_CD_VECTORS *> models;
  explicit Cohorts(int M, int G = 4, int D = 3) {
    for (int k = 0; k < M; ++k) {
      owned.push_back(mivra_test::RandomMixture(G, D, 100 + static_cast<std::uint32_t>(k)));
      models.push_back(owned.back().get());
    }
  }
};

TEST(SvMtfo, SourceToSourceKeepsMeansAndVariancesAndBalancesWeights) {
  Cohorts c(3);
  SV_Mtfo mtfo;
  ASSERT_EQ(mtfo.Create(c.models.data(), 3), 0);
  EXPECT_EQ(mtfo.valid(), 1);
  // One block per ordered pair of models, 3 x 3; within a block, 7 = 2 * 3 + 1 values (mean and
  // variance per dimension, plus a weight) for each of 4 Gaussians, 252 in total.
  EXPECT_EQ(mtfo.table_size(), 3u * 3u * 7u * 4u);
  EvcvPtr e(evcv_copy(c.models[1]));
  EvcvPtr expected(evcv_copy(c.models[1]));
  // Source and target are both model 1, so the ratios change nothing and the only expected effect
  // is this balancing against model 2. Calling the same function on a second copy gives weights
  // that can be compared exactly.
  balance_mixture_weights(expected.get(), c.models[2]);
  ASSERT_EQ(mtfo.Apply(e.get(), 1, c.models[2], 1), 0);
  for (int g = 0; g < 4; ++g) {
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(e->gaussians[g]->mean[d], c.models[1]->gaussians[g]->mean[d]);
      EXPECT_EQ(e->gaussians[g]->variances[d], c.models[1]->gaussians[g]->variances[d]);
    }
    EXPECT_EQ(e->weights[g], expected->weights[g]);
  }
}

TEST(SvMtfo, SourceToTargetOnTheSourceGivesTheTarget) {
  Cohorts c(3);
  SV_Mtfo mtfo;
  ASSERT_EQ(mtfo.Create(c.models.data(), 3), 0);
  for (int s = 0; s < 3; ++s) {
    // The pairs include s == t, so the identity transform has to meet the same tolerances.
    for (int t = 0; t < 3; ++t) {
      EvcvPtr e(evcv_copy(c.models[s]));
      ASSERT_EQ(mtfo.Apply(e.get(), s, c.models[t], t), 0);
      const EXT_VECTOR_OF_CD_VECTORS *want = c.models[t];
      for (int g = 0; g < 4; ++g) {
        for (int d = 0; d < 3; ++d) {
          // The added 1 keeps the tolerance from shrinking to nothing for a mean near zero.
          // Variances are compared on a purely relative scale.
          EXPECT_NEAR(e->gaussians[g]->mean[d], want->gaussians[g]->mean[d], 1e-5 * (1 + std::fabs(want->gaussians[g]->mean[d])));
          EXPECT_NEAR(e->gaussians[g]->variances[d], want->gaussians[g]->variances[d], 1e-5 * want->gaussians[g]->variances[d]);
          EXPECT_NEAR(e->gaussians[g]->inverse_deviations[d], want->gaussians[g]->inverse_deviations[d], 1e-4);
          // The second-order sum must be rebuilt from the moved mean and variance, with the
          // occupancy cut to a whole number. For variance 2, mean 3 and occupancy 4.7 that is (2 +
          // 9) * 4 = 44.
          EXPECT_NEAR(e->gaussians[g]->second_order[d],
                      (e->gaussians[g]->variances[d] + e->gaussians[g]->mean[d] * e->gaussians[g]->mean[d]) *
                          std::trunc(e->gaussians[g]->occupancy), 1e-3);
        }
        EXPECT_NEAR(e->gaussians[g]->constant, want->gaussians[g]->constant, 1e-4);
        EXPECT_NEAR(e->weights[g], want->weights[g], 1e-5);
        EXPECT_TRUE(std::isfinite(e->log_weights[g]));
      }
    }
  }
}

TEST(SvMtfo, RefusesBadModelSets) {
  Cohorts same(2);
  Cohorts more(1, 5, 3);
  Cohorts wider(1, 4, 4);
  // Against 4 Gaussians of dimension 3, one set differs only in the Gaussian count (5) and the
  // other only in the dimension (4), so both comparisons are exercised separately.
  std::vector<EXT_VECTOR_OF_CD_VECTORS *> g_differs{same.models[0], more.models[0]};
  std::vector<EXT_VECTOR_OF_CD_VECTORS *> d_differs{same.models[0], wider.models[0]};
  OutputCapture capture;
  SV_Mtfo a, b, c, d;
  EXPECT_EQ(a.Create(nullptr, 2), 1);
  EXPECT_EQ(b.Create(same.models.data(), 0), 1);
  EXPECT_EQ(c.Create(g_differs.data(), 2), 1);
  EXPECT_EQ(d.Create(d_differs.data(), 2), 1);
  capture.Stop();
  EXPECT_NE(capture.err().find("No input models specified."), std::string::npos);
  EXPECT_NE(capture.err().find("Sizes of models not the same."), std::string::npos);
  EXPECT_EQ(c.valid(), 0);
  EvcvPtr e(evcv_copy(same.models[0]));
  OutputCapture apply;
  // After a refused Create the object stays invalid, and Apply must answer 1 even though the
  // mixture and the indices would fit.
  EXPECT_EQ(c.Apply(e.get(), 0, same.models[1], 1), 1);
  apply.Stop();
  EXPECT_NE(apply.err().find("Mtfo object invalid."), std::string::npos);
}

TEST(SvMtfo, RefusesATableBeyondTheLimit) {
  // 40 x 40 blocks of 201 x 1000 floats are more than the limit; one model repeated says so
  // without allocating anything large.
  EvcvPtr big(evcv_create(1000, 100, 1));
  std::vector<EXT_VECTOR_OF_CD_VECTORS *> models(40, big.get());
  SV_Mtfo mtfo;
  OutputCapture capture;
  // Status 2 sets a table that is too large apart from status 1, which means unusable models.
  EXPECT_EQ(mtfo.Create(models.data(), 40), 2);
  capture.Stop();
  EXPECT_NE(capture.err().find("Failed to allocate mtfo."), std::string::npos);
  EXPECT_EQ(mtfo.valid(), 0);
}

TEST(SvMtfo, RefusesAMixtureOfAnotherShapeAndLeavesItAlone) {
  Cohorts c(2);
  SV_Mtfo mtfo;
  ASSERT_EQ(mtfo.Create(c.models.data(), 2), 0);
  // The Gaussian count matches the table and only the dimension, 5 instead of 3, does not.
  EvcvPtr other = mivra_test::RandomMixture(4, 5, 9);
  EvcvPtr before(evcv_copy(other.get()));
  OutputCapture capture;
  EXPECT_EQ(mtfo.Apply(other.get(), 0, c.models[1], 1), 1);
  EvcvPtr e(evcv_copy(c.models[0]));
  // Two models allow indices 0 and 1, so 2 is just past the end and -1 just before the start.
  EXPECT_EQ(mtfo.Apply(e.get(), 0, c.models[1], 2), 1);
  EXPECT_EQ(mtfo.Apply(e.get(), -1, c.models[1], 1), 1);
  capture.Stop();
  EXPECT_NE(capture.err().find("Evcv & mtfo do not agree."), std::string::npos);
  // A byte comparison proves that nothing was written before the refusal, not even a value
  // multiplied by one.
  EXPECT_EQ(std::memcmp(other->gaussians[2]->mean, before->gaussians[2]->mean, 5 * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(other->weights, before->weights, 4 * sizeof(float)), 0);
  EXPECT_EQ(e->gaussians[0]->mean[0], c.models[0]->gaussians[0]->mean[0]);
}

TEST(SvMtfo, ZeroSourceWeightOrVarianceGivesRatioOne) {
  Cohorts c(2, 2, 2);
  // These zeros would be divisors in the ratios that lead away from model 0.
  c.models[0]->weights[1] = 0.0f;
  c.models[0]->gaussians[1]->variances[0] = 0.0f;
  SV_Mtfo mtfo;
  ASSERT_EQ(mtfo.Create(c.models.data(), 2), 0);
  EvcvPtr e(evcv_copy(c.models[1]));
  e->weights[1] = 0.2f;
  e->gaussians[1]->variances[0] = 0.3f;
  // From model 0 the pruned Gaussian's ratios are 1: nothing infinite reaches the mixture.
  mivra_test::OutputCapture capture;
  // The mixture is a copy of model 1 but is declared as coming from model 0, so the ratios with
  // zero divisors are used. A null balancing model is accepted, which leaves the weight at exactly
  // 0.2.
  ASSERT_EQ(mtfo.Apply(e.get(), 0, nullptr, 1), 0);
  capture.Stop();
  EXPECT_EQ(e->weights[1], 0.2f);
  EXPECT_EQ(e->gaussians[1]->variances[0], 0.3f);
  EXPECT_TRUE(std::isfinite(e->gaussians[1]->constant));
}

}  // namespace
