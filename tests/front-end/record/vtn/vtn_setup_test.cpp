// The set-up pieces of vocal tract normalisation: scales, the mixture file, warped filterbanks,
// the energy gate, the frame score and the choice of a scale.

#include "front-end/record/vtn_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/models/gaussian_mixture.h"
#include "model_records.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "vtn_mixtures.h"

namespace {

namespace mw = model_writer;
using Lines = std::vector<std::string>;

using vtn_test::gaussian;
using vtn_test::mixture;

TEST(VtnScales, ParsedInOrderUpToTheNumberOfScales) {
  struct Case {
    const char *text;
    int num_scales;
    std::vector<float> expected;  // empty: refused
  };
  const Case cases[] = {
      {"0.9_1.0_1.1", 3, {0.9f, 1.0f, 1.1f}},
      {"0.9_1.0_1.1", 2, {0.9f, 1.0f}},
      {"1.05", 1, {1.05f}},
      {"0.9_1.0", 3, {}},
      {"0.9_x_1.1", 3, {}},
      {"0.9__1.1", 3, {}},
      {"0.9_-1.0", 2, {}},
      {"0.9_0", 2, {}},
      {"0.9 1.0", 2, {}},
      {"", 1, {}},
      {"1.0", 0, {}},
  };
  for (const Case &c : cases) {
    // The buffer has exactly num_scales elements, so comparing whole vectors after a success
    // covers all that was asked for. A count of 0 still gets one element, which keeps data()
    // usable. No row expects -7, so an element left unwritten fails the comparison.
    std::vector<float> scales(static_cast<std::size_t>(c.num_scales > 0 ? c.num_scales : 1), -7.0f);
    mivra_test::OutputCapture capture;
    const int ok = VTNParseScales(c.text, c.num_scales, scales.data());
    capture.Stop();
    EXPECT_EQ(ok, c.expected.empty() ? 0 : 1) << c.text << " " << c.num_scales;
    if (ok) {
      EXPECT_EQ(scales, c.expected) << c.text;
      EXPECT_TRUE(capture.err().empty());
    } else {
      // A refusal must put exactly one line on standard error. The text is compared only as a
      // prefix, because the rows fail for different reasons.
      ASSERT_EQ(capture.ErrLines().size(), 1u) << c.text;
      EXPECT_EQ(capture.ErrLines()[0].rfind("NON-FATAL ERROR: VTNParseScales: ", 0), 0u) << c.text;
    }
  }
}

// Fixture for tests that need a mixture file on disk. A test builds the bytes with the model
// writer, write() stores them in the temporary directory, and load() passes the path to
// VTNLoadGmm. The test then owns the returned array and hands it to VTNFreeGmm with the count.
class VtnGmmTest : public ::testing::Test {
 protected:
  std::string write(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(mw::WriteBytes(path, bytes));
    return path;
  }
  // The mixtures read, or none; what was written to standard error goes to *err.
  CONT_DIST_VECTOR **load(const std::string &path, int scales, int dimension, int *count, Lines *err = nullptr) {
    mivra_test::OutputCapture capture;
    CONT_DIST_VECTOR **m = VTNLoadGmm(path.c_str(), scales, dimension, count, nullptr);
    capture.Stop();
    if (err != nullptr) *err = capture.ErrLines();
    return m;
  }
  mivra_test::TempDir dir_;
};

// A file holds either one mixture per scale or a single mixture for all of them, so three scales
// give a count of 3 for {a, b, c} but 1 for {c}. The labels differ in length and one is empty, so
// the loader has to follow each label's own length to find the mixture after it.
TEST_F(VtnGmmTest, OneMixtureOrOnePerScale) {
  const auto a = mixture("a", {gaussian({0, 0}, {1, 1}), gaussian({1, 2}, {0.5f, 2})});
  const auto b = mixture("scale-1", {gaussian({3, 3}, {1, 4})});
  const auto c = mixture("", {gaussian({-1, 5}, {1, 1}), gaussian({0, 0}, {1, 1}), gaussian({2, 2}, {3, 3})});
  struct Case {
    std::vector<mw::LabeledMixture> entries;
    int scales;
    std::vector<int> sizes;
  };
  const Case cases[] = {{{a, b, c}, 3, {2, 1, 3}}, {{c}, 3, {3}}, {{a}, 1, {2}}};
  for (const Case &k : cases) {
    const std::string path = write("gmm.bin", mw::LabeledMixtureArrayFile(k.entries));
    int count = -1;
    CONT_DIST_VECTOR **m = load(path, k.scales, 2, &count);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(count, static_cast<int>(k.sizes.size()));
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(m[i]->m, k.sizes[static_cast<std::size_t>(i)]);
      const mw::LabeledMixture &e = k.entries[static_cast<std::size_t>(i)];
      for (int g = 0; g < m[i]->m; ++g) {
        // Weights and means are compared bit for bit, since the file stores the same floats that
        // the writer was given.
        EXPECT_EQ(m[i]->log_weights[g], e.header.log_weights[static_cast<std::size_t>(g)]);
        EXPECT_EQ(m[i]->gaussians[g]->mean[1], e.gaussians[static_cast<std::size_t>(g)].mean[1]);
      }
    }
    VTNFreeGmm(m, count);
  }
}

