// mivra-train: trains the phone models of a package from a synthesised corpus (and recorded
// speech beside it) and writes the package.
//
//   mivra-train --corpus DIR [--corpus DIR]... --dictionary FILE --rate HZ --out PACKAGE_DIR
//               [--gaussians 8] [--iterations 4] [--held-out 50] [--evaluate DIR]...
//
// The Gaussians a state double up to --gaussians while the held-out utterances' likelihood rises
// by at least 0.1 a frame with each doubling; the models of the best held-out likelihood are
// written.
//
// DIR is a corpus of tools/corpus/make_corpus.py or prompts.py; PACKAGE_DIR must already hold the
// front-end data files. A corpus with a dictionary.txt of its own adds its words (and phones) to
// --dictionary's for training; the package carries the models of --dictionary's phones only, so
// that phones trained for other languages' sounds never reach it. The last --held-out utterances
// of the first corpus are kept out of training. After
// training, the held-out utterances and each --evaluate corpus are read again through the
// written package's configuration, and each frame aligned to a phone is classified by the phone
// whose state the library's scorer scores best.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library_scoring.h"
#include "package_output.h"
#include "phone_models.h"
#include "training_data.h"
#include "utilities/config.h"
#include "utilities/messages.h"

namespace {

using namespace trainer;

struct Options {
  std::string dictionary, out;
  std::vector<std::string> corpora, evaluate;
  int rate = 0, gaussians = 8, iterations = 4, held_out = 50;
  ContextOptions contexts;
  bool with_contexts = false;
};

bool Parse(int argc, char **argv, Options *o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--corpus") o->corpora.push_back(value);
    else if (key == "--dictionary") o->dictionary = value;
    else if (key == "--out") o->out = value;
    else if (key == "--evaluate") o->evaluate.push_back(value);
    else if (key == "--rate") o->rate = std::atoi(value.c_str());
    else if (key == "--gaussians") o->gaussians = std::atoi(value.c_str());
    else if (key == "--iterations") o->iterations = std::atoi(value.c_str());
    else if (key == "--held-out") o->held_out = std::atoi(value.c_str());
    else if (key == "--contexts") o->with_contexts = true, o->contexts.least_instances = std::atoi(value.c_str());
    else if (key == "--context-prior") o->contexts.prior_frames = std::atof(value.c_str());
    else if (key == "--cross-word") o->contexts.cross_word = value == "yes";
    else if (key == "--context-gaussians") o->contexts.own_gaussians_least = std::atol(value.c_str());
    else if (key == "--context-gaussian-prior") o->contexts.gaussian_prior_frames = std::atof(value.c_str());
    else return false;
  }
  return argc % 2 == 1 && !o->corpora.empty() && !o->dictionary.empty() && !o->out.empty() && o->rate > 0 &&
         o->gaussians >= 1 && o->gaussians <= 64 && o->iterations >= 1 && o->held_out >= 0 &&
         o->contexts.least_instances >= 1 && o->contexts.prior_frames >= 0 &&
         o->contexts.own_gaussians_least >= 0 && o->contexts.gaussian_prior_frames >= 0;
}

