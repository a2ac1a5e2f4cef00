// The mixture scorer over packages from the package writer and a canned front end: the worked
// scores, the floor, the record cache and its reuse, the normalisation constant, a brute-force
// reference on seeded random frames, and the failures that must not end the process.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "description.h"
#include <filesystem>
#include <limits>

#include "front-end/models/distribution_resource.h"
#include "front-end/models/gauss_stats.h"
#include "front-end/models/gaussian.h"
#include "front-end/scoring/obs.h"
#include "front-end/scoring/obs_mixt.h"
#include "front-end/scoring/obs_vq.h"
#include "package.h"
#include "support/canned_front_end.h"
#include "support/capture.h"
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

// Appends every piece (text built by appending: the release build's string warnings stay quiet).
template <class... Pieces>
void Append(std::string *s, const Pieces &...pieces) {
  ((*s += pieces), ...);
}

// One mixture of two unit-variance Gaussians, at (0, 0) and (1, 1), serves both distributions with
// the same weights of 7. So aa-0 and aa-1 must score alike, and the second one asked for can find
// the first one's mixture record.
constexpr const char kTwoGaussians[] = R"(version 4
feature frame_single_feature 2 2 1.0 500000000
mixture 0
  gaussian 1 mean 0 0 var 1 1
  gaussian 1 mean 1 1 var 1 1
distribution aa-0 0 7 7
distribution aa-1 0 7 7
model aa states 0 1 from 0 0 1 to 0 1 1 logprob -6932 -6932 -6932 exit -6932
)";

// The usual path is Write, which puts a package in dir_, then Build, which loads it through pool_
// with a canned front end, then Score. The fixture owns scorer_ as a raw pointer. A test that
// builds twice has to delete the first scorer or keep its pointer elsewhere.
class MixtureScoring : public ::testing::Test {
 protected:
  void SetUp() override { disable_info_messages(); }
  // Google Test runs this before the fixture's members are destroyed, so the scorer goes while its
  // configuration, client and pool still exist.
  void TearDown() override {
    delete scorer_;
    scorer_ = nullptr;
    enable_info_messages();
  }

  // A failed ASSERT here leaves only this helper, not the test that called it.
  void Write(const std::string &text) {
    mw::Package package;
    std::string error;
    ASSERT_TRUE(mw::ParseDescription(text, &package, &error)) << error;
    ASSERT_TRUE(mw::WritePackage(package, dir_.path().string(), &error)) << error;
  }

  // The extra settings are added after the two basic ones. A repeated name therefore comes later,
  // as when the settings test gives obs.NumFeatures a second time with 7 and expects 7 to count.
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
    // The front end has to be in the pool under the feature's name before the scorer is built,
    // since the builder is handed only the client and the configuration.
    mivra_test::PutCannedFrontEnd(&pool_, config_.get(), "frame_single_feature", rep_);
    Vocabulary *models = nullptr;
    // This overwrites scorer_ without deleting what it held.
    scorer_ = static_cast<ObsMixt *>(ObsMixtBuild(&client_, config_.get(), dir_.File("models/inventory").c_str(),
                                                  dir_.File("models/genone").c_str(), &models));
    // The sentence is opened here, so tests can go straight to InitFrame through Score.
    if (scorer_ != nullptr) scorer_->InitSentence();
    return scorer_;
  }

  // Opens frame t again on every call, even for a second distribution of the same frame. The tests
  // rely on mixture records surviving that. An unknown name is reported as a failure and scores 0,
  // because a fatal assertion cannot be used in a function that returns a value.
  ScaledLogProb Score(const char *name, int t) {
    ObsDistribution *d = scorer_->ObsFindDist(name);
    EXPECT_NE(d, nullptr) << name;
    scorer_->InitFrame(t);
    return d != nullptr ? scorer_->ObsScore(d, t) : 0;
  }

  mivra_test::TempDir dir_;
  ResourcePool pool_;
  // The client takes the pool's address, so pool_ is declared first and destroyed after it.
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
    // The better Gaussian gives 1834 - 7 * 1024 = -5334, about -5.2 in units of 1024, hence -5.
    // The other gives -8166 - 7168 = -15334. Summing adds ln(1 + e^-1) * 10000.5, about 3133, to
    // the better one: -2201, or about -2.1, hence -2.
    EXPECT_EQ(Score("aa-0", 0), c.expected) << "sum " << c.sum;
    const MixtureRecord *r = scorer_->MixtEvalMixture(static_cast<Distribution *>(scorer_->ObsFindDist("aa-0"))->mixtures[0], 0, 0);
    ASSERT_EQ(r->count, 2);
    // On its mean a two-dimensional unit Gaussian has the natural log -1.837877, about -18380 as a
    // LogProb, and subtracting the constant -20214 leaves 1834. The Gaussian at (1, 1) has a
    // squared distance of 2, which costs 1 in natural log, or about 10000 more.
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
  // The floor of -10000 becomes -100005000, and taking off -20214 gives -99984786. Floats of this
  // size are 8 apart, so the result lands on -99984784.
  EXPECT_EQ(r->best, -99984784);
  // The raw scores are about -998003 and -1000002, only 1999 apart. Once the best is raised to
  // -10000, the other lies some 990000 below it, outside the beam of about 49998, and is dropped.
  EXPECT_EQ(r->count, 1);
  delete scorer_;
  scorer_ = nullptr;
  ASSERT_NE(Build({{0.0f, 0.0f}}, {{"obs.NormalizationConstant", "-30000"}}), nullptr);
  // A configured constant replaces the computed -20214 as it stands.
  EXPECT_EQ(scorer_->constants[0], -30000);
}

