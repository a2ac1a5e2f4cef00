/*
 * Trains mixtures from seeded synthetic frames and checks the steps that training is made of.
 * Training from scratch is judged by the clusters it recovers and by repeatability under one seed;
 * pruning, replacement of weak Gaussians and reestimation are also called directly on small
 * mixtures built by hand. The adaptation tests move a copy of a prior towards frames or towards
 * statistics gathered beforehand. Output is captured throughout the training tests, since several
 * behaviours show up as printed lines.
 */
#include "verifier/evcv_training.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/sv_mixtures.h"
#include "verifier/evcv.h"
#include "verifier/evcv_reestimate.h"

namespace {

using mivra_test::EvcvPtr;
using mivra_test::FrameSet;
using mivra_test::OutputCapture;

// Puts a in the even dimensions and b in the odd ones, so Center(3, 3, -2) is {3, -2, 3}.
std::vector<float> Center(int D, float a, float b) {
  std::vector<float> c(static_cast<std::size_t>(D));
  for (int d = 0; d < D; ++d) c[static_cast<std::size_t>(d)] = d % 2 == 0 ? a : b;
  return c;
}

// Three clusters with 1000 frames in total, so the counts 500, 300 and 200 translate directly into
// expected weights 0.5, 0.3 and 0.2. The fixed seed gives each instance the same frames.
struct Clusters {
  FrameSet frames;
  std::vector<std::vector<float>> centers;
  std::vector<int> counts{500, 300, 200};
  Clusters() {
    centers = {Center(13, 0.0f, 0.0f), Center(13, 3.0f, -2.0f), Center(13, -3.0f, 2.5f)};
    mivra_test::AddClusters(&frames, centers, counts, 0.4f, 42);
  }
};

// Creates a new generator per call, so a run depends on the seed and the frames and not on earlier
// runs. The printed text is handed out through out when the caller asks for it; the result may be
// null if training refuses.
EvcvPtr Train(const Clusters &c, std::uint32_t seed, std::string *out = nullptr) {
  SvRandom random(seed);
  OutputCapture capture;
  EvcvPtr e(evcv_train_from_scratch(c.frames.data(), c.frames.size(), 3, 10, 10, 0, 0.3f, &random));
  capture.Stop();
  if (out != nullptr) *out = capture.out();
  return e;
}

TEST(EvcvTraining, FromScratchRecoversThreeClusters) {
  Clusters c;
  std::string out;
  EvcvPtr e = Train(c, 1, &out);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->m, 3);
  // Training does not promise an order of Gaussians, so each cluster is first matched to the
  // Gaussian with the smallest summed absolute distance, and the tolerances are applied to that
  // one.
  for (std::size_t k = 0; k < c.centers.size(); ++k) {
    // The Gaussian nearest to the cluster's center.
    int nearest = 0;
    float best = 1e30f;
    for (int g = 0; g < 3; ++g) {
      float dist = 0.0f;
      for (int d = 0; d < 13; ++d) dist += std::fabs(e->gaussians[g]->mean[d] - c.centers[k][static_cast<std::size_t>(d)]);
      if (dist < best) {
        best = dist;
        nearest = g;
      }
    }
    for (int d = 0; d < 13; ++d)
      EXPECT_NEAR(e->gaussians[nearest]->mean[d], c.centers[k][static_cast<std::size_t>(d)], 0.1) << "cluster " << k;
    EXPECT_NEAR(e->weights[nearest], c.counts[k] / 1000.0, 0.05);
    // The clusters were drawn with deviation 0.4, and 0.4 squared is 0.16.
    EXPECT_NEAR(e->gaussians[nearest]->variances[0], 0.16, 0.05);
  }
  // Iterations count from 0, so ten of them print 0 to 9, and the check after the loop rules out
  // an eleventh. The newline in the pattern stops a search for 1 from matching 10.
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(out.find("Starting Gaussian Iteration " + std::to_string(i) + "\n"), std::string::npos) << i;
  EXPECT_EQ(out.find("Starting Gaussian Iteration 10"), std::string::npos);
}

// Compares raw bytes of weights, means and variances, so even a last-bit difference counts. The
// dimension is read from a alone; both mixtures must have the same one. Constants and log weights
// are left out.
bool SameBits(const EXT_VECTOR_OF_CD_VECTORS *a, const EXT_VECTOR_OF_CD_VECTORS *b) {
  if (a->m != b->m) return false;
  const std::size_t G = static_cast<std::size_t>(a->m);
  if (std::memcmp(a->weights, b->weights, G * sizeof(float)) != 0) return false;
  for (int g = 0; g < a->m; ++g) {
    const std::size_t D = static_cast<std::size_t>(a->gaussians[g]->n);
    if (std::memcmp(a->gaussians[g]->mean, b->gaussians[g]->mean, D * sizeof(float)) != 0) return false;
    if (std::memcmp(a->gaussians[g]->variances, b->gaussians[g]->variances, D * sizeof(float)) != 0) return false;
  }
  return true;
}

