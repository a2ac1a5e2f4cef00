// The codebooks of the feature classes and the vector-quantised features. In this executable the
// registry's cepstral and energy features are replaced by canned ones whose frame n is row n of a
// table kept per feature name, so that every index can be checked against a brute-force search.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "front-end/features/feature_registry.h"
#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "front-end/vq/front_end_vq.h"
#include "platform/sleep.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/front_end_files.h"
#include "support/nearest_codeword.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"

namespace {

using mivra_test::ConfigPtr;
using mivra_test::OutputCapture;
using mivra_test::TempDir;
using mivra_test::VectorFileText;
using mivra_test::VectorOfVectorsFileText;
using Rows = std::vector<std::vector<float>>;
using Settings = std::vector<std::pair<std::string, std::string>>;

// The index of a name in this table is also the template argument that selects its create
// function, so a name added here is registered without further changes.
constexpr const char *CANNED_NAMES[] = {
    "frame_cepstrum",
    "frame_lookahead_cepstrum",
    "frame_delta_cepstrum",
    "frame_delta_delta_cepstrum",
    "frame_cepstral_energy",
    "frame_lookahead_cepstral_energy",
    "frame_delta_cepstral_energy",
    "frame_delta_delta_cepstral_energy",
};
constexpr int CANNED_COUNT = sizeof CANNED_NAMES / sizeof CANNED_NAMES[0];

// The rows each canned feature serves in the running test.
std::map<std::string, Rows> &canned() {
  // Constructed on first use and shared by all tests, so SetUp must empty it. References to a
  // map's entries survive later insertions but not clear().
  static std::map<std::string, Rows> rows;
  return rows;
}

// Serves row n of its table as frame n. It keeps a reference to the rows rather than a copy, so
// the rows must be set before the front end creates the feature, and no frame may be computed
// after canned() is cleared.
class CannedFeature : public FrontEndFeature {
 public:
  CannedFeature(const char *feature_name, int capacity) : FrontEndFeature(0, 4, 0, 0), rows_(canned()[feature_name]) {
    // The width comes from row 0, so all rows of a feature must be equally long. Looking up a name
    // without rows creates an empty entry; it gets width 1, since there is no row 0 to measure.
    allocate(capacity, rows_.empty() ? 1 : static_cast<int>(rows_[0].size()));
  }
  void *compute(FrontEnd *, int frame, void *out) override {
    // Null tells the front end that there is no such frame. That is how the tests reach the end of
    // an input without feeding any samples.
    if (frame >= static_cast<int>(rows_.size())) return nullptr;
    const std::vector<float> &row = rows_[static_cast<std::size_t>(frame)];
    float *v = static_cast<float *>(out);
    for (int i = 0; i < dimension; ++i) v[i] = row[static_cast<std::size_t>(i)];
    return out;
  }

