/*
 * Checks the process timers, the file checksum, the Mem allocation wrappers, carving from an LBUF
 * and the nested process-size trace. The timers run on real clocks, so their tests burn CPU time
 * and accept ranges, whereas the checksum is held against fixed numbers and a second
 * implementation kept here. Message level and tracing switch live outside the fixture, so they are
 * put back after use.
 */
#include "utilities/timers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>

#include "platform/times.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

class TimersTest : public ::testing::Test {
 protected:
  void TearDown() override { set_message_level(4); }
};

// Returns the user and kernel time of this process in seconds. The counters are in units of 100
// ns, so 2000000 of them make 0.2 seconds.
double CpuSeconds() {
  PlatformProcessTimes t{};
  platform_process_times(&t);
  return static_cast<double>(t.user_100ns + t.kernel_100ns) * 1e-7;
}

TEST_F(TimersTest, MeasuresCpuAndWallTime) {
  TIMER *timer = new_timer();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->user_seconds, 0.0f);
  start_timer(timer);
  // The loop ends on CPU time and not on wall time, so a busy machine that suspends the process
  // cannot leave the timer with too little to measure.
  const double until = CpuSeconds() + 0.2;
  // Being volatile, it keeps the compiler from dropping the loop that burns the time.
  volatile unsigned sink = 0;
  while (CpuSeconds() < until) {
    for (int i = 0; i < 10000; ++i) sink = sink + i;
  }
  stop_timer(timer);
  // Granularity is 6.5536 ms per count.
  EXPECT_GE(timer->user_seconds + timer->kernel_seconds, 0.18f);
  // The lower bound 0.18 leaves 20 ms for rounding, about three counts. The upper bounds are wide
  // because a loaded machine may be slow.
  EXPECT_LT(timer->user_seconds + timer->kernel_seconds, 5.0f);
  EXPECT_GE(timer->kernel_seconds, 0.0f);
  EXPECT_GE(timer->wall_seconds, 0.18f);
  EXPECT_LT(timer->wall_seconds, 60.0f);
  // A multiple of the 6.5536 ms unit.
  const double units = timer->user_seconds / 0.0065536;
  // The seconds are held as a float, so the quotient is only close to a whole number and needs a
  // tolerance.
  EXPECT_NEAR(units, std::round(units), 1e-3);

  // Saved first because clear_timer resets the totals and the CPU start but must leave the wall
  // start as it is.
  const TimeValue wall_start = timer->start_wall;
  clear_timer(timer);
  EXPECT_EQ(timer->user_seconds, 0.0f);
  EXPECT_EQ(timer->kernel_seconds, 0.0f);
  EXPECT_EQ(timer->wall_seconds, 0.0f);
  EXPECT_EQ(timer->start_user_100ns, 0u);
  EXPECT_EQ(timer->start_wall.seconds, wall_start.seconds);  // the wall start stays
  EXPECT_EQ(timer->start_wall.microseconds, wall_start.microseconds);
  free_timer(timer);
  free_timer(nullptr);
}

TEST_F(TimersTest, WallTimeBorrowsASecond) {
  TIMER *timer = new_timer();
  ASSERT_NE(timer, nullptr);
  start_timer(timer);
  // Pretend the start was 1.5 seconds earlier, with more microseconds than now can have.
  timer->start_wall.seconds -= 2;
  timer->start_wall.microseconds += 500000;
  // Brings the microseconds back below one million. A start at 10 s 700000 has become 8 s 1200000
  // and ends as 9 s 200000, which is 1.5 seconds earlier.
  if (timer->start_wall.microseconds >= 1000000) {
    timer->start_wall.microseconds -= 1000000;
    timer->start_wall.seconds += 1;
  }
  stop_timer(timer);
  EXPECT_NEAR(timer->wall_seconds, 1.5, 0.1);
  free_timer(timer);
}

TEST_F(TimersTest, NullTimerIsReported) {
  OutputCapture capture;
  clear_timer(nullptr);
  start_timer(nullptr);
  capture.Stop();
  // Neither message ends with a newline, so the two run together on one line.
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: clear_timer: Null timerNON-FATAL ERROR: start_timer: Null timer");
}

