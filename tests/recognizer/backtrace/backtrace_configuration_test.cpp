/*
 * Builds backtraces from small sets of configuration values and checks which are accepted, what
 * they leave in the BACKTRACE fields and which messages they cause. Most tests use MakeBacktrace,
 * which supplies the required settings a test does not name; tests that need a setting to be
 * absent build their own with MakeConfig and call backtrace_initialize directly. A refused
 * configuration gives a null backtrace, while a missing optional value is reported and replaced by
 * a fallback. Each capture is stopped before its text is read.
 */
#include "recognizer/backtrace/backtrace_configuration.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "recognizer/backtrace/backtrace.h"
#include "recognizer/results/result_tree_print.h"
#include "support/backtraces.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class BacktraceConfigurationTest : public ::testing::Test {
 protected:
  // Several tests look for INFO and WARNING lines, so the level is set anew before each test and
  // does not depend on what ran earlier.
  void SetUp() override { set_message_level(4); }
  // The pool is declared before the client that points to it, so it is built first and destroyed
  // last. Backtraces are locals of the tests and are gone before either.
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
};

TEST_F(BacktraceConfigurationTest, MethodNames) {
  // Names are matched with their case: "simple" is accepted and "SIMPLE" is not.
  const struct {
    const char *method;
    bool accepted;
  } cases[] = {{"standard", true}, {"simple", true}, {"Standard", false}, {"SIMPLE", false}, {"", false}};
  for (const auto &c : cases) {
    OutputCapture capture;
    BacktracePtr bt = MakeBacktrace(&client_, {{"rec.pass1.bt.Method", c.method}});
    capture.Stop();
    EXPECT_EQ(bt != nullptr, c.accepted) << c.method;
    if (c.accepted) {
      // Both accepted names lead to the same kind, 1, in the backtrace and in its method table.
      EXPECT_EQ(bt->kind, 1);
      EXPECT_EQ(bt->methods->kind, 1);
      EXPECT_FALSE(Contains(capture.err(), "NON-FATAL")) << capture.err();
    } else {
      EXPECT_TRUE(Contains(capture.err(), std::string("NON-FATAL ERROR: BacktraceInitializeFromConfiguration: "
                                                      "Unknown backtrace method ") + c.method + "!"))
          << capture.err();
      EXPECT_TRUE(Contains(capture.err(), "Failed to initialize backtrace from configuration.")) << capture.err();
    }
  }
}

TEST_F(BacktraceConfigurationTest, MissingMethodOrConfidenceSettingIsRefused) {
  {
    // The method name is left out here. MakeBacktrace would have filled it in, so the
    // configuration is built by hand.
    ConfigPtr config = MakeConfig({{"rec.GenConfidence", "FALSE"}});
    OutputCapture capture;
    EXPECT_EQ(backtrace_initialize(&client_, nullptr, config.get()), nullptr);
    capture.Stop();
    EXPECT_TRUE(Contains(capture.err(), "Failed to supply the method name!")) << capture.err();
  }
  {
    // Now the method is present and the confidence switch is missing. It has no fallback, unlike
    // the enrollment settings further down.
    ConfigPtr config = MakeConfig({{"rec.pass1.bt.Method", "simple"}});
    OutputCapture capture;
    EXPECT_EQ(backtrace_initialize(&client_, nullptr, config.get()), nullptr);
    capture.Stop();
    EXPECT_TRUE(Contains(capture.err(), "Not able to get the value for rec.GenConfidence")) << capture.err();
  }
}

TEST_F(BacktraceConfigurationTest, DefaultsAndFlags) {
  BacktracePtr bt = MakeBacktrace(&client_);
  ASSERT_NE(bt, nullptr);
  // Frames count from 0, so -1 says that none has begun.
  EXPECT_EQ(bt->current_frame, -1);
  EXPECT_EQ(bt->times, 1);
  EXPECT_EQ(bt->start_times, 1);
  EXPECT_EQ(bt->duration, 1);
  EXPECT_EQ(bt->types, 1);
  EXPECT_EQ(bt->probs, 1);
  EXPECT_EQ(bt->gprobs, 1);
  EXPECT_EQ(bt->phones, 0);
  EXPECT_EQ(bt->states, 0);
  EXPECT_EQ(bt->update_period, 0);
  EXPECT_EQ(bt->dump_stream, nullptr);

  // Duration is asked for with 1 while Times is 0, so the checks below show that switching times
  // off wins even over an explicit request.
  BacktracePtr set = MakeBacktrace(&client_, {{"rec.pass1.bt.States", "TRUE"},
                                              {"rec.pass1.bt.Probs", "0"},
                                              {"rec.pass1.bt.UpdatePeriod", "7"},
                                              {"rec.pass1.bt.Times", "0"},
                                              {"rec.pass1.bt.Duration", "1"}});
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(backtrace_tracing_states(set.get()), 1);
  EXPECT_EQ(set->probs, 0);
  EXPECT_EQ(set->update_period, 7);
  // Without times there are no start times or durations either.
  EXPECT_EQ(set->times, 0);
  EXPECT_EQ(set->start_times, 0);
  EXPECT_EQ(set->duration, 0);
}

