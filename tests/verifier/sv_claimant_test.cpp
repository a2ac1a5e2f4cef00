// The claimant's state machines over the test verifier of tests/data/verifier (16 kHz front end).
#include "verifier/sv_claimant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"
#include "verifier/sv_kernel.h"
#include "verifier/sv_result.h"
#include "verifier/sv_verifier.h"

namespace {

// The samples depend on the arguments alone: the noise comes from a linear congruential generator
// whose unsigned arithmetic wraps by definition. f1 and f2 are radians per sample, so 0.07 at 16
// kHz is about 178 Hz. The peak is 3000 + 1500 + 300 = 4800, well inside the range of short.
std::vector<short> Tone(int count, double f1, double f2, unsigned seed) {
  std::vector<short> samples(static_cast<std::size_t>(count));
  unsigned state = seed;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const double noise = static_cast<double>((state >> 16) & 0x7fff) / 32768.0 - 0.5;
    samples[static_cast<std::size_t>(i)] =
        static_cast<short>(3000.0 * std::sin(f1 * i) + 1500.0 * std::sin(f2 * i) + 600.0 * noise);
  }
  return samples;
}

// Holds one verifier and one claimant on top of it. Claimant calls go through Run, which pairs the
// status with the error text; here 0 means success.
class SvClaimantStates : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string data = std::string(MIVRA_TEST_DATA_DIR) + "/verifier";
    platform_set_env_override("MIVRA_SV_DATA", data.c_str());
    control_ = dir_.Write("sv.ctl", "front_end_ctrl_file " + data + "/fe.ctl\ncohorts_db " + data +
                                        "/cohorts.db\nfe.WindowSize=512\nfe.FrameAdvanceNumSamples=160\n"
                                        "train_num_gaussians 32\n");
    // Keeps the output of creation out of the test log. A failed ASSERT here makes gtest skip the
    // test body, yet TearDown still runs and removes the override.
    mivra_test::OutputCapture capture;
    ASSERT_EQ(verifier_.New(control_.c_str(), &pool_, config_.get()), 0);
    ASSERT_EQ(claimant_.New(&verifier_, nullptr, 0, 0), 0);
  }
  void TearDown() override { platform_remove_env_override("MIVRA_SV_DATA"); }

  struct Call {
    int status;
    std::string err;
  };
  // Calls f once and stops the capture before reading its text, so err holds just what that call
  // printed.
  template <class F>
  Call Run(F f) {
    mivra_test::OutputCapture capture;
    const int status = f();
    capture.Stop();
    return {status, capture.err()};
  }
  // Matches a substring, so other lines around the message do not matter.
  static bool Has(const Call &c, const char *text) { return c.err.find(text) != std::string::npos; }

  // Passes the configured rate of 16000. A budget of -1 sets no time limit, 0 only queues the
  // samples, and a positive one is in milliseconds.
  int Feed(const std::vector<short> &s, int budget = -1) {
    return claimant_.VerifyLinearSamples(s.data(), static_cast<int>(s.size()), 16000, budget);
  }

  // The order of these members matters: destruction runs in reverse, so claimant_ goes before the
  // verifier_ it was given, and verifier_ before config_ and pool_.
  mivra_test::TempDir dir_;
  std::string control_;
  ResourcePool pool_;
  mivra_test::ConfigPtr config_{AllocConfigInternal()};
  SV_Verifier verifier_;
  SV_Claimant claimant_;
};

