/*
 * Exercises the platform layer against the running system: sleeping, clocks, system names, a
 * reentrant mutex, threads and environment lookups. Where the standard library offers an
 * independent view, such as steady_clock or std::getenv, the results are held against it. The
 * sleep hook and the environment overrides outlast a single call, so the tests that set them also
 * take them away before they end. Results from other threads are read after a join, or through
 * atomics where the thread is detached.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "platform/sleep.h"
#include "platform/sys_mutex.h"
#include "platform/system_info.h"
#include "platform/threads.h"
#include "platform/times.h"

namespace {

// Lives outside the test because the hook's lambda captures nothing and so could not reach a
// local.
std::atomic<unsigned> g_slept{0};

TEST(Sleep, RealSleepWaitsAndHookReplacesIt) {
  auto start = std::chrono::steady_clock::now();
  platform_sleep_ms(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  g_slept = 0;
  PlatformSleepHook old = platform_set_sleep_hook([](unsigned ms) { g_slept += ms; });
  EXPECT_EQ(old, nullptr);
  start = std::chrono::steady_clock::now();
  // Five seconds are asked for and less than one may pass, so the hook must have run in place of
  // the real sleep. The counter then shows that it received the whole 5000, once.
  platform_sleep_ms(5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(g_slept.load(), 5000u);
  platform_set_sleep_hook(nullptr);
}

TEST(Times, CpuTimeGrowsWithWork) {
  PlatformProcessTimes before{}, after{};
  ASSERT_TRUE(platform_process_times(&before));
  // Being volatile, the variable keeps the compiler from dropping the loop that has to burn CPU
  // time.
  volatile double sink = 0;
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50)) sink = sink + 1.0;
  ASSERT_TRUE(platform_process_times(&after));
  // Only the sum is compared, since the busy loop may be charged to user time, kernel time or
  // both.
  EXPECT_GT(after.user_100ns + after.kernel_100ns, before.user_100ns + before.kernel_100ns);
  EXPECT_FALSE(platform_process_times(nullptr));
}

TEST(Times, Clocks) {
  double wall = platform_wall_seconds();
  EXPECT_GT(wall, 1.7e9);  // after 2023
  double m1 = platform_monotonic_seconds();
  platform_sleep_ms(10);
  double m2 = platform_monotonic_seconds();
  // The bound lies 1 ms below the 10 ms slept, so a small disagreement between the clocks does not
  // fail the test.
  EXPECT_GE(m2 - m1, 0.009);
}

TEST(SystemInfo, NamesTheSystem) {
  EXPECT_EQ(platform_system_name(), "Linux");
  EXPECT_FALSE(platform_system_version().empty());
  EXPECT_FALSE(platform_host_name().empty());
}

TEST(SystemMutexTest, ReentrantAndExclusive) {
  SystemMutex mutex;
  ASSERT_TRUE(mutex.created());
  EXPECT_EQ(mutex.lock(), 0);
  EXPECT_EQ(mutex.lock(), 0);
  int other_result = -1;
  // The attempt has to come from another thread, because this one would simply get the lock again.
  // Joining at once makes it sound to read other_result.
  std::thread([&] { other_result = mutex.try_lock(); }).join();
  EXPECT_NE(other_result, 0);
  EXPECT_EQ(mutex.unlock(), 0);
  // Two locks need two unlocks: after the first one the mutex still counts one hold and keeps
  // others out.
  std::thread([&] { other_result = mutex.try_lock(); }).join();
  EXPECT_NE(other_result, 0) << "still held once";
  EXPECT_EQ(mutex.unlock(), 0);
  std::thread([&] {
    // A lock taken here must be released here, since unlocking fails for a thread that does not
    // hold the mutex.
    other_result = mutex.try_lock();
    if (other_result == 0) mutex.unlock();
  }).join();
  EXPECT_EQ(other_result, 0);
  EXPECT_NE(mutex.unlock(), 0) << "unlocking a mutex one does not hold fails";
}

// Shared by the test and a detached thread, hence the atomics: there is no join to order their
// accesses.
struct ThreadProbe {
  std::atomic<int> stage{0};
  std::atomic<bool> unwound{false};
};

// Its destructor runs only if the worker's stack is unwound, which tells an exit that runs
// destructors from one that drops the stack.
struct UnwindMarker {
  ThreadProbe *probe;
  ~UnwindMarker() { probe->unwound = true; }
};

void worker(void *argument) {
  auto *probe = static_cast<ThreadProbe *>(argument);
  UnwindMarker marker{probe};
  probe->stage = 1;
  exit_thread(3);
  probe->stage = 2;  // never reached
}

TEST(Threads, DetachedThreadRunsAndExitsEarly) {
  ThreadProbe probe;
  ASSERT_EQ(create_thread(worker, &probe), 1);
  // With nothing to join, the test polls, up to 1000 times. The wait also protects probe, which
  // lives on this stack: the marker's write is the worker's last use of it.
  for (int i = 0; i < 1000 && !probe.unwound; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(probe.unwound.load());
  EXPECT_EQ(probe.stage.load(), 1);
}

TEST(Threads, MissingFunctionIsRefused) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(create_thread(nullptr, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "NON-FATAL ERROR: create_thread: Couldn't start thread!\n");
}

TEST(Threads, TimeStringHasCalendarTextAndMilliseconds) {
  char buffer[128];
  EXPECT_EQ(get_time_string(buffer, sizeof buffer), buffer);
  EXPECT_EQ(std::strchr(buffer, '\n'), nullptr);
  // "Fri Dec 18 22:21:36 2026  123": calendar text, the blank left by its line feed, a blank, ms.
  EXPECT_TRUE(std::regex_match(buffer, std::regex(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}  \d{1,3})")))
      << buffer;
  char tiny[8];
  get_time_string(tiny, sizeof tiny);
  // Eight bytes hold seven characters and the terminator, so a longer text is cut but still ends
  // properly.
  EXPECT_EQ(std::strlen(tiny), 7u);
}

TEST(Environment, OverrideComesFirstAndLeavesTheProcessAlone) {
  const char *name = "MIVRA_PLATFORM_TEST_VARIABLE";
  // A value inherited from the caller's environment would spoil the first check.
  unsetenv(name);
  EXPECT_FALSE(platform_getenv(name).has_value());
  setenv(name, "real", 1);
  EXPECT_EQ(platform_getenv(name).value_or(""), "real");
  platform_set_env_override(name, "override");
  EXPECT_TRUE(platform_env_override_has(name));
  EXPECT_EQ(platform_getenv(name).value_or(""), "override");
  EXPECT_STREQ(std::getenv(name), "real") << "the process environment is untouched";
  platform_remove_env_override(name);
  EXPECT_EQ(platform_getenv(name).value_or(""), "real");
  // Hiding covers the process's value without deleting it, so unhiding is enough to bring "real"
  // back.
  platform_hide_env(name);
  EXPECT_FALSE(platform_getenv(name).has_value());
  EXPECT_STREQ(std::getenv(name), "real");
  platform_unhide_env(name);
  EXPECT_EQ(platform_getenv(name).value_or(""), "real");
  unsetenv(name);
  EXPECT_FALSE(platform_getenv(nullptr).has_value());
  EXPECT_FALSE(platform_getenv("").has_value());
}

TEST(Environment, ThreadDefinitionsAreSeenOnlyByTheirThread) {
  const char *name = "MIVRA_PLATFORM_THREAD_VARIABLE";
  platform_set_env_override(name, "shared");
  platform_set_thread_env(name, "mine");
  EXPECT_EQ(platform_getenv(name).value_or(""), "mine");
  std::string seen_elsewhere;
  // The new thread has no definition of its own, so its lookup falls through to the shared
  // override.
  std::thread other([&] { seen_elsewhere = platform_getenv(name).value_or(""); });
  other.join();
  EXPECT_EQ(seen_elsewhere, "shared");
  platform_remove_thread_env(name);
  EXPECT_EQ(platform_getenv(name).value_or(""), "shared");
  platform_remove_env_override(name);
  // With the shared override gone, the thread's own definition is enough for
  // platform_env_override_has to answer true.
  platform_set_thread_env(name, "mine");
  EXPECT_TRUE(platform_env_override_has(name));
  platform_remove_thread_env(name);
  EXPECT_FALSE(platform_env_override_has(name));
  EXPECT_EQ(std::getenv(name), nullptr) << "the process environment is untouched";
}

}  // namespace