TEST_F(VtnGmmTest, FaultsAreRefusedWithTheirMessage) {
  const auto good = mixture("a", {gaussian({0, 0}, {1, 1})});
  struct Case {
    std::string label;
    std::vector<std::uint8_t> bytes;
    int scales;
    std::string message;
  };
  std::vector<mw::Gaussian> many;
  // An unsigned char index, as VTNFrameScore takes in its lists, can name 256 Gaussians, 0 to 255.
  // This mixture has one more.
  for (int g = 0; g < 257; ++g) many.push_back(gaussian({0, 0}, {1, 1}));
  mw::ByteSink no_count;
  // The first line is a valid number, but only two bytes follow where the mixture count needs
  // four.
  no_count.Text("5\n").Byte(0).Byte(0);
  mw::ByteSink no_number;
  no_number.Text("header\n").Int32(1);
  mw::ByteSink long_label;
  // The label claims 1 << 30 = 1073741824 bytes in a file of ten bytes, so the length has to be
  // checked against what the file holds before the label is read.
  long_label.Text("5\n").Int32(1).Int32(1 << 30);
  const std::vector<Case> cases = {
      {"two mixtures for three scales", mw::LabeledMixtureArrayFile({good, good}), 3,
       "NON-FATAL ERROR: VTNLoadGmm: Number of mixtures don't match number of vtn scores"},
      {"no count", no_count.bytes(), 1, "NON-FATAL ERROR: VTNLoadGmm: error reading number of mixtures"},
      {"no number on the first line", no_number.bytes(), 1, "NON-FATAL ERROR: VTNLoadGmm: error reading the header line of "},
      {"a label longer than the file", long_label.bytes(), 1, "NON-FATAL ERROR: VTNLoadGmm: bad label of mixture 0 in "},
      {"257 Gaussians", mw::LabeledMixtureArrayFile({mixture("m", many)}), 1,
       "NON-FATAL ERROR: VTNLoadGmm: mixture 0 of "},
      {"another dimension", mw::LabeledMixtureArrayFile({mixture("m", {gaussian({0, 0, 0}, {1, 1, 1})})}), 1,
       "NON-FATAL ERROR: VTNLoadGmm: mixture 0 of "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = write("bad.bin", c.bytes);
    int count = -1;
    Lines err;
    EXPECT_EQ(load(path, c.scales, 2, &count, &err), nullptr);
    // A refused load leaves the caller's count as it was.
    EXPECT_EQ(count, -1);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back().rfind(c.message, 0), 0u) << err.back();
  }
  // Cut anywhere, a good file is refused without reading past what is there.
  const std::vector<std::uint8_t> whole = mw::LabeledMixtureArrayFile({good, good});
  // The cuts run from an empty file to one that lacks just its last byte. The full length is left
  // out because that file would load for two scales.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::string path = write("cut.bin", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    int count = -1;
    EXPECT_EQ(load(path, 2, 2, &count), nullptr) << n;
  }
}

