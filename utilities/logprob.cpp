#include "utilities/logprob.h"

#include <atomic>
#include <cmath>

#include "utilities/mutex.h"

namespace {

// 1 / ln(1.0001): LogProb units per natural-log unit.
double g_scale = 0.0;
LogProb g_exp_threshold = 0;
std::atomic<bool> g_done{false};

// Created when the library is loaded, destroyed at unload.
Mutex g_log_tables_mutex;

LogProb LogWithScale(double x, double scale) {
  if (!(x > 0.0)) return LOG_ZERO;  // also NaN
  const double l = std::floor(std::log(x) * scale + 0.5);
  // A finite positive double has a logarithm well inside int32 range; only an infinite
  // argument (a host may pass one) leaves it, and converting that would be undefined.
  if (l > static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<LogProb>(l);
}

std::int32_t Wrap(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace

void InitLogTables() {
  if (g_done.load(std::memory_order_acquire)) return;
  MutexLock lock(&g_log_tables_mutex);
  if (g_done.load(std::memory_order_relaxed)) return;
  g_scale = 1.0 / std::log(1.0001);
  g_exp_threshold = LogWithScale(1.5e-37, g_scale);
  g_done.store(true, std::memory_order_release);
}

void EnsureLogTables() {
  if (!g_done.load(std::memory_order_acquire)) InitLogTables();
}

void FreeLogTables() {
  EnsureLogTables();
  // The LogAdd table is static data; there is nothing to release.
  MutexLock lock(&g_log_tables_mutex);
}

LogProb LogExpThreshold() {
  EnsureLogTables();
  return g_exp_threshold;
}

LogProb LogOfProbability(double x) {
  EnsureLogTables();
  return LogWithScale(x, g_scale);
}

double ExpOfLog(LogProb l) {
  EnsureLogTables();
  if (l <= g_exp_threshold) return 0.0;
  return std::pow(1.0001, static_cast<double>(l));
}

ByteLog to_byte_log(LogProb x) {
  const std::int64_t b = (512 - static_cast<std::int64_t>(x)) >> 10;
  if (b > 255) return 255;
  if (b < -255) return -255;
  return static_cast<ByteLog>(b);
}

LogProb from_byte_log(ByteLog b) { return Wrap(-static_cast<std::int64_t>(b) * 1024); }

ByteLog byte_log_max(ByteLog a, ByteLog b) { return a > b ? a : b; }
ByteLog byte_log_min(ByteLog a, ByteLog b) { return a < b ? a : b; }

// Sums of log values wrap like the 32-bit words they are; several LOG_ZERO
// terms in one product are meaningless either way.
std::int32_t log_multiply(std::int32_t a, std::int32_t b) {
  return Wrap(static_cast<std::int64_t>(a) + b);
}
std::int32_t log_divide(std::int32_t a, std::int32_t b) {
  return Wrap(static_cast<std::int64_t>(a) - b);
}

ByteLog byte_log_multiply(ByteLog a, ByteLog b) {
  return to_byte_log(log_multiply(from_byte_log(a), from_byte_log(b)));
}
ByteLog byte_log_divide(ByteLog a, ByteLog b) {
  return to_byte_log(log_divide(from_byte_log(a), from_byte_log(b)));
}
