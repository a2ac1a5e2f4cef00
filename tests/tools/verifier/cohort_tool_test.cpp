/*
 * Checks the cohort tools from a voice list to a model ready for writing. Voice lines are parsed
 * into gender and channel, seeded clusters of frames stand in for real features when models are
 * trained and scored, and accumulated statistics are converted to the writer's form. Training
 * output is captured so that it stays out of the test log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cohort_models.h"
#include "corpus_voices.h"
#include "verifier/evcv.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

using namespace cohort_tool;

TEST(CorpusVoices, GenderChannelAndVoiceSets) {
  mivra_test::TempDir dir;
  dir.Write("list.txt",
            "u1\tone two\tespeak:en-us+f4 speed 150 pitch 40\n"
            "u2\tthree\tespeak:en-gb speed 170 pitch 30 snr 10\n"
            "u3\tfour\tflite:slt speed 180 snr 20\n"
            "u4\tfive\tflite:kal16 speed 160\n");
  std::vector<CorpusUtterance> u;
  std::string error;
  ASSERT_TRUE(ReadCorpusVoices(dir.path().string(), &u, &error)) << error;
  ASSERT_EQ(u.size(), 4u);
  // Gender follows the voice, while the channel follows the snr setting: the two lines with one
  // land in channel 2, the two without in channel 1. So u2, espeak:en-gb with snr 10, must give M
  // and 2.
  const struct {
    const char *voice;
    char gender;
    int channel;
  } want[] = {{"espeak:en-us+f4", 'F', 1}, {"espeak:en-gb", 'M', 2}, {"flite:slt", 'F', 2}, {"flite:kal16", 'M', 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(u[i].voice, want[i].voice);
    EXPECT_EQ(u[i].gender, want[i].gender) << i;
    EXPECT_EQ(u[i].channel, want[i].channel) << i;
  }
  EXPECT_TRUE(IsClaimantVoice("espeak:en-029+m7"));
  EXPECT_TRUE(IsClaimantVoice("espeak:en-us+f5"));
  EXPECT_FALSE(IsClaimantVoice("espeak:en-us+f4"));
  EXPECT_TRUE(IsReservedVoice("espeak:en-us+m3"));
  EXPECT_TRUE(IsReservedVoice("espeak:en-gb-x-rp"));
  EXPECT_TRUE(IsReservedVoice("flite:awb"));
  EXPECT_FALSE(IsReservedVoice("flite:kal"));
  // flite's kal and slt are claimants of both genders; kal16 stays in the background.
  EXPECT_TRUE(IsClaimantVoice("flite:kal"));
  EXPECT_TRUE(IsClaimantVoice("flite:slt"));
  EXPECT_FALSE(IsClaimantVoice("flite:kal16"));
  // A line with no third tab-separated field fails the whole read, and so does a directory without
  // list.txt.
  dir.Write("bad/list.txt", "u1\tno voice\n");
  std::vector<CorpusUtterance> none;
  EXPECT_FALSE(ReadCorpusVoices(dir.File("bad"), &none, &error));
  EXPECT_FALSE(ReadCorpusVoices(dir.File("missing"), &none, &error));
}

Frames Cluster(std::vector<float> center, int n, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::normal_distribution<float> noise(0.0f, 0.5f);
  Frames frames;
  for (int i = 0; i < n; ++i) {
    std::vector<float> x = center;
    for (float &v : x) v += noise(engine);
    frames.push_back(x);
  }
  return frames;
}

TEST(CohortModels, EachCohortScoresItsOwnFramesBest) {
  // Any two centres lie at least 2 apart in some dimension, four times the noise deviation of 0.5,
  // so the cohorts hardly overlap.
  const Frames m1 = Cluster({1, 0, 0, 1}, 300, 1), f1 = Cluster({-1, 0, 1, 0}, 300, 2);
  const Frames m2 = Cluster({1, 2, 0, 1}, 300, 3), f2 = Cluster({-1, 2, 1, 0}, 300, 4);
  Frames all;
  for (const Frames *f : {&m1, &f1, &m2, &f2}) all.insert(all.end(), f->begin(), f->end());
  const std::map<std::pair<char, int>, Frames> groups = {{{'M', 1}, m1}, {{'F', 1}, f1}, {{'M', 2}, m2}, {{'F', 2}, f2}};
  CohortTraining options;
  options.gaussians = 8;
  CohortSet set;
  std::string error;
  mivra_test::OutputCapture quiet;
  ASSERT_TRUE(TrainCohorts(all, groups, options, &set, &error)) << error;
  quiet.Stop();
  // One model per group plus GX00, which has to come last because the scoring loop below leaves
  // out the final entry.
  ASSERT_EQ(set.labels().size(), 5u);
  EXPECT_EQ(set.labels().back(), "GX00");
  // Seeds 11 to 14 differ from the training seeds, so the models are scored on frames they have
  // not seen.
  const std::map<std::string, Frames> tests = {{"GM01", Cluster({1, 0, 0, 1}, 50, 11)},
                                               {"GF01", Cluster({-1, 0, 1, 0}, 50, 12)},
                                               {"GM02", Cluster({1, 2, 0, 1}, 50, 13)},
                                               {"GF02", Cluster({-1, 2, 1, 0}, 50, 14)}};
  for (const auto &[label, frames] : tests) {
    std::string best;
    double best_score = -1e300;
    for (std::size_t k = 0; k + 1 < set.models().size(); ++k) {
      const double s = MeanFrameScore(set.models()[k], frames);
      if (s > best_score) {
        best_score = s;
        best = set.labels()[k];
      }
    }
    EXPECT_EQ(best, label);
  }
  EXPECT_EQ(MeanFrameScore(set.models()[0], {}), -1e30);
}

TEST(CohortModels, LabelsAndTooLittleData) {
  EXPECT_EQ(CohortLabel('F', 2), "GF02");
  EXPECT_EQ(CohortLabel('M', 1), "GM01");
  CohortSet set;
  mivra_test::OutputCapture quiet;
  std::string error;
  EXPECT_FALSE(TrainCohorts(Cluster({0, 0}, 3, 1), {}, CohortTraining{}, &set, &error));
  quiet.Stop();
  EXPECT_NE(error.find("root model"), std::string::npos);
}

TEST(CohortModels, WritersFormKeepsParametersAndStatistics) {
  EXT_VECTOR_OF_CD_VECTORS *e = evcv_create(2, 2, 1);
  e->gaussians[0]->occupancy = 3.0f;
  e->gaussians[1]->occupancy = 5.0f;
  e->gaussians[1]->mean[1] = 2.0f;
  e->gaussians[1]->variances[1] = 0.5f;
  const model_writer::LabeledMixture m = ToLabeledMixture("GM01", e);
  // Freed before the checks, so m must hold its own copies of the values.
  evcv_free(e);
  EXPECT_EQ(m.label, "GM01");
  EXPECT_EQ(m.header.extras, (std::vector<float>{3.0f, 5.0f}));
  EXPECT_EQ(m.header.extra2, 8.0f);
  EXPECT_EQ(m.header.extra1, 1.0f);
  ASSERT_EQ(m.gaussians.size(), 2u);
  EXPECT_EQ(m.gaussians[1].variance[1], 0.5f);
  // The sums are rebuilt from occupancy, mean and variance: first order is 5 * 2 = 10, second
  // order is 5 * (0.5 + 2 * 2) = 22.5.
  EXPECT_EQ(m.gaussians[1].first_order[1], 10.0f);
  EXPECT_EQ(m.gaussians[1].second_order[1], 22.5f);
}

}  // namespace
