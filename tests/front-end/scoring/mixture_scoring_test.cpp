// The mixture scorer over packages from the package writer and a canned front end: the worked
// scores, the floor, the record cache and its reuse, the normalisation constant, a brute-force
// reference on seeded random frames, and the failures that must not end the process.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "description.h"
#include <filesystem>

#include "front-end/distribution_resource.h"
#include "front-end/gauss_stats.h"
#include "front-end/obs.h"
#include "front-end/obs_mixt.h"
#include "front-end/obs_vq.h"
#include "package.h"
#include "support/canned_front_end.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/logprob.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {

namespace mw = model_writer;
using mivra_test::CannedFrontEndRep;
using mivra_test::ConfigPtr;

constexpr const char kTwoGaussians[] = R"(version 4
feature frame_single_feature 2 2 1.0 500000000
mixture 0
  gaussian 1 mean 0 0 var 1 1
  gaussian 1 mean 1 1 var 1 1
distribution aa-0 0 7 7
distribution aa-1 0 7 7
model aa states 0 1 from 0 0 1 to 0 1 1 logprob -6932 -6932 -6932 exit -6932
)";

class MixtureScoring : public ::testing::Test {
 protected:
  void SetUp() override { disable_info_messages(); }
  void TearDown() override {
    delete scorer_;
    scorer_ = nullptr;
    enable_info_messages();
  }

  void Write(const std::string &text) {
    mw::Package package;
    std::string error;
    ASSERT_TRUE(mw::ParseDescription(text, &package, &error)) << error;
    ASSERT_TRUE(mw::WritePackage(package, dir_.path().string(), &error)) << error;
  }

  ConfigPtr Config(const std::vector<std::pair<std::string, std::string>> &extra, const std::string &feature) {
    ConfigPtr config(AllocConfigInternal());
    AddParameterToConfiguration(config.get(), "obs.NumFeatures", "1", "test", 0);
    AddParameterToConfiguration(config.get(), "obs.Feature0", feature.c_str(), "test", 0);
    for (const auto &[k, v] : extra) AddParameterToConfiguration(config.get(), k.c_str(), v.c_str(), "test", 0);
    return config;
  }

  // A scorer over canned frames; null when it could not be built.
  ObsMixt *Build(const std::vector<std::vector<float>> &frames,
                 const std::vector<std::pair<std::string, std::string>> &extra = {},
                 const std::string &feature = "frame_single_feature:2:1.0:500000000") {
    config_ = Config(extra, feature);
    rep_ = new CannedFrontEndRep(config_.get(), &pool_);
    rep_->AddFeature("frame_single_feature", frames);
    mivra_test::PutCannedFrontEnd(&pool_, config_.get(), "frame_single_feature", rep_);
    Vocabulary *models = nullptr;
    scorer_ = static_cast<ObsMixt *>(ObsMixtBuild(&client_, config_.get(), dir_.File("models/inventory").c_str(),
                                                  dir_.File("models/genone").c_str(), &models));
    if (scorer_ != nullptr) scorer_->InitSentence();
    return scorer_;
  }

  ScaledLogProb Score(const char *name, int t) {
    ObsDistribution *d = scorer_->ObsFindDist(name);
    EXPECT_NE(d, nullptr) << name;
    scorer_->InitFrame(t);
    return d != nullptr ? scorer_->ObsScore(d, t) : 0;
  }

  mivra_test::TempDir dir_;
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  ConfigPtr config_;
  CannedFrontEndRep *rep_ = nullptr;
  ObsMixt *scorer_ = nullptr;
};

TEST_F(MixtureScoring, WorkedScoresOfMaxAndSumModes) {
  Write(kTwoGaussians);
  struct Case {
    const char *sum;
    ScaledLogProb expected;
  } cases[] = {{"false", -5}, {"true", -2}};
  for (const Case &c : cases) {
    ASSERT_NE(Build({{0.0f, 0.0f}}, {{"obs.SumProbs", c.sum}}), nullptr);
    EXPECT_EQ(scorer_->constants[0], -20214);
    EXPECT_EQ(Score("aa-0", 0), c.expected) << "sum " << c.sum;
    const MixtureRecord *r = scorer_->MixtEvalMixture(static_cast<Distribution *>(scorer_->ObsFindDist("aa-0"))->mixtures[0], 0, 0);
    ASSERT_EQ(r->count, 2);
    EXPECT_EQ(r->pairs[0].score, 1834);
    EXPECT_EQ(r->pairs[1].score, -8166);
    delete scorer_;
    scorer_ = nullptr;
  }
}

