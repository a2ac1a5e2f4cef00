// The laid-out evaluation gives exactly what the one-Gaussian primitive gives, early exits
// included, whatever the dimension (with and without a tail after the last block of five), the
// mixture size (with and without padding lanes), the candidate list and the beam.

#include "front-end/models/mixture_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "front-end/models/gaussian.h"

namespace {

// Each case fills two random mixtures, lays out only the first, then sends the same frame,
// candidate list and beam through evaluate_gaussian_list and layout.Evaluate. Scores, best score
// and best index are compared without tolerance. The dimensions cover tail only (3), whole blocks
// (5, 40) and blocks with a tail (7, 12, 39).
TEST(MixtureLayout, EqualsThePrimitiveBitForBit) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f), deviation(0.2f, 4.0f);
  struct Case {
    int n, g;
  } cases[] = {{3, 2}, {5, 8}, {7, 9}, {39, 8}, {40, 16}, {12, 1}};
  for (const Case &c : cases) {
    MixtRes res(2);
    for (int m = 0; m < 2; ++m) {
      CONT_DIST_VECTOR *v = alloc_cont_dist_vector(c.g);
      for (int k = 0; k < c.g; ++k) {
        CONT_DIST *g = create_continuous_distribution(c.n, 1);
        for (int i = 0; i < c.n; ++i) {
          g->mean[i] = value(random);
          g->inverse_deviations[i] = deviation(random);
        }
        g->constant = value(random);
        v->gaussians[k] = g;
      }
      v->owns_gaussians = 1;
      res.mixtures[m] = new (MIXTURE_ACCOUNT) Mixture("0-f", 0, m, v);
    }
    // One entry per mixture: 0 asks for the first, and -1 leaves the second out.
    MixtureLayout layout(res, {0, -1}, c.n, [](const Mixture &) { return true; });
    ASSERT_TRUE(layout.Has(0));
    EXPECT_FALSE(layout.Has(1));  // not needed
    // One list runs backwards over every Gaussian and the other takes the even ones, so for g = 8
    // they are 7 to 0 and 0, 2, 4, 6.
    std::vector<unsigned char> all, some;
    for (int k = 0; k < c.g; ++k) {
      all.push_back(static_cast<unsigned char>(c.g - 1 - k));
      if (k % 2 == 0) some.push_back(static_cast<unsigned char>(k));
    }
    for (int trial = 0; trial < 50; ++trial) {
      std::vector<float> x(static_cast<std::size_t>(c.n));
      for (float &v : x) v = value(random);
      for (float beam : {0.0f, 0.5f, 5.0f, 50.0f, 1e6f})
        for (const std::vector<unsigned char> *list : {&all, &some}) {
          const int count = static_cast<int>(list->size());
          std::vector<float> expected(list->size()), got(list->size());
          float expected_best = 0, got_best = 0;
          // The two indices start apart, so a call that leaves its index unwritten makes the
          // comparison fail.
          int expected_at = -1, got_at = -2;
          evaluate_gaussian_list(res.mixtures[0]->mixture->gaussians, x.data(), beam, list->data(), count,
                                 expected.data(), &expected_best, &expected_at);
          layout.Evaluate(0, x.data(), beam, list->data(), count, got.data(), &got_best, &got_at);
          ASSERT_EQ(got, expected) << "n " << c.n << " g " << c.g << " beam " << beam;
          ASSERT_EQ(got_best, expected_best);
          ASSERT_EQ(got_at, expected_at);
        }
    }
  }
}

}  // namespace