TEST_F(MixtureScoring, RecordsAreSharedAndAliasModuloCacheFrames) {
  Write(kTwoGaussians);
  std::vector<std::vector<float>> frames;
  for (int t = 0; t < 12; ++t) frames.push_back({0.1f * static_cast<float>(t), 0.0f});
  ASSERT_NE(Build(frames), nullptr);
  // Both distributions use mixture 0 with equal weights, so one record must yield equal scores.
  EXPECT_EQ(Score("aa-0", 3), Score("aa-1", 3));
  EXPECT_EQ(scorer_->mixtures_evaluated[0], 1);  // the second distribution found the record
  EXPECT_EQ(scorer_->gaussians_evaluated[0], 2);
  // The ring has 8 records here, and 11 modulo 8 is 3, so this frame lands on the record of frame
  // 3.
  Score("aa-0", 11);
  // aa-1 was already scored at frame 3. Without the reset, a score kept for the distribution could
  // answer the next call without going to the mixture record, and the count below would prove
  // nothing.
  scorer_->ResetObsDistCache();
  Score("aa-1", 3);  // frame 11 took the record of frame 3
  // The three evaluations are frame 3, frame 11 and frame 3 again.
  EXPECT_EQ(scorer_->mixtures_evaluated[0], 3);
  // A beam of 0 still keeps the best Gaussian.
  delete scorer_;
  scorer_ = nullptr;
  ASSERT_NE(Build(frames, {}, "frame_single_feature:2:1.0:0"), nullptr);
  Score("aa-0", 5);
  // Frame 5 is (0.5, 0), with squared distances of 0.25 and 1.25 from the two means. The second
  // Gaussian is 0.5 worse in natural log, which a beam of zero does not admit.
  EXPECT_EQ(scorer_->gaussians_kept[0], 1);
}

// A look-ahead longer than the records' ring grows the ring, so that a frame scored ahead keeps
// its record until the recurrences read it.
TEST_F(MixtureScoring, LookaheadGrowsTheRecordRing) {
  Write(kTwoGaussians);
  std::vector<std::vector<float>> frames;
  for (int t = 0; t < 12; ++t) frames.push_back({0.1f * static_cast<float>(t), 0.0f});
  ASSERT_NE(Build(frames), nullptr);
  EXPECT_EQ(scorer_->cache_frames, 8);
  scorer_->ObsExtendLookahead(3);
  EXPECT_EQ(scorer_->cache_frames, 8) << "frames t - 1 to t + 3 fit";
  scorer_->ObsExtendLookahead(10);
  // Frames t - 1 to t + 10 are 12 frames, too many for 8 records, and the ring goes to 16.
  EXPECT_EQ(scorer_->cache_frames, 16);
  const ScaledLogProb at3 = Score("aa-0", 3);
  // In a ring of 16, frames 3 and 11 have different records; with 8 they would share one.
  Score("aa-0", 11);
  scorer_->ResetObsDistCache();
  EXPECT_EQ(Score("aa-1", 3), at3);
  // One evaluation for frame 3 and one for frame 11; aa-1 added none.
  EXPECT_EQ(scorer_->mixtures_evaluated[0], 2) << "frame 3 kept its record";
}

