/*
 * Drives the kernel frame by frame with given feature vectors, so that scores, shortlists and
 * occupancies can be recomputed from the models and compared. A KernelRig supplies verifier,
 * kernel, claimant and frame source; a test adds frames, starts an utterance, runs
 * ProcessAvailableData or ProcessFrame, and reads the sums and counters. The training tests follow
 * state from the running utterance into the sequence: the next TrainStartUtterance commits the
 * utterance before it, or rolls back to the last commit if that one was aborted.
 */
#include "verifier/sv_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "front-end/dsp/f_vector.h"
#include "kernel_fixture.h"
#include "support/capture.h"

namespace {

using sv_test::KernelRig;

TEST(SvKernel, ZeroSilenceThresholdCountsEveryFrameAsSpeech) {
  KernelRig rig("ep_speech_silence_threshold 0\n");
  ASSERT_EQ(rig.kernel.valid(), 1) << rig.err;
  rig.AddFrames(9);
  ASSERT_EQ(rig.kernel.SetClaimant(rig.claimant.get()), 1);
  rig.kernel.VerifyStartUtterance();
  ASSERT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 1);
  EXPECT_EQ(rig.kernel.speech_frames(), 9);
  EXPECT_EQ(rig.kernel.silence_frames(), 0);
  EXPECT_EQ(rig.kernel.scored_frames(), 9);
}

TEST(SvKernel, CreationNeedsTheFrameSizesOfTheConfiguration) {
  mivra_test::TempDir dir;
  ResourcePool pool;
  mivra_test::ConfigPtr config(AllocConfigInternal());
  SV_Verifier verifier;
  mivra_test::OutputCapture capture;
  // The control file gives a window size but neither a frame advance nor a front-end control file,
  // so the two creation attempts below each have something to miss.
  verifier.New(dir.Write("sv.ctl", "fe.WindowSize=400\n").c_str(), &pool, config.get());
  SV_Kernel kernel;
  // Supplying the frame source does not help: the frame advance must still come from the
  // configuration.
  EXPECT_EQ(kernel.NewWithFrames(&verifier, nullptr, std::make_unique<SvGivenFrames>(16000)), 0);
  EXPECT_EQ(kernel.New(&verifier, nullptr), 0);
  capture.Stop();
  EXPECT_EQ(kernel.valid(), 0);
  EXPECT_NE(capture.err().find("Unable to get value for parameter \"fe.FrameAdvanceNumSamples\"."), std::string::npos)
      << capture.err();
  EXPECT_NE(capture.err().find("No front-end control file specified."), std::string::npos);
}

TEST(SvKernel, VerifyIncrementScoresEveryNthFrame) {
  for (int step : {1, 2, 3}) {
    for (int F : {6, 7}) {
      KernelRig rig("verify_incr_frame " + std::to_string(step) + "\n");
      rig.AddFrames(F);
      rig.kernel.VerifyStartUtterance();
      ASSERT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 1);
      // The quotient is rounded up because frame 0 is scored. With step 3, 7 frames score 0, 3 and
      // 6, which is (7 + 2) / 3 = 3, and 6 frames score 0 and 3, which is 2.
      EXPECT_EQ(rig.kernel.scored_frames(), (F + step - 1) / step) << step << " " << F;
    }
  }
}

TEST(SvKernel, ShortlistLongerThanRootKeepsEmptyEntriesAndCohortScoresAreTheBestGaussian) {
  // Asks for 5 entries from a root with 2 Gaussians, so 3 entries stay at -1. Code that walks the
  // shortlist has to expect them.
  KernelRig rig("verify_decode_n 5\n");
  rig.AddFrames(1);
  rig.kernel.VerifyStartUtterance();
  ASSERT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 1);
  const std::vector<int> &shortlist = rig.kernel.shortlist();
  ASSERT_EQ(shortlist.size(), 5u);
  EXPECT_EQ(std::count(shortlist.begin(), shortlist.end(), -1), 3);
  std::vector<int> real(shortlist.begin(), shortlist.end());
  // Sorting puts the three -1 entries first and the real indices 0 and 1 last, so the check does
  // not depend on the shortlist's order.
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real[3], 0);
  EXPECT_EQ(real[4], 1);
  const float *x = rig.frames->Frame(0)->values;
  ASSERT_EQ(rig.kernel.num_cohorts(), 2);
  for (int k = 0; k < 2; ++k) {
    const EXT_VECTOR_OF_CD_VECTORS *model = rig.verifier.models()[k];
    const double best = std::max(sv_test::gaussian_score(model, 0, x), sv_test::gaussian_score(model, 1, x));
    // The tolerance is relative for large scores and never falls below 1e-3 for small ones.
    EXPECT_NEAR(rig.kernel.frame_cohort_scores()[k], best, 1e-3 * std::max(1.0, std::fabs(best))) << k;
    // After a single frame the utterance sum equals that frame's score.
    EXPECT_FLOAT_EQ(rig.kernel.utterance_cohort_sums()[k], rig.kernel.frame_cohort_scores()[k]);
  }
}

