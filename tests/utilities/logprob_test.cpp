/*
 * Checks arithmetic on probabilities held as integer logarithms to base 1.0001, mostly against
 * values recomputed here from the definitions. The addition table is verified entry by entry
 * before LogAdd, which adds an entry to the larger operand. Conversions to and from logarithms
 * follow, with their zero and saturation limits, then use of the tables from several threads. The
 * last tests cover the coarser scaled and byte forms, which divide by 1024 and differ in sign,
 * rounding of halves and clamping.
 */
#include "utilities/logprob.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The table entry by the defining formula, evaluated here in long double.
std::int32_t ExpectedTableEntry(int d) {
  // The library's tables are not consulted, and the extra precision keeps rounding error away from
  // the final floor.
  const long double base = 1.0001L;
  const long double v = std::log(1.0L + std::pow(base, -static_cast<long double>(d))) / std::log(base);
  return static_cast<std::int32_t>(std::floor(v + 0.5L));
}

TEST(LogAddTable, EveryEntryFollowsTheFormula) {
  for (int d = 0; d < kLogAddTableSize; ++d) {
    ASSERT_EQ(kLogAddTable[d], ExpectedTableEntry(d)) << "d = " << d;
  }
  // For d = 0 the formula gives ln 2 / ln 1.0001, about 6931.8, which rounds to 6932. Each step of
  // d takes off about half a unit at this end, so 6931.3 and 6930.8 both round to 6931.
  EXPECT_EQ(kLogAddTable[0], 6932);
  EXPECT_EQ(kLogAddTable[1], 6931);
  EXPECT_EQ(kLogAddTable[2], 6931);
  EXPECT_EQ(kLogAddTable[kLogAddTableSize - 1], 25);
  for (int d = 1; d < kLogAddTableSize; ++d) ASSERT_LE(kLogAddTable[d], kLogAddTable[d - 1]) << d;
}

TEST(LogAdd, Boundaries) {
  struct Case {
    LogProb a, b, expected;
  } cases[] = {
      {0, 0, 6932},
      {-5000, -5000, 1932},
      {0, -60000, 0},           // beyond the table: the larger, unchanged
      {-60000, 0, 0},
      {0, -59999, 25},          // last table entry
      {-59999, 0, 25},
      {-100, -101, -100 + 6931},
      {LOG_ZERO, -5000, -5000},
      {-5000, LOG_ZERO, -5000},
      {INT_MAX, INT_MIN, INT_MAX},  // a difference that does not fit 32 bits
      {INT_MIN, INT_MAX, INT_MAX},
  };
  // Two equal operands of -5000 give -5000 + 6932 = 1932. A difference of 59999 still adds 25,
  // while 60000 adds nothing.
  for (const Case &c : cases) {
    EXPECT_EQ(LogAdd(c.a, c.b), c.expected) << c.a << " + " << c.b;
  }
}

// LogProb by the definition, independently of the library's scale constant.
LogProb ExpectedLog(double x) {
  // Adding 0.5 before floor rounds to nearest for negative values too: for 0.5 the quotient is
  // about -6931.8, and floor(-6931.3) gives -6932.
  return static_cast<LogProb>(std::floor(std::log(x) / std::log(1.0001) + 0.5));
}

TEST(LogOfProbability, ConvertsAndRefuses) {
  EXPECT_EQ(LogOfProbability(1.0), 0);
  EXPECT_EQ(LogOfProbability(0.5), -6932);
  EXPECT_EQ(LogOfProbability(0.0), LOG_ZERO);
  EXPECT_EQ(LogOfProbability(-1.0), LOG_ZERO);
  EXPECT_EQ(LogOfProbability(std::nan("")), LOG_ZERO);
  EXPECT_EQ(LOG_ZERO, -252645136);
  for (double x : {1e-40, 1.5e-37, 1e-10, 0.001, 0.3, 0.999, 2.0, 1e6, DBL_MIN, DBL_MAX}) {
    EXPECT_EQ(LogOfProbability(x), ExpectedLog(x)) << x;
  }
  // An infinite argument saturates instead of converting out of range.
  EXPECT_EQ(LogOfProbability(HUGE_VAL), INT_MAX);
}

