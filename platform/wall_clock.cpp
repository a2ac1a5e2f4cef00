/*
 * Reads the system's real-time clock and cuts nanoseconds to microseconds; a failed read gives
 * zeros.
 */
#include "platform/wall_clock.h"

#include <ctime>

PlatformWallTime platform_wall_time() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return {0, 0};
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<int>(ts.tv_nsec / 1000)};
}
