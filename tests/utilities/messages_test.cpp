/*
 * Checks which diagnostics reach standard error, and in what exact form, as the process-wide
 * message level and the separate switches change. Most tests set the switches, emit messages under
 * an OutputCapture and compare the captured text byte for byte. The fixture restores level 4 after
 * each of its tests, since later ones rely on all kinds being on. The fatal error ends the
 * process, so it is checked in a child process.
 */
#include "utilities/call_failure.h"
#include "utilities/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <string>

#include "support/capture.h"

using mivra_test::OutputCapture;

namespace {

class MessagesTest : public ::testing::Test {
 protected:
  // Runs after a failed or skipped test as well, so a changed level cannot leak into the next one.
  void TearDown() override { set_message_level(4); }
};

// Emits one message of every level and returns what reached standard error.
std::string emit_all_levels() {
  OutputCapture capture;
  report_nonfatal_error("Fn", "n %d\n", 1);
  report_warning("Fn", "w %d\n", 2);
  report_info("Fn", "i %d\n", 3);
  report_info_text("t %s\n", "x");
  report_counter_start("C");
  report_counter_tick(1);
  report_counter_end();
  return capture.err();
}

TEST_F(MessagesTest, EachLevelPrintsExactlyFromItsThreshold) {
  const std::string nonfatal = "NON-FATAL ERROR: Fn: n 1\n";
  const std::string warning = "WARNING: Fn: w 2\n";
  const std::string info = "INFO: Fn: i 3\nt x\n";
  // The start writes the label, the first tick writes 0 and the end writes the line break.
  const std::string counter = "C: 0 \n";
  struct Case {
    int level;
    std::string expected;
  } cases[] = {
      {-3, ""},
      {-1, ""},
      {0, ""},
      {1, nonfatal},
      {2, nonfatal + warning},
      {3, nonfatal + warning + info},
      {4, nonfatal + warning + info + counter},
      {9, nonfatal + warning + info + counter},
  };
  // Levels are cumulative; those below 0 behave like 0 and those above 4 like 4.
  for (const Case &c : cases) {
    set_message_level(c.level);
    EXPECT_EQ(emit_all_levels(), c.expected) << "level " << c.level;
  }
}

TEST_F(MessagesTest, SwitchesActAlone) {
  // Starting from silence shows that each switch turns on its own kind and nothing else.
  set_message_level(0);
  enable_warnings();
  EXPECT_EQ(emit_all_levels(), "WARNING: Fn: w 2\n");
  disable_warnings();
  enable_info_messages();
  EXPECT_EQ(emit_all_levels(), "INFO: Fn: i 3\nt x\n");
  disable_info_messages();
  enable_nonfatal_errors();
  EXPECT_EQ(emit_all_levels(), "NON-FATAL ERROR: Fn: n 1\n");
  disable_nonfatal_errors();
  enable_counters();
  EXPECT_EQ(emit_all_levels(), "C: 0 \n");
  disable_counters();
  EXPECT_EQ(emit_all_levels(), "");
}

TEST_F(MessagesTest, MessagesGoToStandardErrorOnlyAndAddNoLineEnd) {
  OutputCapture capture;
  report_warning("ReadConfigFromFile", "no end");
  report_info("Other", "x\n");
  capture.Stop();
  EXPECT_EQ(capture.out(), "");
  EXPECT_EQ(capture.err(), "WARNING: ReadConfigFromFile: no endINFO: Other: x\n");
}

TEST_F(MessagesTest, NumbersIgnoreTheProcessLocale) {
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the returned string, so it is copied before the locale
  // changes.
  std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
  OutputCapture capture;
  report_warning("Fn", "%.2f\n", 1.5);
  capture.Stop();
  // Restored before the check, so the rest of the process is back on its old locale whatever the
  // outcome.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(capture.err(), "WARNING: Fn: 1.50\n");
}

TEST_F(MessagesTest, CallFailureNamesTheStatus) {
  OutputCapture capture;
  report_call_failure("Caller", "Callee", 0);
  // Status 0 is no failure and prints nothing, so only this call produces the expected line.
  report_call_failure("Caller", "Callee", 3);
  EXPECT_EQ(capture.err(), "INFO: Caller: Callee() failed because VOXIRA_CANNOT_OPEN_FILE.\n");
}

TEST_F(MessagesTest, CallFailureIsAnInfoLine) {
  set_message_level(2);
  OutputCapture capture;
  report_call_failure("Caller", "Callee", 3);
  EXPECT_EQ(capture.err(), "");
}

TEST_F(MessagesTest, CounterRun) {
  OutputCapture capture;
  report_counter_start("L");
  // Ticks are counted from 0, so 35 calls reach 34 and a step of 10 prints 0, 10, 20 and 30.
  for (int i = 0; i < 35; ++i) report_counter_tick(10);
  report_counter_end();
  // A null label is replaced by "COUNTER".
  report_counter_start(nullptr);
  report_counter_tick(0);  // a non-positive step prints nothing
  report_counter_tick(-2);
  report_counter_end();
  EXPECT_EQ(capture.err(), "L: 0 10 20 30 \nCOUNTER: \n");
}

TEST_F(MessagesTest, LevelSwitchesAreReadable) {
  set_message_level(2);
  EXPECT_TRUE(nonfatal_errors_enabled());
  EXPECT_TRUE(warnings_enabled());
  EXPECT_FALSE(info_messages_enabled());
  EXPECT_FALSE(counters_enabled());
}

TEST(MessagesDeathTest, FatalErrorPrintsWithEverySwitchOffWaitsAndExitsWithOne) {
  // This style starts the test program afresh for the child instead of continuing from a fork,
  // which suits a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        set_message_level(0);
        report_fatal_error("Boom", "value %d\n", 7);
      },
      ::testing::ExitedWithCode(1), "^FATAL ERROR: Boom: value 7\n$");
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Only a lower bound is checked, because starting the child adds time of its own to the wait.
  EXPECT_GE(elapsed, std::chrono::milliseconds(1000));
}

}  // namespace