// The checksum by its definition, written independently of the library.
std::uint32_t ReferenceHash(const std::string &bytes) {
  std::uint32_t h = 0;
  for (unsigned char b : bytes) {
    // The sum and the square wrap at 32 bits, which unsigned arithmetic guarantees. Byte 3 gives
    // 9; byte 2 gives 4, whose two trailing zero bits are then shifted out to leave 1.
    std::uint32_t t = h + b;
    h = t * t;
    // For 0 the count would be 32, and shifting a 32-bit value by 32 is undefined.
    if (h != 0) h >>= std::countr_zero(h);
  }
  // The library returns 0 for a file it cannot read, so a checksum of 0 is turned into 1.
  return h == 0 ? 1u : h;
}

TEST_F(TimersTest, FileChecksum) {
  TempDir dir;
  struct Case {
    std::string bytes;
    std::uint32_t expected;
  } cases[] = {
      {std::string("\x03", 1), 9},
      {std::string("\x02\x00", 2), 1},  // 4 drops to 1, then 1 x 1
      {"", 1},
      {std::string("\x00\x06", 2), 9},  // h stays 0, then 36 drops to 9
      {std::string("\x00\x00", 2), 1},
      {"hello", 63777705},
  };
  int i = 0;
  for (const Case &c : cases) {
    const std::string path = dir.Write(std::string("f").append(std::to_string(i++)), c.bytes);
    EXPECT_EQ(perform_hash_on_file(path.c_str()), c.expected) << i;
    EXPECT_EQ(ReferenceHash(c.bytes), c.expected) << i;
  }
  // The fixed seed produces the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string big(200000, '\0');
  for (char &ch : big) ch = static_cast<char>(random());
  const std::string path = dir.Write("big", big);
  EXPECT_EQ(perform_hash_on_file(path.c_str()), ReferenceHash(big));
  EXPECT_NE(perform_hash_on_file(path.c_str()), 0u);

  const std::string missing = dir.File("missing");
  OutputCapture capture;
  EXPECT_EQ(perform_hash_on_file(missing.c_str()), 0u);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: perform_hash_on_file: couldn't read file \"" + missing + "\"\n");
}

TEST_F(TimersTest, MemoryWrappersTreatZeroSizeAsSuccess) {
  // Null is the expected result for a zero size, so only ok marks it as success. Starting from -1
  // proves that the call wrote it.
  int ok = -1;
  EXPECT_EQ(MemMalloc(0, 8, "w", &ok), nullptr);
  EXPECT_EQ(ok, 1);
  ok = -1;
  EXPECT_EQ(MemCalloc(8, 0, "w", &ok), nullptr);
  EXPECT_EQ(ok, 1);
  ok = -1;
  EXPECT_EQ(MemRealloc(nullptr, 0, "w", 0, &ok), nullptr);
  EXPECT_EQ(ok, 1);
}

TEST_F(TimersTest, MemoryWrappersAllocateResizeAndFree) {
  int ok = 0;
  auto *z = static_cast<unsigned char *>(MemCalloc(4, 4, "w", &ok));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(ok, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(z[i], 0);
  std::memcpy(z, "abcdefghijklmnop", 16);

  ok = 0;
  auto *r = static_cast<unsigned char *>(MemRealloc(z, 32, "w", 16, &ok));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(std::memcmp(r, "abcdefghijklmnop", 16), 0);

  // By copy: the tail is zero, the common prefix kept.
  auto *c = static_cast<unsigned char *>(MemReallocByCopy(r, 40, "w", 32));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::memcmp(c, "abcdefghijklmnop", 16), 0);
  // Only bytes from the old size 32 onward must be zero. Bytes 16 to 31 came with the earlier
  // resize and are not checked.
  for (int i = 32; i < 40; ++i) EXPECT_EQ(c[i], 0) << i;
  auto *shrunk = static_cast<unsigned char *>(MemReallocByCopy(c, 3, "w", 40));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(std::memcmp(shrunk, "abc", 3), 0);

  // A fresh allocation when the old size is 0; a free when the new size is 0.
  ok = 0;
  void *fresh = MemRealloc(nullptr, 10, "w", 0, &ok);
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(ok, 1);
  ok = 0;
  // This call has already freed the block, so fresh must not be freed again.
  EXPECT_EQ(MemRealloc(fresh, 0, "w", 10, &ok), nullptr);
  EXPECT_EQ(ok, 1);
  // The size given is the current one, 3 after shrinking, not the 40 bytes it had before.
  MemFree(shrunk, 3, "w");
  MemFree(nullptr, 3, "w");

  void *m = MemMalloc(3, 5, "w", &ok);
  EXPECT_NE(m, nullptr);
  EXPECT_EQ(ok, 1);
  MemFree(m, 15, "w");

  char *s = MemStrdup("text", "w");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "text");
  MemFreeString(s, "w");
  EXPECT_EQ(MemStrdup(nullptr, "w"), nullptr);
  MemFreeString(nullptr, "w");
}