// Trapezoids with a flat top at 1.0: the corner points that warping moves.
VECTOR_OF_OFFSET_F_VECTORS *trapezoids(int channels) {
  // Channel c covers the eight bins from 4 + 12 * c, so channels 0 and 1 hold bins 4 to 11 and 16
  // to 23 without overlap. The last of eight channels starts at bin 88, which scale 1.2 moves to
  // 106, still inside the 128 bins of the test.
  VECTOR_OF_OFFSET_F_VECTORS *fb = alloc_vector_of_offset_f_vectors(channels);
  const std::vector<float> shape = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f};
  for (int c = 0; c < channels; ++c) {
    fb->vectors[c] = alloc_offset_f_vector(static_cast<int>(shape.size()));
    fb->vectors[c]->offset = 4 + 12 * c;
    for (std::size_t j = 0; j < shape.size(); ++j) fb->vectors[c]->values[j] = shape[j];
  }
  return fb;
}

TEST(VtnWarp, ChannelsMoveWithTheScaleWithinTheirRoom) {
  const int bins = 128;
  VECTOR_OF_OFFSET_F_VECTORS *fb = trapezoids(8);
  VECTOR_OF_OFFSET_F_VECTORS *same = VTNWarpFilterbank(fb, 1.0f, bins);
  VECTOR_OF_OFFSET_F_VECTORS *longer = VTNWarpFilterbank(fb, 1.2f, bins);
  VECTOR_OF_OFFSET_F_VECTORS *shorter = VTNWarpFilterbank(fb, 0.8f, bins);
  ASSERT_NE(same, nullptr);
  ASSERT_NE(longer, nullptr);
  ASSERT_NE(shorter, nullptr);
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    const OFFSET_F_VECTOR *in = fb->vectors[c];
    EXPECT_EQ(same->vectors[c]->offset, in->offset);
    EXPECT_EQ(same->vectors[c]->length, in->length);
    // The first bin above 0 moves to trunc(b * scale + 0.5).
    EXPECT_EQ(longer->vectors[c]->offset, static_cast<int>(in->offset * 1.2f + 0.5f));
    // Channel 0 starts at bin 4: scale 1.2 gives 5.3, hence bin 5, and scale 0.8 gives 3.7, hence
    // bin 3.
    EXPECT_EQ(shorter->vectors[c]->offset, static_cast<int>(in->offset * 0.8f + 0.5f));
    EXPECT_GE(longer->vectors[c]->length, in->length);
    EXPECT_LE(shorter->vectors[c]->length, in->length);
    EXPECT_LE(longer->vectors[c]->offset + longer->vectors[c]->length, bins);
  }
  // The spectrum must fit the fixed 256 bins of warping (and so every warped channel its room
  // of 500); a channel without a flat top can't be warped.
  mivra_test::OutputCapture capture;
  EXPECT_EQ(VTNWarpFilterbank(fb, 1.0f, 257), nullptr);
  // This spectrum size passes the limit of 256, so the refusal comes from the channel: its weights
  // stay at 0.5 and never reach the 1.0 that marks a flat top.
  VECTOR_OF_OFFSET_F_VECTORS *wide = alloc_vector_of_offset_f_vectors(1);
  wide->vectors[0] = alloc_offset_f_vector(240);
  for (int j = 0; j < 240; ++j) wide->vectors[0]->values[j] = 0.5f;
  EXPECT_EQ(VTNWarpFilterbank(wide, 2.5f, 256), nullptr);
  capture.Stop();
  const Lines err = capture.ErrLines();
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err[0], "NON-FATAL ERROR: VTNWarpFilterbank: Vocal tract normalization warps at most 256 spectrum bins, not 257");
  EXPECT_EQ(err.back(), "NON-FATAL ERROR: VTNWarpFilterbank: Can't warp filterbank channel 0 to scale 2.500000");
  // The warped filterbanks are freed separately from their source, so they must not share vectors
  // with it.
  for (VECTOR_OF_OFFSET_F_VECTORS *v : {fb, same, longer, shorter, wide}) free_vector_of_offset_f_vectors(v);
}

