/*
 * Sleeps with nanosleep unless a hook is installed; the hook pointer is atomic, so it can be
 * exchanged while other threads sleep.
 */
#include "platform/sleep.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {
std::atomic<PlatformSleepHook> g_sleep_hook{nullptr};
}

extern "C" void platform_sleep_ms(unsigned milliseconds) {
  if (PlatformSleepHook hook = g_sleep_hook.load()) {
    hook(milliseconds);
    return;
  }
  // 1500 ms becomes 1 s and 500,000,000 ns, keeping the nanoseconds below one second.
  timespec request{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

extern "C" PlatformSleepHook platform_set_sleep_hook(PlatformSleepHook hook) {
  return g_sleep_hook.exchange(hook);
}
