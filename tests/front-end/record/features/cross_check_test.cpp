// The record-based front end and the feature classes, given the repository's front-end data sets
// with lookahead normalisation and the same settings, compute the same deltas, lookahead
// cepstra and energies and single features, frame for frame to the last one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "features_fixture.h"
#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "support/front_end_data.h"

namespace asdf_features_test {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Quiet, loud, then quiet again, with a slow offset: the lookahead sees few and then many loud
// frames, and its horizon both stops early and runs to the end of the samples.
std::vector<short> quiet_loud_quiet(int n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> uniform(-1000, 1000);
  std::vector<short> out;
  for (int i = 0; i < n; ++i) {
    const double amplitude = i < n / 4 || i > 3 * n / 4 ? 0.02 : 6.0;
    out.push_back(static_cast<short>(uniform(generator) * amplitude + 200 + i / 50));
  }
  return out;
}

// Name in the record, name in the feature classes.
const std::pair<const char *, const char *> kCompared[] = {
    {"frame_cepstrum", "frame_lookahead_cepstrum"},
    {"frame_cepstral_energy", "frame_lookahead_cepstral_energy"},
    {"frame_delta_cepstrum", "frame_delta_cepstrum"},
    {"frame_delta_delta_cepstrum", "frame_delta_delta_cepstrum"},
    {"frame_delta_cepstral_energy", "frame_delta_cepstral_energy"},
    {"frame_delta_delta_cepstral_energy", "frame_delta_delta_cepstral_energy"},
    {"frame_single_feature", "frame_single_feature"},
};

class LookaheadCrossCheckTest : public FeaturesTest {
 protected:
  void compare(const mivra_test::FrontEndDataSet &set, const Settings &lookahead) {
    mivra_test::ConfigPtr config(AllocConfigInternal());
    auto settings = mivra_test::FrontEndDataSettings(set, MIVRA_TEST_DATA_DIR);
    settings.insert(settings.end(), lookahead.begin(), lookahead.end());
    std::string window, filterbank, transform;
    for (const auto &[name, value] : settings) {
      if (name == "fe.WindowFilename") window = value;
      if (name == "fe.FilterbankEnergyIntegrationFilename") filterbank = value;
      if (name == "fe.MelCepstraCosineTransformFilename") transform = value;
      ASSERT_EQ(AddParameterToConfiguration(config.get(), name.c_str(), value.c_str(), "test", 0), 0) << name;
    }
    disable_info_messages();
    std::unique_ptr<FrontEnd> front_end(FrontEndCreate(config.get(), &pool_, "fe.ctl"));
    ASSERT_NE(front_end, nullptr);
    std::vector<int> theirs;
    for (const auto &[ours, name] : kCompared) theirs.push_back(front_end->get_feature_index(name, 1, 0));
    enable_info_messages();
    for (int index : theirs) ASSERT_GE(index, 0);

    const std::string control =
        "sampling_rate int " + std::to_string(set.rate) + "\nfft_size int " + std::to_string(set.fft) +
        "\nframe_advance_num_samples int " + std::to_string(set.advance) + "\nwindow_size int " +
        std::to_string(set.fft) +
        "\npreemphasis float -0.97\npreemphasis_delay int 1\nrasta_filt int 0\ndelta_cepstrum_frame_difference int "
        "2\ndelta_delta_cepstrum_frame_difference int 2\nwindow_filename string " +
        window + "\nfilterbank_energy_integration_filename string " + filterbank +
        "\nmel_cepstra_cosine_transform_filename string " + transform + "\n";
    ASDF *record = load(control, true, std::string("la") + set.dir + std::to_string(records_.size()) + ".ctl");
    ASSERT_NE(record, nullptr);
    disable_info_messages();
    ASSERT_EQ(LookAheadInitializeConfiguration(record, config.get(), record->attributes.cepstra), 0);
    enable_info_messages();
    ASSERT_NE(record->lookahead, nullptr);
    add_chain(record);

    const int frames = 120;
    const std::vector<short> samples = quiet_loud_quiet(set.fft + set.advance * (frames - 1), 99);
    queue(record, samples);
    ASSERT_EQ(front_end->add_samples(static_cast<int>(samples.size()), samples.data()), 1);
    ASSERT_EQ(SetLookAheadEndOfData(record), 1);
    front_end->set_end_of_data();
    disable_info_messages();
    int single_features = 0;
    for (int t = 0;; ++t) {
      bool any = false;
      for (std::size_t i = 0; i < std::size(kCompared); ++i) {
        const F_VECTOR *ours = read(record, kCompared[i].first, t);
        const float *other = front_end->get_frame(theirs[i], t);
        ASSERT_EQ(ours != nullptr, other != nullptr) << kCompared[i].first << " at " << t;
        if (ours == nullptr) continue;
        any = true;
        if (i + 1 == std::size(kCompared)) ++single_features;
        ASSERT_EQ(ours->length, front_end->length(theirs[i])) << kCompared[i].first;
        for (int k = 0; k < ours->length; ++k) {
          // 1e-4, and for the energies and their deltas (sums of 20 to 24 log energies, up to about
          // 2000 in size, that the two chains add in different orders) a few units in the last
          // place of such a sum.
          const bool energy = std::string(kCompared[i].first).find("energy") != std::string::npos ||
                              (i + 1 == std::size(kCompared) && k >= 3 * record->attributes.cepstra);
          const double scale = std::max(std::fabs(static_cast<double>(other[k])), energy ? 2048.0 : 0.0);
          const double tolerance = 1e-4 + 4 * std::numeric_limits<float>::epsilon() * scale;
          ASSERT_NEAR(ours->values[k], other[k], tolerance) << kCompared[i].first << " at " << t << " value " << k;
        }
      }
      if (!any) break;
    }
    enable_info_messages();
    // The delta-delta needs the cepstrum 4 frames ahead: the last 4 frames have no single feature.
    EXPECT_EQ(single_features, frames - 4);
    // The quiet start kept the bias up and the loud middle brought it down.
    EXPECT_GE(record->lookahead->high_count, 30);
  }
};

TEST_F(LookaheadCrossCheckTest, DeltasLookaheadAndSingleFeatureEqualThoseOfTheFeatureClasses) {
  const Settings variants[] = {
      {},
      {{"fe.la.MaxLa", "40"}, {"fe.la.Sufficient", "10"}, {"fe.la.MinLa", "3"}, {"fe.la.AsMuch", "TRUE"}},
      {{"fe.la.Fail", "FALSE"}, {"fe.la.HighStart", "3"}, {"fe.la.RecommendedLa", "8"}, {"fe.la.Bias", "FALSE"}},
  };
  for (const mivra_test::FrontEndDataSet &set : mivra_test::kFrontEndDataSets) {
    for (std::size_t v = 0; v < std::size(variants); ++v) {
      SCOPED_TRACE(std::string(set.dir) + " settings " + std::to_string(v));
      scripts().clear();
      compare(set, variants[v]);
    }
  }
}

}  // namespace
}  // namespace asdf_features_test