TEST_F(TimersTest, MemoryWrappersCarveFromABlockBuffer) {
  LBUF *lbuf = new_lbuf("wrapper test");
  ASSERT_NE(lbuf, nullptr);
  int ok = 0;
  auto *a = static_cast<char *>(MemMallocInLbuf(2, 8, "w", lbuf, &ok));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ok, 1);
  auto *b = static_cast<char *>(MemMallocInLbuf(1, 8, "w", lbuf, &ok));
  EXPECT_EQ(b, a + 16);  // adjacent in the same block
  // 2 x 8 and 1 x 8 bytes make 24. The empty request below adds nothing, and word with its
  // terminator adds 5, giving 29.
  EXPECT_EQ(lbuf_num_bytes(lbuf), 24);
  ok = -1;
  EXPECT_EQ(MemMallocInLbuf(0, 8, "w", lbuf, &ok), nullptr);
  EXPECT_EQ(ok, 1);
  char *s = MemStrdupInLbuf("word", lbuf);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "word");
  EXPECT_EQ(lbuf_num_bytes(lbuf), 29);
  EXPECT_EQ(MemStrdupInLbuf(nullptr, lbuf), nullptr);
  // The pieces a, b and s are not freed one by one, as they lie in the buffer and go with it.
  free_lbuf(lbuf);
  // Without a buffer: an ordinary allocation.
  void *m = MemMallocInLbuf(4, 4, "w", nullptr, &ok);
  EXPECT_NE(m, nullptr);
  EXPECT_EQ(ok, 1);
  MemFree(m, 16, "w");
}

TEST_F(TimersTest, ProcessSizeTracingIsSilentUnlessSwitchedOn) {
  {
    OutputCapture capture;
    print_process_size_pre("recognizer");
    print_process_size_post("recognizer");
    capture.Stop();
    EXPECT_EQ(capture.err(), "");
  }
  set_process_size_tracing(true);
  OutputCapture capture;
  // Segments nest like a stack: a post must name the latest open pre, and the inner level is
  // indented by one blank. Both sizes read -1 here, so the difference is 0.
  print_process_size_pre("recognizer");
  print_process_size_pre("front end");
  print_process_size_post("front end");
  print_process_size_post("recognizer");
  capture.Stop();
  set_process_size_tracing(false);
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "PROCESS SIZE pre  recognizer: -1",
                                    " PROCESS SIZE pre  front end: -1",
                                    " PROCESS SIZE post front end: -1; (diff=0)",
                                    "PROCESS SIZE post recognizer: -1; (diff=0)",
                                }));
}

TEST_F(TimersTest, MismatchedTraceSegmentIsFatal) {
  // The statement runs in a child process, so its tracing switch and its open segment do not reach
  // the other tests. The expected text is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(
      {
        set_process_size_tracing(true);
        print_process_size_pre("models");
        print_process_size_post("passes");
      },
      ::testing::ExitedWithCode(1), "Segment ending \\('passes'\\) != segment on top of stack \\('models'\\)");
}

}  // namespace
