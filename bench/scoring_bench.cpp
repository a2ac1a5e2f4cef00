// Speed of mixture scoring: a frame of 39 values scored for the 1000 distributions of a package
// of 1000 mixtures of 8 diagonal Gaussians (written by the package writer), with every Gaussian
// a candidate and with a shortlist of 2 candidates per mixture and leaf. Each run reports the
// Gaussians evaluated per second and, measured in the same run over the same means and
// variances, the ratio of its time per Gaussian to that of a plain loop over them laid out
// contiguously (ratio 1 is that loop's speed).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "description.h"
#include "front-end/models/distribution_resource.h"
#include "front-end/features/front_end.h"
#include "front-end/scoring/obs_mixt.h"
#include "package.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {

namespace mw = model_writer;

// Appends every piece (text built by appending: the release build's string warnings stay quiet).
template <class... Pieces>
void Append(std::string *s, const Pieces &...pieces) {
  ((*s += pieces), ...);
}

// The Fixture constructor writes these sizes into the package text, and the plain loop and the
// benchmark index by them. The dimension also appears as the literal 39 in the text's feature
// line, so the two must change together.
constexpr int kDimension = 39;
constexpr int kMixtures = 1000;
constexpr int kGaussians = 8;
// A multiple of kLeaves, so repeating the frames cyclically also repeats the leaves without a
// break.
constexpr int kFrames = 64;
constexpr int kLeaves = 4;

// Frames of the feature and the leaf of each frame, served as a front end.
class FramesRep : public FrontEndRep {
 public:
  // Takes a copy of the frames, so the front end does not depend on the caller's vectors staying
  // alive.
  FramesRep(VoxiraConfig *config, ResourcePool *pool, const std::vector<std::vector<float>> &frames)
      : FrontEndRep(config, pool, 0), frames_(frames) {
    for (int t = 0; t < kFrames; ++t) {
      int leaf = t % kLeaves;
      std::vector<float> f(1);
      // The leaf number is stored as the bit pattern of an int in a one-float frame, not converted
      // to a float. A reader has to take the bits back as an int: leaf 1 is not stored as 1.0f.
      std::memcpy(f.data(), &leaf, sizeof leaf);
      leaves_.push_back(f);
    }
  }
  // The index returned here is the one that get_frame and length receive: 0 for the values, 1 for
  // the leaves, -1 for an unknown name.
  int get_feature_index(FrontEnd *, const char *name, int, int) override {
    if (std::strcmp(name, "frame_single_feature") == 0) return 0;
    return std::strcmp(name, "frame_leaf") == 0 ? 1 : -1;
  }
  float *get_frame(FrontEnd *, int index, int frame) override {
    std::vector<std::vector<float>> &set = index == 0 ? frames_ : leaves_;
    // Frame numbers beyond the stored set wrap around, so frame 70 is served from slot 6. This
    // lets the benchmark count up far past 64.
    return set[static_cast<std::size_t>(frame % kFrames)].data();
  }
  int length(int index) override { return index == 0 ? kDimension : 1; }
  int count_leaves(int) override { return kLeaves; }

 private:
  std::vector<std::vector<float>> frames_;
  std::vector<std::vector<float>> leaves_;
};