 private:
  const Rows &rows_;
};

// The registry takes a plain function pointer whose signature has no room for the feature's name.
// One instance per index builds the name in.
template <int I>
FrontEndFeature *create_canned(FrontEnd *, int capacity) {
  return new ("FrontEnd") CannedFeature(CANNED_NAMES[I], capacity);
}

template <int... I>
void install_canned(std::integer_sequence<int, I...>) {
  // Being static, the array is built on the first call only, so calling this from every SetUp
  // registers each feature once. The pack expands to one entry per name, and constructing an entry
  // with the registry as argument is what registers it.
  static FrontEndFeatureType types[] = {
      FrontEndFeatureType(CANNED_NAMES[I], &create_canned<I>, front_end_feature_registry())...};
  (void)types;
}

void no_sleep(unsigned) {}

// The reference answer for the searches: every codeword is compared by the shared definition, with
// no table and no shortcut.
int brute_force(const std::vector<float> &x, const Rows &codewords, const std::vector<float> &w) {
  return mivra_test::NearestByDefinition(x.data(), codewords, w);
}

// Draws m rows of d values and advances the caller's generator, so successive calls give different
// data. The standard does not fix the sequence of normal_distribution, so tests compare with
// brute_force rather than with stored numbers.
Rows random_rows(std::mt19937 &random, int m, int d) {
  std::normal_distribution<float> normal(0.0f, 2.0f);
  Rows rows(static_cast<std::size_t>(m), std::vector<float>(static_cast<std::size_t>(d)));
  for (auto &row : rows) {
    for (float &value : row) value = normal(random);
  }
  return rows;
}

// -1000 marks a frame that does not exist. No expected index is negative, so a missing frame
// always shows up as a mismatch.
int frame_index(FrontEnd *front_end, int feature, int frame) {
  const float *v = front_end->get_frame(feature, frame);
  return v != nullptr ? FrontEndFeature::frame_int(v, 0) : -1000;
}

// Builds front ends from settings and small text files, over canned inputs and with one pool per
// test. The front ends live until TearDown, so a test can hold several at once and see what they
// share.
class VQFeatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_canned(std::make_integer_sequence<int, CANNED_COUNT>());
    canned().clear();
    // With this hook, waits between tries to open a missing file cost no time.
    old_hook_ = platform_set_sleep_hook(no_sleep);
  }
  void TearDown() override {
    // The front ends go first, while the pool, the configurations and the canned rows they use
    // still exist.
    front_ends_.clear();
    platform_set_sleep_hook(old_hook_);
  }

  // Returns a pointer that the fixture owns. The configuration is stored beside the front end to
  // live as long as it does. With use_pool false the front end gets no pool at all, which only the
  // sharing test asks for.
  FrontEnd *make(const Settings &settings, bool use_pool = true) {
    configs_.emplace_back(AllocConfigInternal());
    VoxiraConfig *config = configs_.back().get();
    AddParameterToConfiguration(config, "mp.Version", "2", "test", 0);
    for (const auto &[name, value] : settings) {
      AddParameterToConfiguration(config, name.c_str(), value.c_str(), "test", 0);
    }
    disable_info_messages();
    front_ends_.emplace_back(FrontEndCreate(config, use_pool ? &pool_ : nullptr, "fe.ctl"));
    enable_info_messages();
    return front_ends_.back().get();
  }
  std::string weights_file(const std::vector<float> &w, const std::string &name) {
    return dir_.Write(name, VectorFileText(w));
  }
  std::string codebook_file(const Rows &codewords, const std::string &name) {
    return dir_.Write(name, VectorOfVectorsFileText(codewords));
  }

  // Members are destroyed in reverse order, so these declarations keep the pool and the
  // configurations alive longer than the front ends even if TearDown did not empty the list.
  TempDir dir_;
  ResourcePool pool_;
  std::vector<ConfigPtr> configs_;
  std::vector<std::unique_ptr<FrontEnd>> front_ends_;
  PlatformSleepHook old_hook_ = nullptr;
};

