/*
 * Drives RecTimes with real delays: the tests spin for a known interval between a mark and an add
 * call, then compare the accumulated seconds or the printed lines with bounds. A mark sets the
 * start of a lap; the phone-processor add moves it on while the grammar add leaves it, so the
 * order of calls decides what each sum contains. The object is held by a unique_ptr whose deleter
 * calls RecTimesFree, so it is released even when an assertion ends a test early.
 */
#include "recognizer/timing/rec_times.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <regex>

#include "support/capture.h"
#include "utilities/voxira_status.h"

namespace {

struct TimesDeleter {
  void operator()(RecTimes *t) const { RecTimesFree(t); }
};
using TimesPtr = std::unique_ptr<RecTimes, TimesDeleter>;

TimesPtr New() {
  int status = -1;
  TimesPtr times(RecTimesNew(&status));
  EXPECT_EQ(status, VOXIRA_OK);
  return times;
}

// Spins instead of sleeping, so the interval costs processor time too and lasts at least
// `duration`.
void BusyFor(std::chrono::microseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  volatile unsigned spin = 0;
  while (std::chrono::steady_clock::now() < end) spin = spin + 1;
}

TEST(RecTimes, LapsOfFiftyMicrosecondsAreMeasuredBelowAMillisecond) {
  TimesPtr times = New();
  ASSERT_NE(times, nullptr);
  RecTimesStartUtterance(times.get());
  int between = 0;
  for (int lap = 0; lap < 20; ++lap) {
    const float before = times->pp_seconds;
    RecTimesMark(times.get());
    BusyFor(std::chrono::microseconds(50));
    RecTimesAddPpTime(times.get());
    const double added = times->pp_seconds - before;
    const double milliseconds = added * 1000.0;
    // A lap of 0.05 ms lies 0.05 from the nearest whole number and counts; one of exactly 0 or 1
    // ms does not. The 0.01 margin absorbs float rounding in the running sum.
    if (added > 0 && std::fabs(milliseconds - std::round(milliseconds)) > 0.01) ++between;
  }
  // A clock stepping in milliseconds would give whole milliseconds for each lap (0 or 1 mostly);
  // a lap the scheduler stretches still falls between them.
  EXPECT_GE(between, 15);
}

TEST(RecTimes, GrammarTimeWithoutANewMarkCountsTwice) {
  TimesPtr times = New();
  RecTimesStartUtterance(times.get());
  RecTimesMark(times.get());
  BusyFor(std::chrono::milliseconds(2));
  RecTimesAddGpTime(times.get());
  const float once = times->gp_seconds;
  RecTimesAddGpTime(times.get());
  EXPECT_GE(once, 0.002f);
  // Both adds measure from the same mark: if the first gives 2 ms, the second gives at least 2
  // more, so the sum reaches 4.
  EXPECT_GE(times->gp_seconds, 2 * once);
  // The phone-processor lap moves the mark; the next one starts from there.
  RecTimesAddPpTime(times.get());
  const float pp = times->pp_seconds;
  RecTimesAddPpTime(times.get());
  EXPECT_LT(times->pp_seconds - pp, once);
}

TEST(RecTimes, CurrentAndTotalLines) {
  TimesPtr times = New();
  for (int utterance = 0; utterance < 2; ++utterance) {
    RecTimesStartUtterance(times.get());
    RecTimesMark(times.get());
    BusyFor(std::chrono::milliseconds(3));
    RecTimesAddPpTime(times.get());
    RecTimesAddGpTime(times.get());
    RecTimesEndUtterance(times.get());
    RecTimesAccumulate(times.get(), 50);
  }
  EXPECT_EQ(times->num_utterances, 2);
  EXPECT_EQ(times->total_frames, 100);
  EXPECT_GE(times->wall_seconds, 0.003f);
  // Two utterances of 3 ms each must add up to 6 ms here, while the per-utterance figure above
  // needs only one.
  EXPECT_GE(times->total_pp_seconds, 0.006f);
  EXPECT_GE(times->total_wall_seconds, times->total_pp_seconds);
  mivra_test::OutputCapture capture;
  RecTimesPrintCurrent(times.get(), 50);
  RecTimesPrintTotal(times.get());
  capture.Stop();
  const auto lines = capture.ErrLines();
  ASSERT_EQ(lines.size(), 2u) << capture.err() << capture.out();
  const std::regex current(
      R"(^CURR_TIMES: \d+\.\d\d secs \(\d+\.\d\dp \d+\.\d\dg\) \d+\.\d{3}xRT \(\d+\.\d\d sec \d+\.\d{3}xcpuRT\)$)");
  EXPECT_TRUE(std::regex_match(lines[0], current)) << lines[0];
  const std::regex total(
      R"(^TOTAL_TIMES: \d+\.\d\d secs \(\d+\.\d\dp \d+\.\d\dg\) \d+\.\d{3}xRT \(\d+\.\d\d sec \d+\.\d{3}xcpuRT\)$)");
  EXPECT_TRUE(std::regex_match(lines[1], total)) << lines[1];
}

TEST(RecTimes, NoFramesPrintsZeroRatiosRatherThanDividingByZero) {
  TimesPtr times = New();
  RecTimesStartUtterance(times.get());
  RecTimesEndUtterance(times.get());
  mivra_test::OutputCapture capture;
  // With zero frames there is no audio duration to divide by, and nothing was accumulated for the
  // total either.
  RecTimesPrintCurrent(times.get(), 0);
  RecTimesPrintTotal(times.get());
  capture.Stop();
  EXPECT_NE(capture.err().find("0.000xRT"), std::string::npos) << capture.err();
  EXPECT_EQ(capture.err().find("inf"), std::string::npos);
  EXPECT_EQ(capture.err().find("nan"), std::string::npos);
}

}  // namespace