// Builds in one pass the package on disk and the arrays of the plain loop, so that both scorers
// work on the same Gaussians. Gaussian k of mixture m starts at (m * 8 + k) * 39 in means and
// variances.
struct Fixture {
  Fixture() {
    disable_info_messages();
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/mivra-scoring-bench-XXXXXX";
    dir = mkdtemp(pattern);
    // The fixed seed gives the same means, variances and frames in each run, which keeps results
    // comparable.
    std::mt19937 random(1000);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f), variance(0.5f, 2.0f);
    std::string text = "version 4\nfeature frame_single_feature 8 39 1.0 500000000\n";
    means.resize(static_cast<std::size_t>(kMixtures * kGaussians * kDimension));
    variances.resize(means.size());
    std::size_t at = 0;
    for (int m = 0; m < kMixtures; ++m) {
      Append(&text, "mixture ", std::to_string(m), "\n");
      for (int k = 0; k < kGaussians; ++k) {
        std::string mean = " mean", var = " var";
        for (int i = 0; i < kDimension; ++i, ++at) {
          // Rounding to three decimals makes the six decimals printed by to_string enough to carry
          // the value: 0.1234567 becomes 0.123 and is written as 0.123000. Without it the text and
          // the arrays could hold different numbers.
          means[at] = std::round(value(random) * 1000.0f) / 1000.0f;
          variances[at] = std::round(variance(random) * 1000.0f) / 1000.0f;
          Append(&mean, " ", std::to_string(means[at]));
          Append(&var, " ", std::to_string(variances[at]));
        }
        Append(&text, "  gaussian 1", mean, var, "\n");
      }
    }
    for (int m = 0; m < kMixtures; ++m) {
      // The name is the one BM_ScoreFrame looks up later, such as "p17-0" for mixture 17.
      Append(&text, "distribution p", std::to_string(m), "-0 ", std::to_string(m), " 1 2 3 4 5 6 7 8\n");
      Append(&text, "model p", std::to_string(m), " states ", std::to_string(m), " from 0 to 0 logprob -1 exit -1\n");
    }
    text += "shortlist models/sl 3 4 flat-VQ frame_leaf vq none 8\n";
    // Writes 4 * 1000 lines, one per leaf and mixture. The two candidates lie three apart modulo
    // 8, so they always differ: leaf 1 and mixture 6 give 7 and 2.
    for (int p = 0; p < kLeaves; ++p)
      for (int m = 0; m < kMixtures; ++m)
        Append(&text, "  leaf ", std::to_string(p), " ", std::to_string(m), " ", std::to_string((p + m) % 8), " ", std::to_string((p + m + 3) % 8), "\n");
    mw::Package package;
    std::string error;
    // Nothing can be measured without the package, so a failure ends the program instead of
    // skipping a run.
    if (!mw::ParseDescription(text, &package, &error) || !mw::WritePackage(package, dir, &error)) {
      std::fprintf(stderr, "package: %s\n", error.c_str());
      std::abort();
    }
    frames.assign(kFrames, std::vector<float>(kDimension));
    for (auto &f : frames)
      for (float &v : f) v = value(random);
    // The plain loop's layout: means, inverse variances and constants, one Gaussian after another.
    inverse_variances.resize(variances.size());
    constants.resize(static_cast<std::size_t>(kMixtures * kGaussians));
    // Collects the part of the log density that does not depend on the frame, so the loop only
    // adds it. A Gaussian with all variances 1 gets 39 * -0.9189385, about -35.84.
    for (std::size_t g = 0; g < constants.size(); ++g) {
      float c = 0.0f;
      for (int i = 0; i < kDimension; ++i) {
        const float v = variances[g * kDimension + static_cast<std::size_t>(i)];
        // Storing the reciprocal turns the division per value into a multiplication in the timed
        // loop.
        inverse_variances[g * kDimension + static_cast<std::size_t>(i)] = 1.0f / v;
        c += -0.5f * std::log(v) - 0.9189385f;
      }
      constants[g] = c;
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }

  std::string dir;
  std::vector<float> means, variances, inverse_variances, constants;
  std::vector<std::vector<float>> frames;
};

// Built on the first call and shared by both benchmark runs. BM_ScoreFrame calls it before its
// clock starts, so writing the package is not timed, and the directory is removed when the program
// exits.
Fixture &fixture() {
  static Fixture f;
  return f;
}

// The plain loop: every Gaussian of every mixture in full, the best of each mixture kept. Seconds
// per Gaussian.
double plain_loop_seconds_per_gaussian(int rounds) {
  const Fixture &f = fixture();
  const auto start = std::chrono::steady_clock::now();
  float total = 0.0f;
  for (int r = 0; r < rounds; ++r) {
    const float *x = f.frames[static_cast<std::size_t>(r % kFrames)].data();
    for (int m = 0; m < kMixtures; ++m) {
      // A start value far below the scores that these means, variances and frames can give, so the
      // first Gaussian replaces it.
      float best = -1e30f;
      for (int k = 0; k < kGaussians; ++k) {
        const std::size_t g = static_cast<std::size_t>(m * kGaussians + k);
        const float *mean = &f.means[g * kDimension];
        const float *iv = &f.inverse_variances[g * kDimension];
        float sum = 0.0f;
        for (int i = 0; i < kDimension; ++i) {
          const float d = x[i] - mean[i];
          sum += d * d * iv[i];
        }
        const float s = f.constants[g] - 0.5f * sum;
        best = s > best ? s : best;
      }
      total += best;
    }
  }
  // Uses the sum, since otherwise the compiler could drop the whole loop as having no effect.
  benchmark::DoNotOptimize(total);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Each round scores 8000 Gaussians, so the 200 rounds asked for below average over 1.6 million.
  return elapsed.count() / (static_cast<double>(rounds) * kMixtures * kGaussians);
}