TEST(EvcvTraining, OneSeedGivesOneMixture) {
  Clusters c;
  EvcvPtr a = Train(c, 99);
  EvcvPtr b = Train(c, 99);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(SameBits(a.get(), b.get()));
}

// The refused pairs are one frame for one Gaussian, no frames, fewer frames than Gaussians, and no
// Gaussians. No case asks for more than the three frames that exist.
TEST(EvcvTraining, TooFewFramesAreRefused) {
  FrameSet frames;
  mivra_test::AddClusters(&frames, {{0.0f, 1.0f}}, {3}, 0.5f, 1);
  struct Case {
    int n;
    int G;
  } cases[] = {{1, 1}, {0, 1}, {3, 4}, {3, 0}};
  for (const Case &k : cases) {
    OutputCapture capture;
    EXPECT_EQ(evcv_train_from_scratch(frames.data(), k.n, k.G, 2, 2, 0, 0.3f, nullptr), nullptr) << k.n << " " << k.G;
    capture.Stop();
    EXPECT_NE(capture.err().find("Too few frames"), std::string::npos);
  }
  // Two frames for two Gaussians are enough.
  OutputCapture capture;
  // Shows the limit from the accepted side, and that a null generator is allowed when training
  // does run.
  EvcvPtr e(evcv_train_from_scratch(frames.data(), 2, 2, 2, 2, 0, 0.3f, nullptr));
  EXPECT_NE(e, nullptr);
}

// Four Gaussians, one of them far from every frame.
EvcvPtr WithAnIdleGaussian() {
  EvcvPtr e(evcv_create(4, 2, 1));
  mivra_test::SetGaussian(e.get(), 0, {0.0f, 0.0f}, {0.3f, 0.3f});
  mivra_test::SetGaussian(e.get(), 1, {0.5f, 0.5f}, {0.3f, 0.3f});
  mivra_test::SetGaussian(e.get(), 2, {-0.5f, 0.5f}, {0.3f, 0.3f});
  mivra_test::SetGaussian(e.get(), 3, {100.0f, 100.0f}, {0.3f, 0.3f});
  return e;
}

// Follows Gaussian 3 through both steps. At (100, 100) with variance 0.3 it lies roughly 20000 /
// 0.6, about 33000, below the others in log score, so no frame gives it any share. Pruning zeroes
// its weight but keeps its slot, and replacement later fills that slot from the strongest
// Gaussian.
TEST(EvcvTraining, GaussianWithoutDataIsPrunedThenGivenHalfAStrongWeight) {
  FrameSet frames;
  mivra_test::AddClusters(&frames, {{0.0f, 0.0f}, {0.5f, 0.5f}}, {200, 100}, 0.3f, 8);
  EvcvPtr e = WithAnIdleGaussian();
  SvRandom random(3);
  OutputCapture capture;
  evcv_em_iterations(frames.data(), frames.size(), e.get(), 1, 0, 0, 0.0f, 0.0f, &random);
  capture.Stop();
  EXPECT_NE(capture.err().find("Pruned continuous distribution that had no training data"), std::string::npos);
  EXPECT_EQ(e->weights[3], 0.0f);
  EXPECT_FLOAT_EQ(e->log_weights[3], std::log(1e-20f));
  // Looked up before the replacement, which halves this weight and may make another Gaussian the
  // strongest.
  int strongest = static_cast<int>(std::max_element(e->weights, e->weights + 4) - e->weights);
  const float strong = e->weights[strongest];
  OutputCapture replace;
  evcv_replace_weak_gaussians(e.get(), 0.3f, &random);
  replace.Stop();
  EXPECT_NE(replace.out().find("Replacing gaussian   3 with gaussian   " + std::to_string(strongest)), std::string::npos);
  // The donor splits its weight evenly, so the total is unchanged: 0.6 and 0 would become 0.3 and
  // 0.3.
  EXPECT_FLOAT_EQ(e->weights[3], strong / 2);
  EXPECT_FLOAT_EQ(e->weights[strongest], strong / 2);
  // The copied mean is shifted a little so that the two Gaussians can part in later training; the
  // bound is 0.05 x 0.5477 + 0.001, about 0.028. The variances are copied unchanged.
  EXPECT_NEAR(e->gaussians[3]->mean[0], e->gaussians[strongest]->mean[0], 0.05 * std::sqrt(0.3) + 1e-3);
  EXPECT_EQ(e->gaussians[3]->variances[1], e->gaussians[strongest]->variances[1]);
}

