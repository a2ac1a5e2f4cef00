/*
 * Checks that a variance average taken from a set of mixtures is computed rightly and then changes
 * another mixture as its weight and scaling ask. Create gathers the average from the models, and
 * Apply then rewrites a mixture in place, so the tests hand Apply a copy and compare it with the
 * source mixture or with the average. The last test covers refusals, which return 1 and report on
 * the error stream.
 */
#include "verifier/sv_vtfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/capture.h"
#include "support/sv_mixtures.h"

namespace {

using mivra_test::EvcvPtr;
using mivra_test::OutputCapture;

struct Two {
  EvcvPtr a = mivra_test::RandomMixture(3, 2, 21);
  EvcvPtr b = mivra_test::RandomMixture(3, 2, 22);
  // Raw pointers into a and b, which stay the owners. Members are initialised in order of
  // declaration, so this one has to come after both.
  std::vector<EXT_VECTOR_OF_CD_VECTORS *> models{a.get(), b.get()};
  double MeanVariance(int d) const {
    double sum = 0.0;
    for (const EXT_VECTOR_OF_CD_VECTORS *m : models)
      for (int g = 0; g < m->m; ++g) sum += m->gaussians[g]->variances[d];
    // Two models of 3 gaussians each give 6 variances per dimension.
    return sum / 6.0;
  }
};

TEST(SvVtfo, MeanVarianceIsTheAverageOverEveryGaussian) {
  Two t;
  SV_Vtfo vtfo;
  ASSERT_EQ(vtfo.Create(t.models.data(), 2), 0);
  EXPECT_EQ(vtfo.dimension(), 2);
  for (int d = 0; d < 2; ++d) EXPECT_NEAR(vtfo.mean_variance(d), t.MeanVariance(d), 1e-6);
}

TEST(SvVtfo, WeightZeroScalingOneChangesNothing) {
  Two t;
  SV_Vtfo vtfo;
  ASSERT_EQ(vtfo.Create(t.models.data(), 2), 0);
  EvcvPtr e(evcv_copy(t.a.get()));
  ASSERT_EQ(vtfo.Apply(e.get(), 0.0f, 1.0f), 0);
  for (int g = 0; g < 3; ++g) {
    // Compared exactly, not within a tolerance: even a harmless recomputation that rounds
    // differently fails here.
    EXPECT_EQ(e->gaussians[g]->constant, t.a->gaussians[g]->constant);
    EXPECT_EQ(std::memcmp(e->gaussians[g]->variances, t.a->gaussians[g]->variances, 2 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(e->gaussians[g]->second_order, t.a->gaussians[g]->second_order, 2 * sizeof(float)), 0);
  }
}

TEST(SvVtfo, WeightOneScalingZeroSetsTheMeanVariance) {
  Two t;
  SV_Vtfo vtfo;
  ASSERT_EQ(vtfo.Create(t.models.data(), 2), 0);
  EvcvPtr e(evcv_copy(t.b.get()));
  ASSERT_EQ(vtfo.Apply(e.get(), 1.0f, 0.0f), 0);
  for (int g = 0; g < 3; ++g) {
    double constant = 0.0;
    for (int d = 0; d < 2; ++d) {
      EXPECT_FLOAT_EQ(e->gaussians[g]->variances[d], vtfo.mean_variance(d));
      EXPECT_FLOAT_EQ(e->gaussians[g]->inverse_deviations[d], 1.0f / std::sqrt(vtfo.mean_variance(d)));
      constant += -0.5 * std::log(vtfo.mean_variance(d)) - 0.9189385332046727;
      const float m = e->gaussians[g]->mean[d];
      // The second-order sum has to follow the new variance, with the occupancy cut to a whole
      // number: variance 2, mean 3 and occupancy 4.7 give (2 + 9) * 4 = 44.
      EXPECT_FLOAT_EQ(e->gaussians[g]->second_order[d],
                      (e->gaussians[g]->variances[d] + m * m) * std::trunc(e->gaussians[g]->occupancy));
    }
    EXPECT_NEAR(e->gaussians[g]->constant, constant, 1e-4);
  }
}

TEST(SvVtfo, ScalingAndWeightZeroFloorTheVariance) {
  Two t;
  SV_Vtfo vtfo;
  ASSERT_EQ(vtfo.Create(t.models.data(), 2), 0);
  EvcvPtr e(evcv_copy(t.a.get()));
  ASSERT_EQ(vtfo.Apply(e.get(), 0.0f, 0.0f), 0);
  // With both factors 0 nothing is left of either variance, so the floor shows; a plain 0 would
  // make the inverse deviation and the logarithm in the constant infinite.
  EXPECT_EQ(e->gaussians[0]->variances[0], 1e-20f);
  EXPECT_TRUE(std::isfinite(e->gaussians[0]->inverse_deviations[0]));
  EXPECT_TRUE(std::isfinite(e->gaussians[0]->constant));
}

TEST(SvVtfo, RefusesAnotherDimensionAndBadModelSets) {
  Two t;
  SV_Vtfo vtfo;
  ASSERT_EQ(vtfo.Create(t.models.data(), 2), 0);
  EvcvPtr other = mivra_test::RandomMixture(3, 4, 1);
  EvcvPtr before(evcv_copy(other.get()));
  OutputCapture capture;
  EXPECT_EQ(vtfo.Apply(other.get(), 1.0f, 0.0f), 1);
  SV_Vtfo none;
  EXPECT_EQ(none.Create(nullptr, 0), 1);
  EXPECT_EQ(none.Apply(other.get(), 1.0f, 0.0f), 1);
  std::vector<EXT_VECTOR_OF_CD_VECTORS *> mixed{t.a.get(), other.get()};
  SV_Vtfo bad;
  EXPECT_EQ(bad.Create(mixed.data(), 2), 1);
  capture.Stop();
  EXPECT_NE(capture.err().find("Evcv & vtfo do not agree (4 vs 2)"), std::string::npos);
  EXPECT_NE(capture.err().find("VtfoObject invalid."), std::string::npos);
  // The refused Apply has to leave the mixture as it was, here seen on all 4 variances of one
  // gaussian.
  EXPECT_EQ(std::memcmp(other->gaussians[1]->variances, before->gaussians[1]->variances, 4 * sizeof(float)), 0);
}

}  // namespace
