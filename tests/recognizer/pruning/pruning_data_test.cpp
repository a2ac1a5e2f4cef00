/*
 * Checks how a beam threshold follows the best score from step to step. Each test takes a fresh
 * PRUNING_DATA from New(), starts a sentence with pruning_init_sentence and then drives it through
 * recording, updating or adjusting. The best score, the beam and the adjustment are shared state
 * in that object: the threshold is best - beam + adjustment, so the order of calls within a test
 * matters.
 */
#include "recognizer/pruning/pruning_data.h"

#include <gtest/gtest.h>

#include <memory>

#include "recognizer/backtrace/backtrace_tag.h"
#include "support/capture.h"
#include "utilities/voxira_status.h"

namespace {

struct PruningDeleter {
  void operator()(PRUNING_DATA *d) const { PruningDataFree(d); }
};
using PruningPtr = std::unique_ptr<PRUNING_DATA, PruningDeleter>;

PruningPtr New() {
  int status = -1;
  PruningPtr data(PruningDataNew(&status));
  EXPECT_EQ(status, VOXIRA_OK);
  return data;
}

TEST(PruningData, StartsWithTheStepDecayOnly) {
  PruningPtr data = New();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->step_decay, 500000);
  EXPECT_EQ(data->beam, 0);
  EXPECT_EQ(data->best, 0);
  EXPECT_EQ(data->best_tag, nullptr);
}

// A sentence opens with the best at minus the beam, so the threshold is -1000 - 1000 = -2000.
// PruningUpdate freezes that threshold for the step, keeps the old best as the reference and
// lowers the best by step_decay: -1000 - 500000 = -501000.
TEST(PruningData, ThresholdsOfTheFirstSteps) {
  PruningPtr data = New();
  ASSERT_EQ(pruning_init_sentence(data.get(), 1000, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(PruningGetThreshold(data.get()), -2000);
  EXPECT_EQ(PruningGetBestScore(data.get()), -1000);
  PruningUpdate(data.get());
  EXPECT_EQ(data->step_threshold, -2000);
  EXPECT_EQ(PruningGetBestScore(data.get()), -501000);
  EXPECT_EQ(PruningGetReference(data.get()), -1000);
  // The step's scores replace the lowered best as soon as one is larger.
  BacktraceTag tag{};
  // -7000 is below the sentence's opening best but above the decayed -501000, so it wins and
  // brings its tag along.
  PruningRecordBest(data.get(), -7000, &tag);
  EXPECT_EQ(PruningGetBestScore(data.get()), -7000);
  EXPECT_EQ(PruningGetBestTag(data.get()), &tag);
  EXPECT_EQ(PruningGetThreshold(data.get()), -8000);
  PruningUpdate(data.get());
  EXPECT_EQ(data->step_threshold, -8000);
  EXPECT_EQ(PruningGetReference(data.get()), -7000);
  EXPECT_EQ(PruningGetBestScore(data.get()), -507000);
}

TEST(PruningData, EqualScoresKeepTheFirstTag) {
  PruningPtr data = New();
  pruning_init_sentence(data.get(), 500, 0, 0, 0, 0, 0, 0, 0);
  BacktraceTag first{}, second{};
  // 40 beats the opening best of -500. A later score must be strictly larger to take over, so the
  // second 40 leaves the tag alone and 41 replaces it.
  PruningRecordBest(data.get(), 40, &first);
  PruningRecordBest(data.get(), 40, &second);
  EXPECT_EQ(PruningGetBestTag(data.get()), &first);
  PruningRecordBest(data.get(), 41, &second);
  EXPECT_EQ(PruningGetBestTag(data.get()), &second);
}

TEST(PruningData, AdjustmentFollowsTheActiveCount) {
  PruningPtr data = New();
  pruning_init_sentence(data.get(), 1000, 1, 100, 50, 500, 100, 1000, 200);
  // Lower bounds are inclusive: 99 active still gives 0 while 100 gives 50, and the last step
  // holds for all larger counts tried.
  const std::pair<int, int> cases[] = {{0, 0}, {99, 0}, {100, 50}, {499, 50}, {500, 100}, {999, 100}, {1000, 200}, {5000, 200}};
  for (const auto &[active, adjustment] : cases) {
    AdjustPruningInterval(data.get(), active);
    EXPECT_EQ(data->adjustment, adjustment) << active;
  }
  // No score was recorded, so the best is still -1000. The positive adjustment narrows the beam
  // and raises the threshold from -2000 to -1800.
  EXPECT_EQ(PruningGetThreshold(data.get()), -1000 + 200 - 1000);
  // With the flag off the adjustment stays where it is.
  data->adjust = 0;
  AdjustPruningInterval(data.get(), 0);
  EXPECT_EQ(data->adjustment, 200);
}

TEST(PruningData, AnAdjustmentWiderThanTheBeamIsDropped) {
  PruningPtr data = New();
  pruning_init_sentence(data.get(), 1000, 1, 100, 1500, 500, 100, 1000, 200);
  mivra_test::OutputCapture capture;
  // 200 active falls in the step from 100 to 499, whose adjustment of 1500 exceeds the beam of
  // 1000. The result is 0, not a value clamped to the beam.
  AdjustPruningInterval(data.get(), 200);
  capture.Stop();
  EXPECT_EQ(data->adjustment, 0);
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: AdjustPruningInterval: adjustment > interval (1500 > 1000) !"),
            std::string::npos)
      << capture.err();
}

TEST(PruningDataDeathTest, ABeamOutsideTheProgramsRangeIsFatal) {
  PruningPtr data = New();
  // The death test runs the call in a child process, so the exit does not end the test program.
  // The parentheses are escaped because the expected text is a regular expression.
  EXPECT_EXIT(pruning_init_sentence(data.get(), 20000, 0, 0, 0, 0, 0, 0, 0), ::testing::ExitedWithCode(1),
              "Suspicious pruning value \\(20000\\):  Old log base\\?");
}

}  // namespace