// The root chooses the index and the cohort is scored at that same index, even where another of
// its Gaussians would score higher. This needs the Gaussians of root and cohorts to correspond by
// position.
TEST(SvKernel, ShortlistOfOneScoresCohortsAtTheRootsBestGaussian) {
  KernelRig rig("verify_decode_n 1\n", {"GM01", "GF01", "GX00"}, 4, 3);
  rig.AddFrames(5);
  const EXT_VECTOR_OF_CD_VECTORS *root = rig.verifier.root_model();
  const EXT_VECTOR_OF_CD_VECTORS *cohort = rig.verifier.models()[0];
  rig.kernel.VerifyStartUtterance();
  double expected = 0.0;
  for (int t = 0; t < 5; ++t) {
    const float *x = rig.frames->Frame(t)->values;
    int best = 0;
    for (int g = 1; g < root->m; ++g)
      if (sv_test::gaussian_score(root, g, x) > sv_test::gaussian_score(root, best, x)) best = g;
    // Adds the cohort's score at the root's choice, not the cohort's own best.
    expected += sv_test::gaussian_score(cohort, best, x);
  }
  ASSERT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 1);
  EXPECT_NEAR(rig.kernel.utterance_cohort_sums()[0], expected, 1e-3 * std::fabs(expected));
}

TEST(SvKernel, ClaimantScoresAndDifferenceSums) {
  KernelRig rig("");
  rig.AddFrames(4);
  // The claimant's models are the cohorts shifted, so every difference is known to be nonzero.
  for (int k = 0; k < 2; ++k) rig.claimant->Add(mivra_test::EvcvPtr(evcv_copy(rig.verifier.models()[1 - k])));
  ASSERT_EQ(rig.kernel.SetClaimant(rig.claimant.get()), 1);
  rig.kernel.VerifyStartUtterance();
  // Claimant model k is a copy of cohort 1 - k, so the two differences of a frame are s1 - s0 and
  // s0 - s1: opposite in sign, with equal squares.
  std::vector<double> diff(2, 0.0);
  std::vector<double> sq(2, 0.0);
  ASSERT_TRUE(rig.kernel.HasFrame(3));
  EXPECT_FALSE(rig.kernel.HasFrame(4));
  for (int t = 0; t < 4; ++t) {
    // Frames go in one at a time because the per-frame scores have to be read before the next
    // frame replaces them.
    rig.kernel.ProcessFrame(rig.frames->Frame(t));
    for (int k = 0; k < 2; ++k) {
      const double d = rig.kernel.frame_claimant_scores()[k] - rig.kernel.frame_cohort_scores()[k];
      diff[k] += d;
      sq[k] += d * d;
    }
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_NE(diff[k], 0.0);
    EXPECT_NEAR(rig.kernel.difference_sums()[k], diff[k], 1e-3 * std::fabs(diff[k]));
    EXPECT_NEAR(rig.kernel.squared_difference_sums()[k], sq[k], 1e-3 * sq[k]);
    // The sum of the differences must equal the difference of the sums, up to float rounding.
    EXPECT_NEAR(rig.kernel.utterance_claimant_sums()[k] - rig.kernel.utterance_cohort_sums()[k], diff[k],
                1e-3 * std::fabs(diff[k]));
  }
  // A training claimant's models are not scored.
  rig.claimant->training = true;
  // Starting again clears the sums, so the zero below shows that the frame added nothing for the
  // claimant.
  rig.kernel.VerifyStartUtterance();
  rig.kernel.ProcessFrame(rig.frames->Frame(0));
  EXPECT_EQ(rig.kernel.utterance_claimant_sums()[0], 0.0f);
}

