// RASTA filters, cepstra and frame energies over scripted log energies.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "front-end/features/front_end_cepstrum.h"
#include "front-end/features/front_end_rasta.h"
#include "scripted_input.h"
#include "support/capture.h"
#include "utilities/config.h"

namespace chain_test {
namespace {

using mivra_test::OutputCapture;
using Lines = std::vector<std::string>;

// y(n) = a y(n-1) + x(n) - x(n-1) from frame 1, y(0) = 0 (or continued from a history).
std::vector<double> rasta(const std::vector<double> &x, double a, double x_before = 0, double y_before = 0,
                          bool continued = false) {
  // The outputs are kept in double and rounded by the callers at the comparison, so the rounding
  // of one frame does not feed into the next.
  std::vector<double> y(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) {
    if (n == 0) {
      // Without a history the first frame has no predecessor to differ from, so its output is 0
      // whatever its level is.
      y[0] = continued ? a * y_before + x[0] - x_before : 0.0;
    } else {
      // A constant input adds nothing, and the output shrinks by the factor a from frame to frame.
      // A step of 10 with a = 0.94 gives 10, 9.4, 8.836.
      y[n] = a * y[n - 1] + x[n] - x[n - 1];
    }
  }
  return y;
}

TEST_F(ChainTest, RastaStepResponseDecaysByTheTimeConstant) {
  // The first channel steps up at frame 1 and then decays. The second is level until it drops by
  // 10 in the last frame, which shows that a level gives no output and that the channels do not
  // mix.
  script().rows = {{0, 5}, {10, 5}, {10, 5}, {10, 5}, {10, 5}, {10, -5}};
  release(6);
  ASSERT_NE(make({}, 2), nullptr);
  const int filtered = front_end_->get_feature_index("frame_rasta_filterbank_log_energy", 1, 0);
  ASSERT_GE(filtered, 0);
  // The constant is written as a float and widened, since 0.94f and the double 0.94 differ
  // slightly and the recursion would carry that difference along.
  const std::vector<double> first = rasta({0, 10, 10, 10, 10, 10}, 0.94f);
  const std::vector<double> second = rasta({5, 5, 5, 5, 5, -5}, 0.94f);
  // Values worked out by hand, as a check that does not depend on the helper above.
  const double step[] = {0, 10, 9.4, 8.836};
  for (int n = 0; n < 6; ++n) {
    const float *y = front_end_->get_frame(filtered, n);
    ASSERT_NE(y, nullptr) << n;
    EXPECT_FLOAT_EQ(y[0], static_cast<float>(first[static_cast<std::size_t>(n)])) << n;
    EXPECT_FLOAT_EQ(y[1], static_cast<float>(second[static_cast<std::size_t>(n)])) << n;
    if (n < 4) {
      EXPECT_NEAR(y[0], step[n], 1e-5);
    }
  }
  EXPECT_EQ(front_end_->get_frame(filtered, 6), nullptr);
}

TEST_F(ChainTest, RastaEnergyFiltersTheSumOfTheLogEnergies) {
  script().rows = {{1, 2}, {4, 6}, {4, 6}, {0, 1}};
  release(4);
  ASSERT_NE(make({}, 2), nullptr);
  const int energy = front_end_->get_feature_index("frame_rasta_cepstral_energy", 1, 0);
  ASSERT_GE(energy, 0);
  // The energies are the sums of the rows. The outputs are 0, 7, 6.58 and 0.94 * 6.58 - 9 =
  // -2.8148, so a rise, a decay and a fall are all covered.
  const std::vector<double> expected = rasta({3, 10, 10, 1}, 0.94f);
  for (int n = 0; n < 4; ++n) {
    const float *y = front_end_->get_frame(energy, n);
    ASSERT_NE(y, nullptr) << n;
    EXPECT_FLOAT_EQ(y[0], static_cast<float>(expected[static_cast<std::size_t>(n)])) << n;
  }
}

TEST_F(ChainTest, RastaHistoryCrossesUtterancesOnlyWhenAsked) {
  const std::vector<std::vector<float>> rows = {{1, -1}, {3, 2}, {7, 2}};
  for (bool across : {false, true}) {
    script().rows = rows;
    release(3);
    ASSERT_NE(make({{"fe.RastaAcrossSentences", across ? "TRUE" : "FALSE"}}, 2), nullptr);
    const int filtered = front_end_->get_feature_index("frame_rasta_filterbank_log_energy", 1, 0);
    // Fetching the last frame makes sure the filter has run over the whole utterance, so the
    // history holds frame 2 before the reset.
    ASSERT_NE(front_end_->get_frame(filtered, 2), nullptr);
    const float last_output = front_end_->get_frame(filtered, 2)[0];
    // The reset starts a new utterance, so frame 0 is computed afresh from the rows set below.
    // Whether the filter keeps its history over it is what the setting decides.
    front_end_->reset();
    script().rows = {{2, 0}, {2, 0}};
    release(2);
    const float *y = front_end_->get_frame(filtered, 0);
    ASSERT_NE(y, nullptr);
    if (across) {
      // The old utterance ended at input 7 in this channel, with outputs 0, 2 and 5.88. The new
      // one begins at 2, so its first output is 0.94 * 5.88 + 2 - 7 = 0.5272.
      EXPECT_FLOAT_EQ(y[0], static_cast<float>(0.94f * static_cast<double>(last_output) + 2 - 7));
    } else {
      // Both channels start at 0 without a history, although the input level jumped between the
      // utterances.
      EXPECT_EQ(y[0], 0.0f);
      EXPECT_EQ(y[1], 0.0f);
    }
    // A new hand-out by the pool forgets the history.
    front_end_->reset();
    // This must give 0 in the run with the history kept as well, so it is stronger than the plain
    // reset before it.
    front_end_->reset_for_reuse();
    y = front_end_->get_frame(filtered, 0);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y[0], 0.0f);
  }
}

TEST_F(ChainTest, RastaStateRoundTripsAndBadStatesAreRefused) {
  script().rows = {{1.5f, -2.25f}, {3.0f, 2.0f}, {7.125f, 0.5f}};
  release(3);
  ASSERT_NE(make({{"fe.RastaAcrossSentences", "TRUE"}}, 2), nullptr);
  const int filtered = front_end_->get_feature_index("frame_rasta_filterbank_log_energy", 1, 0);
  // Before any frame is computed there is no history, and the state is the name with a flag of 0
  // and no values.
  EXPECT_STREQ(front_end_->get_state().c_str(), "frame_rasta_filterbank_log_energy:0;");
  ASSERT_NE(front_end_->get_frame(filtered, 2), nullptr);
  const float y0 = front_end_->get_frame(filtered, 2)[0], y1 = front_end_->get_frame(filtered, 2)[1];
  char expected[256];
  // With a history the flag is 1, followed by the last input of each channel and then the last
  // output of each channel. %g keeps six significant digits, so the text is not an exact copy of
  // the floats.
  std::snprintf(expected, sizeof expected, "frame_rasta_filterbank_log_energy:1;7.125;0.5;%g;%g;",
                static_cast<double>(y0), static_cast<double>(y1));
  const String state = front_end_->get_state();
  EXPECT_STREQ(state.c_str(), expected);

  // make() destroys the front end held by the fixture, so the first one is moved out to stay alive
  // for the comparison. Its configuration remains in the fixture's list.
  std::unique_ptr<FrontEnd> first = std::move(front_end_);
  ASSERT_NE(make({{"fe.RastaAcrossSentences", "TRUE"}}, 2), nullptr);
  const int restored = front_end_->get_feature_index("frame_rasta_filterbank_log_energy", 1, 0);
  ASSERT_EQ(front_end_->set_state(state), 1);
  EXPECT_STREQ(front_end_->get_state().c_str(), expected);
  // Both continue the same way.
  front_end_->reset();
  first->reset();
  // Both front ends read the same script, so this one row is the next utterance of each.
  script().rows = {{2, 1}};
  release(1);
  const float *a = first->get_frame(filtered, 0);
  const float *b = front_end_->get_frame(restored, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The restored history went through the rounded text, hence a tolerance in place of equality.
  // The small absolute part covers outputs near 0.
  EXPECT_NEAR(a[0], b[0], 1e-4 * std::fabs(a[0]) + 1e-6);
  EXPECT_NEAR(a[1], b[1], 1e-4 * std::fabs(a[1]) + 1e-6);

  const std::string before = front_end_->get_state().c_str();
  // In turn: the name of another feature, three values where two channels need four, a flag other
  // than 0 or 1, and a name that merely ends in the right one.
  for (const char *bad : {"frame_spectrum:1;", "frame_rasta_filterbank_log_energy:1;1;2;3;",
                          "frame_rasta_filterbank_log_energy:2;", "x_frame_rasta_filterbank_log_energy:0;"}) {
    OutputCapture capture;
    EXPECT_EQ(front_end_->set_state(String(bad)), 0) << bad;
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(),
              (Lines{"NON-FATAL ERROR: FrontEnd::set_state: failed for: frame_rasta_filterbank_log_energy"}))
        << bad;
    // A refused text leaves the history as it was.
    EXPECT_EQ(std::string(front_end_->get_state().c_str()), before) << bad;
  }
  // A flag of 0 is a valid state and clears the history, in contrast to the refused texts, which
  // leave it alone.
  ASSERT_EQ(front_end_->set_state(String("frame_rasta_filterbank_log_energy:0;")), 1);
  EXPECT_STREQ(front_end_->get_state().c_str(), "frame_rasta_filterbank_log_energy:0;");
}

TEST_F(ChainTest, CepstraApplyEveryRowOfTheTransform) {
  // The fixed seed gives the same rows on each run of the same library, so a failure can be
  // repeated.
  std::mt19937 generator(5);
  std::normal_distribution<float> value(40, 10);
  std::vector<std::vector<float>> rows(8, std::vector<float>(5));
  for (auto &row : rows) {
    for (float &v : row) v = value(generator);
  }
  std::vector<std::vector<float>> dct(3, std::vector<float>(5));
  for (int r = 0; r < 3; ++r) {
    // Row 0 is the cosine of 0, all ones, so the first cepstral value equals the frame energy.
    // Three rows over five channels also show that the length follows the rows of the file and not
    // the channels.
    for (int j = 0; j < 5; ++j) dct[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] = static_cast<float>(std::cos(3.14159265358979 * r * (j + 0.5) / 5));
  }
  script().rows = rows;
  release(8);
  ASSERT_NE(make({{"fe.MelCepstraCosineTransformFilename", transform_file(dct, "dct.txt")}}, 5), nullptr);
  const int cepstrum = front_end_->get_feature_index("frame_cepstrum", 1, 0);
  const int plain = front_end_->get_feature_index("frame_unnormalized_cepstrum", 1, 0);
  const int energy = front_end_->get_feature_index("frame_unnormalized_cepstral_energy", 1, 0);
  ASSERT_GE(cepstrum, 0);
  EXPECT_EQ(front_end_->length(cepstrum), 3);
  for (int n = 0; n < 8; ++n) {
    const float *c = front_end_->get_frame(cepstrum, n);
    const float *u = front_end_->get_frame(plain, n);
    const float *e = front_end_->get_frame(energy, n);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(u, nullptr);
    ASSERT_NE(e, nullptr);
    double sum = 0;
    for (float v : rows[static_cast<std::size_t>(n)]) sum += v;
    EXPECT_EQ(e[0], static_cast<float>(sum));
    for (int r = 0; r < 3; ++r) {
      double expected = 0;
      // The products are added up in double in channel order and rounded once at the end. The
      // exact comparison below relies on the feature giving the same rounded result.
      for (int j = 0; j < 5; ++j) expected += double(rows[static_cast<std::size_t>(n)][static_cast<std::size_t>(j)]) * dct[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
      EXPECT_EQ(c[r], static_cast<float>(expected)) << n << " " << r;
      EXPECT_EQ(u[r], c[r]);  // without RASTA both cepstra are the same
    }
  }
}

TEST_F(ChainTest, RastaCepstrumTransformsTheFilteredEnergies) {
  script().rows = {{1, 2}, {5, 1}, {2, 8}, {2, 8}};
  release(4);
  ASSERT_NE(make({{"fe.RastaFilt", "TRUE"}}, 2), nullptr);
  const int cepstrum = front_end_->get_feature_index("frame_cepstrum", 1, 0);
  const int plain = front_end_->get_feature_index("frame_unnormalized_cepstrum", 1, 0);
  const int filtered = front_end_->get_feature_index("frame_rasta_filterbank_log_energy", 1, 0);
  for (int n = 0; n < 4; ++n) {
    const float *c = front_end_->get_frame(cepstrum, n);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], front_end_->get_frame(filtered, n)[0]);  // identity transform
    // The unnormalized cepstrum bypasses the filter even with RASTA on. In frame 0 it is 2 in this
    // channel, where a filtered value would be 0.
    EXPECT_EQ(front_end_->get_frame(plain, n)[1], script().rows[static_cast<std::size_t>(n)][1]);
  }
}