// 8 weights take the fast search over the table, other counts the plain one; both equal the
// definition on seeded random data.
TEST_F(VQFeatureTest, NearestEqualsBruteForce) {
  std::mt19937 random(31);
  // 8 is the one length with the fast search; 12 and 7 lie on either side of it and must fall back
  // to the plain one.
  for (int d : {8, 12, 7}) {
    SCOPED_TRACE(d);
    std::uniform_real_distribution<float> uniform(0.2f, 3.0f);
    std::vector<float> w(static_cast<std::size_t>(d));
    for (float &value : w) value = uniform(random);
    const Rows codewords = random_rows(random, 50, d);
    std::unique_ptr<WeightedCodebook> book(
        WeightedCodebook::read(weights_file(w, "w.txt").c_str(), codebook_file(codewords, "cb.txt").c_str()));
    ASSERT_NE(book, nullptr);
    // The table holds the distance of every codeword to every other, 50 * 50 = 2500 entries, and
    // stays empty when the plain search is used. This shows which search the queries below go
    // through.
    EXPECT_EQ(book->distances().Count(), d == 8 ? 50 * 50 : 0);
    int mismatches = 0;
    for (int q = 0; q < 2000; ++q) {
      const std::vector<float> x = random_rows(random, 1, d)[0];
      // Mismatches are counted and checked once, so a broken search gives one failure instead of
      // up to 2000.
      mismatches += book->nearest(x.data()) != brute_force(x, codewords, w);
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(VQFeatureTest, AnInputEqualToACodewordFindsIt) {
  std::mt19937 random(5);
  const std::vector<float> w(8, 1.0f);
  for (int trial = 0; trial < 5; ++trial) {
    Rows codewords = random_rows(random, 12, 8);
    std::unique_ptr<WeightedCodebook> book(
        WeightedCodebook::read(weights_file(w, "w.txt").c_str(), codebook_file(codewords, "cb.txt").c_str()));
    ASSERT_NE(book, nullptr);
    // The distance to itself is 0, and no other random codeword can be nearer.
    EXPECT_EQ(book->nearest(codewords[5].data()), 5);
  }
  // An identical earlier codeword wins, and so does the lower of two at the same distance.
  Rows codewords = random_rows(random, 8, 8);
  // Codewords 2 and 5 are now identical, so a query for 5 has two exact matches and must answer
  // with the lower index, 2.
  codewords[2] = codewords[5];
  std::vector<float> mid(8, 0.0f);
  codewords[6] = mid;
  codewords[7] = mid;
  // With unit weights, codewords 6 and 7 lie at distance 1 from the zero vector, on opposite sides
  // of it, which makes an exact tie.
  codewords[6][7] = 1.0f;
  codewords[7][7] = -1.0f;
  std::unique_ptr<WeightedCodebook> book(
      WeightedCodebook::read(weights_file(w, "w.txt").c_str(), codebook_file(codewords, "cb.txt").c_str()));
  EXPECT_EQ(book->nearest(codewords[5].data()), 2);
  // The first six codewords are random and one could lie nearer to zero than 1. Setting their
  // first value to 50 puts them at least 50 away, so that only the tied pair is left to choose
  // from.
  for (int i = 0; i < 6; ++i) codewords[static_cast<std::size_t>(i)][0] = 50.0f;
  book.reset(WeightedCodebook::read(weights_file(w, "w.txt").c_str(), codebook_file(codewords, "cb.txt").c_str()));
  EXPECT_EQ(book->nearest(mid.data()), 6);
}

// With 7 weights the eighth value of each codeword is never looked at.
TEST_F(VQFeatureTest, SevenWeightsUsePlainSearchOverSevenValues) {
  // Over seven values codeword 0 equals the zero input and codeword 1 is 0.5 away, so the answer
  // is 0. If the eighth value counted, the 100 would push codeword 0 away and the answer would be
  // 1.
  Rows codewords = {std::vector<float>(8, 0.0f), std::vector<float>(8, 0.0f)};
  codewords[0][7] = 100.0f;
  codewords[1][0] = 0.5f;
  std::unique_ptr<WeightedCodebook> book(WeightedCodebook::read(
      weights_file(std::vector<float>(7, 1.0f), "w7.txt").c_str(), codebook_file(codewords, "cb.txt").c_str()));
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->distances().Count(), 0);
  const std::vector<float> x(7, 0.0f);
  EXPECT_EQ(book->nearest(x.data()), 0);
}

TEST_F(VQFeatureTest, CodewordsThatDoNotFitTheWeightsAreRefused) {
  struct Case {
    const char *what;
    int weights;
    Rows codewords;
  };
  // Codewords shorter than the weights are refused, even when only one of them is short and the
  // first one fits. With 8 weights, longer codewords are refused too, unlike the eight values
  // accepted with 7 weights above.
  const std::vector<Case> cases = {
      {"8 weights, 12 values", 8, Rows(3, std::vector<float>(12, 1.0f))},
      {"8 weights, one codeword of 7", 8, {std::vector<float>(8, 1.0f), std::vector<float>(7, 1.0f)}},
      {"5 weights, one codeword of 4", 5, {std::vector<float>(5, 1.0f), std::vector<float>(4, 1.0f)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string w = weights_file(std::vector<float>(static_cast<std::size_t>(c.weights), 1.0f), "w.txt");
    const std::string cb = codebook_file(c.codewords, "cb.txt");
    OutputCapture capture;
    EXPECT_EQ(WeightedCodebook::read(w.c_str(), cb.c_str()), nullptr);
    capture.Stop();
    // The message names the weight file first and the codebook second, so the two names must not
    // be swapped.
    EXPECT_NE(capture.err().find("WeightedCodebook::WeightedCodebook: Weight dimension and codeword dimension differ\n"
                                 " see files " +
                                 w + " and " + cb),
              std::string::npos)
        << capture.err();
  }
}

TEST_F(VQFeatureTest, UnreadableFilesAreRefused) {
  const std::string w = weights_file({1, 1}, "w.txt");
  const std::string cb = codebook_file({{1, 2}}, "cb.txt");
  struct Case {
    const char *what;
    std::string weights;
    std::string codebook;
    const char *message;
  };
  // Weights and codebooks carry different type numbers in their files, 0 and 1. Passing a
  // well-formed file in the other's place must fail on the type, not on the content. The last case
  // has the right type but a value that is not a number.
  const std::vector<Case> cases = {
      {"no weight file", dir_.File("none.txt"), cb, "can't open file"},
      {"no codebook file", w, dir_.File("none.txt"), "can't open file"},
      {"weights of type 1", cb, cb, "wrong file type"},
      {"codebook of type 0", w, w, "wrong file type"},
      {"bad value", w, dir_.Write("bad.txt", "1 1 2 1 x"), "error in reading in vector from file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OutputCapture capture;
    EXPECT_EQ(WeightedCodebook::read(c.weights.c_str(), c.codebook.c_str()), nullptr);
    capture.Stop();
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
  }
}

// One feature with the input it is expected to read and the two parameters that name its files;
// extra holds the settings that decide which input is chosen.
struct VQCase {
  const char *feature;
  const char *input;
  const char *weights_parameter;
  const char *codebook_parameter;
  Settings extra;
};

// Each feature quantises its own input with its own files, frame by frame.
TEST_F(VQFeatureTest, CepstralFeaturesQuantiseTheirInputs) {
  // fe.la.Cep moves frame_vq_cep to the lookahead cepstrum when TRUE; leaving it out acts like
  // FALSE. The delta case sets it as well, to show that frame_vq_dcep keeps its input regardless.
  const std::vector<VQCase> cases = {
      {"frame_vq_cep", "frame_cepstrum", "fe.MelVqWeightVectorFilename", "fe.MelCodebookFilename", {}},
      {"frame_vq_cep",
       "frame_cepstrum",
       "fe.MelVqWeightVectorFilename",
       "fe.MelCodebookFilename",
       {{"fe.la.Cep", "FALSE"}}},
      {"frame_vq_cep",
       "frame_lookahead_cepstrum",
       "fe.MelVqWeightVectorFilename",
       "fe.MelCodebookFilename",
       {{"fe.la.Cep", "TRUE"}}},
      {"frame_vq_dcep",
       "frame_delta_cepstrum",
       "fe.DeltaMelVqWeightVectorFilename",
       "fe.DeltaMelCodebookFilename",
       {{"fe.la.Cep", "TRUE"}}},
      {"frame_vq_ddcep",
       "frame_delta_delta_cepstrum",
       "fe.DeltaDeltaMelVqWeightVectorFilename",
       "fe.DeltaDeltaMelCodebookFilename",
       {}},
  };
  std::mt19937 random(77);
  int case_number = 0;
  for (const VQCase &c : cases) {
    SCOPED_TRACE(std::string(c.feature) + " over " + c.input);
    canned().clear();
    // Every candidate input serves other frames, so that reading the wrong one shows.
    for (const char *name : CANNED_NAMES) canned()[name] = random_rows(random, 40, 8);
    // The weights are uneven on purpose: with equal ones a feature that ignored its weight file
    // would still give the right indices.
    const std::vector<float> w = {1, 2, 0.5f, 1, 3, 1, 1, 0.25f};
    const Rows codewords = random_rows(random, 16, 8);
    // Files of new names: the pool keeps the codebooks of the earlier cases.
    std::string w_name = "w";
    w_name += std::to_string(++case_number);
    std::string cb_name = "cb";
    cb_name += std::to_string(case_number);
    Settings settings = c.extra;
    settings.push_back({c.weights_parameter, weights_file(w, w_name)});
    settings.push_back({c.codebook_parameter, codebook_file(codewords, cb_name)});
    FrontEnd *front_end = make(settings);
    ASSERT_NE(front_end, nullptr);
    const int feature = front_end->get_feature_index(c.feature, 3, 0);
    ASSERT_GE(feature, 0);
    // A frame is one slot holding an integer index, which frame_int reads back; integer_valued
    // tells users of the feature not to take it for a float.
    EXPECT_EQ(front_end->length(feature), 1);
    EXPECT_EQ(front_end->rep()->feature(feature)->integer_valued, 1);
    const Rows &input = canned()[c.input];
    for (int t = 0; t < 40; ++t) {
      EXPECT_EQ(frame_index(front_end, feature, t), brute_force(input[static_cast<std::size_t>(t)], codewords, w))
          << "frame " << t;
    }
    // The input has rows 0 to 39, so frame 40 has nothing to quantise and must be null rather than
    // a repeated or made-up index.
    EXPECT_EQ(front_end->get_frame(feature, 40), nullptr);
  }
}

TEST_F(VQFeatureTest, ACodebookOfAnotherDimensionThanTheInputIsRefused) {
  // The weights and codewords agree at 8 values, so the codebook by itself is valid. Only the
  // input's 12 values clash with it, and that can be noticed no earlier than when the feature is
  // built.
  canned()["frame_cepstrum"] = Rows(3, std::vector<float>(12, 0.0f));
  FrontEnd *front_end =
      make({{"fe.MelVqWeightVectorFilename", weights_file(std::vector<float>(8, 1.0f), "w.txt")},
            {"fe.MelCodebookFilename", codebook_file(Rows(2, std::vector<float>(8, 0.0f)), "c.txt")}});
  OutputCapture capture;
  EXPECT_LT(front_end->get_feature_index("frame_vq_cep", 1, 0), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("FrontEndVQFeature: feaure dimension mis-math with codebook\n"), std::string::npos)
      << capture.err();
}

TEST_F(VQFeatureTest, MissingSettingsAndInputsAreRefused) {
  const std::string w = weights_file(std::vector<float>(8, 1.0f), "w.txt");
  const std::string cb = codebook_file(Rows(2, std::vector<float>(8, 0.0f)), "c.txt");
  canned()["frame_cepstrum"] = Rows(2, std::vector<float>(8, 0.0f));
  struct Case {
    const char *what;
    Settings settings;
    const char *message;
  };
  // The first two cases look for the name of the absent parameter in the message, so that the user
  // learns which setting to add; the third has both names but no file behind one of them.
  const std::vector<Case> cases = {
      {"no weight file name", {{"fe.MelCodebookFilename", cb}}, "fe.MelVqWeightVectorFilename"},
      {"no codebook file name", {{"fe.MelVqWeightVectorFilename", w}}, "fe.MelCodebookFilename"},
      {"no codebook file",
       {{"fe.MelVqWeightVectorFilename", w}, {"fe.MelCodebookFilename", dir_.File("none")}},
       "can't open file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FrontEnd *front_end = make(c.settings);
    OutputCapture capture;
    // Creating the front end succeeds in these cases. The feature is built when its index is asked
    // for, and a negative index reports the failure.
    EXPECT_LT(front_end->get_feature_index("frame_vq_cep", 1, 0), 0);
    capture.Stop();
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
  }
  // Every input the registry knows is canned here, so a feature over an unknown name stands in.
  FrontEnd *front_end = make({{"fe.MelVqWeightVectorFilename", w}, {"fe.MelCodebookFilename", cb}});
  // Built directly, without the registry, so that its input name can be one that no feature has.
  // The file settings are valid, which leaves the input as the only reason for build to return
  // false.
  FrontEndVQFeature feature("frame_no_such_input", "fe.MelVqWeightVectorFilename", "fe.MelCodebookFilename");
  OutputCapture capture;
  EXPECT_FALSE(feature.build(front_end, 1));
  FrontEndVQEnergyFeature energy("frame_no_such_input", "fe.NumC0EnergyBins", "fe.C0EnergyBinSize",
                                 "fe.C0EnergyBottomValue");
  EXPECT_FALSE(energy.build(front_end, 1));
  capture.Stop();
  // Both classes report a missing input with the same words, so the output must be exactly two
  // equal lines.
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>(
                                    2, "NON-FATAL ERROR: FrontEndVQFeature: can't get/create \"frame_no_such_input\"")))
      << capture.err();
}

// One codebook per pair of files and pool, under the two names run together.
TEST_F(VQFeatureTest, CodebooksAreSharedThroughThePool) {
  canned()["frame_cepstrum"] = Rows(2, std::vector<float>(8, 0.0f));
  canned()["frame_delta_cepstrum"] = Rows(2, std::vector<float>(8, 0.0f));
  const std::string w = weights_file(std::vector<float>(8, 1.0f), "w.txt");
  const std::string cb = codebook_file(Rows(2, std::vector<float>(8, 0.0f)), "c.txt");
  // Same weights with another codebook, of 3 codewords instead of 2, so the two pool entries can
  // be told apart by their size as well as by their key.
  const std::string other = codebook_file(Rows(3, std::vector<float>(8, 0.0f)), "c2.txt");
  const Settings settings = {{"fe.MelVqWeightVectorFilename", w},
                             {"fe.MelCodebookFilename", cb},
                             {"fe.DeltaMelVqWeightVectorFilename", w},
                             {"fe.DeltaMelCodebookFilename", other}};
  FrontEnd *a = make(settings);
  FrontEnd *b = make(settings);
  // Asking for the index makes the front end build the feature and so fetch its codebook. The
  // returned pointer is only for comparing; the feature keeps the ownership.
  auto codebook_of = [](FrontEnd *front_end, const char *name) {
    const int index = front_end->get_feature_index(name, 1, 0);
    EXPECT_GE(index, 0);
    return static_cast<FrontEndVQFeature *>(front_end->rep()->feature(index))->codebook.get();
  };
  const WeightedCodebook *mel = codebook_of(a, "frame_vq_cep");
  EXPECT_EQ(codebook_of(b, "frame_vq_cep"), mel);
  const WeightedCodebook *delta = codebook_of(a, "frame_vq_dcep");
  EXPECT_NE(delta, mel);
  EXPECT_EQ(delta->codewords().Count(), 3);
  // Both front ends built frame_vq_cep, so this entry has two holders. Only the first one asked
  // for frame_vq_dcep, so the other entry has one, although both configurations name its files.
  EXPECT_EQ(pool_.ShareCount((w + cb).c_str()), 2);
  EXPECT_EQ(pool_.ShareCount((w + other).c_str()), 1);
  // Without a pool the feature says so and keeps a private codebook.
  FrontEnd *lone = make(settings, false);
  OutputCapture capture;
  const WeightedCodebook *own = codebook_of(lone, "frame_vq_cep");
  capture.Stop();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, mel);
  EXPECT_EQ(own->codewords().Count(), 2);
  EXPECT_NE(capture.err().find("FrontEndVQFeature: Couldn't GetOrLock CodebookPool for m_codebook"), std::string::npos)
      << capture.err();
}

TEST(EnergyBin, UniformBinsClippedToTheTable) {
  struct Case {
    float energy;
    float bottom;
    float size;
    int bins;
    int bin;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The bin is (energy - bottom) / size cut to a whole number and held within 0 to bins - 1. 5.99
  // / 3 = 1.99 gives 1 and 6 / 3 gives 2, so a bin includes its lower edge. From -10 by 2, energy
  // 0 gives 10 / 2 = 5. 1e30 / 1e-30 and the infinities fit no int and must end in the outer bins;
  // NaN goes to bin 0.
  const std::vector<Case> cases = {
      {-5.0f, 0, 3, 10, 0},   {0.0f, 0, 3, 10, 0},       {2.9f, 0, 3, 10, 0},    {3.0f, 0, 3, 10, 1},
      {5.99f, 0, 3, 10, 1},   {6.0f, 0, 3, 10, 2},       {26.9f, 0, 3, 10, 8},   {27.0f, 0, 3, 10, 9},
      {100.0f, 0, 3, 10, 9},  {-11.0f, -10, 2, 10, 0},   {-9.5f, -10, 2, 10, 0}, {0.0f, -10, 2, 10, 5},
      {50.0f, -10, 2, 10, 9}, {1e30f, 0, 1e-30f, 10, 9}, {inf, 0, 3, 10, 9},     {nan, 0, 3, 10, 0},
      {-inf, 0, 3, 10, 0},    {5.0f, 0, 3, 1, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(energy_bin(c.energy, c.bottom, c.size, c.bins), c.bin)
        << c.energy << " from " << c.bottom << " by " << c.size << " in " << c.bins;
  }
}

// Names only: the feature, its input and the parameters for bin count, bin size and lowest value.
// The test supplies the values.
struct EnergyCase {
  const char *feature;
  const char *input;
  const char *bins;
  const char *size;
  const char *bottom;
  Settings extra;
};

TEST_F(VQFeatureTest, EnergyFeaturesBinTheirInputs) {
  // fe.la.C0 plays the part here that fe.la.Cep has for the cepstra: it changes the input of
  // frame_vq_egy and leaves that of frame_vq_degy alone.
  const std::vector<EnergyCase> cases = {
      {"frame_vq_egy",
       "frame_cepstral_energy",
       "fe.NumC0EnergyBins",
       "fe.C0EnergyBinSize",
       "fe.C0EnergyBottomValue",
       {}},
      {"frame_vq_egy",
       "frame_lookahead_cepstral_energy",
       "fe.NumC0EnergyBins",
       "fe.C0EnergyBinSize",
       "fe.C0EnergyBottomValue",
       {{"fe.la.C0", "TRUE"}}},
      {"frame_vq_degy",
       "frame_delta_cepstral_energy",
       "fe.NumDc0DEnergyBins",
       "fe.Dc0DEnergyBinSize",
       "fe.Dc0DEnergyBottomValue",
       {{"fe.la.C0", "TRUE"}}},
      {"frame_vq_ddegy",
       "frame_delta_delta_cepstral_energy",
       "fe.NumDdc0DEnergyBins",
       "fe.Ddc0DEnergyBinSize",
       "fe.Ddc0DEnergyBottomValue",
       {}},
  };
  for (const EnergyCase &c : cases) {
    SCOPED_TRACE(std::string(c.feature) + " over " + c.input);
    canned().clear();
    // The other inputs would give bin 0 in every frame and would last one frame longer. Reading
    // the wrong one therefore shows both in the indices and at frame 5.
    for (const char *name : CANNED_NAMES) canned()[name] = Rows(6, std::vector<float>{-1000.0f});
    canned()[c.input] = {{-11.0f}, {-9.5f}, {0.0f}, {50.0f}, {-8.0f}};
    // The lowest value may be left out and then counts as 0, while the bin count and size are
    // always given here.
    for (bool with_bottom : {true, false}) {
      Settings settings = c.extra;
      settings.push_back({c.bins, "10"});
      settings.push_back({c.size, "2"});
      if (with_bottom) settings.push_back({c.bottom, "-10"});
      FrontEnd *front_end = make(settings);
      const int feature = front_end->get_feature_index(c.feature, 2, 0);
      ASSERT_GE(feature, 0);
      EXPECT_EQ(front_end->rep()->feature(feature)->integer_valued, 1);
      // From -10 by 2 the energies give -0.5, 0.25, 5, 30 and 1, so bins 0, 0, 5, 9 and 1 after
      // clipping to ten bins. From 0 they give -5.5, -4.75, 0, 25 and -4, so only the fourth
      // leaves bin 0.
      const std::vector<int> expected = with_bottom ? std::vector<int>{0, 0, 5, 9, 1} : std::vector<int>{0, 0, 0, 9, 0};
      for (int t = 0; t < 5; ++t) EXPECT_EQ(frame_index(front_end, feature, t), expected[static_cast<std::size_t>(t)]);
      EXPECT_EQ(front_end->get_frame(feature, 5), nullptr);
    }
  }
}

TEST_F(VQFeatureTest, EnergySettingsThatCannotBinAreRefused) {
  canned()["frame_cepstral_energy"] = Rows(2, std::vector<float>{1.0f});
  struct Case {
    const char *what;
    Settings settings;
    const char *message;
  };
  // The bin count and size have no default, so leaving one out is reported by its name. A count of
  // 0 leaves no index to return and a size of 0 would divide by zero; both are refused when the
  // feature is built, before any frame is computed.
  const std::vector<Case> cases = {
      {"no bin count", {{"fe.C0EnergyBinSize", "2"}}, "fe.NumC0EnergyBins"},
      {"no bin size", {{"fe.NumC0EnergyBins", "4"}}, "fe.C0EnergyBinSize"},
      {"no bins", {{"fe.NumC0EnergyBins", "0"}, {"fe.C0EnergyBinSize", "2"}}, "there must be bins"},
      {"bins of size 0", {{"fe.NumC0EnergyBins", "4"}, {"fe.C0EnergyBinSize", "0"}}, "there must be bins"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FrontEnd *front_end = make(c.settings);
    OutputCapture capture;
    EXPECT_LT(front_end->get_feature_index("frame_vq_egy", 1, 0), 0);
    capture.Stop();
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
    EXPECT_NE(capture.err().find("FrontEndVQEnergyFeature"), std::string::npos) << capture.err();
  }
}

}  // namespace
