#pragma once
// Decodes of synthesised speech over a shipped package, as a host makes them: the package's
// configuration with the compiled grammar added through VoxiraConfigFromStringArray, the
// recognizer object fed in 100 ms blocks with endpointing off, answer 0's text. Also the plain
// reference decoder over the same package: every state of the grammar's flattened network scored
// with the package's own mixtures, no pruning.

#include <memory>
#include <string>
#include <vector>

#include "support/config_ptr.h"
#include "support/observation_recorder.h"
#include "support/reference_decoder.h"
#include "utilities/resource_pool.h"

struct RecObject;

namespace mivra_test {

// The repository and build directories as the tests see them.
std::string RepositoryDir();
std::string BuildDir();
// The compiled grammar of the build for a grammar ("digits", "commands") and a package.
std::string GrammarNodes(const std::string &grammar, const std::string &package);
// The grammar text the build compiles it from.
std::string GrammarText(const std::string &grammar);
// The synthesised corpus "<set>" of the build directory ("digits-eval", ...).
std::string CorpusDir(const std::string &set);

struct Utterance {
  std::string name, words, voice;  // voice: "<engine>:<voice>..." as make_corpus writes it
  bool Flite() const { return voice.rfind("flite:", 0) == 0; }
};
// The first `limit` utterances of a corpus list; empty when there is none.
std::vector<Utterance> ReadCorpus(const std::string &dir, int limit);

struct Samples {
  std::vector<short> values;
  int rate = 0;
};
Samples ReadSamples(const std::string &corpus_dir, int rate, const std::string &name);
// 32-bit FNV-1a over the samples' bytes: tells answers recorded for some audio from other audio.
unsigned SamplesChecksum(const Samples &samples);

// Word edit distance between two texts, "-pau-" words left out of both.
int WordErrors(const std::string &reference, const std::string &hypothesis);
int WordCount(const std::string &text);
std::string WithoutPauses(const std::string &text);

// The package configuration with the grammar and `settings` ("name=value") added as a host adds
// them; null with the status on failure.
ConfigPtr PackageConfig(const std::string &package, const std::string &nodes, const std::vector<std::string> &settings,
                        int *status);

struct Answer {
  std::string text;   // answer 0, or "<...>" for a failure
  int probability = 0;
  int frames = 0;
  bool operator==(const Answer &other) const {
    return text == other.text && probability == other.probability && frames == other.frames;
  }
};

// One recognizer object over a configuration, in a pool of its own or a shared one.
class PackageRecognizer {
 public:
  PackageRecognizer(VoxiraConfig *config, ResourcePool *shared_pool = nullptr);
  ~PackageRecognizer();
  PackageRecognizer(const PackageRecognizer &) = delete;
  PackageRecognizer &operator=(const PackageRecognizer &) = delete;
  bool ok() const { return object_ != nullptr; }
  int status() const { return status_; }
  Answer Decode(const Samples &samples);
  RecObject *object() const { return object_; }

 private:
  std::unique_ptr<ResourcePool> own_pool_;
  RecObject *object_ = nullptr;
  int status_ = 0;
};

// The reference decoder over a package and a grammar: the package's models file for the
// topologies, the grammar compiled in memory by the grammar compiler (as the build compiles it),
// and every distribution scored at every frame by the package's mixture scorer.
class PackageReference {
 public:
  PackageReference(const std::string &package, const std::string &grammar, reference::Settings settings);
  ~PackageReference();
  bool ok() const { return decoder_ != nullptr; }
  const std::string &error() const { return error_; }
  // The best path over the first `frames` frames of the samples (pauses among its words).
  reference::Result Decode(const Samples &samples, int frames);

 private:
  std::string error_;
  std::vector<reference::Model> models_;
  std::vector<std::vector<int>> model_distributions_;  // per model: the distribution index per state
  std::unique_ptr<reference::Decoder> decoder_;
  std::vector<std::string> distribution_names_;
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  ConfigPtr config_;
  ObsBase *scorer_ = nullptr;
  std::vector<const ObsDistribution *> distributions_;
};

}  // namespace mivra_test
