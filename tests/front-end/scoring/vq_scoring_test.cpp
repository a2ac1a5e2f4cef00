// The vector-quantised scorer over a distributions file from the package writer's records and a
// canned front end of codewords: minus the sum of bytes, the three frames' rows, weight scaling and
// its clipping, and files that are cut short or inconsistent.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "front-end/scoring/obs_vq.h"
#include "model_records.h"
#include "support/canned_front_end.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {

namespace mw = model_writer;
using mivra_test::CannedFrontEndRep;
using mivra_test::ConfigPtr;

// Makes a frame of one slot that carries the codeword's integer bits unchanged; assigning the
// integer to the float would convert it.
std::vector<float> codeword(int c) {
  std::vector<float> frame(1);
  std::memcpy(frame.data(), &c, sizeof c);
  return frame;
}

// Two features of two codewords over three distributions.
std::vector<mw::VqFeature> Features() {
  // For each feature, one row per codeword, with a byte for each of aa-0, aa-1 and iy-0. For
  // example, cep codeword 1 costs iy-0 200.
  return {{"cep", {{10, 1, 100}, {2, 3, 200}}}, {"del", {{25, 4, 100}, {5, 6, 7}}}};
}

// WriteFile puts a distributions file in the temporary directory and Build opens a scorer on it
// with a five-frame front end. The scorer is a raw pointer, deleted in TearDown before the pool
// and configuration are destroyed.
class VqScoring : public ::testing::Test {
 protected:
  void SetUp() override { disable_info_messages(); }
  void TearDown() override {
    delete scorer_;
    enable_info_messages();
  }

