// Integer logarithms of probabilities.
//
// A LogProb is log base 1.0001 of a probability, rounded to the nearest
// integer; 0 is certainty and LOG_ZERO stands for probability 0. A
// ScaledLogProb is a LogProb divided by 1024 (observation and search
// scores); a ByteLog is about minus a LogProb over 1024, clamped to
// -255 .. 255 (grammar transition weights).
#pragma once

#include <cstdint>

using LogProb = std::int32_t;
using ScaledLogProb = std::int32_t;
using ByteLog = std::int32_t;

inline constexpr LogProb LOG_ZERO = static_cast<LogProb>(0xf0f0f0f0u);

// Differences at or beyond this size add nothing to the larger term.
inline constexpr int kLogAddTableSize = 60000;

// T[d] = floor(log_1.0001(1 + 1.0001^-d) + 0.5); generated, constant.
extern const std::int32_t kLogAddTable[kLogAddTableSize];

LogProb LogOfProbability(double x);
double ExpOfLog(LogProb l);

// LogProb of the sum of two probabilities. Runs in inner scoring loops:
// one comparison, one subtraction, one table read.
inline LogProb LogAdd(LogProb a, LogProb b) {
  // The difference of two int32 values may not fit an int32, and the sum wraps as a 32-bit word.
  const std::int64_t diff = static_cast<std::int64_t>(a) - b;
  const LogProb larger = diff >= 0 ? a : b;
  const std::int64_t d = diff >= 0 ? diff : -diff;
  if (d >= kLogAddTableSize) return larger;
  return static_cast<LogProb>(static_cast<std::uint32_t>(larger) + static_cast<std::uint32_t>(kLogAddTable[d]));
}

void EnsureLogTables();
void InitLogTables();
void FreeLogTables();

// The LogProb at or below which ExpOfLog gives 0.0 (that of 1.5e-37).
LogProb LogExpThreshold();

// LogProb / 1024 to the nearest integer, halves away from zero.
inline ScaledLogProb ToScaledLogProb(LogProb t) {
  const std::int64_t x = t;
  return static_cast<ScaledLogProb>(x >= 0 ? (x + 512) >> 10 : -((512 - x) >> 10));
}

ByteLog to_byte_log(LogProb x);
LogProb from_byte_log(ByteLog b);
ByteLog byte_log_max(ByteLog a, ByteLog b);
ByteLog byte_log_min(ByteLog a, ByteLog b);
std::int32_t log_multiply(std::int32_t a, std::int32_t b);
std::int32_t log_divide(std::int32_t a, std::int32_t b);
ByteLog byte_log_multiply(ByteLog a, ByteLog b);
ByteLog byte_log_divide(ByteLog a, ByteLog b);
