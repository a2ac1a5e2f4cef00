// mivra-train: trains the phone models of a package from a synthesised corpus and writes the
// package.
//
//   mivra-train --corpus DIR --dictionary FILE --rate HZ --out PACKAGE_DIR
//               [--gaussians 8] [--iterations 4] [--held-out 50] [--evaluate DIR]...
//
// DIR is a corpus of tools/corpus/make_corpus.py; PACKAGE_DIR must already hold the front-end
// data files. The last --held-out utterances of the corpus are kept out of training. After
// training, the held-out utterances and each --evaluate corpus are read again through the
// written package's configuration, and each frame aligned to a phone is classified by the phone
// whose state scores it best.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "package_output.h"
#include "phone_models.h"
#include "training_data.h"
#include "utilities/config.h"
#include "utilities/messages.h"

namespace {

using namespace trainer;

struct Options {
  std::string corpus, dictionary, out;
  std::vector<std::string> evaluate;
  int rate = 0, gaussians = 8, iterations = 4, held_out = 50;
};

bool Parse(int argc, char **argv, Options *o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--corpus") o->corpus = value;
    else if (key == "--dictionary") o->dictionary = value;
    else if (key == "--out") o->out = value;
    else if (key == "--evaluate") o->evaluate.push_back(value);
    else if (key == "--rate") o->rate = std::atoi(value.c_str());
    else if (key == "--gaussians") o->gaussians = std::atoi(value.c_str());
    else if (key == "--iterations") o->iterations = std::atoi(value.c_str());
    else if (key == "--held-out") o->held_out = std::atoi(value.c_str());
    else return false;
  }
  return argc % 2 == 1 && !o->corpus.empty() && !o->dictionary.empty() && !o->out.empty() && o->rate > 0 &&
         o->gaussians >= 1 && o->gaussians <= 64 && o->iterations >= 1 && o->held_out >= 0;
}

struct Classification {
  long frames = 0, correct = 0, speech = 0, speech_correct = 0;
};

Classification Classify(const PhoneModels &models, const std::vector<Utterance> &utterances) {
  Classification c;
  const int pause = models.model_index(kPause);
  for (const Utterance &u : utterances) {
    const std::vector<int> truth = models.AlignedModels(u);
    for (std::size_t t = 0; t < truth.size(); ++t) {
      int best = -1;
      double best_score = -INFINITY;
      for (int m = 0; m < static_cast<int>(models.models().size()); ++m)
        for (int s = 0; s < kStates; ++s) {
          const double score = models.StateScore(m, s, u.frame(static_cast<int>(t)), true);
          if (score > best_score) best_score = score, best = m;
        }
      ++c.frames;
      c.correct += best == truth[t];
      if (truth[t] != pause) ++c.speech, c.speech_correct += best == truth[t];
    }
  }
  return c;
}

void Report(const char *what, const Classification &c) {
  std::printf("%s: %.1f%% of %ld frames classified as their aligned phone (%.1f%% of %ld speech frames)\n", what,
              c.frames ? 100.0 * c.correct / c.frames : 0.0, c.frames,
              c.speech ? 100.0 * c.speech_correct / c.speech : 0.0, c.speech);
}

int Fail(const std::string &message) {
  std::fprintf(stderr, "mivra-train: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: %s --corpus DIR --dictionary FILE --rate HZ --out PACKAGE_DIR [--gaussians G]"
                 " [--iterations N] [--held-out N] [--evaluate DIR]...\n",
                 argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  o.out = std::filesystem::absolute(o.out).lexically_normal().string();
  while (o.out.size() > 1 && o.out.back() == '/') o.out.pop_back();
  std::string error;
  std::map<std::string, std::vector<std::string>> dictionary;
  std::vector<Utterance> utterances;
  if (!ReadDictionary(o.dictionary, &dictionary, &error) || !ReadCorpusList(o.corpus, &utterances, &error))
    return Fail(error);
  if (static_cast<int>(utterances.size()) <= o.held_out) return Fail("the corpus is no larger than the held-out part");

  VoxiraConfig *config = AllocConfigInternal();
  AddParameterToConfiguration(config, "mp.Version", "4", "trainer", 0);
  for (const auto &[key, value] : FrontEndSettings(o.rate, o.out))
    AddParameterToConfiguration(config, key.c_str(), value.c_str(), "trainer", 0);
  disable_info_messages();
  const bool computed = ComputeFeatures(config, o.corpus, o.rate, &utterances, &error);
  VoxiraConfigFree(config);
  if (!computed) return Fail(error);
  std::vector<Utterance> held(utterances.end() - o.held_out, utterances.end());
  utterances.resize(utterances.size() - o.held_out);
  std::vector<const Utterance *> data;
  long frames = 0;
  for (const Utterance &u : utterances) data.push_back(&u), frames += u.frame_count();
  std::printf("%zu training utterances, %ld frames; %zu held out\n", data.size(), frames, held.size());

  PhoneModels models(dictionary);
  models.FlatStart(data);
  models.EstimateFromEvenSegmentation(data);
  int iteration = 0;
  for (int g = 1;; g *= 2) {
    for (int i = 0; i < o.iterations; ++i) {
      const double average = models.Reestimate(data, true);
      std::printf("iteration %d, %d Gaussians a state: average log-likelihood %.4f a frame\n", ++iteration,
                  models.components(), average);
      std::fflush(stdout);
    }
    if (g * 2 > o.gaussians) break;
    models.Split(g * 2);
  }
  if (!WriteModelPackage(models, o.rate, o.out, &error)) return Fail(error);
  std::printf("wrote %s\n", o.out.c_str());

  // The evaluation reads the audio again through the package's own configuration.
  int status = 0;
  VoxiraConfig *package = VoxiraConfigBuild(o.out.c_str(), &status);
  if (package == nullptr) return Fail("the written package does not load: status " + std::to_string(status));
  for (Utterance &u : held) u.frames.clear();
  if (!ComputeFeatures(package, o.corpus, o.rate, &held, &error)) return Fail(error);
  Report("held-out utterances of the training voices", Classify(models, held));
  for (const std::string &dir : o.evaluate) {
    std::vector<Utterance> other;
    if (!ReadCorpusList(dir, &other, &error) || !ComputeFeatures(package, dir, o.rate, &other, &error))
      return Fail(error);
    Report(("reserved voices (" + dir + ")").c_str(), Classify(models, other));
  }
  VoxiraConfigFree(package);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("training and evaluation took %.0f s\n", seconds);
  return 0;
}
