/*
 * Exercises what a kernel does when an utterance or a training sequence ends: the decision and its
 * printed report, the sums kept in the result, and the models left in the claimant. The kernel
 * tests build a KernelRig from settings text, add frames and go through VerifyOnce or Train, which
 * make the kernel calls in order and hand back the status with the captured text. Kernel calls
 * return 1 for success and 0 for failure, the reverse of the claimant's status 0. One result
 * object may pass through several utterances, and its sums then accumulate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "kernel_fixture.h"
#include "support/capture.h"
#include "verifier/sv_claimant_models.h"
#include "verifier/sv_result.h"
#include "verifier/sv_score_norm.h"

namespace {

using sv_test::KernelRig;

// Claimant models that are the cohorts with every log weight moved by delta: each frame's
// claimant-minus-cohort difference is then exactly delta.
void GiveShiftedCohorts(KernelRig *rig, float delta) {
  rig->claimant->models.Reset(rig->verifier.num_cohorts());
  for (int k = 0; k < rig->verifier.num_cohorts(); ++k) {
    // Works on a copy, because the verifier's own cohort models must keep their weights for the
    // comparison.
    mivra_test::EvcvPtr m(evcv_copy(rig->verifier.models()[k]));
    // A log weight is an additive term of its Gaussian's score, so moving all of them by delta
    // moves the best score by delta without changing which Gaussian is best.
    for (int g = 0; g < m->m; ++g) m->log_weights[g] += delta;
    rig->claimant->Add(std::move(m));
  }
  rig->claimant->models.trained_frames[0] = 10;
}

struct Ended {
  int status;
  std::string err;
};

// No ProcessAvailableData call is needed, as VerifyEndUtterance processes the frames still
// waiting. The capture begins after the start, so err holds only what the end prints. result may
// be null.
Ended VerifyOnce(KernelRig *rig, SV_Result *result) {
  rig->kernel.SetClaimant(rig->claimant.get());
  rig->kernel.VerifyStartUtterance();
  mivra_test::OutputCapture capture;
  const int status = rig->kernel.VerifyEndUtterance(result);
  capture.Stop();
  return {status, capture.err()};
}

TEST(SvKernelEnd, DecisionOfMethodZeroFollowsTheChannelsMeanDifference) {
  struct Case {
    float delta;
    const char *result;
  };
  // The zero case fixes the boundary: a score must be above zero for YES, so a claimant that
  // scores exactly like the cohorts gets NO.
  for (const Case &c : {Case{0.5f, "YES"}, Case{0.0f, "NO"}, Case{-0.5f, "NO"}}) {
    // A fresh rig per case keeps the sums of one delta out of the next.
    KernelRig rig("");
    rig.AddFrames(6);
    GiveShiftedCohorts(&rig, c.delta);
    SV_Result result;
    const Ended end = VerifyOnce(&rig, &result);
    ASSERT_EQ(end.status, 1) << end.err;
    EXPECT_NE(end.err.find(std::string("FINAL_RESULT: ") + c.result + "\n"), std::string::npos) << end.err;
    EXPECT_NEAR(rig.kernel.final_score(), c.delta, 1e-4);
    // Unshifted copies give the same scores as the cohorts, so the differences cancel exactly and
    // no tolerance is needed.
    if (c.delta == 0.0f) {
      EXPECT_EQ(rig.kernel.final_score(), 0.0f);
    }
    // The channel is the index that sv_first_best picks from the cohort sums of the utterance.
    EXPECT_EQ(result.channel, sv_first_best(rig.kernel.utterance_cohort_sums()));
    EXPECT_EQ(result.scored_utterances, 1);
  }
}

TEST(SvKernelEnd, ReportLinesMatchTheirFormats) {
  KernelRig rig("");
  rig.AddFrames(4);
  // 0.25 is exact in binary and prints as 0.2500, which lets the pattern fix the final score while
  // the other scores stay open.
  GiveShiftedCohorts(&rig, 0.25f);
  const Ended end = VerifyOnce(&rig, nullptr);
  // An optional minus and exactly three decimals; the " +" before each use absorbs padding of any
  // width.
  const std::string num = "-?[0-9]+\\.[0-9]{3}";
  const std::regex golden(
      "SPEECH_FRAMES: 4\n"
      "SILENCE_FRAMES: 0\n"
      "WAVEFORM_SAMPLES: \\[0, 0\\]\n"
      "CH\\[0\\]: +" + num + " - CLAIMANT: +" + num + ", COHORT: +" + num + "\n"
      "CH\\[1\\]: +" + num + " - CLAIMANT: +" + num + ", COHORT: +" + num + "\n"
      "CHANNEL: [01]\n"
      "CHANNEL_IS_MATCHED: [01]\n"
      "FINAL_SCORE: 0\\.2500\n"
      "FINAL_RESULT: YES\n");
  // regex_match must cover the whole text, so an extra, missing or reordered line fails too.
  EXPECT_TRUE(std::regex_match(end.err, golden)) << end.err;
  // A training claimant, or one without models, gets the short channel lines and no FINAL lines.
  KernelRig bare("");
  bare.AddFrames(2);
  const Ended short_end = VerifyOnce(&bare, nullptr);
  EXPECT_TRUE(std::regex_match(short_end.err, std::regex("SPEECH_FRAMES: 2\nSILENCE_FRAMES: 0\n"
                                                        "WAVEFORM_SAMPLES: \\[0, 0\\]\n"
                                                        "CH\\[0\\]: +" + num + "\nCH\\[1\\]: +" + num +
                                                        "\nCHANNEL: [01]\n")))
      << short_end.err;
}

TEST(SvKernelEnd, UtteranceWithoutScoredFrameHasNoChannelAndLeavesTheSums) {
  KernelRig rig("");
  rig.AddFrames(3);
  GiveShiftedCohorts(&rig, 0.5f);
  SV_Result result;
  ASSERT_EQ(VerifyOnce(&rig, &result).status, 1);
  // Copied by value, because the same result goes into the second verification.
  const float sum = result.score_sum;
  const std::vector<float> cohorts = result.summed_cohort_scores;
  // A second rig without frames: its utterance ends successfully, but the result gets channel -1
  // and the sums and the utterance count stay as they were.
  KernelRig empty("");
  GiveShiftedCohorts(&empty, 0.5f);
  const Ended end = VerifyOnce(&empty, &result);
  ASSERT_EQ(end.status, 1);
  EXPECT_EQ(result.channel, -1);
  EXPECT_EQ(result.score_sum, sum);
  EXPECT_EQ(result.scored_utterances, 1);
  EXPECT_EQ(result.summed_cohort_scores, cohorts);
  // A mean over zero frames would be 0/0 and show up here as NaN.
  for (float v : result.last_cohort_scores) EXPECT_FALSE(std::isnan(v));
  EXPECT_EQ(end.err.find("CHANNEL:"), std::string::npos) << end.err;
}

TEST(SvKernelEnd, ThresholdsAreSubtracted) {
  // Both channels get the same threshold, so the expected score, 0.25 - 0.125 - 0.5 = -0.375, does
  // not depend on which channel wins.
  KernelRig rig("score_threshold 0.125\nch_score_delta_threshold[0] 0.5\nch_score_delta_threshold[1] 0.5\n");
  rig.AddFrames(3);
  GiveShiftedCohorts(&rig, 0.25f);
  ASSERT_EQ(VerifyOnce(&rig, nullptr).status, 1);
  EXPECT_NEAR(rig.kernel.final_score(), 0.25f - 0.125f - 0.5f, 1e-4);
}

TEST(SvKernelEnd, ScratchSizesFollowTheData) {
  SV_Settings s;
  s.train_use_fixed_num_gaussians = 0;
  s.train_frames_per_gaussian = 100;
  s.train_max_num_gaussians = 64;
  s.train_min_num_gaussians = 8;
  s.train_num_gaussians = 32;
  // 5000 / 100 = 50 lies between the limits and is used as it is; 100000 / 100 = 1000 is cut to
  // 64, and 300 / 100 = 3 is raised to 8.
  EXPECT_EQ(sv_scratch_num_gaussians(s, 5000), 50);
  EXPECT_EQ(sv_scratch_num_gaussians(s, 100000), 64);
  EXPECT_EQ(sv_scratch_num_gaussians(s, 300), 8);
  s.train_use_fixed_num_gaussians = 1;
  // With the fixed-number switch on, the frame count is ignored and 32 is returned.
  EXPECT_EQ(sv_scratch_num_gaussians(s, 5000), 32);
}

// Runs a whole training sequence and returns the status of TrainEnd. TrainEndUtt processes the
// waiting frames, and each utterance goes through the rig's frames again, so 2 utterances over 5
// frames train on 10.
int Train(KernelRig *rig, int utterances, std::string *err) {
  rig->claimant->training = true;
  rig->claimant->models.Reset(rig->verifier.num_cohorts());
  rig->kernel.SetClaimant(rig->claimant.get());
  mivra_test::OutputCapture capture;
  rig->kernel.TrainStart();
  for (int u = 0; u < utterances; ++u) {
    rig->kernel.TrainStartUtterance();
    rig->kernel.TrainEndUtt();
  }
  const int status = rig->kernel.TrainEnd();
  capture.Stop();
  *err = capture.err();
  return status;
}

TEST(SvKernelEnd, AdaptiveTrainingBuildsTheBestCohortAndDerivesTheOthers) {
  KernelRig rig("train_use_adaptation 1\n");
  rig.AddFrames(5);
  std::string err;
  ASSERT_EQ(Train(&rig, 2, &err), 1) << err;
  const SvClaimantModels &m = rig.claimant->models;
  ASSERT_EQ(m.count(), 2);
  const int best = m.best_cohort;
  ASSERT_GE(best, 0);
  EXPECT_EQ(m.trained_frames[static_cast<std::size_t>(best)], 10);
  // With two cohorts, 1 - best is the other one. It has a model but 0 trained frames, because that
  // model is derived.
  EXPECT_EQ(m.trained_frames[static_cast<std::size_t>(1 - best)], 0);
  EXPECT_NE(err.find("TOT_NUM_FRAMES: 10\n"), std::string::npos) << err;
  EXPECT_NE(err.find("BEST_COHORT: " + std::to_string(best)), std::string::npos);
  EXPECT_NE(err.find("ADAPTING GMM\n"), std::string::npos);
  for (int k = 0; k < 2; ++k) {
    ASSERT_NE(m.models[static_cast<std::size_t>(k)], nullptr) << k;
    // Adaptation keeps the number of Gaussians of the cohort.
    EXPECT_EQ(m.models[static_cast<std::size_t>(k)]->m, rig.verifier.models()[k]->m);
  }
  // Adapted towards the frames: the model moved away from the cohort it started from.
  EXPECT_NE(m.models[static_cast<std::size_t>(best)]->gaussians[0]->mean[0],
            rig.verifier.models()[best]->gaussians[0]->mean[0]);
  // TrainEnd leaves no working model behind in the kernel.
  EXPECT_EQ(rig.kernel.working_model(), nullptr);
}

TEST(SvKernelEnd, TrainingFromScratchUsesTheCollectedFrames) {
  KernelRig rig("train_use_adaptation 0\ntrain_num_gaussians 2\n");
  rig.AddFrames(12);
  std::string err;
  ASSERT_EQ(Train(&rig, 1, &err), 1) << err;
  EXPECT_NE(err.find("NUM_GAUSSIANS: 2\nBUILDING GMM FROM SCRATCH\n"), std::string::npos) << err;
  const SvClaimantModels &m = rig.claimant->models;
  EXPECT_TRUE(m.owns);
  ASSERT_EQ(m.count(), 2);
  EXPECT_NE(m.models[0], nullptr);
  EXPECT_NE(m.models[1], nullptr);
  EXPECT_EQ(m.trained_frames[static_cast<std::size_t>(m.best_cohort)], 12);
}

TEST(SvKernelEnd, CohortGenerationModeTrainsOneModelAndPrintsNoDecision) {
  KernelRig rig("cohort_gen_mode 1\ntrain_use_adaptation 1\n");
  rig.AddFrames(4);
  std::string err;
  ASSERT_EQ(Train(&rig, 1, &err), 1) << err;
  // One model results although Train reset the list with the verifier's cohort count.
  EXPECT_EQ(rig.claimant->models.count(), 1);
  // Must be cleared first: a training claimant gets no FINAL lines anyway, which would hide the
  // effect of the mode.
  rig.claimant->training = false;
  const Ended end = VerifyOnce(&rig, nullptr);
  EXPECT_EQ(end.err.find("FINAL_"), std::string::npos) << end.err;
  EXPECT_EQ(end.err.find("CHANNEL_IS_MATCHED"), std::string::npos);
}

TEST(SvKernelEnd, TrainingRefusals) {
  {
    KernelRig rig("");
    std::string err;
    // An utterance was started and ended, but it had no frames, so TrainEnd still refuses.
    EXPECT_EQ(Train(&rig, 1, &err), 0);
    EXPECT_NE(err.find("There's no training data; aborting training."), std::string::npos) << err;
  }
  {
    KernelRig rig("train_use_adaptation 0\ntrain_num_gaussians 2\n", {});
    // Frames are present, so the refusal comes from the empty cohort list and not from missing
    // data.
    rig.AddFrames(6);
    std::string err;
    EXPECT_EQ(Train(&rig, 1, &err), 0);
    EXPECT_NE(err.find("no cohorts to train a claimant against"), std::string::npos) << err;
  }
}

}  // namespace