TEST_F(MixtureScoring, StatisticsReachTheResult) {
  Write(kTwoGaussians);
  ASSERT_NE(Build({{0.0f, 0.0f}, {1.0f, 1.0f}}), nullptr);
  // Static because the receiver below captures nothing, and a lambda without captures can still
  // write to a static local.
  static GaussStats *received = nullptr;
  ObsSetGaussStatsReceiver([](RecResult *, GaussStats *s) {
    received = s;
    return 0;
  });
  // Each frame is scored first and then closed with EndFrame, and the statistics are handed over
  // only when the sentence ends.
  for (int t = 0; t < 2; ++t) {
    Score("aa-0", t);
    scorer_->EndFrame();
  }
  int marker;
  // The receiver ignores its first argument, so the address of a local stands in for a result.
  scorer_->EndSentence(reinterpret_cast<RecResult *>(&marker));
  // The receiver is removed before the assertions, so that a failing one cannot leave it installed
  // for later tests.
  ObsSetGaussStatsReceiver(nullptr);
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->frames, 1);  // the last frame number, 1
  EXPECT_EQ(received->mixtures_evaluated, 2);
  EXPECT_EQ(received->gaussians_evaluated, 4);
  // Each frame sits exactly on one of the means, so its best natural-log score is just -ln(2 pi) =
  // -1.837877. Two frames make about -36759 as LogProbs, and the tolerance of 2 takes up the
  // rounding to integers.
  EXPECT_NEAR(received->total, 10000.5 * 2 * -1.837877, 2.0);
  // The receiver took over the statistics, so the test frees them.
  delete received;
}

// The paths the reference is checked on.
enum class Path { kPlain, kShortlist, kQuantized, kClustered };

// A seeded random package of 4 mixtures of 3 six-dimensional Gaussians, one distribution per
// mixture, and what the reference needs: the Gaussians' parameters as the scorer should use them,
// and the candidates of each leaf and mixture.
struct RandomPackage {
  static constexpr int kMixtures = 4, kGaussians = 3, kDim = 6, kLeaves = 3, kBins = 16;
  std::string text;
  // The inverse values are reciprocals of standard deviations, not of variances. On the quantized
  // path both tables hold the bin values in place of the drawn ones.
  std::vector<std::vector<std::vector<float>>> means, inverse;  // [m][k][i]
  // Indexed [m][k]. A weight is a cost in steps of 1024 LogProb units, so a larger number means a
  // less likely Gaussian.
  std::vector<std::vector<int>> weights;
  // Holds Gaussian numbers within the mixture. On paths without a shortlist each list is complete,
  // so the reference can be called the same way on all paths.
  std::vector<std::vector<std::vector<int>>> candidates;  // [leaf][m]
};

// Puts a space before every number, the first included, so callers add no separator of their own.
// The numbers carry six decimals.
std::string join(const std::vector<float> &v) {
  std::string s;
  for (float f : v) Append(&s, " ", std::to_string(f));
  return s;
}

