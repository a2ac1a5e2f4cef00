// The record-based front end and the feature classes, given the repository's front-end data sets
// and the same settings, compute the same cepstra.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "asdf_fixture.h"
#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "support/config_ptr.h"
#include "support/front_end_data.h"
#include "utilities/config.h"

namespace asdf_test {
namespace {

// Feeds the same seeded noise to the record front end and to the feature classes and requires
// their 12 cepstra to agree on 40 frames. compare builds a configuration for the classes and a
// control file for the record from one data set, checks that both came up with 12 cepstra, queues
// the samples in both and then reads the frames in step. The test runs it for each data set,
// without RASTA and with it. The noise carries an offset that climbs by one every ten samples.
std::vector<short> seeded_noise(int n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> uniform(-6000, 6000);
  std::vector<short> out;
  // A slow offset as well, so that both DC removals matter.
  for (int i = 0; i < n; ++i) out.push_back(static_cast<short>(uniform(generator) + 500 + i / 10));
  return out;
}

class CrossCheckTest : public AsdfTest {
 protected:
  // A failed ASSERT leaves only this function, so the test goes on with the next RASTA setting or
  // data set.
  void compare(const mivra_test::FrontEndDataSet &set, bool rasta) {
    // The feature classes over the data set's own settings, RASTA switched as the case says.
    mivra_test::ConfigPtr config(AllocConfigInternal());
    auto settings = mivra_test::FrontEndDataSettings(set, MIVRA_TEST_DATA_DIR);
    settings.push_back({"fe.RastaTimeConstant", "0.94"});
    settings.push_back({"fe.RastaAcrossSentences", "FALSE"});
    std::string window, filterbank, transform;
    // Taken by reference, because the RASTA switch must be rewritten before its value goes into
    // the configuration. The three file names are kept so that the record reads the very same
    // tables.
    for (auto &[name, value] : settings) {
      if (name == "fe.RastaFilt") value = rasta ? "TRUE" : "FALSE";
      if (name == "fe.WindowFilename") window = value;
      if (name == "fe.FilterbankEnergyIntegrationFilename") filterbank = value;
      if (name == "fe.MelCepstraCosineTransformFilename") transform = value;
      ASSERT_EQ(AddParameterToConfiguration(config.get(), name.c_str(), value.c_str(), "test", 0), 0) << name;
    }
    disable_info_messages();
    std::unique_ptr<FrontEnd> front_end(FrontEndCreate(config.get(), &pool_, "fe.ctl"));
    ASSERT_NE(front_end, nullptr);
    const int cepstrum = front_end->get_feature_index("frame_cepstrum", 1, 0);
    enable_info_messages();
    ASSERT_GE(cepstrum, 0);
    ASSERT_EQ(front_end->length(cepstrum), 12);

    // The record over a control file of the same files and values.
    const std::string control =
        "sampling_rate int " + std::to_string(set.rate) + "\nfft_size int " + std::to_string(set.fft) +
        "\nframe_advance_num_samples int " + std::to_string(set.advance) + "\nwindow_size int " +
        std::to_string(set.fft) + "\npreemphasis float -0.97\npreemphasis_delay int 1\nrasta_filt int " +
        (rasta ? "1" : "0") + "\nrasta_time_constant float 0.94\nwindow_filename string " + window +
        "\nfilterbank_energy_integration_filename string " + filterbank +
        "\nmel_cepstra_cosine_transform_filename string " + transform + "\n";
    // The "r" keeps the two control files of one data set apart.
    ASDF *record = load(control, true, std::string("fe") + set.dir + (rasta ? "r" : "") + ".ctl");
    ASSERT_NE(record, nullptr);
    add_structures(record);
    ASSERT_EQ(record->attributes.cepstra, 12);

    const int frames = 40;
    // One full window plus 39 advances is just enough for 40 frames: with a window of 256 and an
    // advance of 80 that is 3376 samples, and (3376 - 256) / 80 + 1 = 40. Frame 40 therefore has
    // to be missing at the end.
    const std::vector<short> samples = seeded_noise(set.fft + set.advance * (frames - 1), 1234);
    queue(record, samples);
    ASSERT_EQ(front_end->add_samples(static_cast<int>(samples.size()), samples.data()), 1);
    disable_info_messages();
    for (int t = 0; t < frames; ++t) {
      const F_VECTOR *ours = read(record, "frame_cepstrum", t);
      const float *theirs = front_end->get_frame(cepstrum, t);
      ASSERT_NE(ours, nullptr) << t;
      ASSERT_NE(theirs, nullptr) << t;
      for (int k = 0; k < 12; ++k) ASSERT_NEAR(ours->values[k], theirs[k], 1e-4) << t << " " << k;
    }
    enable_info_messages();
    EXPECT_EQ(read(record, "frame_cepstrum", frames), nullptr);
  }
};

TEST_F(CrossCheckTest, CepstraEqualThoseOfTheFeatureClasses) {
  for (const mivra_test::FrontEndDataSet &set : mivra_test::kFrontEndDataSets) {
    for (bool rasta : {false, true}) {
      SCOPED_TRACE(std::string(set.dir) + (rasta ? " with RASTA" : ""));
      compare(set, rasta);
    }
  }
}

}  // namespace
}  // namespace asdf_test