TEST_F(SvClaimantStates, VerificationSequenceErrors) {
  const std::vector<short> s = Tone(4000, 0.07, 0.3, 1);
  // Samples are refused with 34 until VerifyStartUtterance has succeeded.
  Call c = Run([&] { return Feed(s); });
  EXPECT_EQ(c.status, 34);
  EXPECT_TRUE(Has(c, "Didn't start utterance yet.")) << c.err;
  ASSERT_EQ(Run([&] { return claimant_.VerifyStartUtterance(0, -1); }).status, 0);
  c = Run([&] { return claimant_.VerifyStartUtterance(0, -1); });
  EXPECT_EQ(c.status, 34);
  EXPECT_TRUE(Has(c, "Cannot start new utterance before previous utterance is finished."));
  // The wrong rate is rejected before anything is queued: the queue stays at 0 and the state stays
  // at 1, so the utterance can go on.
  c = Run([&] { return claimant_.VerifyLinearSamples(s.data(), 100, 8000, -1); });
  EXPECT_EQ(c.status, 77);
  EXPECT_TRUE(Has(c, "Input sampling rate (=8000) not equal to configured sampling rate (=16000)."));
  EXPECT_EQ(claimant_.kernel()->queued_samples(), 0);
  EXPECT_EQ(claimant_.utterance_state(), 1);
  c = Run([&] { return claimant_.VerifyLinearSamples(s.data(), -1, 16000, -1); });
  EXPECT_EQ(c.status, 1);
  EXPECT_TRUE(Has(c, "One or more invalid argument values."));
  // With budget 0 the 4000 samples are queued and no frame is processed, but the state still moves
  // from 1 to 2.
  EXPECT_EQ(Run([&] { return Feed(s, 0); }).status, 0);
  EXPECT_EQ(claimant_.kernel()->next_frame(), 0);
  EXPECT_EQ(claimant_.kernel()->queued_samples(), 4000);
  EXPECT_EQ(claimant_.utterance_state(), 2);
  SV_Result result;
  // Ending the utterance processes what is still queued, which is why cohort scores exist although
  // no frame was scored before.
  c = Run([&] { return claimant_.VerifyEndUtterance(&result); });
  EXPECT_EQ(c.status, 0) << c.err;
  // The claimant gives up its kernel at the end of the utterance, so anything read from the kernel
  // must be read earlier.
  EXPECT_EQ(claimant_.kernel(), nullptr);
  EXPECT_GT(result.last_cohort_scores.size(), 0u);
  c = Run([&] { return claimant_.VerifyAbortUtterance(); });
  EXPECT_EQ(c.status, 34);
  EXPECT_TRUE(Has(c, "There's no utterance in progress."));
}

