// Features of the record-based front end assembled from others: the single and energy features,
// the context windows and their discriminant transforms, and the augmented cepstra.

#include <gtest/gtest.h>

#include <random>

#include "features_fixture.h"
#include "support/be_writer.h"
#include "support/capture.h"

namespace asdf_features_test {
namespace {

using Frames = std::vector<std::vector<float>>;
// With 12 cepstra and one energy a frame of these tests has 13 values, which is where the 39, 65
// and 117 further down come from.
constexpr int K = 12;
// The scripts end at frame 7. A feature that reads one frame ahead therefore has its last value at
// frame 6, and one that reads two ahead at frame 5.
constexpr int kFrames = 8;

// Component c's value i at frame f: every value of every component tells where it came from.
float marker(int c, int f, int i) { return 1000.0f * c + 10.0f * f + i; }

// The script of component c, with K values a frame for a cepstrum and one for an energy. The
// markers are small whole numbers that a float holds exactly, so copied values can be compared
// with EXPECT_EQ.
Frames marked(int c, int length) {
  Frames out;
  for (int f = 0; f < kFrames; ++f) {
    std::vector<float> frame;
    for (int i = 0; i < length; ++i) frame.push_back(marker(c, f, i));
    out.push_back(frame);
  }
  return out;
}

// The position in this list is the component number c given to marker. The order matters: the
// first three are K values long and the last three a single value, and the single feature is
// expected to hold them in just this order.
const char *const kComponents[] = {"frame_cepstrum",        "frame_delta_cepstrum",        "frame_delta_delta_cepstrum",
                                   "frame_cepstral_energy", "frame_delta_cepstral_energy", "frame_delta_delta_cepstral_energy"};

// The expected single feature of frame f: three cepstra of 12 values, then three energies, 39 in
// all. At frame 2 the value at position 36 is the first energy, marker(3, 2, 0) = 3020.
std::vector<float> single_feature_at(int f) {
  std::vector<float> out;
  for (int c = 0; c < 6; ++c) {
    for (int i = 0; i < (c < 3 ? K : 1); ++i) out.push_back(marker(c, f, i));
  }
  return out;
}

// The parts are copied into the list before anything is joined, so a caller may assign the result
// to a vector that is also one of the parts, as the multi-frame loop below does.
std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The first values of one component at one frame, the building block of the expected vectors. A
// length of 1 gives an energy, K a whole cepstrum.
std::vector<float> part(int c, int f, int length) {
  std::vector<float> out;
  for (int i = 0; i < length; ++i) out.push_back(marker(c, f, i));
  return out;
}

// Runs the joining functions on scripted components instead of a computed chain, so that an
// expected output can be written down as markers.
class AugmentedTest : public FeaturesTest {
 protected:
  // Writes a discriminant matrix file into the test's directory and returns its path for the
  // control file. The values go out row by row, as product() below reads them. Nothing checks
  // their number, so the caller has to pass exactly rows times columns of them.
  std::string matrix_file(const std::string &name, int rows, int columns, const std::vector<float> &values) {
    mivra_test::BeWriter writer;
    writer.Bytes("3622\n").I32(1).I32(rows).I32(columns);
    for (float v : values) writer.F32(v);
    const std::string path = dir_.File(name);
    writer.WriteFile(path);
    return path;
  }
  // A record of K = 12 cepstra whose six single-feature components are scripted.
  ASDF *record(const std::string &extra = "") {
    // The count of records goes into the control file's name, so that a test making several
    // records gives their files different names as records_ grows.
    ASDF *r = load(standard_entries(256, 80, 8, K) + extra, true, "aug" + std::to_string(records_.size()) + ".ctl");
    // ASSERT_NE can't be used in a function that returns a value, so a failed load is noted here
    // and handed on as null. Callers assert on the result before they use it.
    EXPECT_NE(r, nullptr);
    if (r == nullptr) return nullptr;
    // The -1 leaves the fast slots alone, so these sources are entered in the record by name only.
    for (int c = 0; c < 6; ++c) source(r, kComponents[c], -1, marked(c, c < 3 ? K : 1));
    return r;
  }
};

TEST_F(AugmentedTest, SingleEnergyAndContextFeaturesJoinTheirComponents) {
  // A window size of 2 means two frames on either side: 5 frames of 13 values, 65 in all.
  ASDF *r = record("discriminant_window_size int 2\n");
  ASSERT_NE(r, nullptr);
  add(r, frame_compute_single_feature, "frame_single_feature", 3 * (K + 1));
  add(r, frame_compute_energy_feature, "frame_energy_feature", 3);
  add(r, frame_compute_three_frame_cepstrum, "three_frame_cepstrum", 3 * K);
  add(r, frame_compute_three_frame_single_feature, "three_frame_single_feature", 9 * (K + 1));
  add(r, frame_compute_multi_frame_cepstrum, "multi_frame_cepstrum", 5 * (K + 1));
  ASSERT_EQ(3 * (K + 1), 39);
  for (int t = 0; t < kFrames - 2; ++t) {
    SCOPED_TRACE(t);
    const int before = t > 0 ? t - 1 : 0;  // the first frame stands in for the one before it
    EXPECT_EQ(values(r, "frame_single_feature", t), single_feature_at(t));
    EXPECT_EQ(values(r, "frame_energy_feature", t), joined({part(3, t, 1), part(4, t, 1), part(5, t, 1)}));
    EXPECT_EQ(values(r, "three_frame_cepstrum", t), joined({part(0, before, K), part(0, t, K), part(0, t + 1, K)}));
    const std::vector<float> three = values(r, "three_frame_single_feature", t);
    EXPECT_EQ(three.size(), 117u);
    EXPECT_EQ(three, joined({single_feature_at(before), single_feature_at(t), single_feature_at(t + 1)}));
  }
  for (int t = 0; t + 2 < kFrames; ++t) {
    SCOPED_TRACE(t);
    std::vector<float> expected;
    // Frames before the first are replaced by frame 0, so at t = 0 the five frames read are 0, 0,
    // 0, 1 and 2.
    for (int u = t - 2; u <= t + 2; ++u) {
      const int f = u < 0 ? 0 : u;
      // Each frame's energy follows directly after its own cepstrum, unlike in the single feature,
      // where all the cepstra come before the energies.
      expected = joined({expected, part(0, f, K), part(3, f, 1)});
    }
    EXPECT_EQ(values(r, "multi_frame_cepstrum", t), expected);
  }
  // The window reaches past the last scripted frame.
  EXPECT_TRUE(values(r, "three_frame_cepstrum", kFrames - 1).empty());
  // Frame 6 needs frames 4 to 8, and the script ends at 7. An incomplete window gives no value at
  // the end, though at the start frame 0 fills in.
  EXPECT_TRUE(values(r, "multi_frame_cepstrum", kFrames - 2).empty());
}

// The output has room for 13 values, and the parts have to fill it exactly: 12 + 1 passes, while
// 12 + 12 and 12 alone are both refused.
TEST_F(AugmentedTest, ConcatenationRefusesFramesBeforeTheFirstAndValuesThatDontFit) {
  ASDF *r = record();
  ASSERT_NE(r, nullptr);
  F_VECTOR *out = alloc_f_vector(K + 1);
  // Frame -1 isn't replaced by frame 0 here, so a feature that wants the first frame repeated has
  // to ask for frame 0 itself.
  EXPECT_EQ(concatenate_features(r, out, {{"frame_cepstrum", 0}, {"frame_cepstral_energy", -1}}), nullptr);
  EXPECT_EQ(concatenate_features(r, out, {{"frame_cepstrum", 2}, {"frame_cepstral_energy", 3}}), out);
  // Each part may come from a frame of its own: the cepstrum of frame 2 gives 20 to 31, and the
  // energy of frame 3 gives 3030.
  EXPECT_EQ(std::vector<float>(out->values, out->values + K + 1), joined({part(0, 2, K), part(3, 3, 1)}));
  mivra_test::OutputCapture capture;
  // The first call fails at its second part, which would bring the total to 24. The next one fails
  // only after all its parts are in, at 12 of 13. The messages are expected in that order.
  EXPECT_EQ(concatenate_features(r, out, {{"frame_cepstrum", 0}, {"frame_delta_cepstrum", 0}}), nullptr);
  EXPECT_EQ(concatenate_features(r, out, {{"frame_cepstrum", 0}}), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{
                "NON-FATAL ERROR: concatenate_features: frame_delta_cepstrum of 12 values overfills 13 values",
                "NON-FATAL ERROR: concatenate_features: 12 values for a feature of 13"}));
  free_f_vector(out);
}

TEST_F(AugmentedTest, TransformedFeaturesAreTheMatrixTimesTheirInput) {
  // The fixed seed gives the same matrices on every run.
  std::mt19937 generator(5);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  auto random_matrix = [&](int rows, int columns) {
    std::vector<float> m(static_cast<std::size_t>(rows * columns));
    for (float &v : m) v = uniform(generator);
    return m;
  };
  // With the identity as the second matrix, the transformed feature has to equal its input
  // exactly, which allows EXPECT_EQ below instead of a tolerance.
  std::vector<float> identity(39 * 39, 0.0f);
  for (int i = 0; i < 39; ++i) identity[static_cast<std::size_t>(i * 39 + i)] = 1.0f;
  const std::vector<float> first = random_matrix(5, 117);
  const std::vector<float> third = random_matrix(4, 3 * 13);
  // The widths follow from the inputs: 117 is three single features of 39, and with a window size
  // of 1 the multi-frame cepstrum is 3 frames of 13, again 39. The row counts 5 and 4 differ, so
  // mixing up two matrices would show in the output lengths.
  ASDF *r = record("discriminant_window_size int 1\nlinear_discriminants_filename string " +
                   matrix_file("lda1.bin", 5, 117, first) + "\nlinear_discriminants_2_filename string " +
                   matrix_file("lda2.bin", 39, 39, identity) + "\nlinear_discriminants_3_filename string " +
                   matrix_file("lda3.bin", 4, 39, third) + "\n");
  ASSERT_NE(r, nullptr);
  add(r, frame_compute_single_feature, "frame_single_feature", 39);
  add(r, frame_compute_three_frame_single_feature, "three_frame_single_feature", 117);
  add(r, frame_compute_multi_frame_cepstrum, "multi_frame_cepstrum", 39);
  add(r, frame_compute_three_frame_transformed_feature, "three_frame_transformed_feature", 5);
  add(r, frame_compute_transformed_feature, "frame_transformed_feature", 39);
  add(r, frame_compute_multi_frame_transformed_feature, "multi_frame_transformed_feature", 4);
  // The reference product, summed in double. The length of x serves as the column count, so row i
  // starts at i * x.size(), and a matrix of another width would be read out of step.
  auto product = [](const std::vector<float> &m, int rows, const std::vector<float> &x) {
    std::vector<double> out(static_cast<std::size_t>(rows), 0.0);
    for (int i = 0; i < rows; ++i) {
      for (std::size_t j = 0; j < x.size(); ++j) out[static_cast<std::size_t>(i)] += m[i * x.size() + j] * x[j];
    }
    return out;
  };
  // Frame 0 has the repeated first frame in its windows, frame 3 only real neighbours.
  for (int t : {0, 3}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(values(r, "frame_transformed_feature", t), values(r, "frame_single_feature", t));
    const std::vector<double> a = product(first, 5, values(r, "three_frame_single_feature", t));
    const std::vector<double> b = product(third, 4, values(r, "multi_frame_cepstrum", t));
    const std::vector<float> ours_a = values(r, "three_frame_transformed_feature", t);
    const std::vector<float> ours_b = values(r, "multi_frame_transformed_feature", t);
    ASSERT_EQ(ours_a.size(), 5u);
    ASSERT_EQ(ours_b.size(), 4u);
    // The inputs reach about 5000 and a row sums up to 117 products, so float rounding alone can
    // exceed a small fixed tolerance; 0.1 is small beside such sums.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(ours_a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(i)], 0.1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ours_b[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)], 0.1);
  }
}

TEST_F(AugmentedTest, MatricesOfTheWrongWidthAreRefusedAndMissingOnesGiveNoValue) {
  // The columns written, then the columns needed with K = 12 and a window size of 1. The first two
  // have the width of another matrix, and the third is off by one.
  const std::tuple<const char *, int, int> cases[] = {
      {"linear_discriminants_filename", 39, 117},
      {"linear_discriminants_2_filename", 117, 39},
      {"linear_discriminants_3_filename", 40, 39},
  };
  for (const auto &[key, columns, expected] : cases) {
    SCOPED_TRACE(key);
    // The file holds the full 2 rows of the width it states, so only that width is wrong.
    const std::string path = matrix_file(std::string(key) + ".bin", 2, columns,
                                         std::vector<float>(static_cast<std::size_t>(2 * columns), 1.0f));
    mivra_test::OutputCapture capture;
    EXPECT_EQ(load(standard_entries(256, 80, 8, K) + "discriminant_window_size int 1\n" + key + " string " + path +
                       "\n",
                   true, std::string(key) + ".ctl"),
              nullptr);
    capture.Stop();
    EXPECT_NE(capture.err().find("bad number of columns in linear discriminants file, " + std::to_string(columns) +
                                 " != " + std::to_string(expected)),
              std::string::npos)
        << capture.err();
  }
  ASDF *r = record();
  ASSERT_NE(r, nullptr);
  add(r, frame_compute_single_feature, "frame_single_feature", 39);
  add(r, frame_compute_transformed_feature, "frame_transformed_feature", 39);
  mivra_test::OutputCapture capture;
  // The input feature is present, so the absent matrix is all that stands between this read and a
  // value.
  EXPECT_TRUE(values(r, "frame_transformed_feature", 0).empty());
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"NON-FATAL ERROR: frame_compute_transformed_feature: the front-end control file "
                                     "gives no discriminant matrix"});
}