TEST(ExpOfLog, ZeroAtOrBelowTheThreshold) {
  const LogProb threshold = ExpectedLog(1.5e-37);
  EXPECT_EQ(LogExpThreshold(), threshold);
  // The threshold itself already yields zero; the next integer above it is the first with a
  // positive result.
  EXPECT_EQ(ExpOfLog(threshold), 0.0);
  EXPECT_GT(ExpOfLog(threshold + 1), 0.0);
  EXPECT_EQ(ExpOfLog(LogOfProbability(1e-40)), 0.0);
  EXPECT_EQ(ExpOfLog(LOG_ZERO), 0.0);
  EXPECT_DOUBLE_EQ(ExpOfLog(0), 1.0);
  EXPECT_NEAR(ExpOfLog(-6932), 0.5, 1e-4);
  EXPECT_DOUBLE_EQ(ExpOfLog(-12345), std::pow(1.0001, -12345.0));
}

TEST(LogTables, InitialisationIsSafeFromManyThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element without a lock and the
  // vector never reallocates.
  std::vector<LogProb> results(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&results, i] {
      EnsureLogTables();
      results[i] = LogOfProbability(0.25);
      // Each thread releases the tables while others may still be converting, so one release must
      // not spoil their results.
      FreeLogTables();
    });
  }
  for (auto &t : threads) t.join();
  for (LogProb r : results) EXPECT_EQ(r, ExpectedLog(0.25));
}

TEST(ScaledLogProb, RoundsHalvesAwayFromZero) {
  struct Case {
    LogProb in;
    ScaledLogProb out;
  } cases[] = {
      {0, 0}, {511, 0}, {512, 1}, {1535, 1}, {1536, 2}, {-511, 0}, {-512, -1}, {-1536, -2},
      {-1535, -1}, {INT_MIN, -2097152}, {INT_MAX, 2097152},
  };
  // One step is 1024 units: 1535 / 1024 is just under 1.5 and gives 1, while 1536 is exactly 1.5
  // and gives 2.
  for (const Case &c : cases) EXPECT_EQ(ToScaledLogProb(c.in), c.out) << c.in;
}

TEST(ByteLog, RoundingAndClamping) {
  struct Case {
    LogProb in;
    ByteLog out;
  } cases[] = {
      {0, 0},        {-511, 0},       {-512, 1},   {-1535, 1},  {-1536, 2},
      {-260095, 254}, {-260096, 254},  {-260607, 254}, {-260608, 255}, {-10000000, 255},
      {INT_MIN, 255}, {512, 0},        {513, -1},   {261632, -255}, {INT_MAX, -255},
  };
  // The sign flips, and a half goes to the larger byte value: -512 gives 1, but 512 gives 0 and
  // only 513 reaches -1. Results stay within -255 to 255.
  for (const Case &c : cases) EXPECT_EQ(to_byte_log(c.in), c.out) << c.in;
  EXPECT_EQ(from_byte_log(255), -261120);
  EXPECT_EQ(from_byte_log(-3), 3072);
  EXPECT_EQ(from_byte_log(0), 0);
  for (ByteLog b = -255; b <= 255; ++b) ASSERT_EQ(to_byte_log(from_byte_log(b)), b);
}

TEST(ByteLog, Arithmetic) {
  EXPECT_EQ(byte_log_max(3, -7), 3);
  EXPECT_EQ(byte_log_min(3, -7), -7);
  EXPECT_EQ(log_multiply(-100, -23), -123);
  EXPECT_EQ(log_divide(-100, -23), -77);
  EXPECT_EQ(byte_log_multiply(10, 20), 30);
  // Multiplying adds the logarithms, so 200 + 100 = 300 is clamped to 255.
  EXPECT_EQ(byte_log_multiply(200, 100), 255);
  EXPECT_EQ(byte_log_divide(10, 25), -15);
  EXPECT_EQ(byte_log_divide(-200, 100), -255);
}

}  // namespace