// The peak is carried from call to call. A quieter frame pulls it down by 1/6000 of the gap: from
// 50, a frame at 20 leaves 49.995. The next frame, at 30, is then just under 20 below the peak,
// within the threshold of 25, so the gate opens. A peak_after of 0 marks the row whose peak is
// checked by range.
TEST(VtnGate, FollowsLoudFramesAtOnceAndQuietOnesSlowly) {
  struct Step {
    float e;
    float peak_after;
    int open;
  };
  float peak = -1e30f;
  const Step steps[] = {
      {40.0f, 40.0f, 1},                                // the first frame sets the peak
      {50.0f, 50.0f, 1},                                // louder: at once
      {20.0f, 50.0f + (20.0f - 50.0f) * 0.00016666666f, 0},  // 30 below with threshold 25: gated
      {30.0f, 0.0f, 1},                                 // 20 below: open (peak checked below)
  };
  for (const Step &s : steps) {
    const float before = peak;
    const int open = VTNFrameEnergyGate(&peak, s.e, 25.0f);
    EXPECT_EQ(open, s.open) << s.e;
    if (s.peak_after != 0.0f) {
      EXPECT_FLOAT_EQ(peak, s.peak_after) << s.e;
    } else {
      EXPECT_LT(peak, before);
      EXPECT_GT(peak, before - 0.01f);
    }
  }
  // Exactly the threshold below is gated.
  float p = 100.0f;
  // The starting gap is 25 / (1 - 1/6000), about 25.0042. The peak then falls by 1/6000 of that
  // gap, about 0.0042, which leaves a distance of 25 to the lowered peak.
  EXPECT_EQ(VTNFrameEnergyGate(&p, 100.0f - 25.0f / (1.0f - 0.00016666666f), 25.0f), 0);
}

TEST_F(VtnGmmTest, FrameScoreIsTheBestWeightedGaussian) {
  const auto m = mixture("m", {gaussian({0, 0}, {1, 1}), gaussian({2, 1}, {0.5f, 2.0f}), gaussian({-3, 0}, {1, 1})});
  const std::string path = write("m.bin", mw::LabeledMixtureArrayFile({m}));
  int count = 0;
  CONT_DIST_VECTOR **mixtures = load(path, 1, 2, &count);
  ASSERT_NE(mixtures, nullptr);
  // Reference value for one Gaussian: its constant, minus half the squared distance over the
  // variance in each dimension, plus the log weight. For x = (1.8, 0.7) this gives about -4.80,
  // -3.00 and -14.70 for Gaussians 0, 1 and 2. The frame score is the largest of the listed
  // values, not a sum over them.
  auto by_hand = [&](int g, const std::vector<float> &x) {
    const mw::Gaussian &gg = m.gaussians[static_cast<std::size_t>(g)];
    double sum = gg.constant;
    for (int i = 0; i < 2; ++i) {
      const double d = x[static_cast<std::size_t>(i)] - gg.mean[static_cast<std::size_t>(i)];
      sum -= 0.5 * d * d / gg.variance[static_cast<std::size_t>(i)];
    }
    return sum + m.header.log_weights[static_cast<std::size_t>(g)];
  };
  const std::vector<float> x = {1.8f, 0.7f};
  const unsigned char all[] = {0, 1, 2};
  // The best Gaussian, 1, is missing from this list, so the score must fall back to Gaussian 0,
  // although Gaussian 2 is listed first.
  const unsigned char far[] = {2, 0};
  EXPECT_NEAR(VTNFrameScore(mixtures[0], x.data(), all, 3, 1e5f), by_hand(1, x), 1e-4);
  EXPECT_NEAR(VTNFrameScore(mixtures[0], x.data(), far, 2, 1e5f), by_hand(0, x), 1e-4);
  // An empty list gives the floor of -1e30.
  EXPECT_EQ(VTNFrameScore(mixtures[0], x.data(), all, 0, 1e5f), -1e30f);
  VTNFreeGmm(mixtures, count);
}

// A later scale replaces an earlier one only with a strictly higher total. Totals that all sit at
// the floor of -1e30 still give a valid index, 0.
TEST(VtnChoice, HighestTotalWithTiesToTheLowerIndex) {
  struct Case {
    std::vector<float> scores;
    int best;
  };
  const Case cases[] = {
      {{-10, -5, -7}, 1}, {{-5, -5, -7}, 0}, {{-7, -5, -5}, 1}, {{3}, 0}, {{-1e30f, -1e30f}, 0}, {{1, 2, 3, 3}, 2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(VTNBestScale(c.scores.data(), static_cast<int>(c.scores.size())), c.best);
  }
}

}  // namespace
