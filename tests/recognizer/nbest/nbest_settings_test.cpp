/*
 * Checks how n-best settings are read from configuration records, changed at run time, and turned
 * into working values when a search is prepared. Allocation stores the settings, and
 * BacktraceNBestInitialize then derives the number of answers to keep and the pruning in use from
 * them, the answers wanted and the recognizer's beam. The tests read the stored data directly, so
 * no tags or searches are needed.
 */
#include <gtest/gtest.h>

#include <string>

#include "recognizer/backtrace/backtrace_nbest_settings.h"
#include "support/capture.h"
#include "nbest_fixture.h"

using namespace mivra_test;

namespace {

class NBestSettingsTest : public NBestFixture {};

TEST_F(NBestSettingsTest, AnswersRatioIsClamped) {
  // The sign is dropped first, so -3 counts as 3. A ratio of 0.5 is not above 1 and is replaced by
  // 10 with a warning, while 2.5 is kept as it is.
  struct Case {
    const char *value;
    float ratio;
    const char *warning;
  } cases[] = {{"-3", 3.0f, nullptr},
               {"0.5", 10.0f,
                "WARNING: BacktraceNBestAllocate: max_num_answers_ratio (= 0.500000) must be > 1.0!  Setting it to "
                "10.000000"},
               {"2.5", 2.5f, nullptr}};
  for (const Case &c : cases) {
    // Capturing starts before Start because the warning comes while the n-best data is being
    // allocated.
    OutputCapture capture;
    BACKTRACE *bt = Start(kNBestNormal, {{"rec.pass1.bt.NBestNumAnswersRatio", c.value}});
    capture.Stop();
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(Data()->num_answers_ratio, c.ratio) << c.value;
    bool warned = false;
    for (const std::string &line : capture.ErrLines()) warned |= c.warning != nullptr && line == c.warning;
    for (const std::string &line : capture.OutLines()) warned |= c.warning != nullptr && line == c.warning;
    EXPECT_EQ(warned, c.warning != nullptr) << c.value << "\n" << capture.err() << capture.out();
  }
  // At run time the same rule holds.
  ASSERT_EQ(BacktraceSetNBestFloat(bt_.get(), BT_NBEST_NUM_ANSWERS_RATIO, -4.0f), 0);
  EXPECT_EQ(Data()->num_answers_ratio, 4.0f);
}

TEST_F(NBestSettingsTest, AnswersKeptFollowTheRatio) {
  BACKTRACE *bt = Start(kNBestNormal, {{"rec.pass1.bt.NBestNumAnswersRatio", "2.5"}});
  ASSERT_EQ(BacktraceNBestInitialize(bt, 7, -3000), 1);
  // 7 answers wanted times 2.5 is 17.5, and the fraction is dropped.
  EXPECT_EQ(Data()->max_answers_kept, 17);
  EXPECT_EQ(Data()->recognizer_beam, 3000);
  // Recognizer pruning is not switched off here, so the beam becomes the pruning in use, with its
  // sign removed as well.
  EXPECT_EQ(Data()->pruning_in_use, 3000);
}

TEST_F(NBestSettingsTest, PruningThreshold) {
  BACKTRACE *bt = Start(kNBestNormal, {{"rec.pass1.bt.NBestPruningThreshold", "-1500"},
                                       {"rec.pass1.bt.NBestUseRecognizerPruning", "FALSE"}});
  EXPECT_EQ(Data()->pruning_threshold, 1500);
  ASSERT_EQ(BacktraceNBestInitialize(bt, 3, 900), 1);
  // With recognizer pruning off, the beam of 900 is ignored and the configured threshold applies.
  EXPECT_EQ(Data()->pruning_in_use, 1500);

  // Neither source gives a threshold now: recognizer pruning is off and the configured value is 0.
  // Initialize then falls back to 2000 and says so.
  bt = Start(kNBestNormal, {{"rec.pass1.bt.NBestPruningThreshold", "0"},
                            {"rec.pass1.bt.NBestUseRecognizerPruning", "FALSE"}});
  OutputCapture capture;
  ASSERT_EQ(BacktraceNBestInitialize(bt, 3, 900), 1);
  capture.Stop();
  EXPECT_EQ(Data()->pruning_in_use, 2000);
  EXPECT_NE((capture.err() + capture.out()).find("Using default pruning_threshold of 2000"), std::string::npos);
  ASSERT_EQ(BacktraceSetNBestInt(bt, BT_NBEST_PRUNING_THRESHOLD, -1200), 0);
  EXPECT_EQ(Data()->pruning_threshold, 1200);
}

TEST_F(NBestSettingsTest, KindAndPassWithoutNBestData) {
  ConfigPtr config = BacktraceConfig({{"rec.QuickNBest", "FALSE"}});
  BacktracePtr plain(backtrace_initialize(&client_, nullptr, config.get()));
  ASSERT_NE(plain, nullptr);
  // A backtrace without n-best data cannot store a setting, and the setter returns 47 instead of
  // 0.
  EXPECT_EQ(BacktraceSetNBestInt(plain.get(), BT_NBEST_USE_PRUNING, 0), 47);
  ASSERT_EQ(BacktraceNBestConstructor(plain.get(), config.get(), &grammar_), 1);
  EXPECT_EQ(BacktraceNBestData(plain.get())->kind, kNBestNormal);
  EXPECT_EQ(BacktraceSetNBestInt(plain.get(), BT_NBEST_USE_PRUNING, 0), 0);
  ConfigPtr quick = BacktraceConfig();
  // Building again on the same backtrace puts data of the new kind in place, so the data is
  // fetched afresh. An empty configuration selects the quick search.
  ASSERT_EQ(BacktraceNBestConstructor(plain.get(), quick.get(), &grammar_), 1);
  EXPECT_EQ(BacktraceNBestData(plain.get())->kind, kNBestQuick);
  OutputCapture capture;
  // A null backtrace and a null configuration are each refused with 0.
  EXPECT_EQ(BacktraceNBestInitialize(nullptr, 1, 1), 0);
  EXPECT_EQ(BacktraceNBestConstructor(plain.get(), nullptr, &grammar_), 0);
}

}  // namespace