// Writes the description text and the reference's tables side by side from the same draws. Any
// value that goes into one has to go into the other in the same form, or the comparison with the
// scorer loses its meaning.
RandomPackage MakeRandom(Path path, unsigned seed) {
  using P = RandomPackage;
  RandomPackage p;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f), variance(0.3f, 3.0f);
  std::uniform_int_distribution<int> weight(0, 40), bit(0, 1);
  p.text = "version 4\nfeature frame_single_feature 3 6 1.0 500000000\n";
  p.means.assign(P::kMixtures, {});
  p.inverse.assign(P::kMixtures, {});
  std::vector<float> mean_bins, inverse_bins;
  // The mean bins run from -2.0 to 1.75 in steps of 0.25, the inverse deviation bins from 0.5 to
  // 2.0 in steps of 0.1. The variances of 0.3 to 3 give inverse deviations of about 0.58 to 1.83,
  // inside that range.
  for (int b = 0; b < P::kBins; ++b) {
    mean_bins.push_back(-2.0f + 0.25f * static_cast<float>(b));
    inverse_bins.push_back(0.5f + 0.1f * static_cast<float>(b));
  }
  for (int m = 0; m < P::kMixtures; ++m) {
    Append(&p.text, "mixture ", std::to_string(m), "\n");
    for (int k = 0; k < P::kGaussians; ++k) {
      std::vector<float> mean(P::kDim), var(P::kDim), inv(P::kDim);
      for (int i = 0; i < P::kDim; ++i) {
        // The description holds six decimals, so the drawn value takes the same trip through text.
        // Otherwise the reference would use 1.23456789 where the package says 1.234568.
        mean[static_cast<std::size_t>(i)] = std::stof(std::to_string(value(random)));
        var[static_cast<std::size_t>(i)] = std::stof(std::to_string(variance(random)));
      }
      // Clustering ties component 0 of every mixture to mixture 0's: the file then holds it once.
      if (path == Path::kClustered && k == 0 && m > 0) {
        mean = p.means[0][0];
        // Only the inverse deviation was stored, so the variance is recovered from it: 0.8 gives 1
        // / 0.64 = 1.5625.
        for (int i = 0; i < P::kDim; ++i) var[static_cast<std::size_t>(i)] = 1.0f / (p.inverse[0][0][static_cast<std::size_t>(i)] * p.inverse[0][0][static_cast<std::size_t>(i)]);
      }
      for (int i = 0; i < P::kDim; ++i) inv[static_cast<std::size_t>(i)] = 1.0f / std::sqrt(var[static_cast<std::size_t>(i)]);
      Append(&p.text, "  gaussian 1 mean", join(mean), " var", join(var), "\n");
      // The text already holds the unquantized parameters, and the scorer maps them to bins
      // itself. Only the reference's copies are replaced here, after the text is written.
      if (path == Path::kQuantized)
        for (int i = 0; i < P::kDim; ++i) {
          mean[static_cast<std::size_t>(i)] = mean_bins[quantize_value(mean[static_cast<std::size_t>(i)], mean_bins.data(), P::kBins)];
          inv[static_cast<std::size_t>(i)] = inverse_bins[quantize_value(inv[static_cast<std::size_t>(i)], inverse_bins.data(), P::kBins)];
        }
      p.means[static_cast<std::size_t>(m)].push_back(mean);
      p.inverse[static_cast<std::size_t>(m)].push_back(inv);
    }
  }
  std::string states, from;
  p.weights.assign(P::kMixtures, {});
  for (int m = 0; m < P::kMixtures; ++m) {
    // Distribution aa-m uses mixture m alone, which lets the test address a mixture by a
    // distribution's name.
    Append(&p.text, "distribution aa-", std::to_string(m), " ", std::to_string(m));
    for (int k = 0; k < P::kGaussians; ++k) {
      p.weights[static_cast<std::size_t>(m)].push_back(weight(random));
      Append(&p.text, " ", std::to_string(p.weights[static_cast<std::size_t>(m)].back()));
    }
    p.text += "\n";
    Append(&states, " ", std::to_string(m));
    Append(&from, " ", std::to_string(m));
  }
  Append(&p.text, "model aa states", states, " from", from, " to", from, " logprob -1 -1 -1 -1 exit -1\n");
  p.candidates.assign(P::kLeaves, std::vector<std::vector<int>>(P::kMixtures));
  if (path == Path::kShortlist) {
    p.text += "shortlist models/sl 3 3 flat-VQ frame_leaf leaf none 3\n";
    for (int leaf = 0; leaf < P::kLeaves; ++leaf)
      for (int m = 0; m < P::kMixtures; ++m) {
        // A random bit admits each Gaussian, and the one whose number equals the leaf is always
        // admitted. That keeps every list non-empty apart from the one excluded on purpose.
        std::string line;
        // Leaf 2 of mixture 3 has no candidate at all.
        for (int k = 0; k < P::kGaussians; ++k)
          if (!(leaf == 2 && m == 3) && (bit(random) != 0 || k == leaf)) {
            p.candidates[static_cast<std::size_t>(leaf)][static_cast<std::size_t>(m)].push_back(k);
            Append(&line, " ", std::to_string(k));
          }
        // An empty list gets no line in the description at all.
        if (!line.empty()) Append(&p.text, "  leaf ", std::to_string(leaf), " ", std::to_string(m), line, "\n");
      }
  } else {
    for (auto &leaf : p.candidates)
      for (auto &list : leaf)
        for (int k = 0; k < P::kGaussians; ++k) list.push_back(k);
  }
  if (path == Path::kQuantized) {
    p.text += "quantization models/gq\n";
    for (int b = 0; b < P::kBins; ++b)
      Append(&p.text, "  bin ", std::to_string(mean_bins[static_cast<std::size_t>(b)]), " ", std::to_string(inverse_bins[static_cast<std::size_t>(b)]), "\n");
  }
  if (path == Path::kClustered) {
    // The shared component counts once and each mixture adds two of its own: 1 + 4 * 2 = 9 unique
    // Gaussians.
    Append(&p.text, "cluster models/cl ", std::to_string(1 + P::kMixtures * (P::kGaussians - 1)), "\n");
    // Number 0 is the shared component, so the others count from 1: mixture 0 has 0, 1, 2, mixture
    // 1 has 0, 3, 4, and mixture 3 ends with 0, 7, 8.
    int next = 1;
    for (int m = 0; m < P::kMixtures; ++m)
      for (int k = 0; k < P::kGaussians; ++k)
        Append(&p.text, "  tie ", std::to_string(m), "-frame_single_feature ", std::to_string(k), " ", std::to_string(k == 0 ? 0 : next++), "\n");
  }
  return p;
}

