// Per-utterance Gaussian statistics: the record, its one feature and its printout.

#include "front-end/models/gauss_stats.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <new>
#include <string>

#include "support/capture.h"

namespace {

using mivra_test::OutputCapture;

// Flushing before the capture stops keeps buffered text from being missed. Error output is
// appended to standard output, so comparing the result also shows whether an error was reported.
std::string printed(const GaussStats &stats) {
  OutputCapture capture;
  stats.Print(stdout);
  std::fflush(stdout);
  capture.Stop();
  return capture.out() + capture.err();
}

TEST(GaussStats, PrintsTotalsAndPerFrameFigures) {
  GaussStats stats(1000.0f, 100);
  EXPECT_EQ(printed(stats), "GAUSS: 1000\nGAUSS_PER_FRAME: 10\nNUM_FRAMES: 100\n");
  // The feature's counts are printed per frame: over 100 frames, 2500 gives 25.0, 3000 gives 30.0
  // and 200 gives 2.0. Before a feature is added, those three lines are left out altogether.
  ASSERT_EQ(stats.AddFeatureInfo("f", 2500, 3000, 200), 1);
  EXPECT_EQ(printed(stats),
            "GAUSS: 1000\nGAUSS_PER_FRAME: 10\nNUM_FRAMES: 100\nACTIVE_GAUSSIANS: f 25.0 \n"
            "GAUSSIANS_STARTED: f 30.0 \nGENONES_PER_FRAME: f 2.0 \n");
  // Three frames force rounding: the total per frame keeps six significant digits, -4115.17, while
  // the feature figures keep one decimal, so 10 / 3 prints as 3.3 and 11 / 3 as 3.7.
  GaussStats odd(-12345.5f, 3);
  odd.AddFeatureInfo("frame_single_feature", 10, 11, 4);
  EXPECT_EQ(printed(odd),
            "GAUSS: -12345.5\nGAUSS_PER_FRAME: -4115.17\nNUM_FRAMES: 3\n"
            "ACTIVE_GAUSSIANS: frame_single_feature 3.3 \nGAUSSIANS_STARTED: frame_single_feature 3.7 \n"
            "GENONES_PER_FRAME: frame_single_feature 1.3 \n");
}

TEST(GaussStats, PrintsTheSameUnderACommaDecimalLocale) {
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
    GTEST_SKIP() << "no comma-decimal locale installed";
  GaussStats stats(2.5f, 2);
  stats.AddFeatureInfo("f", 3, 3, 3);
  const std::string text = printed(stats);
  // Restored before the comparison, so a mismatch can't leave the changed locale to later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "GAUSS: 2.5\nGAUSS_PER_FRAME: 1.25\nNUM_FRAMES: 2\nACTIVE_GAUSSIANS: f 1.5 \n"
                  "GAUSSIANS_STARTED: f 1.5 \nGENONES_PER_FRAME: f 1.5 \n");
}

TEST(GaussStats, HoldsOneFeature) {
  GaussStats stats(1.0f, 1);
  ASSERT_EQ(stats.AddFeatureInfo("first", 1, 2, 3), 1);
  OutputCapture capture;
  // The second feature is refused with 0 and a message, and the first one's name and counts stay
  // as they were.
  EXPECT_EQ(stats.AddFeatureInfo("second", 4, 5, 6), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: GaussStats::AddFeatureInfo: Unable to add another feature; already have 1\n");
  EXPECT_STREQ(stats.feature_name, "first");
  EXPECT_EQ(stats.gaussians_kept, 1);
  EXPECT_EQ(stats.gaussians_evaluated, 2);
  EXPECT_EQ(stats.mixtures_evaluated, 3);
}

TEST(GaussStats, CutsLongNamesTo29Characters) {
  GaussStats stats(1.0f, 1);
  const std::string name(40, 'n');
  // Cutting the name is not a failure, so the call still returns 1.
  ASSERT_EQ(stats.AddFeatureInfo(name.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(std::string(stats.feature_name), name.substr(0, 29));
}

TEST(GaussStats, CopiesCarryEverything) {
  GaussStats stats(7.0f, 7);
  stats.AddFeatureInfo("f", 14, 21, 7);
  const GaussStats copy(stats);
  EXPECT_EQ(printed(copy), printed(stats));
  EXPECT_EQ(copy.IsValid(), 1);
}

TEST(GaussStats, AnInvalidRecordPrintsOnlyTheError) {
  GaussStats stats(5.0f, 5);
  stats.AddFeatureInfo("f", 1, 1, 1);
  // Any change to this marker from its valid value should make the record refuse to work; here it
  // is overwritten directly.
  stats.validity = 20311997;
  EXPECT_EQ(stats.IsValid(), 0);
  EXPECT_EQ(printed(stats), "NON-FATAL ERROR: GaussStats::Print: Invalid object\n");
  OutputCapture capture;
  // The record already holds a feature, yet the message is about validity, so that check comes
  // before the one for a free place.
  EXPECT_EQ(stats.AddFeatureInfo("g", 1, 1, 1), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: GaussStats::AddFeatureInfo: Invalid object\n");
}

// The owner frees the memory after the destructor, which clears the whole record.
TEST(GaussStats, DestructionClearsTheRecord) {
  // Zeroed first, so that padding reads as cleared and only the fields decide.
  alignas(GaussStats) unsigned char storage[sizeof(GaussStats)] = {};
  // Placement new lets the destructor run while the storage stays in scope, so its bytes can be
  // inspected afterwards.
  GaussStats *stats = new (storage) GaussStats(3.0f, 3);
  stats->AddFeatureInfo("f", 1, 1, 1);
  stats->~GaussStats();
  const unsigned char *bytes = storage;
  for (std::size_t i = 0; i < sizeof(GaussStats); ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(GaussStats, FramesAreAtLeastOne) {
  // A count of 0 is raised to 1, which gives the per-frame division a usable divisor: 4 / 1 = 4.
  GaussStats stats(4.0f, 0);
  EXPECT_EQ(stats.frames, 1);
  EXPECT_EQ(printed(stats), "GAUSS: 4\nGAUSS_PER_FRAME: 4\nNUM_FRAMES: 1\n");
}

}  // namespace
