#include "equal_error_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using cohort_tool::EqualErrorRate;

TEST(EqualErrorRate, TableOfTrialSets) {
  struct Case {
    std::vector<double> targets, impostors;
    double rate;
  };
  const Case cases[] = {
      {{5, 6, 7}, {1, 2, 3}, 0.0},          // separated
      {{1, 2, 3}, {5, 6, 7}, 1.0},          // reversed
      {{1, 3, 5, 7}, {2, 4, 6, 8}, 0.5},    // interleaved
      {{1, 5, 6, 7}, {2, 3, 4, 8}, 0.25},   // one of four wrong on each side at 5
      {{}, {1}, 0.0},
  };
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(EqualErrorRate(c.targets, c.impostors), c.rate);
}

}  // namespace