// Reference: the listed Gaussians in full (no early exit, in double), the floor, the best
// weighted one; a mixture without candidates pays the largest weight on the floor.
ScaledLogProb Reference(const RandomPackage &p, int m, const std::vector<int> &list, const std::vector<float> &x,
                        const std::vector<float> &constants_by_gaussian, int constant) {
  // Turns a natural log into a LogProb with the normalisation constant taken off. With the
  // constant -20214, -1.837877 becomes about 1834. The arithmetic is in float although the scores
  // were summed in double.
  auto adjusted = [&](double s) {
    return static_cast<LogProb>(kNaturalLogToLogProb * static_cast<float>(s) - static_cast<float>(constant));
  };
  // The largest weight, 255, costs 255 * 1024 = 261120 on top of the floor.
  if (list.empty()) return ToScaledLogProb(adjusted(-10000.0) - (255 << 10));
  std::vector<double> raw;
  std::size_t top = 0;
  for (std::size_t j = 0; j < list.size(); ++j) {
    const std::size_t k = static_cast<std::size_t>(list[j]);
    // Starts from the Gaussian's own log constant and takes off half of each squared, scaled
    // distance.
    double s = constants_by_gaussian[k];
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double d = (x[i] - p.means[static_cast<std::size_t>(m)][k][i]) * p.inverse[static_cast<std::size_t>(m)][k][i];
      s -= 0.5 * d * d;
    }
    raw.push_back(s);
    // top is a position in the list, not a Gaussian number, and the strict comparison keeps the
    // earlier entry on a tie.
    if (s > raw[top]) top = j;
  }
  // Only the best Gaussian is raised to the floor.
  if (raw[top] < -10000.0) raw[top] = -10000.0;
  // The kept Gaussians: those within the beam of the best (500000000 LogProb units).
  const double beam = 500000000.0 / 10000.5;
  LogProb best = std::numeric_limits<LogProb>::min();
  for (std::size_t j = 0; j < list.size(); ++j) {
    // The best Gaussian has a gap of 0 and always passes, so best is set at least once.
    if (!(raw[top] - raw[j] < beam)) continue;
    // The beam was applied to unweighted scores; weights count only from here on. A weaker
    // Gaussian with a small weight can therefore win over the raw best.
    const LogProb v = adjusted(raw[j]) - (p.weights[static_cast<std::size_t>(m)][static_cast<std::size_t>(list[j])] << 10);
    if (v > best) best = v;
  }
  return ToScaledLogProb(best);
}