TEST_F(MixtureScoring, FixedConstantAndFloorOfFarFrames) {
  Write(kTwoGaussians);
  // Natural-log scores far below -10000 are held at the floor before conversion (in float).
  ASSERT_NE(Build({{1000.0f, 1000.0f}}), nullptr);
  const auto *d = static_cast<Distribution *>(scorer_->ObsFindDist("aa-0"));
  scorer_->InitFrame(0);
  const MixtureRecord *r = scorer_->MixtEvalMixture(d->mixtures[0], 0, 0);
  EXPECT_EQ(r->best, -99984784);
  EXPECT_EQ(r->count, 1);
  delete scorer_;
  scorer_ = nullptr;
  ASSERT_NE(Build({{0.0f, 0.0f}}, {{"obs.NormalizationConstant", "-30000"}}), nullptr);
  EXPECT_EQ(scorer_->constants[0], -30000);
}

TEST_F(MixtureScoring, RecordsAreSharedAndAliasModuloCacheFrames) {
  Write(kTwoGaussians);
  std::vector<std::vector<float>> frames;
  for (int t = 0; t < 12; ++t) frames.push_back({0.1f * static_cast<float>(t), 0.0f});
  ASSERT_NE(Build(frames), nullptr);
  EXPECT_EQ(Score("aa-0", 3), Score("aa-1", 3));
  EXPECT_EQ(scorer_->mixtures_evaluated[0], 1);  // the second distribution found the record
  EXPECT_EQ(scorer_->gaussians_evaluated[0], 2);
  Score("aa-0", 11);
  scorer_->ResetObsDistCache();
  Score("aa-1", 3);  // frame 11 took the record of frame 3
  EXPECT_EQ(scorer_->mixtures_evaluated[0], 3);
  // A beam of 0 still keeps the best Gaussian.
  delete scorer_;
  scorer_ = nullptr;
  ASSERT_NE(Build(frames, {}, "frame_single_feature:2:1.0:0"), nullptr);
  Score("aa-0", 5);
  EXPECT_EQ(scorer_->gaussians_kept[0], 1);
}

TEST_F(MixtureScoring, StatisticsReachTheResult) {
  Write(kTwoGaussians);
  ASSERT_NE(Build({{0.0f, 0.0f}, {1.0f, 1.0f}}), nullptr);
  static GaussStats *received = nullptr;
  ObsSetGaussStatsReceiver([](RecResult *, GaussStats *s) {
    received = s;
    return 0;
  });
  for (int t = 0; t < 2; ++t) {
    Score("aa-0", t);
    scorer_->EndFrame();
  }
  int marker;
  scorer_->EndSentence(reinterpret_cast<RecResult *>(&marker));
  ObsSetGaussStatsReceiver(nullptr);
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->frames, 1);  // the last frame number, 1
  EXPECT_EQ(received->mixtures_evaluated, 2);
  EXPECT_EQ(received->gaussians_evaluated, 4);
  EXPECT_NEAR(received->total, 10000.5 * 2 * -1.837877, 2.0);
  delete received;
}

// Reference: every Gaussian in full, no early exit, the best weighted one.
ScaledLogProb Reference(const std::vector<std::vector<float>> &means, const std::vector<std::vector<float>> &vars,
                        const std::vector<int> &weights, const std::vector<float> &x, int constant) {
  LogProb best = 0;
  for (std::size_t k = 0; k < means.size(); ++k) {
    double s = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double d = x[i] - means[k][i];
      s += -0.5 * d * d / vars[k][i] - 0.5 * std::log(vars[k][i]) - 0.9189385;
    }
    const LogProb v = static_cast<LogProb>(kNaturalLogToLogProb * static_cast<float>(s) - static_cast<float>(constant)) -
                      (weights[k] << 10);
    if (k == 0 || v > best) best = v;
  }
  return ToScaledLogProb(best);
}

