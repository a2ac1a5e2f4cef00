/*
 * Runs test utterances through the real recognizer and through a reference decoder, and provides
 * the corpus reading and word scoring needed to compare them. PackageRecognizer feeds samples in
 * blocks to a recognizer object. PackageReference compiles the grammar itself, scores every
 * distribution at every frame with the package's scorer and searches that table with the reference
 * decoder. Both take their package from the repository's packages directory, and both report
 * failures as values: the recognizer as a text in angle brackets, the reference through its error
 * text.
 */
#include "support/package_decoding.h"

#include <algorithm>
#include <map>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "audio/waveform_io.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "front-end/features/front_end.h"
#include "grammar-compiler/compile.h"
#include "recognizer/object/rec_object.h"
#include "utilities/config.h"
#include "utilities/voxira_status.h"

namespace mivra_test {

std::string RepositoryDir() { return MIVRA_SOURCE_DIR; }
std::string BuildDir() { return MIVRA_BUILD_DIR; }
std::string GrammarNodes(const std::string &grammar, const std::string &package) {
  return BuildDir() + "/grammars/" + grammar + "-" + package + ".nodes";
}
std::string GrammarText(const std::string &grammar) {
  // The digits grammar is kept with the packages; other names are looked up in the end-to-end test
  // data.
  if (grammar == "digits") return RepositoryDir() + "/packages/grammars/digits.txt";
  return RepositoryDir() + "/tests/data/end-to-end/" + grammar + ".grammar";
}
std::string CorpusDir(const std::string &set) { return BuildDir() + "/corpus/" + set; }

std::vector<Utterance> ReadCorpus(const std::string &dir, int limit) {
  std::vector<Utterance> list;
  std::ifstream in(dir + "/list.txt");
  // The limit is tested before a line is read, and lines without a name do not count towards it. A
  // missing list gives an empty corpus.
  for (std::string line; static_cast<int>(list.size()) < limit && std::getline(in, line);) {
    std::istringstream fields(line);
    Utterance u;
    std::getline(fields, u.name, '\t');
    std::getline(fields, u.words, '\t');
    std::getline(fields, u.voice, '\t');
    if (!u.name.empty()) list.push_back(u);
  }
  return list;
}

Samples ReadSamples(const std::string &corpus_dir, int rate, const std::string &name) {
  Samples s;
  int count = 0;
  const std::string path = corpus_dir + "/" + std::to_string(rate) + "/" + name + ".wav";
  int16_t *data = ReadLinearWaveformFile(path.c_str(), &s.rate, &count, nullptr);
  // The samples are copied so that the C buffer can be freed at once. A file that cannot be read
  // leaves them empty, which Decode answers with "<no samples>".
  if (data != nullptr) s.values.assign(data, data + count);
  std::free(data);
  return s;
}

// An FNV-1a hash over the samples, low byte first, so the result does not depend on the machine's
// byte order. The unsigned product wraps by definition. The sampling rate is not part of the hash.
unsigned SamplesChecksum(const Samples &samples) {
  unsigned h = 2166136261u;
  for (short v : samples.values) {
    h = (h ^ static_cast<unsigned>(v & 0xff)) * 16777619u;
    h = (h ^ static_cast<unsigned>((v >> 8) & 0xff)) * 16777619u;
  }
  return h;
}

namespace {
// Splits at white space and drops the pause word, so that counts and comparisons see only spoken
// words.
std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;)
    if (w != "-pau-") words.push_back(w);
  return words;
}
}  // namespace

int WordCount(const std::string &text) { return static_cast<int>(Words(text).size()); }

std::string WithoutPauses(const std::string &text) {
  std::string out;
  for (const std::string &w : Words(text)) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Edit distance in words, with substitutions, insertions and deletions costing 1 each. Only two
// rows of the table are kept: row[j] is the distance between the reference words taken so far and
// the first j hypothesis words. For "one two three" against "one three" the rows are 0 1 2, then 1
// 0 1, 2 1 1 and 3 2 1, which gives 1.
int WordErrors(const std::string &reference, const std::string &hypothesis) {
  const std::vector<std::string> r = Words(reference), h = Words(hypothesis);
  std::vector<int> row(h.size() + 1), next(h.size() + 1);
  for (std::size_t j = 0; j <= h.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= r.size(); ++i) {
    next[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= h.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (r[i - 1] != h[j - 1] ? 1 : 0)});
    // The finished row becomes the previous one; the old one is overwritten completely in the next
    // turn. With an empty reference the first row stands, and the result is the hypothesis length.
    row.swap(next);
  }
  return row[h.size()];
}

