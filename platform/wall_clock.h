#pragma once
// The wall clock as whole seconds and microseconds, for timers that subtract field by field.

#include <cstdint>

struct PlatformWallTime {
  std::int64_t seconds;
  int microseconds;  // 0 .. 999999
};

PlatformWallTime platform_wall_time();
