/*
 * Reads CPU times from getrusage and clock times from clock_gettime, converting them to 100 ns
 * units and to seconds.
 */
#include "platform/times.h"

#include <sys/resource.h>
#include <ctime>

bool platform_process_times(PlatformProcessTimes *times) {
  if (times == nullptr) return false;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) {
    *times = {0, 0};
    return false;
  }
  auto to_100ns = [](const timeval &tv) {
    // 2 s and 500,000 us give 20,000,000 + 5,000,000 = 25,000,000 units; widening first keeps the
    // product in 64 bits.
    return static_cast<std::uint64_t>(tv.tv_sec) * 10000000ULL + static_cast<std::uint64_t>(tv.tv_usec) * 10ULL;
  };
  times->user_100ns = to_100ns(usage.ru_utime);
  times->kernel_100ns = to_100ns(usage.ru_stime);
  return true;
}

static double seconds_of(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double platform_wall_seconds() { return seconds_of(CLOCK_REALTIME); }

double platform_monotonic_seconds() { return seconds_of(CLOCK_MONOTONIC); }