TEST_F(ChainTest, TransformRowsMustMatchTheChannels) {
  // The files have rows that are too long, a second row that is too long, a second row that is too
  // short, and no rows at all. The second and third show that checking the first row alone would
  // not do.
  for (const auto &rows : {std::vector<std::vector<float>>{{1, 0, 0}, {0, 1, 0}},
                           std::vector<std::vector<float>>{{1, 0}, {0, 1, 0}}, std::vector<std::vector<float>>{{1, 0}, {1}},
                           std::vector<std::vector<float>>{}}) {
    script().rows = {{1, 2}};
    // A transform that does not fit does not stop the front end from being made. The error appears
    // when the cepstrum is looked up.
    ASSERT_NE(make({{"fe.MelCepstraCosineTransformFilename", transform_file(rows, "bad.txt")}}, 2), nullptr);
    OutputCapture capture;
    EXPECT_EQ(front_end_->get_feature_index("frame_cepstrum", 1, 0), -1);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(),
              (Lines{"NON-FATAL ERROR: FrontEndCepstrum: Cosine transform dimension does not match number of log_energies"}));
  }
}

TEST_F(ChainTest, NormalisedEnergyFollowsTheSinkingPeak) {
  // 20 channels: the peak starts at 880.
  std::vector<float> quiet(20, 35.0f);  // sums to 700
  std::vector<float> loud(20, 50.0f);   // 1000
  script().rows = {quiet, loud, quiet};
  release(3);
  ASSERT_NE(make({}, 20), nullptr);
  const int energy = front_end_->get_feature_index("frame_cepstral_energy", 1, 0);
  ASSERT_GE(energy, 0);
  const float *e0 = front_end_->get_frame(energy, 0);
  ASSERT_NE(e0, nullptr);
  // A frame below the peak pulls it down by 1/6000 of the gap before the energy is normalised: 880
  // - 180 / 6000 = 879.97, and 700 - 879.97 = -179.97.
  const float peak0 = static_cast<float>(880.0 + (700.0 - 880.0) / 6000.0);
  EXPECT_FLOAT_EQ(e0[0], static_cast<float>(700.0 - peak0));
  EXPECT_NEAR(e0[0], -179.97, 1e-3);
  // A louder frame lifts the peak to its own energy at once, so the difference is exactly 0 and
  // the peak is now 1000.
  EXPECT_EQ(front_end_->get_frame(energy, 1)[0], 0.0f);  // louder than the peak
  // The sinking starts again from the new peak: 1000 - 300 / 6000 = 999.95, which gives about
  // -299.95.
  const float peak2 = static_cast<float>(1000.0 + (700.0 - 1000.0) / 6000.0);
  EXPECT_FLOAT_EQ(front_end_->get_frame(energy, 2)[0], static_cast<float>(700.0 - peak2));

  char state[128];
  std::snprintf(state, sizeof state, "frame_cepstral_energy:%g;", static_cast<double>(peak2));
  EXPECT_STREQ(front_end_->get_state().c_str(), state);
  // The peak survives a new utterance and is reset by a new hand-out.
  front_end_->reset();
  script().rows = {quiet};
  release(1);
  // Had the peak been lost at the reset, this frame would start from 880 again. It sinks on from
  // 999.95 to about 999.90.
  const float peak3 = static_cast<float>(peak2 + (700.0 - peak2) / 6000.0);
  EXPECT_FLOAT_EQ(front_end_->get_frame(energy, 0)[0], static_cast<float>(700.0 - peak3));
  front_end_->reset();
  front_end_->reset_for_reuse();
  EXPECT_FLOAT_EQ(front_end_->get_frame(energy, 0)[0], static_cast<float>(700.0 - peak0));
  // The text may hold entries of other features, and this one finds its own behind that of the
  // RASTA energy. The peak of 1000 must then outlast the reset, so the quiet frame gives the same
  // value as after the loud one.
  ASSERT_EQ(front_end_->set_state(String("frame_rasta_cepstral_energy:1;frame_cepstral_energy:1000;")), 1);
  front_end_->reset();
  EXPECT_FLOAT_EQ(front_end_->get_frame(energy, 0)[0], static_cast<float>(700.0 - peak2));
  // A peak that is not a number is refused.
  EXPECT_EQ(front_end_->set_state(String("frame_cepstral_energy:x;")), 0);
}

}  // namespace
}  // namespace chain_test