ConfigPtr PackageConfig(const std::string &package, const std::string &nodes, const std::vector<std::string> &settings,
                        int *status) {
  ConfigPtr config(VoxiraConfigBuild((RepositoryDir() + "/packages/" + package).c_str(), status));
  if (config == nullptr) return config;
  std::vector<std::string> all = {"rec.pass1.gp.NodeArray=" + nodes};
  all.insert(all.end(), settings.begin(), settings.end());
  // These pointers go into the strings of `all`, so that vector must be complete before they are
  // taken and must not change until the call below returns.
  std::vector<char *> args;
  for (std::string &s : all) args.push_back(s.data());
  int count = static_cast<int>(args.size());
  // Ownership is given up before the call, and whatever it returns is what the pointer holds from
  // then on.
  config.reset(VoxiraConfigFromStringArray(config.release(), &count, args.data(), "test", 0, 0, 0, status));
  return config;
}

// Without a shared pool the recognizer makes one of its own. A shared pool stays the caller's and
// must outlive this object.
PackageRecognizer::PackageRecognizer(VoxiraConfig *config, ResourcePool *shared_pool) {
  if (shared_pool == nullptr) {
    own_pool_ = std::make_unique<ResourcePool>();
    shared_pool = own_pool_.get();
  }
  // A failed creation leaves the object null and the reason in status_; Decode then answers "<no
  // object>".
  object_ = RecNewObject(shared_pool, config, &status_);
}

PackageRecognizer::~PackageRecognizer() {
  // The destructor's body runs before the members are destroyed, so the object goes while its own
  // pool still exists.
  if (object_ != nullptr) RecDeleteObject(object_);
}

Answer PackageRecognizer::Decode(const Samples &samples) {
  Answer a;
  if (object_ == nullptr) return {"<no object>"};
  if (samples.values.empty()) return {"<no samples>"};
  // Owned from here on, so the early returns below release it too.
  std::unique_ptr<RecResult, int (*)(RecResult *)> result(RecResultNew(), RecResultDelete);
  if (RecStartUtterance(object_, ".main", 0) != VOXIRA_OK) return {"<start failed>"};
  // Samples go in a tenth of a second at a time, as a live source might deliver them. At 16000 Hz
  // a block is 1600 samples, and 4000 samples go in as 1600, 1600 and 800.
  const std::size_t block = static_cast<std::size_t>(samples.rate / 10);
  for (std::size_t at = 0; at < samples.values.size(); at += block) {
    const int n = static_cast<int>(std::min(block, samples.values.size() - at));
    if (RecProcessAllLinearSamples(object_, samples.values.data() + at, n, samples.rate) != VOXIRA_OK)
      return {"<samples refused>"};
  }
  if (RecEndUtterance(object_, result.get()) != VOXIRA_OK) return {"<end failed>"};
  char text[2048] = "";
  if (RecResultString(result.get(), 0, text, sizeof text) != VOXIRA_OK) return {"<no answer>"};
  a.text = text;
  RecResultTotalProbability(result.get(), 0, &a.probability);
  RecResultNumFrames(result.get(), &a.frames);
  return a;
}

namespace {
// The models file: "<name> <states> <transitions> <distribution numbers> <from> <to> <log
// probabilities> <exit log probability>" after a "PhoneticModels <count>" line.
bool ReadModels(const std::string &path, std::vector<reference::Model> *models, std::string *error) {
  std::ifstream in(path);
  std::string word;
  int count = 0;
  if (!(in >> word >> count) || word != "PhoneticModels") {
    *error = "cannot read " + path;
    return false;
  }
  for (int m = 0; m < count; ++m) {
    reference::Model model;
    int transitions = 0;
    if (!(in >> model.name >> model.states >> transitions) || model.states < 1 || transitions < 0) {
      *error = "bad model in " + path;
      return false;
    }
    std::vector<int> dists(static_cast<std::size_t>(model.states)), from(static_cast<std::size_t>(transitions)),
        to(static_cast<std::size_t>(transitions)), probs(static_cast<std::size_t>(transitions));
    // The numbers stand in columns: all distribution numbers, then all sources, all targets and
    // all probabilities. The distribution numbers are read only to get past them, since
    // distributions are found by name later.
    for (int &d : dists) in >> d;
    for (int &f : from) in >> f;
    for (int &t : to) in >> t;
    for (int &p : probs) in >> p;
    int exit = 0;
    in >> exit;
    // A failed stream stays failed, so one test after the last field catches a bad or absent
    // number in any of the lists.
    if (!in) {
      *error = "bad model " + model.name + " in " + path;
      return false;
    }
    // The file's log probabilities in the engine's scale, taken toward minus infinity.
    for (int k = 0; k < transitions; ++k) model.transitions.push_back({from[k], to[k], probs[k] >> 10});
    // The shift rounds down where a division would round towards zero: -1500 becomes -2, not -1.
    model.exit = exit >> 10;
    models->push_back(std::move(model));
  }
  return true;
}

// A setting that cannot be read comes back as an empty string, so the failure shows up only where
// the value is used.
std::string Setting(VoxiraConfig *config, const char *name) {
  char value[2048] = "";
  if (VoxiraConfigGetStringParameter(config, name, value, sizeof value) != VOXIRA_OK) return "";
  return value;
}
}  // namespace

