// Lookahead normalisation and deltas over scripted log energies. With the identity transform the
// cepstrum of a frame is its log energies, and the frame energy their sum.

#include <gtest/gtest.h>

#include <cmath>

#include "front-end/features/front_end_lookahead.h"
#include "scripted_input.h"
#include "support/capture.h"

namespace chain_test {
namespace {

// One channel whose row k holds the value k. With the identity transform its cepstrum is the frame
// number, so a delta measures a known slope.
std::vector<std::vector<float>> ramp(int frames) {
  std::vector<std::vector<float>> rows;
  for (int k = 0; k < frames; ++k) rows.push_back({static_cast<float>(k)});
  return rows;
}

// A delta with h = distance / 2 is half the difference of the frames at t + h and t - h, plus a
// quarter of the same difference for their neighbours one step nearer and one step farther. Frames
// before 0 are mirrored. On the ramp with distance 2, frame 1 gives 0.5 * (2 - 0) + 0.25 * (1 + 3
// - 1 - 1) = 1.5, and later frames settle at 2.
TEST_F(ChainTest, DeltasOfARamp) {
  struct Case {
    std::string distance;
    std::vector<float> expected;  // frames 0, 1, ...
  };
  // Odd distances share the values of the even one below them because the half is an integer
  // division. A half of 0 makes all terms cancel, so the delta stays 0.
  const Case cases[] = {
      {"4", {0, 2, 3.5f, 4, 4, 4}},
      {"5", {0, 2, 3.5f, 4, 4, 4}},
      {"2", {0, 1.5f, 2, 2, 2}},
      {"3", {0, 1.5f, 2, 2, 2}},
      {"0", {0, 0, 0, 0}},
      {"1", {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    // The rows come before the lookup of a feature, since the scripted input takes its number of
    // channels from the first row when it is built.
    script().rows = ramp(20);
    release(20);
    ASSERT_NE(make({{"fe.DeltaCepstrumFrameDifference", c.distance}}, 1), nullptr);
    const int delta = front_end_->get_feature_index("frame_delta_cepstrum", 1, 0);
    ASSERT_GE(delta, 0);
    for (std::size_t t = 0; t < c.expected.size(); ++t) {
      const float *v = front_end_->get_frame(delta, static_cast<int>(t));
      ASSERT_NE(v, nullptr) << c.distance << " " << t;
      EXPECT_EQ(v[0], c.expected[t]) << "distance " << c.distance << " frame " << t;
    }
  }
}

TEST_F(ChainTest, DeltasLagTheirInputByHalfTheDistancePlusOne) {
  script().rows = ramp(30);
  ASSERT_NE(make({{"fe.DeltaCepstrumFrameDifference", "4"}, {"fe.DeltaDeltaCepstrumFrameDifference", "6"}}, 1),
            nullptr);
  const int delta = front_end_->get_feature_index("frame_delta_cepstrum", 1, 0);
  const int delta_delta = front_end_->get_feature_index("frame_delta_delta_cepstrum", 1, 0);
  // Releasing one frame at a time checks the lag from both sides: the newest frame that should
  // exist does, and the one after it does not.
  for (int released = 1; released <= 30; ++released) {
    release(released);
    // Delta frame t needs input frame t + 3; delta-delta frame t needs delta frame t + 4.
    const int deltas = released - 3, delta_deltas = deltas - 4;
    if (deltas > 0) {
      ASSERT_NE(front_end_->get_frame(delta, deltas - 1), nullptr) << released;
    }
    // While nothing is due yet the count is zero or negative, and the clamp turns the question
    // into one for frame 0. With 3 frames released that is still null; with 4, frame 0 exists and
    // frame 1 is null.
    EXPECT_EQ(front_end_->get_frame(delta, std::max(deltas, 0)), nullptr) << released;
    if (delta_deltas > 0) {
      ASSERT_NE(front_end_->get_frame(delta_delta, delta_deltas - 1), nullptr) << released;
    }
    EXPECT_EQ(front_end_->get_frame(delta_delta, std::max(delta_deltas, 0)), nullptr) << released;
  }
  // Far from frame 0 the delta of the ramp is 4 and its delta 0.
  ASSERT_NE(front_end_->get_frame(delta_delta, 22), nullptr);
  // Frame 22 is the last one due after 30 frames (30 - 3 - 4 = 23 of them). It draws on delta
  // frames 18 to 26, which all lie past the mirrored start.
  EXPECT_EQ(front_end_->get_frame(delta_delta, 22)[0], 0.0f);
}

// The expected value is worked out from the energy feature that should be the source, so a delta
// taken from the other energy would not match it.
TEST_F(ChainTest, DeltaEnergyDifferencesThePlainOrTheRastaEnergy) {
  std::vector<std::vector<float>> rows;
  // The squares modulo 7 make an uneven input, so the near and far differences do not simply agree
  // as they would on a ramp.
  for (int k = 0; k < 12; ++k) rows.push_back({static_cast<float>(k * k % 7), 1.0f});
  struct Case {
    Settings settings;
    const char *input;
  };
  // The third case has RASTA on and still expects the plain energy, because fe.la.C0 decides
  // before the filter setting does.
  const Case cases[] = {
      {{{"fe.RastaFilt", "FALSE"}}, "frame_unnormalized_cepstral_energy"},
      {{{"fe.RastaFilt", "TRUE"}}, "frame_rasta_cepstral_energy"},
      {{{"fe.RastaFilt", "TRUE"}, {"fe.la.C0", "TRUE"}}, "frame_unnormalized_cepstral_energy"},
  };
  for (const Case &c : cases) {
    script().rows = rows;
    release(12);
    ASSERT_NE(make(c.settings, 2), nullptr);
    const int delta = front_end_->get_feature_index("frame_delta_cepstral_energy", 1, 0);
    const int input = front_end_->get_feature_index(c.input, 12, 0);
    ASSERT_GE(delta, 0);
    for (int t = 0; t < 6; ++t) {
      // The absolute value mirrors frames before the start: frame -1 reads frame 1. At t = 0 the
      // differences therefore cancel and the delta is 0.
      auto x = [&](int k) { return static_cast<double>(front_end_->get_frame(input, std::abs(k))[0]); };
      // This is the delta formula for distance 2, the default of make(). For the plain energies 1,
      // 2, 5, 3 frame 1 gives 0.5 * (5 - 1) + 0.25 * (2 + 3 - 2 - 2) = 2.25.
      const double expected = 0.5 * (x(t + 1) - x(t - 1)) + 0.25 * (x(t) + x(t + 2) - x(t - 2) - x(t));
      const float *v = front_end_->get_frame(delta, t);
      ASSERT_NE(v, nullptr);
      EXPECT_FLOAT_EQ(v[0], static_cast<float>(expected)) << c.input << " " << t;
    }
  }
}

TEST_F(ChainTest, NegativeDistancesAreRefused) {
  script().rows = ramp(3);
  // The front end itself can still be made with a negative distance. The refusal comes when the
  // delta feature is looked up, as index -1 and a message.
  ASSERT_NE(make({{"fe.DeltaCepstrumFrameDifference", "-2"}}, 1), nullptr);
  mivra_test::OutputCapture capture;
  EXPECT_EQ(front_end_->get_feature_index("frame_delta_cepstrum", 1, 0), -1);
  capture.Stop();
  EXPECT_NE(capture.err().find("fe.DeltaCepstrumFrameDifference is -2"), std::string::npos) << capture.err();
}

// ---- Lookahead ----------------------------------------------------------------------------------

TEST_F(ChainTest, OneQuietFrameWaitsForTheEndOfDataThenGivesTheBias) {
  script().rows = {{100.0f}};
  release(1);
  ASSERT_NE(make({}, 1), nullptr);
  const int energy = front_end_->get_feature_index("frame_lookahead_cepstral_energy", 1, 0);
  ASSERT_GE(energy, 0);
  // With the default settings one quiet frame is too little to settle the normaliser, so the frame
  // is held back although its input is there.
  EXPECT_EQ(front_end_->get_frame(energy, 0), nullptr);
  front_end_->set_end_of_data();
  const float *v = front_end_->get_frame(energy, 0);
  ASSERT_NE(v, nullptr);
  // The normaliser is the highest energy plus the bias for no high frames: 100 - (100 + 250) =
  // -250.
  EXPECT_EQ(v[0], -250.0f);
  // Without the bias the normaliser is the energy itself.
  script().rows = {{100.0f}};
  // This front end is new and has not been told of an end of data. Turning fe.la.Fail off is what
  // lets its frame 0 out.
  ASSERT_NE(make({{"fe.la.Bias", "FALSE"}, {"fe.la.Fail", "FALSE"}}, 1), nullptr);
  const int plain = front_end_->get_feature_index("frame_lookahead_cepstral_energy", 1, 0);
  ASSERT_NE(front_end_->get_frame(plain, 0), nullptr);
  EXPECT_EQ(front_end_->get_frame(plain, 0)[0], 0.0f);
}

TEST_F(ChainTest, WithoutFailFramesSettleWithWhatIsThere) {
  script().rows = ramp(10);
  release(3);
  ASSERT_NE(make({{"fe.la.Fail", "FALSE"}}, 1), nullptr);
  const int average = front_end_->get_feature_index("frame_lookahead_average_cepstrum", 1, 0);
  ASSERT_NE(front_end_->get_frame(average, 0), nullptr);
  // The cast reaches the concrete feature, whose counters show how many frames the lookahead took.
  // The public interface gives just the resulting value.
  auto *feature = dynamic_cast<FrontEndLookaheadAverageCepstrum *>(front_end_->rep()->feature(average));
  ASSERT_NE(feature, nullptr);
  // All three released frames, 0 to 2, were taken for frame 0, so the next one to take is 3.
  EXPECT_EQ(feature->next, 3);
  EXPECT_EQ(front_end_->get_frame(average, 0)[0], 250.0f + 2.0f);  // quiet: the bias and the highest energy
  EXPECT_EQ(front_end_->get_frame(average, 3), nullptr);           // the frame itself is missing
}

TEST_F(ChainTest, LoudSpeechStopsTheLookahead) {
  // Every frame above 300: once 25 are taken no frame looks ahead.
  std::vector<std::vector<float>> rows(60, std::vector<float>{400.0f});
  script().rows = rows;
  // 25 frames are exactly what frame 0 needs here, so its result also shows that the lookahead
  // does not ask for a 26th.
  release(25);
  ASSERT_NE(make({}, 1), nullptr);
  const int average = front_end_->get_feature_index("frame_lookahead_average_cepstrum", 1, 0);
  auto *feature = dynamic_cast<FrontEndLookaheadAverageCepstrum *>(front_end_->rep()->feature(average));
  // Frame 0 looks ahead until the recommended lookahead after the fifth high frame: frames 0 to
  // 24 (high start 4, plus 20).
  const float *v = front_end_->get_frame(average, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(feature->next, 25);
  EXPECT_EQ(feature->high_start, 4);
  EXPECT_EQ(v[0], 400.0f + 50.0f);  // 25 high frames: a bias of 50
  // Once the lookahead has stopped, each further frame needs no input beyond itself: the newest
  // released frame is available at once and the counter moves on by one.
  for (int released = 26; released <= 40; ++released) {
    release(released);
    ASSERT_NE(front_end_->get_frame(average, released - 1), nullptr) << released;
    EXPECT_EQ(feature->next, released);
  }
  EXPECT_EQ(front_end_->get_frame(average, 39)[0], 400.0f);  // 40 high frames: no bias
}

TEST_F(ChainTest, BiasFollowsTheNumberOfHighFrames) {
  struct Case {
    int high;
    float bias;
  };
  // The cases sit on both sides of the steps at 5, 10, 20 and 30 high frames, so a limit that is
  // off by one shows up.
  for (const Case &c : {Case{0, 250}, Case{4, 250}, Case{5, 200}, Case{9, 200}, Case{10, 100}, Case{19, 100},
                        Case{20, 50}, Case{29, 50}, Case{30, 0}, Case{31, 0}}) {
    // 301 lies just above the level of 300 that makes a frame high. The quiet frame added at the
    // end keeps the script from being empty when there are no high ones.
    std::vector<std::vector<float>> rows(static_cast<std::size_t>(c.high), std::vector<float>{301.0f});
    rows.push_back({10.0f});
    script().rows = rows;
    release(static_cast<int>(rows.size()));
    // These limits are far above the 32 rows of the longest case, so none of them stops the
    // lookahead and all rows are counted.
    ASSERT_NE(make({{"fe.la.MaxLa", "100"}, {"fe.la.Sufficient", "1000"}, {"fe.la.RecommendedLa", "1000"}}, 1),
              nullptr);
    // Fewer than 100 frames exist, so frame 0 would go on waiting without the end of data.
    front_end_->set_end_of_data();
    const int average = front_end_->get_feature_index("frame_lookahead_average_cepstrum", 1, 0);
    const float *v = front_end_->get_frame(average, 0);
    ASSERT_NE(v, nullptr);
    // The highest energy is 301 as soon as there is one high frame. No high frames give 250 + 10 =
    // 260, and 20 of them give 50 + 301 = 351.
    EXPECT_EQ(v[0], c.bias + (c.high > 0 ? 301.0f : 10.0f)) << c.high;
  }
}

// The mean runs from frame 0 to the last frame taken, not over a window around t. In the second
// channel frame 0 sees 10, 9, 8 and gives 10 - 9 = 1; with AsMuch it also sees 7 and gives 10 -
// 8.5 = 1.5.
TEST_F(ChainTest, LookaheadCepstrumSubtractsTheMeanOfTheFramesTaken) {
  std::vector<std::vector<float>> rows;
  for (int k = 0; k < 10; ++k) rows.push_back({static_cast<float>(k * 3 % 5), static_cast<float>(10 - k)});
  for (bool as_much : {false, true}) {
    script().rows = rows;
    release(10);
    ASSERT_NE(make({{"fe.la.Cep", "TRUE"}, {"fe.la.MaxLa", "3"}, {"fe.la.AsMuch", as_much ? "TRUE" : "FALSE"}}, 2), nullptr);
    // The last frames have less than a full lookahead in front of them. The end of data lets them
    // settle, and the minimum with 10 in the expected count stands for that.
    front_end_->set_end_of_data();
    const int normalised = front_end_->get_feature_index("frame_lookahead_cepstrum", 1, 0);
    for (int t = 0; t < 10; ++t) {
      const float *v = front_end_->get_frame(normalised, t);
      ASSERT_NE(v, nullptr) << t;
      // Quiet frames: the lookahead runs its full length (3 frames, one more with AsMuch).
      const int taken = std::min(t + (as_much ? 4 : 3), 10);
      for (int i = 0; i < 2; ++i) {
        double sum = 0;
        for (int k = 0; k < taken; ++k) sum += rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
        // The sum is rounded to float before the division and the mean again after it, so the
        // expectation stays within the few units in the last place that the comparison allows.
        EXPECT_FLOAT_EQ(v[i], rows[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] -
                                  static_cast<float>(static_cast<float>(sum) * (1.0 / taken)))
            << t << " " << i << (as_much ? " as much" : "");
      }
    }
  }
  // Without "fe.la.Cep" the lookahead cepstrum is the plain one.
  script().rows = rows;
  release(10);
  ASSERT_NE(make({{"fe.la.Fail", "FALSE"}}, 2), nullptr);
  const int normalised = front_end_->get_feature_index("frame_lookahead_cepstrum", 1, 0);
  for (int t = 0; t < 10; ++t) EXPECT_EQ(front_end_->get_frame(normalised, t)[1], rows[static_cast<std::size_t>(t)][1]);
}

}  // namespace
}  // namespace chain_test
