// Float array operations: results, the output convention (new array or in place), empty arrays,
// the one-warning-per-call operations and the heap sort's companion order.

#include "front-end/dsp/f_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/capture.h"
#include "utilities/memory.h"

namespace {

using mivra_test::OutputCapture;
using Floats = std::vector<float>;
using Lines = std::vector<std::string>;

// A unary operation run three ways: into a separate array, into a new array, and in place.
struct UnaryCase {
  const char *name;
  // Takes the length, the input and the output, and returns the array written. A null output asks
  // for a new array, which the caller releases with FREE.
  std::function<float *(int, const float *, float *)> op;
  Floats in;
  Floats expected;
};

TEST(FArray, UnaryOperationsIntoNewSeparateAndSameArrays) {
  const float e = static_cast<float>(std::exp(1.0));
  // Lambdas fix the scalar argument so that those operations fit the same signature; clip_below
  // takes its limit before the input. Decibels are ten times log10, so 100 gives 20 and 0.001
  // gives -30. The mean of 1, 2 and 6 is 3, which leaves -2, -1 and 3. Reverse is run with odd and
  // even lengths because an odd one has a middle element that stays put.
  const UnaryCase cases[] = {
      {"copy", f_array_copy, {1, -2, 3}, {1, -2, 3}},
      {"square", f_array_square, {1, -2, 0.5f}, {1, 4, 0.25f}},
      {"sqrt", f_array_sqrt, {4, 0, 2.25f}, {2, 0, 1.5f}},
      {"log_e", f_array_log_e, {1, e, 0.5f}, {0, 1, std::log(0.5f)}},
      {"power_to_db", f_array_power_to_db, {1, 100, 0.001f}, {0, 20, -30}},
      {"clip_below", [](int n, const float *in, float *out) { return f_array_clip_below(n, 0.5f, in, out); },
       {0.25f, 0.5f, 0.75f, -3}, {0.5f, 0.5f, 0.75f, 0.5f}},
      {"subtract_scalar", [](int n, const float *in, float *out) { return f_array_subtract_scalar(n, in, 1.5f, out); },
       {1, 2}, {-0.5f, 0.5f}},
      {"scale", [](int n, const float *in, float *out) { return f_array_scale(n, in, -2.0f, out); }, {1, 0.5f}, {-2, -1}},
      {"divide_by_scalar", [](int n, const float *in, float *out) { return f_array_divide_by_scalar(n, in, 4.0f, out); },
       {1, -8}, {0.25f, -2}},
      {"divide_by_zero_copies", [](int n, const float *in, float *out) { return f_array_divide_by_scalar(n, in, 0.0f, out); },
       {1.5f, -8}, {1.5f, -8}},
      {"remove_mean", f_array_remove_mean, {1, 2, 6}, {-2, -1, 3}},
      {"reverse", f_array_reverse, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
      {"reverse_even", f_array_reverse, {1, 2, 3, 4}, {4, 3, 2, 1}},
  };
  for (const UnaryCase &c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.in.size());

    // No expected value is 99, so an element the operation failed to write shows up.
    Floats separate(c.in.size(), 99.0f);
    EXPECT_EQ(c.op(n, c.in.data(), separate.data()), separate.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(separate[i], c.expected[i], 1e-6) << i;

    float *fresh = c.op(n, c.in.data(), nullptr);
    ASSERT_NE(fresh, nullptr);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(fresh[i], c.expected[i], 1e-6) << i;
    FREE(fresh);

    // Here reads and writes share memory. A reverse that merely copied from the far end would turn
    // 1 2 3 4 5 into 5 4 3 4 5, and remove_mean must have its mean before it changes anything.
    Floats same = c.in;
    EXPECT_EQ(c.op(n, same.data(), same.data()), same.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(same[i], c.expected[i], 1e-6) << i;
  }
}

struct BinaryCase {
  const char *name;
  // The operand order matters for subtract, which takes the second array from the first, and for
  // scale_and_add, where the scalar multiplies the first.
  std::function<float *(int, const float *, const float *, float *)> op;
  Floats expected;
};

TEST(FArray, BinaryOperationsWithOutputAliasingEitherInput) {
  // These values and their results are exact in binary, which is why whole arrays can be compared
  // for equality. For scale_and_add with 2 the results are 2+4, -4+0.5 and 7-1.
  const Floats a = {1, -2, 3.5f};
  const Floats b = {4, 0.5f, -1};
  const BinaryCase cases[] = {
      {"add", f_array_add, {5, -1.5f, 2.5f}},
      {"subtract", f_array_subtract, {-3, -2.5f, 4.5f}},
      {"multiply", f_array_multiply, {4, -1, -3.5f}},
      {"scale_and_add",
       [](int n, const float *x, const float *y, float *out) { return f_array_scale_and_add(n, x, 2.0f, y, out); },
       {6, -3.5f, 6}},
  };
  for (const BinaryCase &c : cases) {
    SCOPED_TRACE(c.name);
    float *fresh = c.op(3, a.data(), b.data(), nullptr);
    EXPECT_EQ(Floats(fresh, fresh + 3), c.expected);
    FREE(fresh);
    // Working on copies keeps a and b intact for the other operand and for the next case.
    Floats first = a;
    c.op(3, first.data(), b.data(), first.data());
    EXPECT_EQ(first, c.expected);
    // With the output over the second input, subtract must read 4 before storing 1-4 in its place.
    Floats second = b;
    c.op(3, a.data(), second.data(), second.data());
    EXPECT_EQ(second, c.expected);
  }
}

TEST(FArray, LogOfNonPositiveValuesGivesZeroAndOneWarningPerCall) {
  const float e = static_cast<float>(std::exp(1.0));
  const Floats in = {1, 0, -1, e};
  // The fill of 5 proves that the zeros for bad inputs are written and not left over.
  Floats out(4, 5.0f);
  OutputCapture capture;
  f_array_log_e(4, in.data(), out.data());
  f_array_log_e(4, in.data(), out.data());  // a second call warns again
  capture.Stop();
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_NEAR(out[3], 1.0f, 1e-7);
  // Each call meets two bad values, 0 and -1, but warns once, about the first. Two calls therefore
  // give two identical lines.
  EXPECT_EQ(capture.ErrLines(), Lines(2, "WARNING: f_array_log_e: Taking log_e of number 0.000000e+00"));
}

TEST(FArray, DecibelsOfNonPositiveValuesGiveZeroAndOneWarningPerCall) {
  const Floats in = {10, -2, 0, 1000};
  Floats out(4, 5.0f);
  OutputCapture capture;
  f_array_power_to_db(4, in.data(), out.data());
  capture.Stop();
  // The extra parentheses keep the macro from splitting the braced list at its commas. The warning
  // below names -2, the first bad value, although 0 follows it.
  EXPECT_EQ(out, (Floats{10, 0, 0, 30}));
  EXPECT_EQ(capture.ErrLines(), Lines{"WARNING: f_array_power_to_db: Taking power (log10) of number -2.000000e+00"});

  OutputCapture quiet;
  // A length of 1 covers the leading 10 alone, so nothing is printed.
  f_array_power_to_db(1, in.data(), out.data());
  quiet.Stop();
  EXPECT_EQ(quiet.err(), "");
}

TEST(FArray, Reductions) {
  const Floats a = {3, -1, 4, -1.5f, 5};
  EXPECT_EQ(f_array_max(5, a.data()), 5.0f);
  EXPECT_EQ(f_array_min(5, a.data()), -1.5f);
  EXPECT_DOUBLE_EQ(f_array_sum(5, a.data()), 9.5);
  EXPECT_DOUBLE_EQ(f_array_sum_of_squares(5, a.data()), 9 + 1 + 16 + 2.25 + 25);
  EXPECT_DOUBLE_EQ(f_array_mean(5, a.data()), 1.9);
  EXPECT_DOUBLE_EQ(f_array_rms(5, a.data()), std::sqrt(53.25 / 5));
  // The second operand is the same array from its third element on: 4, -1.5 and 5. The products
  // 12, 1.5 and 20 add up to 33.5.
  EXPECT_DOUBLE_EQ(f_array_dot(3, a.data(), a.data() + 2), 3 * 4 + -1 * -1.5 + 4 * 5);
  const Floats w = {1, 4};
  // Weights apply to the squared differences: -1 and 0.5 give 1 and 0.25, and weights 1 and 4 make
  // the result the root of 2.
  EXPECT_DOUBLE_EQ(f_array_weighted_distance(2, a.data(), a.data() + 2, w.data()), std::sqrt(1.0 + 4 * 0.25));
  // A sum of many small values keeps double precision.
  const Floats many(1 << 20, 0.1f);
  // The total is near 104858, where neighbouring floats lie about 0.008 apart, so a float
  // accumulator would round at each step and miss this tolerance.
  EXPECT_NEAR(f_array_sum(1 << 20, many.data()), (1 << 20) * static_cast<double>(0.1f), 1e-6);
}

TEST(FArray, SingleAndEmptyArrays) {
  const float one = -7.0f;
  // With a negative single element, a maximum that started from zero would be wrong.
  EXPECT_EQ(f_array_max(1, &one), -7.0f);
  EXPECT_EQ(f_array_min(1, &one), -7.0f);
  const float *none = nullptr;
  EXPECT_EQ(f_array_sum(0, none), 0.0);
  // A negative length counts as empty, and the null pointer must not be read.
  EXPECT_EQ(f_array_sum_of_squares(-1, none), 0.0);
  EXPECT_EQ(f_array_mean(0, none), 0.0);
  EXPECT_EQ(f_array_rms(0, none), 0.0);
  EXPECT_EQ(f_array_max(0, none), 0.0f);
  EXPECT_EQ(f_array_weighted_distance(0, none, none, none), 0.0);
  EXPECT_EQ(f_array_alloc(0), nullptr);
  OutputCapture capture;
  // With nothing to store, a null output yields null and not a new array, and no warning appears.
  EXPECT_EQ(f_array_copy(0, none, nullptr), nullptr);
  EXPECT_EQ(f_array_log_e(0, none, nullptr), nullptr);
  f_array_zero(0, nullptr);
  f_array_zero(-3, nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(), "");
}

TEST(FArray, AllocFillAndZero) {
  float *a = f_array_alloc(4);
  ASSERT_NE(a, nullptr);
  // New arrays come zeroed. The partial fill and partial zero below must leave the elements past
  // their length untouched.
  EXPECT_EQ(Floats(a, a + 4), Floats(4, 0.0f));
  f_array_fill(3, a, 2.5f);
  EXPECT_EQ(Floats(a, a + 4), (Floats{2.5f, 2.5f, 2.5f, 0}));
  f_array_zero(2, a);
  EXPECT_EQ(Floats(a, a + 4), (Floats{0, 0, 2.5f, 0}));
  FREE(a);
}

TEST(FArraySort, CarriesTheCompanionBothWays) {
  struct Case {
    Floats keys;
    // Nonzero sorts upwards, zero downwards.
    int ascending;
    Floats sorted;
    Floats companion;
  };
  const Case cases[] = {
      {{3, 1, 2}, 1, {1, 2, 3}, {1, 2, 0}},
      {{3, 1, 2}, 0, {3, 2, 1}, {0, 2, 1}},
      // Equal keys come out in the order the heap procedure gives (traced by hand): 3 before 2.
      {{5, -1, 4, 4, 0, 9, 2}, 1, {-1, 0, 2, 4, 4, 5, 9}, {1, 4, 6, 2, 3, 0, 5}},
      {{2, 1}, 0, {2, 1}, {0, 1}},
      {{1, 2}, 1, {1, 2}, {0, 1}},
  };
  for (const Case &c : cases) {
    Floats keys = c.keys;
    Floats companion(keys.size());
    // The companion starts as 0, 1, 2 and so on, so afterwards it tells where each key came from.
    // Keys 3 1 2 sorted upwards give 1 2 0, because the smallest key stood at index 1.
    for (std::size_t i = 0; i < companion.size(); ++i) companion[i] = static_cast<float>(i);
    EXPECT_EQ(f_array_sort_with_index(static_cast<int>(keys.size()), keys.data(), companion.data(), c.ascending),
              companion.data());
    EXPECT_EQ(keys, c.sorted);
    EXPECT_EQ(companion, c.companion);
  }
}

TEST(FArraySort, LargeInputsSortAndKeepPairs) {
  const int n = 1000;
  Floats keys(n), companion(n);
  for (int i = 0; i < n; ++i) {
    // 1009 is prime and does not divide 7919, so the 1000 keys are distinct and lie between -500
    // and 508. The largest product, about 7.9 million, fits an int.
    keys[i] = static_cast<float>((i * 7919) % 1009) - 500.0f;
    companion[i] = static_cast<float>(i);
  }
  const Floats original = keys;
  f_array_sort_with_index(n, keys.data(), companion.data(), 0);
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      EXPECT_GE(keys[i - 1], keys[i]) << i;
    }
    // Looking up the original key through the companion proves that pairs moved together. Indices
    // this small are exact as floats, so the cast loses nothing.
    EXPECT_EQ(original[static_cast<int>(companion[i])], keys[i]) << i;
  }
}

TEST(FArraySort, NothingToSortForOneOrNoElements) {
  // The companion's 9 is not a valid index here, so its survival shows that the sort moves
  // companions along and does not number them itself.
  float key = 4.0f, companion = 9.0f;
  f_array_sort_with_index(1, &key, &companion, 0);
  f_array_sort_with_index(0, &key, &companion, 1);
  EXPECT_EQ(key, 4.0f);
  EXPECT_EQ(companion, 9.0f);
}

}  // namespace
