// The vector-quantised features over the whole feature chain of the repository's 8 kHz data set:
// codebooks trained on the utterance's own cepstra, bins spread over its energies, and every
// frame's six indices checked against the single feature of the same frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "front-end/features/front_end_feature.h"
#include "front-end/vq/weighted_vq.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/front_end_data.h"
#include "support/front_end_files.h"
#include "support/nearest_codeword.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCepstra = 12;
// Where the parts lie in the single feature: the cepstrum, its delta and delta-delta, then the
// energy, its delta and delta-delta.
constexpr int kParts = 6;
using Rows = std::vector<std::vector<float>>;

const mivra_test::FrontEndDataSet &data_set() { return mivra_test::kFrontEndDataSets[0]; }

// A second and a half of a falling tone with a pause in the middle and a little noise.
std::vector<short> utterance() {
  const int rate = data_set().rate;
  const int total = 3 * rate / 2;
  std::mt19937 generator(9);
  std::normal_distribution<double> noise(0, 40);
  std::vector<short> samples(static_cast<std::size_t>(total));
  double phase = 0;
  for (int n = 0; n < total; ++n) {
    phase += 2 * kPi * (1800.0 - 1200.0 * n / total) / rate;
    const double level = (n > total * 2 / 5 && n < total * 3 / 5) ? 0.0 : 5000.0;
    samples[static_cast<std::size_t>(n)] = static_cast<short>(std::lround(level * std::sin(phase) + noise(generator)));
  }
  return samples;
}

// Feeds the utterance in chunks of 10 ms and calls take(frame) for every frame as it comes.
template <typename Take>
void run(FrontEnd *front_end, int feature, Take take) {
  const std::vector<short> samples = utterance();
  const int chunk = data_set().rate / 100;
  int frame = 0;
  for (std::size_t at = 0; at + chunk <= samples.size(); at += chunk) {
    ASSERT_EQ(front_end->add_samples(chunk, samples.data() + at), 1);
    while (front_end->get_frame(feature, frame) != nullptr) take(frame++);
  }
  front_end->set_end_of_data();
  while (front_end->get_frame(feature, frame) != nullptr) take(frame++);
}

std::unique_ptr<FrontEnd> make_front_end(VoxiraConfig *config, ResourcePool *pool) {
  disable_info_messages();
  std::unique_ptr<FrontEnd> front_end(FrontEndCreate(config, pool, "fe.ctl"));
  enable_info_messages();
  return front_end;
}

struct Bins {
  float bottom, size;
  int count;
  int of(float e) const {
    const double b = std::trunc((static_cast<double>(e) - bottom) / size);
    return static_cast<int>(std::clamp(b, 0.0, static_cast<double>(count - 1)));
  }
};