TEST(SvKernel, WrongVectorLengthFailsTheFrame) {
  KernelRig rig("");
  // Vectors of length 4 against models of dimension 3. The frame fails, and so does the whole
  // call.
  rig.AddFrames(2, 4);
  rig.kernel.VerifyStartUtterance();
  mivra_test::OutputCapture capture;
  EXPECT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Cannot verify frame# 0."), std::string::npos) << capture.err();
  EXPECT_EQ(rig.kernel.scored_frames(), 0);
}

TEST(SvKernel, WithoutCohortsScoringDoesNothing) {
  KernelRig rig("", {});
  ASSERT_EQ(rig.kernel.valid(), 1) << rig.err;
  EXPECT_EQ(rig.kernel.num_cohorts(), 0);
  rig.AddFrames(3);
  rig.kernel.VerifyStartUtterance();
  EXPECT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 1);
  // The frames are still consumed, so a verifier without cohorts moves on instead of stalling.
  EXPECT_EQ(rig.kernel.next_frame(), 3);
  EXPECT_EQ(rig.kernel.scored_frames(), 0);
}

TEST(SvKernel, SetClaimantRefusesModelsThatDoNotFitTheRoot) {
  KernelRig rig("");
  struct Case {
    int G, D;
    int accepted;
  };
  // The root has 2 Gaussians of dimension 3. More Gaussians are accepted, but fewer are not, since
  // a root index of 1 would have no counterpart in a model with one Gaussian. The dimension must
  // be equal.
  for (const Case &c : {Case{2, 3, 1}, Case{3, 3, 1}, Case{1, 3, 0}, Case{2, 4, 0}}) {
    sv_test::FakeClaimant claimant(&rig.verifier);
    claimant.Add(mivra_test::RandomMixture(c.G, c.D, 7));
    mivra_test::OutputCapture capture;
    EXPECT_EQ(rig.kernel.SetClaimant(&claimant), c.accepted) << c.G << " " << c.D;
    capture.Stop();
    if (!c.accepted) {
      EXPECT_NE(capture.err().find("the root has 2 of 3"), std::string::npos) << capture.err();
    }
    // Detaches the claimant before it goes out of scope, so the kernel keeps no pointer to a
    // destroyed object.
    rig.kernel.SetClaimant(nullptr);
  }
  // A kernel on which New was not called refuses even a fitting claimant.
  SV_Kernel invalid;
  mivra_test::OutputCapture capture;
  EXPECT_EQ(invalid.SetClaimant(rig.claimant.get()), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Kernel object invalid."), std::string::npos);
}

TEST(SvKernel, BudgetsZeroPositiveAndEndOfData) {
  KernelRig rig("");
  rig.AddFrames(6);
  rig.kernel.VerifyStartUtterance();
  // Starts at 7 so that the 0 expected below proves the flag was written.
  int timed_out = 7;
  EXPECT_EQ(rig.kernel.ProcessAvailableData(0, &timed_out), 1);
  EXPECT_EQ(timed_out, 0);
  EXPECT_EQ(rig.kernel.next_frame(), 0);

  // Each reading of the clock advances it by one millisecond: the start, then one per frame.
  static double now = 0.0;
  // The variable is static and would keep its value if the test were repeated in one process.
  now = 0.0;
  rig.kernel.set_clock([] { return now += 0.001; });
  // The start reads 1 ms and the frames read 2, 3 and 4 ms. The elapsed times are 1, 2 and 3 ms,
  // and only 3 exceeds the budget of 2, so three frames are processed before the stop.
  EXPECT_EQ(rig.kernel.ProcessAvailableData(2, &timed_out), 1);
  EXPECT_EQ(timed_out, 1);
  EXPECT_EQ(rig.kernel.next_frame(), 3);
  EXPECT_EQ(rig.frames->end_marks(), 0);

  // -2 has no time limit: it takes the three remaining frames and marks the end of data once. The
  // timeout before it had marked nothing.
  EXPECT_EQ(rig.kernel.ProcessAvailableData(-2, &timed_out), 1);
  EXPECT_EQ(timed_out, 0);
  EXPECT_EQ(rig.kernel.next_frame(), 6);
  EXPECT_EQ(rig.kernel.scored_frames(), 6);
  EXPECT_EQ(rig.frames->end_marks(), 1);
}

// Adds up the per-Gaussian occupancies, independently of the model's own total_occupancy field.
double total_occupancy(const EXT_VECTOR_OF_CD_VECTORS *e) {
  return std::accumulate(e->occupancies, e->occupancies + e->m, 0.0);
}

TEST(SvKernel, AbortedTrainingUtteranceRollsBackToTheLastCommit) {
  KernelRig rig("train_use_adaptation 1\n");
  rig.AddFrames(5);
  rig.claimant->training = true;
  ASSERT_EQ(rig.kernel.SetClaimant(rig.claimant.get()), 1);
  ASSERT_EQ(rig.kernel.TrainStart(), 1);
  ASSERT_NE(rig.kernel.checkpoint_model(), nullptr);
  // The checkpoint exists from TrainStart on and begins empty, so even the first utterance has
  // something to roll back to.
  EXPECT_EQ(total_occupancy(rig.kernel.checkpoint_model()), 0.0);
  rig.kernel.TrainStartUtterance();
  ASSERT_NE(rig.kernel.working_model(), nullptr);
  ASSERT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 1);
  EXPECT_EQ(rig.kernel.utterance_training_frames(), 5);
  // Each frame spreads a total occupancy of 1 over the Gaussians, so 5 frames add up to 5.
  EXPECT_NEAR(rig.kernel.working_model()->total_occupancy, 5.0, 1e-4);
  const std::vector<float> first_sums = rig.kernel.utterance_cohort_sums();

  rig.kernel.TrainStartUtterance();  // commits the first utterance
  EXPECT_EQ(rig.kernel.committed_training_frames(), 5);
  EXPECT_NEAR(total_occupancy(rig.kernel.checkpoint_model()), 5.0, 1e-4);
  EXPECT_EQ(rig.kernel.sequence_cohort_sums(), first_sums);
  // Copied out of the model because the checkpoint's arrays belong to the kernel and may change
  // with later calls.
  const std::vector<float> committed(rig.kernel.checkpoint_model()->occupancies,
                                     rig.kernel.checkpoint_model()->occupancies + 2);
  ASSERT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 1);
  // The second utterance goes through the same 5 frames on top of the first, so the working model
  // stands at 10 before the abort.
  EXPECT_NEAR(total_occupancy(rig.kernel.working_model()), 10.0, 1e-4);
  mivra_test::OutputCapture capture;
  rig.kernel.TrainAbortUtterance();
  capture.Stop();
  EXPECT_EQ(capture.err(), "ABORTING TRAINING UTTERANCE...\nABORTING VERIFICATION OF UTTERANCE...\n");

  rig.kernel.TrainStartUtterance();  // rolls back
  EXPECT_EQ(rig.kernel.committed_training_frames(), 5);
  // Compared exactly: the statistics have to be restored, as subtracting the aborted frames could
  // leave rounding errors.
  for (int g = 0; g < 2; ++g) EXPECT_EQ(rig.kernel.working_model()->occupancies[g], committed[g]) << g;
  EXPECT_EQ(rig.kernel.sequence_cohort_sums(), first_sums);
}

