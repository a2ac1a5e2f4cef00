#pragma once
// Process CPU times and the wall clock.

#include <cstdint>

struct PlatformProcessTimes {
  // Both in units of 100 nanoseconds, the resolution hosts' timing code was written for.
  std::uint64_t user_100ns;
  std::uint64_t kernel_100ns;
};

// CPU time used by the whole process so far; false (and zeros) when the system refuses.
bool platform_process_times(PlatformProcessTimes *times);

// Seconds since the epoch, with sub-second resolution.
double platform_wall_seconds();

// Seconds on a monotonic clock, for measuring intervals.
double platform_monotonic_seconds();