TEST_F(BacktraceConfigurationTest, ConfidenceSwitchesPhoneTagsOn) {
  OutputCapture capture;
  // Phones is explicitly FALSE and still ends up as 1, because confidence needs phone tags. The
  // change is announced, as it goes against the configuration.
  BacktracePtr bt = MakeBacktrace(&client_, {{"rec.GenConfidence", "TRUE"}, {"rec.pass1.bt.Phones", "FALSE"}});
  capture.Stop();
  ASSERT_NE(bt, nullptr);
  EXPECT_EQ(backtrace_tracing_phones(bt.get()), 1);
  EXPECT_TRUE(Contains(capture.err(), "INFO: BacktraceInitializeFromConfiguration: Turning on phone backtrace as "
                                      "required by rec.GenConfidence"))
      << capture.err();

  // With Phones already TRUE there is nothing to change, so the message must stay away.
  OutputCapture quiet;
  BacktracePtr already = MakeBacktrace(&client_, {{"rec.GenConfidence", "TRUE"}, {"rec.pass1.bt.Phones", "TRUE"}});
  quiet.Stop();
  EXPECT_EQ(backtrace_tracing_phones(already.get()), 1);
  EXPECT_FALSE(Contains(quiet.err(), "Turning on phone backtrace"));
}

TEST_F(BacktraceConfigurationTest, EnrollmentSettingsFallBackWithoutStopping) {
  // Holds just the two settings that cannot be missing, so the enrollment values all have to come
  // from their fallbacks.
  ConfigPtr bare = MakeConfig({{"rec.pass1.bt.Method", "simple"}, {"rec.GenConfidence", "FALSE"}});
  OutputCapture capture;
  BacktracePtr bt(backtrace_initialize(&client_, nullptr, bare.get()));
  capture.Stop();
  ASSERT_NE(bt, nullptr);
  // The fallbacks differ: the consistency threshold becomes 999999, while the enroll count and the
  // clash threshold become 0.
  EXPECT_EQ(bt->consistency_threshold, 999999);
  EXPECT_EQ(bt->enroll_count, 0);
  EXPECT_EQ(bt->clash_threshold, 0);
  EXPECT_TRUE(Contains(capture.err(), "NON-FATAL ERROR: BacktraceInitializeFromConfiguration: Couldn't get "
                                      "Consistency threshold from rec.ConsistencyThreshold: VOXIRA_PARAMETER_NOT_SET"))
      << capture.err();
  EXPECT_TRUE(Contains(capture.err(), "Couldn't get Enroll Count from rec.EnrollCount: ")) << capture.err();

  // The six values are all different, so one stored in the wrong field would show.
  BacktracePtr given = MakeBacktrace(&client_, {{"rec.ConsistencyThreshold", "12"},
                                                {"rec.EnrollCount", "3"},
                                                {"rec.EnrollOffset", "4"},
                                                {"rec.CCTestVersion", "5"},
                                                {"rec.ClashThreshold", "6"},
                                                {"rec.ConsistencyNorm", "7"}});
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(given->consistency_threshold, 12);
  EXPECT_EQ(given->enroll_count, 3);
  EXPECT_EQ(given->enroll_offset, 4);
  EXPECT_EQ(given->cc_test_version, 5);
  EXPECT_EQ(given->clash_threshold, 6);
  EXPECT_EQ(given->consistency_norm, 7);
}