TEST_F(MixtureScoring, PathsAgreeWithBruteForceOnRandomFrames) {
  using P = RandomPackage;
  struct Case {
    const char *what;
    Path path;
    std::vector<std::pair<std::string, std::string>> settings;
  } cases[] = {
      {"plain", Path::kPlain, {}},
      {"shortlist", Path::kShortlist, {{"obs.Shortlist0", "models/sl"}}},
      {"quantized", Path::kQuantized, {{"obs.GaussianQuantization", "models/gq"}, {"rec.GQ", "true"}}},
      {"clustered", Path::kClustered, {{"obs.GaussianCluster", "models/cl"}}},
  };
  unsigned seed = 100;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The seeds run from 101 to 104, so each path gets a package of its own and a failure can be
    // repeated.
    const RandomPackage p = MakeRandom(c.path, ++seed);
    // Each path has its own pool and directory, so nothing loaded for one path can serve the next.
    ResourcePool pool;
    ResourcePoolClient client(&pool);
    mivra_test::TempDir dir;
    {
      mw::Package package;
      std::string error;
      ASSERT_TRUE(mw::ParseDescription(p.text, &package, &error)) << error;
      ASSERT_TRUE(mw::WritePackage(package, dir.path().string(), &error)) << error;
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-2.5f, 2.5f);
    std::vector<std::vector<float>> frames(24, std::vector<float>(P::kDim));
    std::vector<std::vector<float>> leaves;
    for (int t = 0; t < 24; ++t) {
      for (float &v : frames[static_cast<std::size_t>(t)]) v = value(random);
      // Frame 5 lies far from everything: the floor.
      if (t == 5) frames[5].assign(P::kDim, 400.0f);
      // The leaves cycle 1, 2, 0 over the frames, so each leaf meets eight of the 24 frames.
      const int leaf = (t * 7 + 1) % P::kLeaves;
      std::vector<float> f(1);
      // Copies the integer's bits into the float slot. An ordinary conversion would store a
      // different bit pattern.
      std::memcpy(f.data(), &leaf, sizeof leaf);
      leaves.push_back(f);
    }
    std::vector<std::pair<std::string, std::string>> settings;
    // The other settings name files and get the directory in front; rec.GQ is a switch and is
    // passed as it is.
    for (const auto &[k, v] : c.settings) settings.push_back({k, k == "rec.GQ" ? v : dir.File(v)});
    ConfigPtr config = Config(settings, "frame_single_feature:3:1.0:500000000");
    auto *rep = new CannedFrontEndRep(config.get(), &pool);
    rep->AddFeature("frame_single_feature", frames);
    rep->AddFeature("frame_leaf", leaves, 0, P::kLeaves);
    mivra_test::PutCannedFrontEnd(&pool, config.get(), "frame_single_feature", rep);
    Vocabulary *models = nullptr;
    // Declared after the pool, client and configuration, so the scorer is destroyed before them.
    std::unique_ptr<ObsBase> built(ObsMixtBuild(&client, config.get(), dir.File("models/inventory").c_str(),
                                                dir.File("models/genone").c_str(), &models));
    ASSERT_NE(built, nullptr);
    auto *scorer = static_cast<ObsMixt *>(built.get());
    // These three checks make sure the intended path is active. Without them a setting that was
    // ignored would leave the plain path under test.
    EXPECT_EQ(scorer->shortlists[0] != nullptr, c.path == Path::kShortlist);
    EXPECT_EQ(scorer->quantization_on != 0, c.path == Path::kQuantized);
    EXPECT_EQ(scorer->clusters != nullptr, c.path == Path::kClustered);
    scorer->InitSentence();
    for (int t = 0; t < 24; ++t) {
      scorer->InitFrame(t);
      const int before = scorer->gaussians_evaluated[0];
      for (int m = 0; m < P::kMixtures; ++m) {
        std::string name("aa-");
        name += std::to_string(m);
        const auto *d = static_cast<const Distribution *>(scorer->ObsFindDist(name.c_str()));
        ASSERT_NE(d, nullptr);
        std::vector<float> constants;
        // The log constants come from the loaded Gaussians, since the description does not contain
        // them. There is one feature, hence mixtures[0].
        for (int k = 0; k < P::kGaussians; ++k) constants.push_back(d->mixtures[0]->mixture->gaussians[k]->constant);
        const int leaf = (t * 7 + 1) % P::kLeaves;
        const ScaledLogProb reference =
            Reference(p, m, p.candidates[static_cast<std::size_t>(leaf)][static_cast<std::size_t>(m)],
                      frames[static_cast<std::size_t>(t)], constants, scorer->constants[0]);
        // The scorer and the reference round differently, so a final score may differ by one unit.
        EXPECT_NEAR(scorer->ObsScore(d, t), reference, 1) << "mixture " << m << " frame " << t;
      }
      // Component 0 is one unique Gaussian for all four mixtures: scored once a frame.
      if (c.path == Path::kClustered) {
        // 4 * 3 Gaussians less the 3 repeats of component 0 leaves 9 per frame.
        EXPECT_EQ(scorer->gaussians_evaluated[0] - before, P::kMixtures * P::kGaussians - (P::kMixtures - 1)) << t;
      }
    }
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
    // The front end is stored under the text before the first colon, which is the bare feature
    // name.
    mivra_test::PutCannedFrontEnd(&pool_, config_.get(), c.feature.substr(0, c.feature.find(':')).c_str(), rep_);
    Vocabulary *models = nullptr;
    ObsBase *built = ObsMixtBuild(&client_, config_.get(), dir_.File("models/inventory").c_str(),
                                  dir_.File("models/genone").c_str(), &models);
    EXPECT_EQ(built, nullptr) << c.what;
    // Deleting null does nothing; this frees a scorer only if one was built against expectation.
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
  // Obs picks its scorer by the configured method, here mixt, so the builders have to be
  // registered before it is constructed.
  ObsRegisterScorers();
  // Starts at 0, so a non-zero value can only have come from the constructor.
  int status = 0;
  Vocabulary *models = nullptr;
  {
    // The inner scope destroys obs while its client, pool and configuration still exist.
    Obs obs(&client, config.get(), dir_.File("models/inventory").c_str(), dir_.File("models/genone").c_str(), &models,
            &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(obs.scorer, nullptr);
  }
  // Takes the builders out again, because the registration would otherwise outlast this test.
  ObsSetScorerBuilder("mixt", nullptr);
  ObsSetScorerBuilder("vq", nullptr);
}

TEST_F(MixtureScoring, SecondScorerLoadsFromThePoolWithTheFilesGone) {
  Write(kTwoGaussians);
  ASSERT_NE(Build({{0.0f, 0.0f}}), nullptr);
  const ScaledLogProb first = Score("aa-0", 0);
  // The first scorer stays alive while the second is built, and clearing scorer_ keeps Build from
  // losing the pointer.
  ObsMixt *kept = scorer_;
  scorer_ = nullptr;
  // With these files gone, the second build can get the mixtures only from the pool.
  std::filesystem::remove(dir_.File("models/genone.cd"));
  std::filesystem::remove(dir_.File("models/genone.mw"));
  ASSERT_NE(Build({{0.0f, 0.0f}}), nullptr);
  EXPECT_EQ(scorer_->loaded, 1);
  EXPECT_EQ(Score("aa-0", 0), first);
  delete kept;
}

}  // namespace