void Report(const std::string &what, const Classification &c) {
  std::printf("%s: %.1f%% of %ld frames classified as their aligned phone (%.1f%% of %ld speech frames)\n", what.c_str(),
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
                 "usage: %s --corpus DIR [--corpus DIR]... --dictionary FILE --rate HZ --out PACKAGE_DIR [--gaussians G]"
                 " [--iterations N] [--held-out N] [--contexts LEAST [--context-prior FRAMES] [--cross-word yes]"
                 " [--context-gaussians LEAST [--context-gaussian-prior FRAMES]]] [--evaluate DIR]...\n",
                 argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  o.out = std::filesystem::absolute(o.out).lexically_normal().string();
  while (o.out.size() > 1 && o.out.back() == '/') o.out.pop_back();
  std::string error;
  std::map<std::string, std::vector<std::string>> dictionary;
  if (!ReadDictionary(o.dictionary, &dictionary, &error)) return Fail(error);
  std::map<std::string, std::vector<std::string>> training_dictionary = dictionary;
  std::vector<std::vector<Utterance>> corpora(o.corpora.size());
  for (std::size_t k = 0; k < o.corpora.size(); ++k)
    if (!ReadCorpusDictionary(o.corpora[k], &training_dictionary, &error) ||
        !ReadCorpusList(o.corpora[k], &corpora[k], &error))
      return Fail(error);
  if (static_cast<int>(corpora[0].size()) <= o.held_out)
    return Fail("the corpus is no larger than the held-out part");

  VoxiraConfig *config = AllocConfigInternal();
  AddParameterToConfiguration(config, "mp.Version", "4", "trainer", 0);
  for (const auto &[key, value] : FrontEndSettings(o.rate, o.out))
    AddParameterToConfiguration(config, key.c_str(), value.c_str(), "trainer", 0);
  disable_info_messages();
  bool computed = true;
  for (std::size_t k = 0; k < corpora.size() && computed; ++k)
    computed = ComputeFeatures(config, o.corpora[k], o.rate, &corpora[k], &error);
  VoxiraConfigFree(config);
  if (!computed) return Fail(error);
  std::vector<Utterance> held(corpora[0].end() - o.held_out, corpora[0].end());
  corpora[0].resize(corpora[0].size() - o.held_out);
  std::vector<const Utterance *> data;
  long frames = 0;
  for (std::size_t k = 0; k < corpora.size(); ++k) {
    long corpus_frames = 0;
    for (const Utterance &u : corpora[k]) data.push_back(&u), corpus_frames += u.frame_count();
    if (k > 0)
      std::printf("%zu utterances, %ld frames from %s\n", corpora[k].size(), corpus_frames, o.corpora[k].c_str());
    frames += corpus_frames;
  }
  std::printf("%zu training utterances, %ld frames; %zu held out\n", data.size(), frames, held.size());

  PhoneModels models(training_dictionary);
  models.FlatStart(data);
  models.EstimateFromEvenSegmentation(data);
  std::vector<const Utterance *> held_data;
  for (const Utterance &u : held) held_data.push_back(&u);
  int iteration = 0;
  PhoneModels best = models;
  double best_held = -1e300;
  for (int g = 1;; g *= 2) {
    for (int i = 0; i < o.iterations; ++i) {
      const double average = models.Reestimate(data, true);
      std::printf("iteration %d, %d Gaussians a state: average log-likelihood %.4f a frame\n", ++iteration,
                  models.components(), average);
      std::fflush(stdout);
    }
    const double on_held = held_data.empty() ? 0.0 : models.AverageLogLikelihood(held_data);
    std::printf("%d Gaussians a state: held-out average log-likelihood %.4f a frame\n", models.components(), on_held);
    const bool pays = held_data.empty() || on_held >= best_held + 0.1;
    if (pays || on_held > best_held) best = models;
    best_held = std::max(best_held, on_held);
    if (!pays || g * 2 > o.gaussians) break;
    models.Split(g * 2);
  }
  std::printf("chosen: %d Gaussians a state\n", best.components());
  std::vector<ContextModel> contexts;
  if (o.with_contexts) {
    contexts = TrainContextModels(best, data, ContextNamesOf(dictionary, o.contexts.cross_word), o.contexts, true);
    int triphones = 0;
    for (const ContextModel &m : contexts) triphones += m.name.front() != '[' && m.name.back() != ']';
    std::printf("%zu models in context (%d triphones, %zu biphones), each seen at least %d times; prior %.0f frames\n",
                contexts.size(), triphones, contexts.size() - triphones, o.contexts.least_instances,
                o.contexts.prior_frames);
    if (o.contexts.own_gaussians_least > 0) {
      int own = 0;
      for (const ContextModel &m : contexts) own += !m.components[0].empty();
      std::printf("%d of them with Gaussians of their own, each seen at least %ld times; prior %.0f frames\n", own,
                  o.contexts.own_gaussians_least, o.contexts.gaussian_prior_frames);
    }
  }
  models = best.Subset(dictionary);
  if (!WriteModelPackage(models, contexts, o.rate, o.out, &error)) return Fail(error);
  std::vector<long> aligned(models.models().size(), 0);
  for (const Utterance *u : data)
    for (int m : models.AlignedModels(*u))
      if (m >= 0 && m < static_cast<int>(aligned.size())) ++aligned[static_cast<std::size_t>(m)];
  if (!WritePhonePriors(models, aligned, o.out, &error)) return Fail(error);
  std::printf("wrote %s\n", o.out.c_str());

  // The evaluation reads the audio again through the package's own configuration, and scores it
  // with the library's scorer over the written files.
  int status = 0;
  VoxiraConfig *package = VoxiraConfigBuild(o.out.c_str(), &status);
  if (package == nullptr) return Fail("the written package does not load: status " + std::to_string(status));
  std::vector<std::pair<std::string, std::vector<Utterance>>> sets = {{o.corpora[0], std::move(held)}};
  for (const std::string &dir : o.evaluate) {
    sets.push_back({dir, {}});
    if (!ReadCorpusList(dir, &sets.back().second, &error)) return Fail(error);
  }
  for (auto &[dir, set] : sets) {
    Classification c;
    if (!ComputeFeatures(package, dir, o.rate, &set, &error) ||
        !ClassifyWithPackage(o.out, dir, o.rate, models, set, &c, &error))
      return Fail(error);
    Report(dir == o.corpora[0] ? "held-out utterances of the training voices" : "reserved voices (" + dir + ")", c);
  }
  VoxiraConfigFree(package);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("training and evaluation took %.0f s\n", seconds);
  return 0;
}