  // Binary mode keeps the bytes from being translated. The phone inventory that the builder needs
  // is written along with them, and both streams are flushed when they close on return.
  void WriteFile(const std::vector<std::uint8_t> &bytes) {
    std::ofstream out(dir_.File("vq.dist"), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream models(dir_.File("inventory"));
    models << "aa\niy\n";
  }

  ObsVq *Build(const std::string &cep_weight = "1.0") {
    config_.reset(AllocConfigInternal());
    const std::string f0 = "cep:2:" + cep_weight;
    AddParameterToConfiguration(config_.get(), "obs.NumFeatures", "2", "test", 0);
    AddParameterToConfiguration(config_.get(), "obs.Feature0", f0.c_str(), "test", 0);
    AddParameterToConfiguration(config_.get(), "obs.Feature1", "del:2:1.0", "test", 0);
    auto *rep = new CannedFrontEndRep(config_.get(), &pool_);
    // Codewords of cep and del per frame.
    const int cep[] = {0, 1, 0, 1, 1};
    const int del[] = {0, 0, 1, 1, 0};
    std::vector<std::vector<float>> c, d;
    for (int t = 0; t < 5; ++t) {
      c.push_back(codeword(cep[t]));
      d.push_back(codeword(del[t]));
    }
    rep->AddFeature("cep", c);
    rep->AddFeature("del", d);
    // One front end serves both features and is stored under the name of the first.
    mivra_test::PutCannedFrontEnd(&pool_, config_.get(), "cep", rep);
    Vocabulary *models = nullptr;
    scorer_ = static_cast<ObsVq *>(
        ObsVqBuild(&client_, config_.get(), dir_.File("inventory").c_str(), dir_.File("vq.dist").c_str(), &models));
    if (scorer_ != nullptr) scorer_->InitSentence();
    return scorer_;
  }

  mivra_test::TempDir dir_;
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  ConfigPtr config_;
  ObsVq *scorer_ = nullptr;
};

TEST_F(VqScoring, ScoreIsMinusTheSumOfTheCodewordsBytes) {
  WriteFile(mw::VqDistributionsFile(Features(), {"aa-0", "aa-1", "iy-0"}));
  ASSERT_NE(Build(), nullptr);
  const ObsDistribution *aa0 = scorer_->ObsFindDist("aa-0");
  const ObsDistribution *iy0 = scorer_->ObsFindDist("iy-0");
  ASSERT_NE(aa0, nullptr);
  ASSERT_NE(iy0, nullptr);
  EXPECT_EQ(scorer_->ObsFindDist("zz-0"), nullptr);
  // Frame t: cep codeword, del codeword -> aa-0 bytes; the previous and next frame from their slots.
  struct Case {
    // At t = 1 the codewords are cep 1 and del 0, so aa-0 pays 2 + 25 = 27. Frame 0 pays 10 + 25
    // and frame 2 pays 10 + 5.
    int t;
    ScaledLogProb at_t, previous, next;
  } cases[] = {{1, -(2 + 25), -(10 + 25), -(10 + 5)}, {2, -(10 + 5), -(2 + 25), -(2 + 5)}, {3, -(2 + 5), -(10 + 5), -(2 + 25)}};
  for (const Case &c : cases) {
    scorer_->InitFrame(c.t);
    // The last argument picks the row: 1 is the current frame, while the neighbours use 0 and 2 in
    // an order that depends on t. At t = 1 the previous frame is in 0 and the next in 2; at t = 2
    // and t = 3 it is the other way round.
    EXPECT_EQ(scorer_->Eval(aa0, c.t, 1), c.at_t) << c.t;
    EXPECT_EQ(scorer_->Eval(aa0, c.t - 1, c.t & 2), c.previous) << c.t;
    EXPECT_EQ(scorer_->Eval(aa0, c.t + 1, 2 - (c.t & 2)), c.next) << c.t;
  }
  scorer_->InitFrame(0);
  // Both codewords are 0 at frame 0, and iy-0 pays 100 + 100.
  EXPECT_EQ(scorer_->ObsScore(iy0, 0), -200);
  EXPECT_EQ(scorer_->GetInventory() != nullptr, true);
}

TEST_F(VqScoring, WeightsScaleAndClipTheBytes) {
  WriteFile(mw::VqDistributionsFile(Features(), {"aa-0", "aa-1", "iy-0"}));
  struct Case {
    const char *weight;
    ScaledLogProb aa1, iy0;  // frame 0: cep codeword 0 (1, 100), del codeword 0 (4, 100)
    // Only cep is scaled. With 0.5 its byte 1 becomes 0, the fraction being dropped, and 100
    // becomes 50. With 3.0 the byte 1 becomes 3, and 100 would become 300 but stops at 255.
    bool warns;
  } cases[] = {{"0.5", -(0 + 4), -(50 + 100), false}, {"3.0", -(3 + 4), -(255 + 100), true}};
  for (const Case &c : cases) {
    ResourcePool pool;
    mivra_test::OutputCapture capture;
    enable_info_messages();
    // Each case reads the file anew: a pool of its own.
    ResourcePoolClient client(&pool);
    config_.reset(AllocConfigInternal());
    const std::string f0 = std::string("cep:2:") + c.weight;
    AddParameterToConfiguration(config_.get(), "obs.NumFeatures", "2", "test", 0);
    AddParameterToConfiguration(config_.get(), "obs.Feature0", f0.c_str(), "test", 0);
    AddParameterToConfiguration(config_.get(), "obs.Feature1", "del:2:1.0", "test", 0);
    auto *rep = new CannedFrontEndRep(config_.get(), &pool);
    rep->AddFeature("cep", {codeword(0), codeword(0)});
    rep->AddFeature("del", {codeword(0), codeword(0)});
    mivra_test::PutCannedFrontEnd(&pool, config_.get(), "cep", rep);
    Vocabulary *models = nullptr;
    ObsBase *scorer = ObsVqBuild(&client, config_.get(), dir_.File("inventory").c_str(), dir_.File("vq.dist").c_str(), &models);
    // The capture ends before the assertions, so that their own output is not swallowed.
    capture.Stop();
    disable_info_messages();
    ASSERT_NE(scorer, nullptr);
    scorer->InitSentence();
    scorer->InitFrame(0);
    EXPECT_EQ(scorer->Eval(scorer->ObsFindDist("aa-1"), 0, 1), c.aa1) << c.weight;
    EXPECT_EQ(scorer->Eval(scorer->ObsFindDist("iy-0"), 0, 1), c.iy0) << c.weight;
    // The message counts clipped entries over all cep codewords, not just those scored here: 100
    // and 200 become 300 and 600 at weight 3.0, which makes two.
    const bool warned = capture.err().find("WARNING: DistVqRes :: VqReadFeatureDist: 2 underflows in encoding "
                                           "distribution (clipped at 255)") != std::string::npos;
    EXPECT_EQ(warned, c.warns) << capture.err();
    // Deleted inside the loop, before this case's client and pool go out of scope.
    delete scorer;
  }
}

TEST_F(VqScoring, CutShortAndInconsistentFilesAreRefused) {
  // The starting point is the same file that the scoring test loads with success, so each refusal
  // comes from the damage done to it.
  const std::vector<std::uint8_t> whole = mw::VqDistributionsFile(Features(), {"aa-0", "aa-1", "iy-0"});
  std::vector<std::vector<std::uint8_t>> bad;
  // The cuts fall after 2 and 10 bytes, at the middle, and one byte before the end, so even a
  // single missing byte has to be noticed.
  for (std::size_t cut : {std::size_t{2}, std::size_t{10}, whole.size() / 2, whole.size() - 1})
    bad.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
  bad.push_back(mw::VqDistributionsFile({Features()[0]}, {"aa-0", "aa-1", "iy-0"}));  // one feature for two
  std::vector<std::uint8_t> bad_magic = whole;
  // The first magic follows the counts and names: find it and spoil it.
  for (std::size_t i = 0; i + 4 <= bad_magic.size(); ++i)
    if (bad_magic[i] == 0x00 && bad_magic[i + 1] == 0x03 && bad_magic[i + 2] == 0x63 && bad_magic[i + 3] == 0x0B) {
      bad_magic[i + 3] = 0x0C;
      // Only the first match is changed; the rest of the file stays as it was.
      break;
    }
  bad.push_back(bad_magic);
  for (std::size_t i = 0; i < bad.size(); ++i) {
    WriteFile(bad[i]);
    ResourcePool pool;
    ResourcePoolClient client(&pool);
    // The reader is called directly, so the feature list is filled by hand with the two features
    // of two codewords that the intact file describes.
    Feature features;
    features.n = 2;
    features.SetName(0, "cep");
    features.SetSize(0, 2);
    features.SetWeight(0, 1.0f);
    features.SetName(1, "del");
    features.SetSize(1, 2);
    features.SetWeight(1, 1.0f);
    DistVqRes *res = VqReadDists(dir_.File("vq.dist").c_str(), &features);
    EXPECT_EQ(res, nullptr) << "case " << i;
    // Does nothing when the file was refused, and frees the resource if one was returned after
    // all.
    delete res;
  }
}

}  // namespace
