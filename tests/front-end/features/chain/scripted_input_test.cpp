// The scripted input of the features above the filterbank (see scripted_input.h).

#include "scripted_input.h"

#include "front-end/features/feature_registry.h"
#include "front-end/features/front_end_factory.h"
#include "front-end/features/front_end_feature.h"
#include "support/front_end_files.h"
#include "utilities/config.h"
#include "utilities/messages.h"

namespace chain_test {

namespace {

// Stands in for the filterbank at the bottom of the chain. The features above it ask for frames as
// usual, while the test decides through the script when each frame exists.
class ScriptedLogEnergy : public FrontEndFeature {
 public:
  explicit ScriptedLogEnergy(int capacity) : FrontEndFeature(0, 4, 0, 0) {
    // The width is fixed here from the first row, so a test sets its rows before this feature is
    // created. An empty script counts as one channel.
    const int channels = script().rows.empty() ? 1 : static_cast<int>(script().rows[0].size());
    allocate(capacity, channels);
  }
  void *compute(FrontEnd *, int frame, void *out) override {
    // Null means that the frame is not there yet, and asking again after a release can succeed.
    // The second check covers a release count larger than the script.
    if (frame >= script().released || frame >= static_cast<int>(script().rows.size())) return nullptr;
    const std::vector<float> &row = script().rows[static_cast<std::size_t>(frame)];
    float *v = static_cast<float *>(out);
    // Copies as many values as the first row had at creation, so later rows, and rows put in
    // afterwards, must be at least that long.
    for (int i = 0; i < dimension; ++i) v[i] = row[static_cast<std::size_t>(i)];
    ++script().computed;
    return out;
  }
};

}  // namespace

Script &script() {
  static Script current;
  return current;
}

void install_scripted_log_energies() {
  // A function-local static is built on the first call alone, so calling this from each SetUp
  // registers the type once.
  static FrontEndFeatureType scripted(
      "frame_filterbank_log_energy",
      [](FrontEnd *, int capacity) -> FrontEndFeature * { return new ScriptedLogEnergy(capacity); },
      front_end_feature_registry());
}

void ChainTest::SetUp() {
  install_scripted_log_energies();
  // The script outlives the tests, so each starts from no rows and no released frames.
  script() = Script{};
}

std::string ChainTest::transform_file(const std::vector<std::vector<float>> &rows, const std::string &name) {
  return dir_.Write(name, mivra_test::VectorOfVectorsFileText(rows));
}

FrontEnd *ChainTest::make(const Settings &settings, int channels) {
  // The old front end goes before the new one is built. Configurations are collected in a list
  // instead, so a front end that a test has moved out keeps the one it was made from.
  front_end_.reset();
  configs_.emplace_back(AllocConfigInternal());
  VoxiraConfig *config = configs_.back().get();
  std::vector<std::vector<float>> identity(static_cast<std::size_t>(channels),
                                           std::vector<float>(static_cast<std::size_t>(channels), 0.0f));
  for (int i = 0; i < channels; ++i) identity[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1.0f;
  const Settings defaults = {{"mp.Version", "2"},
                             {"fe.DeltaCepstrumFrameDifference", "2"},
                             {"fe.DeltaDeltaCepstrumFrameDifference", "2"},
                             {"fe.RastaFilt", "FALSE"},
                             {"fe.RastaTimeConstant", "0.94"},
                             {"fe.RastaAcrossSentences", "FALSE"},
                             {"fe.MelCepstraCosineTransformFilename", transform_file(identity, "identity.txt")}};
  for (const auto &[name, value] : defaults) AddParameterToConfiguration(config, name.c_str(), value.c_str(), "test", 0);
  // Added after the defaults, so that a value the test gives for the same name takes their place.
  for (const auto &[name, value] : settings) AddParameterToConfiguration(config, name.c_str(), value.c_str(), "test", 0);
  disable_info_messages();
  front_end_.reset(FrontEndCreate(config, &pool_, "fe.ctl"));
  enable_info_messages();
  return front_end_.get();
}

TEST_F(ChainTest, ScriptedInputServesItsRows) {
  script().rows = {{1, 2}, {3, 4}};
  ASSERT_NE(make({}, 2), nullptr);
  const int index = front_end_->get_feature_index("frame_filterbank_log_energy", 1, 0);
  ASSERT_GE(index, 0);
  // The lookup succeeds before any frame is released; the frame is what is missing. The same index
  // delivers after the release.
  EXPECT_EQ(front_end_->get_frame(index, 0), nullptr);
  release(2);
  ASSERT_NE(front_end_->get_frame(index, 1), nullptr);
  EXPECT_EQ(front_end_->get_frame(index, 1)[1], 4.0f);
  EXPECT_EQ(front_end_->get_frame(index, 2), nullptr);
}

}  // namespace chain_test