TEST(EvcvTraining, ReplacementNeverRunsForFractionZeroOrOneGaussian) {
  EvcvPtr e = WithAnIdleGaussian();
  mivra_test::SetWeights(e.get(), {0.5f, 0.3f, 0.2f, 0.0f});
  OutputCapture capture;
  evcv_replace_weak_gaussians(e.get(), 0.0f, nullptr);
  EvcvPtr one(evcv_create(1, 2, 1));
  // A single Gaussian has no donor, so nothing is replaced however small its weight. The weight
  // still ends at 1, because the call normalises.
  mivra_test::SetWeights(one.get(), {1e-9f});
  evcv_replace_weak_gaussians(one.get(), 1.0f, nullptr);
  capture.Stop();
  EXPECT_EQ(capture.out().find("Replacing"), std::string::npos);
  EXPECT_EQ(e->weights[3], 0.0f);
  EXPECT_EQ(e->gaussians[3]->mean[0], 100.0f);
  EXPECT_FLOAT_EQ(one->weights[0], 1.0f);
}

// Three of four weights are tiny and the fraction is 1, yet a single replacement is printed: the
// limit on position decides, not the weight.
TEST(EvcvTraining, ReplacementTouchesAtMostTheLowerHalf) {
  EvcvPtr e(evcv_create(4, 1, 1));
  mivra_test::SetWeights(e.get(), {0.97f, 0.01f, 0.01f, 0.01f});
  OutputCapture capture;
  evcv_replace_weak_gaussians(e.get(), 1.0f, nullptr);
  capture.Stop();
  // Positions 3 and 2 are above G / 2 = 2; position 2 is not.
  EXPECT_EQ(mivra_test::SplitLines(capture.out()).size(), 1u);
}

// Four identical frames have no spread: the mean square 4 minus the squared mean 4 is 0. Training
// then falls back on the old variance times 0.25, so 0.4 becomes 0.1, while the mean still moves
// to 2.
TEST(EvcvReestimate, TrainingWarnsAndScalesAnUnderflowingVariance) {
  EvcvPtr e(evcv_create(1, 2, 1));
  mivra_test::SetGaussian(e.get(), 0, {0.0f, 0.0f}, {0.4f, 0.4f});
  const float x[2] = {2.0f, 1.0f};
  for (int i = 0; i < 4; ++i) cont_dist_accumulate(e->gaussians[0], x, 1.0f);
  // Copied after accumulating and before the first reestimation, so both functions start from the
  // same statistics.
  EvcvPtr silent(evcv_copy(e.get()));
  OutputCapture capture;
  reestimate_continous_distribution(e->gaussians[0]);
  capture.Stop();
  EXPECT_NE(capture.err().find("Sigma computation underflow, scaling variance by 0.250000"), std::string::npos);
  EXPECT_FLOAT_EQ(e->gaussians[0]->variances[0], 0.1f);
  EXPECT_FLOAT_EQ(e->gaussians[0]->mean[0], 2.0f);
  EXPECT_TRUE(std::isfinite(e->gaussians[0]->constant));

  OutputCapture quiet;
  // The similarly named function treats the same underflow differently: it prints nothing, sets
  // the variance to 1e-20 and returns 1. A null Gaussian gives 0.
  EXPECT_EQ(ReestimateContinousDistribution(silent->gaussians[0]), 1);
  quiet.Stop();
  EXPECT_EQ(quiet.err(), "");
  EXPECT_EQ(silent->gaussians[0]->variances[1], 1e-20f);
  EXPECT_EQ(ReestimateContinousDistribution(nullptr), 0);
}

