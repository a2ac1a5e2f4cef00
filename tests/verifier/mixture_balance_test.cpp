/*
 * Checks how balance_mixture_weights rewrites the weights of one mixture in place against those of
 * a reference. The cases cover a weight above its reference, none above it, and a result that has
 * to be floored.
 */
#include "verifier/mixture_balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "support/capture.h"
#include "support/sv_mixtures.h"

namespace {

using mivra_test::EvcvPtr;

// e is the mixture to change, r the reference.
struct Case {
  std::vector<float> e;
  std::vector<float> r;
};

EvcvPtr WithWeights(const std::vector<float> &w) {
  EvcvPtr m(evcv_create(static_cast<int>(w.size()), 1, 1));
  mivra_test::SetWeights(m.get(), w);
  return m;
}

// The result must sum to the reference total even when E does not: 1.2 comes down to 1. Log
// weights have to follow the new weights.
TEST(BalanceMixtureWeights, KeepsTheReferenceSumWhenAWeightExceedsIt) {
  const Case cases[] = {
      {{0.4f, 0.3f, 0.2f, 0.1f}, {0.25f, 0.25f, 0.25f, 0.25f}},
      {{0.3f, 0.3f, 0.3f, 0.3f}, {0.25f, 0.25f, 0.25f, 0.25f}},  // E sums to more than R
      {{0.7f, 0.1f, 0.1f}, {0.2f, 0.3f, 0.5f}},
  };
  for (const Case &c : cases) {
    EvcvPtr e = WithWeights(c.e);
    EvcvPtr r = WithWeights(c.r);
    balance_mixture_weights(e.get(), r.get());
    const float sum = std::accumulate(e->weights, e->weights + e->m, 0.0f);
    EXPECT_NEAR(sum, std::accumulate(c.r.begin(), c.r.end(), 0.0f), 1e-6);
    for (int g = 0; g < e->m; ++g) {
      EXPECT_GT(e->weights[g], 0.0f);
      EXPECT_FLOAT_EQ(e->log_weights[g], std::log(e->weights[g]));
    }
  }
}

TEST(BalanceMixtureWeights, TakesTheReferenceWhenNoWeightExceedsIt) {
  EvcvPtr e = WithWeights({0.1f, 0.2f, 0.3f});
  EvcvPtr r = WithWeights({0.2f, 0.3f, 0.5f});
  balance_mixture_weights(e.get(), r.get());
  for (int g = 0; g < 3; ++g) EXPECT_EQ(e->weights[g], r->weights[g]);
}

// The excess of 2.0 over 0.5 is more than 0.1 can absorb, so that weight ends at 1e-20 with a
// warning and a finite log.
TEST(BalanceMixtureWeights, FloorsAWeightThatWouldTurnNegative) {
  EvcvPtr e = WithWeights({0.1f, 2.0f});
  EvcvPtr r = WithWeights({0.5f, 0.5f});
  mivra_test::OutputCapture capture;
  balance_mixture_weights(e.get(), r.get());
  capture.Stop();
  EXPECT_EQ(e->weights[0], 1e-20f);
  EXPECT_TRUE(std::isfinite(e->log_weights[0]));
  EXPECT_NE(capture.err().find("WARNING: balance_mixture_weights"), std::string::npos);
  // Null on either side must be tolerated.
  balance_mixture_weights(nullptr, r.get());
  balance_mixture_weights(e.get(), nullptr);
}

}  // namespace