TEST(SvKernel, AdaptationStatisticsModes) {
  // keep: how many of the best root Gaussians share each frame (1: the best alone, 3: all).
  struct Case {
    const char *settings;
    int keep;
  };
  for (const Case &c : {Case{"train_use_vq 1\n", 1}, Case{"train_use_top_n_vq 1\nverify_decode_n 2\n", 2},
                        Case{"", 3}}) {
    KernelRig rig(std::string("train_use_adaptation 1\n") + c.settings, {"GM01", "GF01", "GX00"}, 3, 3);
    rig.AddFrames(4);
    rig.claimant->training = true;
    rig.kernel.SetClaimant(rig.claimant.get());
    rig.kernel.TrainStart();
    rig.kernel.TrainStartUtterance();
    ASSERT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 1);
    const EXT_VECTOR_OF_CD_VECTORS *root = rig.verifier.root_model();
    const EXT_VECTOR_OF_CD_VECTORS *w = rig.kernel.working_model();
    std::vector<double> expected(3, 0.0);
    for (int t = 0; t < 4; ++t) {
      const float *x = rig.frames->Frame(t)->values;
      std::vector<double> s(3);
      for (int g = 0; g < 3; ++g) s[g] = sv_test::gaussian_score(root, g, x);
      std::vector<int> order = {0, 1, 2};
      // Orders the Gaussians from best to worst, so that the first c.keep entries are the ones
      // that share the frame.
      std::sort(order.begin(), order.end(), [&](int a, int b) { return s[a] > s[b]; });
      double sum = 0.0;
      // Scores are taken relative to the best one, which keeps exp from underflowing when they are
      // very negative. Scores of -100 and -101 give 1 and 0.368, and so shares of 0.731 and 0.269.
      for (int i = 0; i < c.keep; ++i) sum += std::exp(s[order[i]] - s[order[0]]);
      for (int i = 0; i < c.keep; ++i) expected[order[i]] += std::exp(s[order[i]] - s[order[0]]) / sum;
    }
    for (int g = 0; g < 3; ++g) EXPECT_NEAR(w->occupancies[g], expected[g], 1e-4) << c.settings << g;
    // The shares of a frame add up to 1 however many Gaussians are kept, so 4 frames give 4 in
    // each mode.
    EXPECT_NEAR(w->total_occupancy, 4.0, 1e-4) << c.settings;
    EXPECT_EQ(rig.kernel.utterance_training_frames(), 4) << c.settings;
  }
}