// Registers a front end in a pool, builds a scorer from the package files, and times one frame per
// iteration over all distributions. The argument chooses whether the shortlist is configured.
// Building and name lookup stay outside the timed loop.
void BM_ScoreFrame(benchmark::State &state) {
  Fixture &f = fixture();
  const bool shortlist = state.range(0) != 0;
  ResourcePool pool;
  // Declared after the pool it points to, so it is destroyed before it.
  ResourcePoolClient client(&pool);
  VoxiraConfig *config = AllocConfigInternal();
  AddParameterToConfiguration(config, "obs.NumFeatures", "1", "bench", 0);
  // Repeats the name and numbers of the feature line in the package text.
  AddParameterToConfiguration(config, "obs.Feature0", "frame_single_feature:8:1.0:500000000", "bench", 0);
  const std::string sl = f.dir + "/models/sl";
  if (shortlist) AddParameterToConfiguration(config, "obs.Shortlist0", sl.c_str(), "bench", 0);
  {
    FrontEnd *front_end = new FrontEnd(new FramesRep(config, &pool, f.frames));
    ResourceType<FrontEnd> holder(&front_end);
    // Must come before ObsMixtBuild, which is handed the pool client and not the front end itself.
    client.Put(holder, FrontEnd::identifier(config, "frame_single_feature").c_str());
  }
  Vocabulary *models = nullptr;
  ObsBase *built = ObsMixtBuild(&client, config, (f.dir + "/models/inventory").c_str(),
                                (f.dir + "/models/genone").c_str(), &models);
  if (built == nullptr) {
    state.SkipWithError("the scorer could not be built");
    VoxiraConfigFree(config);
    return;
  }
  // The cast is unchecked and relies on ObsMixtBuild returning an ObsMixt.
  auto *scorer = static_cast<ObsMixt *>(built);
  std::vector<const ObsDistribution *> dists;
  for (int m = 0; m < kMixtures; ++m) {
    std::string name("p");
    Append(&name, std::to_string(m), "-0");
    dists.push_back(scorer->ObsFindDist(name.c_str()));
  }
  scorer->InitSentence();
  int t = 0;
  long long evaluated = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scorer->InitFrame(t);
    // Read after InitFrame and subtracted after the evaluations, so only the Gaussians of this
    // frame's Eval calls are added.
    const int before = scorer->gaussians_evaluated[0];
    ScaledLogProb sum = 0;
    for (const ObsDistribution *d : dists) sum += scorer->Eval(d, t, 1);
    benchmark::DoNotOptimize(sum);
    evaluated += scorer->gaussians_evaluated[0] - before;
    scorer->EndFrame();
    // The wrap at 1048576 is a multiple of 64, so the cycle of frames and leaves continues
    // unbroken while a new sentence begins.
    if (++t == 1 << 20) {
      t = 0;
      scorer->InitSentence();
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // The guard keeps the division defined when no Gaussian was counted.
  const double ours = elapsed.count() / static_cast<double>(evaluated > 0 ? evaluated : 1);
  const double plain = plain_loop_seconds_per_gaussian(200);
  state.counters["gaussians_per_s"] = benchmark::Counter(static_cast<double>(evaluated), benchmark::Counter::kIsRate);
  state.counters["gaussians_per_frame"] = static_cast<double>(evaluated) / static_cast<double>(state.iterations());
  state.counters["plain_loop_gaussians_per_s"] = 1.0 / plain;
  // Both values are seconds per Gaussian, so below 1 is faster than the plain loop: 2 ns against 4
  // ns gives 0.5.
  state.counters["ratio_to_plain_loop"] = ours / plain;
  delete scorer;
  VoxiraConfigFree(config);
}
BENCHMARK(BM_ScoreFrame)->Arg(0)->Arg(1)->ArgName("shortlist")->Unit(benchmark::kMicrosecond);

}  // namespace