// Adaptation mixes frames and prior by alpha = n / (n + relevance). With 400 frames and relevance
// 1e-6 alpha is practically 1, so Gaussian 0 takes the mean and variance of the frames; Gaussian 1
// sits at 50, sees nothing and stays with the prior.
TEST(EvcvAdapt, UnseenGaussianKeepsThePriorAndSmallRelevanceFollowsTheFrames) {
  EvcvPtr prior(evcv_create(2, 3, 1));
  mivra_test::SetGaussian(prior.get(), 0, {0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f});
  mivra_test::SetGaussian(prior.get(), 1, {50.0f, 50.0f, 50.0f}, {0.7f, 0.3f, 0.6f});
  FrameSet frames;
  mivra_test::AddClusters(&frames, {{0.4f, -0.2f, 0.1f}}, {400}, 0.3f, 17);
  // The reference is the mean of the drawn frames, not the cluster center, because a tolerance of
  // 1e-4 is tighter than the sampling error of 400 frames.
  std::vector<double> mean(3, 0.0);
  for (int i = 0; i < frames.size(); ++i)
    for (int d = 0; d < 3; ++d) mean[static_cast<std::size_t>(d)] += frames[i]->values[d] / frames.size();

  EvcvPtr t(evcv_copy(prior.get()));
  EXPECT_EQ(evcv_adapt(frames.data(), frames.size(), t.get(), prior.get(), 0, 1e-6f, 0, 1, 1, 1), 0);
  for (int d = 0; d < 3; ++d) {
    EXPECT_NEAR(t->gaussians[0]->mean[d], mean[static_cast<std::size_t>(d)], 1e-4);
    EXPECT_NEAR(t->gaussians[0]->variances[d], 0.09, 0.02);
    EXPECT_EQ(t->gaussians[1]->mean[d], 50.0f);
    EXPECT_NEAR(t->gaussians[1]->variances[d], prior->gaussians[1]->variances[d], 1e-5);
  }
  EXPECT_NEAR(t->weights[0] + t->weights[1], 1.0, 1e-6);

  // A large relevance factor keeps the prior.
  EvcvPtr slow(evcv_copy(prior.get()));
  // Here alpha is 400 / 1000400, about 0.0004, which moves a mean of 0 towards 0.4 by only
  // 0.00016.
  EXPECT_EQ(evcv_adapt(frames.data(), frames.size(), slow.get(), prior.get(), 0, 1e6f, 1, 1, 1, 1), 0);
  EXPECT_NEAR(slow->gaussians[0]->mean[0], 0.0, 1e-3);
}

TEST(EvcvAdapt, AcceptsStatisticsAndRefusesAnotherShape) {
  EvcvPtr prior = mivra_test::RandomMixture(2, 2, 5);
  EvcvPtr stats(evcv_copy(prior.get()));
  // The copy supplies the shape and parameters; its counts must start from zero before the ten
  // frames are added.
  evcv_clear_statistics(stats.get());
  const float x[2] = {1.0f, 2.0f};
  for (int i = 0; i < 10; ++i) {
    cont_dist_accumulate(stats->gaussians[0], x, 1.0f);
    // The occupancy is counted in the Gaussian by the call above and in the mixture by hand; both
    // levels are filled.
    stats->occupancies[0] += 1.0f;
    stats->total_occupancy += 1.0f;
  }
  EvcvPtr t(evcv_copy(prior.get()));
  // With the flag set to 1 the statistics come from the fourth argument, so the frame pointer may
  // be null and the count 0.
  EXPECT_EQ(evcv_adapt(nullptr, 0, t.get(), stats.get(), 1, 10.0f, 0, 1, 1, 1), 0);
  // alpha = 10 / (10 + 10).
  EXPECT_NEAR(t->gaussians[0]->mean[1], 0.5 * 2.0 + 0.5 * prior->gaussians[0]->mean[1], 1e-5);
  EXPECT_NEAR(t->gaussians[1]->mean[1], prior->gaussians[1]->mean[1], 1e-6);

  EvcvPtr other = mivra_test::RandomMixture(3, 2, 6);
  EvcvPtr u(evcv_copy(prior.get()));
  OutputCapture capture;
  // Three Gaussians cannot adapt a mixture of two. The call returns 1 and leaves the target as it
  // was.
  EXPECT_EQ(evcv_adapt(nullptr, 0, u.get(), other.get(), 1, 10.0f, 0, 1, 1, 1), 1);
  capture.Stop();
  EXPECT_EQ(u->gaussians[0]->mean[0], prior->gaussians[0]->mean[0]);
}

// Squares near 1e6 swallow a variance of 1e-12: even doubles are about 1e-10 apart there. The
// difference of mean square and squared mean can therefore land at or below 0, and the floor of
// 1e-20 keeps the inverse deviation and the constant finite.
TEST(EvcvAdapt, VarianceIsFlooredWhenRoundingTakesItBelowZero) {
  EvcvPtr prior(evcv_create(1, 1, 1));
  mivra_test::SetGaussian(prior.get(), 0, {1000.0f}, {1e-12f});
  FrameSet frames;
  frames.Add({1000.0f});
  frames.Add({1000.0f});
  EvcvPtr t(evcv_copy(prior.get()));
  evcv_adapt(frames.data(), frames.size(), t.get(), prior.get(), 0, 1.0f, 0, 1, 1, 1);
  EXPECT_GE(t->gaussians[0]->variances[0], 1e-20f);
  EXPECT_TRUE(std::isfinite(t->gaussians[0]->inverse_deviations[0]));
  EXPECT_TRUE(std::isfinite(t->gaussians[0]->constant));
}

}  // namespace