TEST_F(AugmentedTest, AugmentedCepstraPutTheSelectedEnergyBeforeTheSelectedCepstrum) {
  struct Case {
    std::string settings;
    const char *energy;    // null: no value
    const char *cepstrum;
  };
  // The sentence mean decides before RASTA: with both set, the zero-mean cepstrum is taken, and a
  // setting of 2 works as 1 does. The normalized energy is chosen by its own setting. With neither
  // RASTA nor the sentence mean there is no value.
  const Case cases[] = {
      {"rasta_filt int 1\n", "frame_unnormalized_cepstral_energy", "frame_cepstrum_rasta"},
      {"rasta_filt int 1\nuse_norm_egy_in_augmented_cepstrum int 1\n", "frame_cepstral_energy",
       "frame_cepstrum_rasta"},
      {"rasta_filt int 1\nuse_remove_sentence_mean int 1\n", "frame_unnormalized_cepstral_energy",
       "frame_cepstrum_zero_mean"},
      {"use_remove_sentence_mean int 2\n", "frame_unnormalized_cepstral_energy", "frame_cepstrum_zero_mean"},
      {"rasta_filt int 0\n", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    scripts().clear();
    ASDF *r = record(c.settings);
    ASSERT_NE(r, nullptr);
    // Every candidate is present in every case and has a component number of its own, so the
    // output shows which ones were read.
    source(r, "frame_unnormalized_cepstral_energy", -1, marked(6, 1));
    source(r, "frame_cepstrum_rasta", -1, marked(7, K));
    source(r, "frame_cepstrum_zero_mean", -1, marked(8, K));
    add(r, frame_compute_augmented_cepstrum, "frame_augmented_cepstrum", K + 1);
    mivra_test::OutputCapture capture;
    const std::vector<float> v = values(r, "frame_augmented_cepstrum", 2);
    capture.Stop();
    if (c.energy == nullptr) {
      EXPECT_TRUE(v.empty());
      EXPECT_EQ(capture.ErrLines(),
                std::vector<std::string>{"NON-FATAL ERROR: frame_compute_augmented_cepstrum: SORRY! Augmented "
                                         "Cepstrum needs either RASTA or ZERO-MEAN"});
      continue;
    }
    // Turns the names back into marker components. In the first case the output at frame 2 is
    // 6020, followed by 7020 to 7031.
    const int energy = std::string(c.energy) == "frame_cepstral_energy" ? 3 : 6;
    const int cepstrum = std::string(c.cepstrum) == "frame_cepstrum_rasta" ? 7 : 8;
    EXPECT_EQ(v, joined({part(energy, 2, 1), part(cepstrum, 2, K)}));
  }
  // Without those structures (no table makes them) there is simply no value.
  ASDF *r = record("rasta_filt int 1\n");
  ASSERT_NE(r, nullptr);
  // The energy is there but the RASTA cepstrum is not, so the lookup of the second part is the one
  // that fails.
  source(r, "frame_unnormalized_cepstral_energy", -1, marked(6, 1));
  add(r, frame_compute_augmented_cepstrum, "frame_augmented_cepstrum", K + 1);
  mivra_test::OutputCapture capture;
  EXPECT_TRUE(values(r, "frame_augmented_cepstrum", 0).empty());
  capture.Stop();
  EXPECT_NE(capture.err().find("@103.1 *** Unable to find frame_cepstrum_rasta in asdf"), std::string::npos);

  ASDF *n = record();
  ASSERT_NE(n, nullptr);
  source(n, "frame_normalized_cepstral_energy", -1, marked(9, 1));
  // This feature needs neither RASTA nor the sentence mean, as the record sets neither. At frame 4
  // it is 9040 from the normalized energy, then 40 to 51 from the plain cepstrum.
  add(n, frame_compute_normalized_augmented_cepstrum, "frame_normalized_augmented_cepstrum", K + 1);
  EXPECT_EQ(values(n, "frame_normalized_augmented_cepstrum", 4), joined({part(9, 4, 1), part(0, 4, K)}));
}

}  // namespace
}  // namespace asdf_features_test