TEST(VQChain, IndicesOfEveryFrameFollowTheSingleFeature) {
  mivra_test::TempDir dir;
  const auto settings = mivra_test::FrontEndDataSettings(data_set(), MIVRA_TEST_DATA_DIR);

  // The single features of the utterance.
  Rows singles;
  {
    mivra_test::ConfigPtr config(mivra_test::FrontEndDataConfig(data_set(), MIVRA_TEST_DATA_DIR));
    ResourcePool pool;
    std::unique_ptr<FrontEnd> front_end = make_front_end(config.get(), &pool);
    ASSERT_NE(front_end, nullptr);
    const int single = front_end->get_feature_index("frame_single_feature", 1, 0);
    ASSERT_EQ(front_end->length(single), 3 * kCepstra + 3);
    run(front_end.get(), single, [&](int frame) {
      const float *v = front_end->get_frame(single, frame);
      singles.emplace_back(v, v + 3 * kCepstra + 3);
    });
  }
  ASSERT_GT(singles.size(), 100u);

  // A codebook of 6 codewords for each cepstral part, trained with weight updates, and 8 bins over
  // the range of each energy part.
  const char *const weight_names[3] = {"fe.MelVqWeightVectorFilename", "fe.DeltaMelVqWeightVectorFilename",
                                       "fe.DeltaDeltaMelVqWeightVectorFilename"};
  const char *const codebook_names[3] = {"fe.MelCodebookFilename", "fe.DeltaMelCodebookFilename",
                                         "fe.DeltaDeltaMelCodebookFilename"};
  const char *const bin_names[3][3] = {{"fe.NumC0EnergyBins", "fe.C0EnergyBinSize", "fe.C0EnergyBottomValue"},
                                       {"fe.NumDc0DEnergyBins", "fe.Dc0DEnergyBinSize", "fe.Dc0DEnergyBottomValue"},
                                       {"fe.NumDdc0DEnergyBins", "fe.Ddc0DEnergyBinSize", "fe.Ddc0DEnergyBottomValue"}};
  Rows codewords[3];
  std::vector<float> weights[3];
  Bins bins[3];
  auto vq_settings = settings;
  for (int part = 0; part < 3; ++part) {
    std::vector<F_VECTOR *> vectors;
    for (const auto &single : singles) {
      F_VECTOR *v = alloc_f_vector(kCepstra);
      std::copy_n(single.begin() + part * kCepstra, kCepstra, v->values);
      vectors.push_back(v);
    }
    std::srand(17 + part);
    CODEBOOK *cb = create_random_codebook(vectors.data(), static_cast<int>(vectors.size()), 6, kCepstra);
    ASSERT_NE(cb, nullptr);
    F_VECTOR *w = alloc_f_vector(kCepstra);
    std::fill_n(w->values, kCepstra, 1.0f);
    float distortion = 0.0f;
    mivra_test::OutputCapture quiet;
    EXPECT_EQ(train_vq_codebook(cb, vectors.data(), static_cast<int>(vectors.size()), 6, 0.1f, w, 1, &distortion),
              VOXIRA_OK);
    quiet.Stop();
    EXPECT_GT(distortion, 0.0f);
    weights[part].assign(w->values, w->values + kCepstra);
    for (int i = 0; i < cb->length; ++i)
      codewords[part].emplace_back(cb->codewords[i]->values, cb->codewords[i]->values + kCepstra);
    free_f_vector(w);
    free_codebook(cb);
    for (F_VECTOR *v : vectors) free_f_vector(v);
    // Names built by appending: a text before a temporary string trips a false warning of the
    // optimiser.
    std::string weight_file = "w";
    weight_file += std::to_string(part);
    std::string codebook_file = "cb";
    codebook_file += std::to_string(part);
    vq_settings.push_back({weight_names[part], dir.Write(weight_file, mivra_test::VectorFileText(weights[part]))});
    vq_settings.push_back(
        {codebook_names[part], dir.Write(codebook_file, mivra_test::VectorOfVectorsFileText(codewords[part]))});

    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    for (const auto &single : singles) {
      low = std::min(low, single[static_cast<std::size_t>(3 * kCepstra + part)]);
      high = std::max(high, single[static_cast<std::size_t>(3 * kCepstra + part)]);
    }
    // The bottom and size as the configuration will hold them, so that the expected bins use the
    // same values.
    const std::string bottom_text = mivra_test::FloatText(low);
    const std::string size_text = mivra_test::FloatText((high - low) / 8);
    bins[part] = {std::stof(bottom_text), std::stof(size_text), 8};
    vq_settings.push_back({bin_names[part][0], "8"});
    vq_settings.push_back({bin_names[part][1], size_text});
    vq_settings.push_back({bin_names[part][2], bottom_text});
  }

  mivra_test::ConfigPtr config(AllocConfigInternal());
  for (const auto &[name, value] : vq_settings)
    AddParameterToConfiguration(config.get(), name.c_str(), value.c_str(), "test", 0);
  ResourcePool pool;
  std::unique_ptr<FrontEnd> front_end = make_front_end(config.get(), &pool);
  ASSERT_NE(front_end, nullptr);
  const int single = front_end->get_feature_index("frame_single_feature", 1, 0);
  const char *const names[kParts] = {"frame_vq_cep", "frame_vq_dcep", "frame_vq_ddcep",
                                     "frame_vq_egy", "frame_vq_degy", "frame_vq_ddegy"};
  int features[kParts];
  for (int i = 0; i < kParts; ++i) {
    features[i] = front_end->get_feature_index(names[i], 1, 0);
    ASSERT_GE(features[i], 0) << names[i];
  }
  int frames = 0;
  std::vector<int> used[kParts];
  run(front_end.get(), single, [&](int frame) {
    const float *v = front_end->get_frame(single, frame);
    for (int i = 0; i < kParts; ++i) {
      const float *code = front_end->get_frame(features[i], frame);
      ASSERT_NE(code, nullptr) << names[i] << " " << frame;
      const int expected =
          i < 3 ? mivra_test::NearestByDefinition(v + i * kCepstra, codewords[i], weights[i]) : bins[i - 3].of(v[3 * kCepstra + i - 3]);
      EXPECT_EQ(FrontEndFeature::frame_int(code, 0), expected) << names[i] << " " << frame;
      used[i].push_back(expected);
    }
    ++frames;
  });
  EXPECT_EQ(frames, static_cast<int>(singles.size()));
  // The indices tell frames apart: every part uses several codewords or bins.
  for (int i = 0; i < kParts; ++i) {
    std::sort(used[i].begin(), used[i].end());
    EXPECT_GE(std::unique(used[i].begin(), used[i].end()) - used[i].begin(), 3) << names[i];
  }
}

}  // namespace