TEST(SvKernel, CollectedTrainingFramesMoveToTheCommittedListAndAbortFreesThem) {
  KernelRig rig("train_use_adaptation 0\ntrain_incr_frame 2\n");
  rig.AddFrames(5);
  rig.claimant->training = true;
  rig.kernel.SetClaimant(rig.claimant.get());
  rig.kernel.TrainStart();
  // Without adaptation there are no statistics to check-point; the frames themselves are collected
  // instead.
  EXPECT_EQ(rig.kernel.checkpoint_model(), nullptr);
  rig.kernel.TrainStartUtterance();
  ASSERT_EQ(rig.kernel.ProcessAvailableData(-1, nullptr), 1);
  EXPECT_EQ(rig.kernel.utterance_training_frames(), 3);  // frames 0, 2, 4
  EXPECT_EQ(rig.kernel.scored_frames(), 5);              // train_verify_incr_frame 1
  ASSERT_EQ(rig.kernel.utterance_frames().size(), 3u);
  // The second collected entry is frame 2, because frame 1 was skipped by the increment of 2.
  EXPECT_EQ(rig.kernel.utterance_frames()[1]->values[0], rig.frames->Frame(2)->values[0]);
  // Starting the next utterance commits the one before: its three frames move over and the
  // utterance list is empty again.
  rig.kernel.TrainStartUtterance();
  EXPECT_EQ(rig.kernel.committed_frames().size(), 3u);
  EXPECT_TRUE(rig.kernel.utterance_frames().empty());
  mivra_test::OutputCapture capture;
  // Aborting the session drops the committed frames as well, unlike aborting an utterance, which
  // keeps earlier commits.
  rig.kernel.TrainAbort();
  capture.Stop();
  EXPECT_NE(capture.err().find("ABORTING TRAINING SESSION...\n"), std::string::npos);
  EXPECT_TRUE(rig.kernel.committed_frames().empty());
  EXPECT_EQ(rig.kernel.committed_training_frames(), 0);
}

TEST(SvKernel, ResetForReuseClearsClaimantSumsAndResetsTheFrameSource) {
  KernelRig rig("");
  rig.AddFrames(3);
  rig.kernel.SetClaimant(rig.claimant.get());
  rig.kernel.VerifyStartUtterance();
  rig.kernel.ProcessAvailableData(-1, nullptr);
  // The sum has to be nonzero here, or the zero after the reset would prove nothing.
  ASSERT_NE(rig.kernel.utterance_cohort_sums()[0], 0.0f);
  // Counted relative to this point, since earlier calls may have reset the source already.
  const int resets = rig.frames->resets();
  rig.kernel.ResetForReuse();
  EXPECT_EQ(rig.kernel.claimant(), nullptr);
  EXPECT_EQ(rig.kernel.utterance_cohort_sums()[0], 0.0f);
  EXPECT_EQ(rig.frames->resets(), resets + 1);
}

TEST(SvKernelDeathTest, PoolCannotConstructAKernel) {
  SV_Kernel *kernel = nullptr;
  SV_KernelResourceType holder(&kernel);
  // The pool can hand kernels out and take them back but not construct them, so one has to be put
  // in before Get can succeed. EXPECT_DEATH runs the call in a child process, and the test itself
  // goes on.
  EXPECT_DEATH(holder.Create("x"), "Can't use resource-pool constructor");
}

}  // namespace