// Each step needs the one before it. The first failure sets error_ and returns, which leaves
// decoder_ null, so Decode may be called only after a construction without an error.
PackageReference::PackageReference(const std::string &package, const std::string &grammar,
                                   reference::Settings settings) {
  int status = 0;
  config_.reset(VoxiraConfigBuild((RepositoryDir() + "/packages/" + package).c_str(), &status));
  if (config_ == nullptr) {
    error_ = "the package does not load: " + std::to_string(status);
    return;
  }
  const std::string models_file = Setting(config_.get(), "rec.pass1.pp.Models");
  const std::string inventory = Setting(config_.get(), "rec.pass1.pp.Inventory");
  const std::string distributions = Setting(config_.get(), "rec.pass1.pp.Distributions");
  if (!ReadModels(models_file, &models_, &error_)) return;
  grammar_compiler::Inputs inputs;
  inputs.grammar = GrammarText(grammar);
  inputs.dictionary = BuildDir() + "/grammars/dictionary-with-pause.txt";
  inputs.models = inventory;
  nawriter::Grammar compiled;
  if (!grammar_compiler::Compile(inputs, &compiled, &error_)) return;
  const nawriter::Array *main = nullptr;
  for (const nawriter::Array &a : compiled.arrays)
    if (a.name == ".main") main = &a;
  if (main == nullptr) {
    error_ = "no .main network";
    return;
  }
  Vocabulary *names = nullptr;
  scorer_ = ObsMixtBuild(&client_, config_.get(), inventory.c_str(), distributions.c_str(), &names);
  if (scorer_ == nullptr || scorer_->front_end == nullptr) {
    error_ = "the package's scorer cannot be built";
    return;
  }
  // Gives each state of each model a position in one flat list of distributions, which Decode uses
  // as the column of its score table. Models of 3 and 1 states get {0, 1, 2} and {3}.
  // Distributions are looked up as model name, hyphen and state number counted from 0.
  for (const reference::Model &m : models_) {
    model_distributions_.emplace_back();
    for (int s = 0; s < m.states; ++s) {
      const std::string name = m.name + "-" + std::to_string(s);
      const ObsDistribution *d = scorer_->ObsFindDist(name.c_str());
      if (d == nullptr) {
        error_ = "no distribution " + name;
        return;
      }
      // The size before the push is the position the new distribution will take, so this line has
      // to come first.
      model_distributions_.back().push_back(static_cast<int>(distributions_.size()));
      distributions_.push_back(d);
      distribution_names_.push_back(name);
    }
  }
  try {
    decoder_ = std::make_unique<reference::Decoder>(*main, models_, settings);
  } catch (const std::exception &e) {
    // An exception from the decoder's constructor is turned into error text like the other
    // failures.
    error_ = e.what();
  }
}

// The scorer was built with client_ and config_, and it is deleted here while both members still
// exist.
PackageReference::~PackageReference() { delete scorer_; }

// Works in two passes: it fills a table of frames by distributions, then lets the decoder search
// it. The search can therefore ask for any state at any frame, in any order, without touching the
// scorer.
reference::Result PackageReference::Decode(const Samples &samples, int frames) {
  // Every distribution at every frame, through the front end over the whole utterance at once.
  std::vector<std::vector<ScaledLogProb>> scores(static_cast<std::size_t>(frames),
                                                 std::vector<ScaledLogProb>(distributions_.size()));
  scorer_->InitSentence();
  scorer_->front_end->add_samples(static_cast<int>(samples.values.size()), samples.values.data());
  // The end of data is marked before the first frame is scored, so the loop has no samples to
  // feed.
  scorer_->front_end->set_end_of_data();
  for (int t = 0; t < frames; ++t) {
    // Frames are scored in rising order, with the evaluations of each one between its InitFrame
    // and EndFrame.
    scorer_->InitFrame(t);
    for (std::size_t d = 0; d < distributions_.size(); ++d)
      scores[static_cast<std::size_t>(t)][d] = scorer_->Eval(distributions_[d], t, 0);
    scorer_->EndFrame();
  }
  scorer_->EndSentence(nullptr);
  std::map<std::string, std::size_t> index;
  for (std::size_t m = 0; m < models_.size(); ++m) index[models_[m].name] = m;
  // Goes from model name and state to the flat position, then to the score at that frame. A name
  // that is not in the models file makes at() throw. The function refers to local tables, so it is
  // valid only during this call.
  const auto score = [&](const std::string &model, int state, int frame) -> std::int32_t {
    const auto &dists = model_distributions_[index.at(model)];
    return scores[static_cast<std::size_t>(frame)][static_cast<std::size_t>(dists[static_cast<std::size_t>(state)])];
  };
  return decoder_->Best(score, frames);
}

}  // namespace mivra_test