namespace {

TEST_F(MixtureScoring, SettingsAndTheirMessages) {
  Write(kTwoGaussians);
  struct Case {
    const char *what;
    std::string feature;
    std::vector<std::pair<std::string, std::string>> settings;
    // Fragments that must or must not occur in the captured error output, compared as plain
    // substrings.
    std::vector<std::string> present, absent;
    int cache_frames, threshold;
    bool built;
  } cases[] = {
      {"negative beam", "frame_single_feature:2:1.0:-5", {},
       {"WARNING: ObsMixt :: ObsMixt: illegal beamwidth [-5] for feature frame_single_feature\n",
        "INFO: ObsMixt :: ObsMixt: Maxing mixture probs\n", "INFO: ObsMixt :: ObsMixt: Not Using Grand-Variance weight\n",
        "    frame_single_feature -20214\n"},
       {}, 8, 500000000, true},
      {"cache frames 5", "frame_single_feature:2:1.0:100", {{"obs.CacheFrames", "5"}},
       {"Caching 5 frames of Gaussian probs\n", "Rounding num_gauss_cache_frames up to 8 from 5\n"}, {}, 8, 100, true},
      {"cache frames 8", "frame_single_feature:2:1.0:100", {{"obs.CacheFrames", "8"}}, {}, {"Caching", "Rounding"}, 8,
       100, true},
      {"cache frames 16", "frame_single_feature:2:1.0:100", {{"obs.CacheFrames", "16"}},
       {"Caching 16 frames of Gaussian probs\n"}, {"Rounding"}, 16, 100, true},
      {"second shortlist without a first", "frame_single_feature:2:1.0:100",
       {{"obs.Shortlist0", ""}, {"obs.Shortlist1", "/no/such/list"}},
       {"WARNING: ObsMixt :: ObsMixt: No shortlist specified\n"}, {"Using shortlist"}, 8, 100, true},
      {"tying and grand variance", "frame_single_feature:2:1.0:100",
       {{"obs.TyingMethod", "OTHER"}, {"obs.GrandVarianceSmoothing", "true"}, {"obs.GrandvarianceWeight", "0.5"},
        {"obs.SumProbs", "true"}, {"obs.GaussianWeight", "2.0"}},
       {"Mixture tying method: OTHER\n", "Bad tying method, using default \"ARBITRARY\" tying\n",
        "Using Grand-Variance weight 0.5\n", "Summing mixture probs\n", "Gaussian weight 2\n"},
       {}, 8, 100, true},
      {"seven features", "frame_single_feature:2:1.0:100", {{"obs.NumFeatures", "7"}},
       {"NON-FATAL ERROR: ObsMixt :: ObsMixt: too many features (7) specified, max supported is 6\n"}, {}, 8, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResourcePool pool;
    ResourcePoolClient client(&pool);
    ConfigPtr config = Config({}, c.feature);
    // Added after the settings Config makes, so the case with seven features overrides the count
    // of 1 set there.
    for (const auto &[k, v] : c.settings) AddParameterToConfiguration(config.get(), k.c_str(), v.c_str(), "test", 0);
    auto *rep = new CannedFrontEndRep(config.get(), &pool);
    rep->AddFeature("frame_single_feature", {{0.0f, 0.0f}});
    mivra_test::PutCannedFrontEnd(&pool, config.get(), "frame_single_feature", rep);
    // SetUp silenced informational messages, and several cases expect them, so they are on for the
    // build only.
    enable_info_messages();
    mivra_test::OutputCapture capture;
    Vocabulary *models = nullptr;
    std::unique_ptr<ObsBase> built(ObsMixtBuild(&client, config.get(), dir_.File("models/inventory").c_str(),
                                                dir_.File("models/genone").c_str(), &models));
    // Stopped before the checks, so that the text is complete and failure reports are not captured
    // with it.
    capture.Stop();
    disable_info_messages();
    const std::string &err = capture.err();
    for (const std::string &text : c.present) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    for (const std::string &text : c.absent) EXPECT_EQ(err.find(text), std::string::npos) << text;
    ASSERT_EQ(built != nullptr, c.built);
    if (!c.built) continue;
    auto *scorer = static_cast<ObsMixt *>(built.get());
    EXPECT_EQ(scorer->cache_frames, c.cache_frames);
    EXPECT_EQ(scorer->thresholds[0], c.threshold);
    // Holds even for the case that names a second shortlist, since the first one is empty there.
    EXPECT_TRUE(scorer->shortlist_files.empty());
    // The warning of a negative beam comes once.
    const std::size_t first = err.find("illegal beamwidth");
    if (first != std::string::npos) {
      EXPECT_EQ(err.find("illegal beamwidth", first + 1), std::string::npos);
    }
  }
}

}  // namespace