TEST_F(BacktraceConfigurationTest, DumpToStandardOutputNeverClosesIt) {
  WordTable words;
  ListPtr list = WordList({"call"});
  {
    // The capture starts before the backtrace is made, because the INFO line about STDOUT is
    // printed while the configuration is read.
    OutputCapture capture;
    BacktracePtr bt = MakeBacktrace(&client_, {{"rec.pass1.bt.File", "STDOUT"}});
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(bt->dump_stream, stdout);
    backtrace_dump(bt.get(), list.get());
    // Freed explicitly, so that whatever freeing does to the dump stream has happened before the
    // checks on standard output below.
    bt.reset();
    capture.Stop();
    EXPECT_TRUE(Contains(capture.out(), "SENTENCE:  1 0 9 10 -10 -1 0\n")) << capture.out();
    EXPECT_TRUE(Contains(capture.err(), "INFO: BacktraceInitializeFromConfiguration: Backtrace file is STDOUT"));
  }
  // fcntl gives -1 for a closed descriptor. The printf after it checks the stdio stream on top,
  // which has to work as well.
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
  OutputCapture again;
  std::printf("still open\n");
  // Without the flush the text could stay in the buffer until after the capture has stopped.
  std::fflush(stdout);
  again.Stop();
  EXPECT_EQ(again.out(), "still open\n");
}

TEST_F(BacktraceConfigurationTest, DumpFileIsTruncatedThenAppended) {
  TempDir dir;
  const std::string path = dir.Write("bt.txt", "old contents\n");
  ListPtr list = WordList({"call"});
  BacktracePtr bt = MakeBacktrace(&client_, {{"rec.pass1.bt.File", path.c_str()}});
  ASSERT_NE(bt, nullptr);
  ASSERT_NE(bt->dump_stream, nullptr);
  // Opening the file is enough to empty it; no dump has been made yet.
  EXPECT_EQ(ReadFile(path), "");
  backtrace_dump(bt.get(), list.get());
  backtrace_dump(bt.get(), list.get());
  // The file is read only after the backtrace is freed, since until then dumped text may still sit
  // in the stream's buffer.
  bt.reset();
  const std::string one = "SENTENCE:  1 0 9 10 -10 -1 0\nw:   call 0 0 9 10 -10 -1 0 0 0\n\n";
  // Both dumps go through the one stream, so the second follows the first: truncation belongs to
  // opening, not to dumping.
  EXPECT_EQ(ReadFile(path), one + one);
}

TEST_F(BacktraceConfigurationTest, UnwritableDumpFileGivesNoStream) {
  // A missing directory makes the open fail for every user, whereas a file without write
  // permission could still be opened by root.
  const char *path = "/nonexistent-directory/bt.txt";
  OutputCapture capture;
  BacktracePtr bt = MakeBacktrace(&client_, {{"rec.pass1.bt.File", path}});
  // The dump file is optional, so failing to open it costs the stream and not the backtrace.
  ASSERT_NE(bt, nullptr);
  EXPECT_EQ(bt->dump_stream, nullptr);
  ListPtr list = WordList({"call"});
  backtrace_dump(bt.get(), list.get());
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), std::string("WARNING: BacktraceInitializeFromConfiguration: Couldn't open "
                                                  "backtrace output file \"") + path + "\"."))
      << capture.err();
  EXPECT_TRUE(Contains(capture.err(), "WARNING: backtrace_dump: Cannot print because output file pointer is NULL."));
  // A dump without a stream prints a warning and does not fall back to standard output.
  EXPECT_EQ(capture.out(), "");
}

TEST_F(BacktraceConfigurationTest, NoPoolNoBacktrace) {
  OutputCapture capture;
  // Without a client there is no pool to take tags from. The failure is reported twice, once where
  // the pool is missed and once where the backtrace is given up.
  BacktracePtr bt = MakeBacktrace(nullptr);
  capture.Stop();
  EXPECT_EQ(bt, nullptr);
  EXPECT_TRUE(Contains(capture.err(), "allocate_backtrace_memory_simple: this backtrace doesn't have a resource pool "
                                      "pointer."));
  EXPECT_TRUE(Contains(capture.err(), "couldn't initialize a backtrace data object!"));
}

TEST_F(BacktraceConfigurationTest, UnreadableTagCountIsRefused) {
  OutputCapture capture;
  // The value is present but is not a number. No default takes its place: setting up the simple
  // method fails, and the whole backtrace with it.
  BacktracePtr bt = MakeBacktrace(&client_, {{"rec.pass1.bt.InitialSize", "many"}});
  capture.Stop();
  EXPECT_EQ(bt, nullptr);
  EXPECT_TRUE(Contains(capture.err(), "initialize_backtrace_simple: Couldn't get arguments from configuration file!"));
  EXPECT_TRUE(Contains(capture.err(), "Couldn't initialize simple backtrace method!"));
}

}  // namespace