TEST_F(SvClaimantStates, TrainingSequenceErrorsAndEnrolment) {
  Call c = Run([&] { return claimant_.TrainStartUtterance(0); });
  EXPECT_EQ(c.status, 34);
  EXPECT_TRUE(Has(c, "Not in training mode."));
  ASSERT_EQ(Run([&] { return claimant_.TrainStart(); }).status, 0);
  c = Run([&] { return claimant_.TrainStart(); });
  EXPECT_EQ(c.status, 34);
  EXPECT_TRUE(Has(c, "Cannot start a new training before the previous training sequence is finished."));
  // An utterance without samples: 34, and it is aborted.
  ASSERT_EQ(Run([&] { return claimant_.TrainStartUtterance(0); }).status, 0);
  c = Run([&] { return claimant_.TrainEndUtterance(); });
  EXPECT_EQ(c.status, 34);
  EXPECT_TRUE(Has(c, "Didn't feed any samples to verifier."));
  EXPECT_TRUE(Has(c, "ABORTING TRAINING UTTERANCE..."));
  // The failed end has already aborted the utterance, so the next TrainStartUtterance needs no
  // TrainAbortUtterance first.
  EXPECT_EQ(claimant_.utterance_state(), 0);
  // Kept to show that one kernel serves the whole training sequence and is later handed out again
  // for verification.
  SV_Kernel *kernel = claimant_.kernel();
  for (unsigned u = 0; u < 3; ++u) {
    ASSERT_EQ(Run([&] { return claimant_.TrainStartUtterance(0); }).status, 0);
    // f1 takes the values 0.05, 0.06 and 0.07 and the seed 1, 2 and 3, so the three utterances
    // differ.
    const std::vector<short> s = Tone(16000, 0.05 + 0.01 * u, 0.21, u + 1);
    ASSERT_EQ(Run([&] { return claimant_.TrainLinearSamples(s.data(), 16000, 16000, -1); }).status, 0);
    // A verification call is refused during training and leaves the training utterance open, as
    // the TrainEndUtterance after it succeeds.
    c = Run([&] { return claimant_.VerifyEndUtterance(nullptr); });
    EXPECT_EQ(c.status, 34);
    ASSERT_EQ(Run([&] { return claimant_.TrainEndUtterance(); }).status, 0);
  }
  EXPECT_EQ(claimant_.kernel(), kernel);
  c = Run([&] { return claimant_.TrainEnd(); });
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_TRUE(Has(c, "\nENDING TRAINING SEQUENCE\n"));
  EXPECT_EQ(claimant_.kernel(), nullptr);
  EXPECT_EQ(claimant_.training(), 0);
  ASSERT_EQ(claimant_.models().count(), verifier_.num_cohorts());
  for (const EXT_VECTOR_OF_CD_VECTORS *m : claimant_.models().models) EXPECT_NE(m, nullptr);
  const int best = claimant_.models().best_cohort;
  ASSERT_GE(best, 0);
  // At 160 samples per frame, 16000 samples give about 100 frames, so a count above 200 needs the
  // frames of all three utterances.
  EXPECT_GT(claimant_.models().trained_frames[static_cast<std::size_t>(best)], 200);

  // Verification reuses the pooled kernel and scores against the new models.
  ASSERT_EQ(Run([&] { return claimant_.VerifyStartUtterance(0, -1); }).status, 0);
  EXPECT_EQ(claimant_.kernel(), kernel);
  const std::vector<short> s = Tone(16000, 0.06, 0.21, 9);
  ASSERT_EQ(Run([&] { return Feed(s); }).status, 0);
  SV_Result result;
  c = Run([&] { return claimant_.VerifyEndUtterance(&result); });
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_TRUE(Has(c, "FINAL_RESULT: "));
  EXPECT_GE(result.channel, 0);
  EXPECT_EQ(result.scored_utterances, 1);
}

TEST_F(SvClaimantStates, TrainEndWithoutDataFailsAndAborts) {
  ASSERT_EQ(Run([&] { return claimant_.TrainStart(); }).status, 0);
  // Without any utterance TrainEnd returns 1, not the sequence error 34, and aborts the training
  // itself. A TrainAbort afterwards therefore finds nothing to abort and gets 34.
  Call c = Run([&] { return claimant_.TrainEnd(); });
  EXPECT_EQ(c.status, 1);
  EXPECT_TRUE(Has(c, "There's no training data; aborting training."));
  EXPECT_EQ(claimant_.training(), 0);
  EXPECT_EQ(claimant_.kernel(), nullptr);
  c = Run([&] { return claimant_.TrainAbort(); });
  EXPECT_EQ(c.status, 34);
  EXPECT_TRUE(Has(c, " SV_Claimant::TrainAbort"));
}

TEST_F(SvClaimantStates, PositiveBudgetCanTimeOut) {
  ASSERT_EQ(Run([&] { return claimant_.VerifyStartUtterance(0, -1); }).status, 0);
  // Static storage lets the lambda below use the variable without capturing it.
  static double now = 0.0;
  claimant_.kernel()->set_clock([] { return now += 0.001; });
  const std::vector<short> s = Tone(16000, 0.07, 0.3, 3);
  // The clock moves 1 ms per reading: one at the start, then one per frame. After the second frame
  // 2 ms have passed, more than the budget of 1, so next_frame stops at 2 and the status is 28.
  EXPECT_EQ(Run([&] { return Feed(s, 1); }).status, 28);
  EXPECT_EQ(claimant_.kernel()->next_frame(), 2);
  // A timeout leaves the utterance open, so it can still be aborted with status 0.
  EXPECT_EQ(Run([&] { return claimant_.VerifyAbortUtterance(); }).status, 0);
}

}  // namespace