TEST_F(MixtureScoring, AgreesWithBruteForceOnRandomFrames) {
  std::mt19937 random(21);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f), variance(0.3f, 3.0f);
  std::uniform_int_distribution<int> weight(0, 40);
  constexpr int kMixtures = 4, kGaussians = 3, kDim = 6;
  std::string text = "version 4\nfeature frame_single_feature 3 6 1.0 500000000\n";
  std::vector<std::vector<std::vector<float>>> means(kMixtures), vars(kMixtures);
  std::vector<std::vector<int>> weights(kMixtures);
  auto list = [](const std::vector<float> &v) {
    std::string s;
    for (float f : v) s += " " + std::to_string(f);
    return s;
  };
  for (int m = 0; m < kMixtures; ++m) {
    text += "mixture " + std::to_string(m) + "\n";
    for (int k = 0; k < kGaussians; ++k) {
      std::vector<float> mean(kDim), var(kDim);
      for (int i = 0; i < kDim; ++i) {
        mean[static_cast<std::size_t>(i)] = std::stof(std::to_string(value(random)));
        var[static_cast<std::size_t>(i)] = std::stof(std::to_string(variance(random)));
      }
      means[static_cast<std::size_t>(m)].push_back(mean);
      vars[static_cast<std::size_t>(m)].push_back(var);
      text += "  gaussian 1 mean" + list(mean) + " var" + list(var) + "\n";
    }
  }
  std::string states;
  for (int m = 0; m < kMixtures; ++m) {
    text += "distribution aa-" + std::to_string(m) + " " + std::to_string(m);
    for (int k = 0; k < kGaussians; ++k) {
      weights[static_cast<std::size_t>(m)].push_back(weight(random));
      text += " " + std::to_string(weights[static_cast<std::size_t>(m)].back());
    }
    text += "\n";
    states += " " + std::to_string(m);
  }
  text += "model aa states" + states + " from 0 1 2 3 to 0 1 2 3 logprob -1 -1 -1 -1 exit -1\n";
  Write(text);
  std::vector<std::vector<float>> frames(20, std::vector<float>(kDim));
  for (auto &f : frames)
    for (float &v : f) v = value(random);
  ASSERT_NE(Build(frames, {}, "frame_single_feature:3:1.0:500000000"), nullptr);
  for (int t = 0; t < 20; ++t)
    for (int m = 0; m < kMixtures; ++m) {
      const std::string name = "aa-" + std::to_string(m);
      const ScaledLogProb reference =
          Reference(means[static_cast<std::size_t>(m)], vars[static_cast<std::size_t>(m)],
                    weights[static_cast<std::size_t>(m)], frames[static_cast<std::size_t>(t)], scorer_->constants[0]);
      EXPECT_NEAR(Score(name.c_str(), t), reference, 1) << name << " at " << t;
    }
}

TEST_F(MixtureScoring, BadPackagesFailWithoutEndingTheProcess) {
  Write(kTwoGaussians);
  struct Case {
    const char *what;
    std::string feature;
    std::vector<std::pair<std::string, std::string>> extra;
  } cases[] = {
      {"feature without threshold", "frame_single_feature:2:1.0", {}},
      {"unknown feature", "no_such_feature:2:1.0:1000", {}},
      {"dimension mismatch", "frame_single_feature:2:1.0:1000", {{"x", "y"}}},
  };
  for (const Case &c : cases) {
    config_ = Config(c.extra, c.feature);
    rep_ = new CannedFrontEndRep(config_.get(), &pool_);
    // The dimension case serves three values for Gaussians of two.
    rep_->AddFeature("frame_single_feature", {{0.0f, 0.0f, c.extra.empty() ? 0.0f : 1.0f}});
    mivra_test::PutCannedFrontEnd(&pool_, config_.get(), c.feature.substr(0, c.feature.find(':')).c_str(), rep_);
    Vocabulary *models = nullptr;
    ObsBase *built = ObsMixtBuild(&client_, config_.get(), dir_.File("models/inventory").c_str(),
                                  dir_.File("models/genone").c_str(), &models);
    EXPECT_EQ(built, nullptr) << c.what;
    delete built;
  }
  // A package without its mixtures file, in a pool that has not seen it: the handle reports a
  // non-zero status.
  std::filesystem::remove(dir_.File("models/genone.cd"));
  ResourcePool fresh;
  ResourcePoolClient client(&fresh);
  ConfigPtr config = Config({{"mp.Version", "4"}, {"obs.ObservationMethod", "mixt"}},
                            "frame_single_feature:2:1.0:1000");
  rep_ = new CannedFrontEndRep(config.get(), &fresh);
  rep_->AddFeature("frame_single_feature", {{0.0f, 0.0f}});
  mivra_test::PutCannedFrontEnd(&fresh, config.get(), "frame_single_feature", rep_);
  ObsRegisterScorers();
  int status = 0;
  Vocabulary *models = nullptr;
  {
    Obs obs(&client, config.get(), dir_.File("models/inventory").c_str(), dir_.File("models/genone").c_str(), &models,
            &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(obs.scorer, nullptr);
  }
  ObsSetScorerBuilder("mixt", nullptr);
  ObsSetScorerBuilder("vq", nullptr);
}

TEST_F(MixtureScoring, SecondScorerLoadsFromThePoolWithTheFilesGone) {
  Write(kTwoGaussians);
  ASSERT_NE(Build({{0.0f, 0.0f}}), nullptr);
  const ScaledLogProb first = Score("aa-0", 0);
  ObsMixt *kept = scorer_;
  scorer_ = nullptr;
  std::filesystem::remove(dir_.File("models/genone.cd"));
  std::filesystem::remove(dir_.File("models/genone.mw"));
  ASSERT_NE(Build({{0.0f, 0.0f}}), nullptr);
  EXPECT_EQ(scorer_->loaded, 1);
  EXPECT_EQ(Score("aa-0", 0), first);
  delete kept;
}

}  // namespace
