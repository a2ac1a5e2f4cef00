// Decoding the digits utterances of the reserved voices with the shipped 16 kHz package, with
// phone-posterior pruning off and on (startup and standard pruning; the window in frames as the
// third argument, 0 for the package's; both thresholds 1e-N for a fourth argument N, 0 for the
// default 1e-5) and with confidence scores off and on: CPU time per second of audio, active
// hypotheses per frame and sentence accuracy. Needs the build's digits corpus (target
// mivra_e2e_corpus) and grammars; MIVRA_PPR_BENCH_CORPUS names another corpus directory (the
// training voices' for tuning), MIVRA_PPR_BENCH_PACKAGE "digits-8k" the 8 kHz package and its
// sampling rate, and MIVRA_PPR_BENCH_SETTINGS adds settings ("name=value", separated by blanks)
// to the decodes with pruning.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass.h"
#include "recognizer/pass/pass_engines.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"

namespace {

// Feeds recorded digit strings to a recognizer and compares its text with the transcripts. The
// corpus, at most 200 utterances, is loaded once per process and shared by all runs. Each run
// turns its four arguments into settings laid over the package's configuration, then makes one
// recognizer that decodes the utterances in turn. Start, audio blocks and end follow in that
// order, and the statistics and text are read before the next start. The counters are ratios of
// totals over all utterances.
constexpr int kUtterances = 200;

// Unset or any other value gives digits-16k, so the name is one of two when it is built into the
// package and grammar paths.
std::string Package() {
  const char *name = std::getenv("MIVRA_PPR_BENCH_PACKAGE");
  return name != nullptr && std::string(name) == "digits-8k" ? "digits-8k" : "digits-16k";
}

struct Utterance {
  std::vector<short> samples;
  int rate = 0;
  std::string words;
};

// The static local is filled on the first call; later runs and repetitions reuse it, and changes
// to the environment after that have no effect on it.
const std::vector<Utterance> &Corpus() {
  static const std::vector<Utterance> corpus = [] {
    std::vector<Utterance> out;
    const char *dir_env = std::getenv("MIVRA_PPR_BENCH_CORPUS");
    const std::string dir = dir_env != nullptr ? dir_env : std::string(MIVRA_BINARY_DIR) + "/corpus/digits-eval";
    std::ifstream list(dir + "/list.txt");
    std::string line;
    // A missing list fails at the first read and leaves the corpus empty, which the benchmark
    // reports as an error. Each line holds a file name, a tab and the spoken words.
    while (std::getline(list, line) && static_cast<int>(out.size()) < kUtterances) {
      std::istringstream fields(line);
      std::string name, words;
      std::getline(fields, name, '\t');
      std::getline(fields, words, '\t');
      Utterance u;
      int count = 0;
      int16_t *data = ReadLinearWaveformFile((dir + (Package() == "digits-8k" ? "/8000/" : "/16000/") + name + ".wav").c_str(), &u.rate, &count, nullptr);
      // A file that cannot be read is passed over and does not count towards the limit, which
      // looks at the utterances kept.
      if (data == nullptr) continue;
      u.samples.assign(data, data + count);
      std::free(data);
      u.words = words;
      out.push_back(std::move(u));
    }
    return out;
  }();
  return corpus;
}

// User plus system time of the whole process, so the work of other threads counts too. The
// microseconds are scaled: 1 s and 500000 us give 1.5.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// args: phone-posterior pruning, confidence, window size (0: the package's), threshold exponent
// (0: the default).
void BM_DecodeDigits(benchmark::State &state) {
  const bool ppr = state.range(0) != 0, confidence = state.range(1) != 0;
  const int window = static_cast<int>(state.range(2)), exponent = static_cast<int>(state.range(3));
  const std::vector<Utterance> &corpus = Corpus();
  if (corpus.empty()) {
    state.SkipWithError("no corpus: build the mivra_e2e_corpus target");
    return;
  }
  PassInstallEngines(nullptr);
  set_message_level(0);
  int status = 0;
  VoxiraConfig *config = VoxiraConfigBuild((std::string(MIVRA_SOURCE_DIR) + "/packages/" + Package()).c_str(), &status);
  std::vector<std::string> settings = {
      std::string("rec.pass1.gp.NodeArray=") + MIVRA_BINARY_DIR + "/grammars/digits-" + Package() + ".nodes",
      "package.NumGrammars=1", "package.GrammarName0=.main",
      std::string("rec.GenConfidence=") + (confidence ? "TRUE" : "FALSE"),
      std::string("rec.PPR=") + (ppr ? "TRUE" : "FALSE"),
      std::string("rec.pass1.gp.ppr_startup_pruning=") + (ppr ? "TRUE" : "FALSE"),
      std::string("rec.pass1.gp.ppr_standard_pruning=") + (ppr ? "TRUE" : "FALSE")};
  // A window of 0 adds no setting, so the package's value stands. Exponents work alike: 5 sets
  // both thresholds to 1e-5.
  if (ppr && window > 0) settings.push_back("rec.pass1.gp.ppr_window_size=" + std::to_string(window));
  if (ppr && exponent > 0) {
    const std::string threshold = "=1e-" + std::to_string(exponent);
    settings.push_back("rec.pass1.gp.ppr_startup_pruning_threshold" + threshold);
    settings.push_back("rec.pass1.gp.ppr_standard_pruning_threshold" + threshold);
  }
  // Split at white space, so a value cannot contain a blank. Decodes without pruning ignore these
  // settings and stay the baseline.
  if (const char *extra = std::getenv("MIVRA_PPR_BENCH_SETTINGS"); ppr && extra != nullptr) {
    std::istringstream fields(extra);
    for (std::string setting; fields >> setting;) settings.push_back(setting);
  }
  // The pointers lead into the strings of settings, so nothing may be added to or changed in that
  // vector until the configuration has been built.
  std::vector<char *> args;
  for (std::string &s : settings) args.push_back(s.data());
  int count = static_cast<int>(args.size());
  if (config != nullptr)
    config = VoxiraConfigFromStringArray(config, &count, args.data(), "bench", 0, 0, 0, &status);
  ResourcePool pool;
  // A configuration that failed in either step above arrives here as null and takes the same error
  // path as a recognizer that could not be made.
  RecObject *object = config != nullptr ? RecNewObject(&pool, config, &status) : nullptr;
  if (object == nullptr) {
    state.SkipWithError("recognizer not made");
    if (config != nullptr) VoxiraConfigFree(config);
    return;
  }
  RecResult *result = RecResultNew();
  double cpu = 0, audio = 0;
  long active = 0, frames = 0;
  int right = 0, sentences = 0;
  for (auto _ : state) {
    for (const Utterance &u : corpus) {
      // The CPU time runs from the start of the utterance to its end; fetching the text and
      // comparing it stay outside.
      const double before = CpuSeconds();
      RecStartUtterance(object, ".main", 0);
      // A tenth of a second: 1600 samples at 16 kHz. The last block is cut to the samples that are
      // left.
      const int block = u.rate / 10;
      for (std::size_t at = 0; at < u.samples.size(); at += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), u.samples.size() - at));
        RecProcessAllLinearSamples(object, u.samples.data() + at, n, u.rate);
      }
      RecEndUtterance(object, result);
      cpu += CpuSeconds() - before;
      audio += static_cast<double>(u.samples.size()) / u.rate;
      // Added once per utterance, which is right only while these counts start afresh with each
      // one.
      const GpStatistics *stats = object->recognizer->pass->gp->stats;
      active += stats->real_active;
      frames += stats->frames;
      // Empty at first, so a result that writes nothing compares as an empty sentence.
      char text[1024] = "";
      RecResultString(result, 0, text, sizeof text);
      // The whole string must match: one wrong digit, or different spacing, makes the sentence
      // wrong.
      right += u.words == text ? 1 : 0;
      ++sentences;
    }
  }
  // Below 1 is faster than real time; 0.05 means one second of audio takes 50 ms of CPU.
  state.counters["cpu_s_per_audio_s"] = cpu / audio;
  state.counters["active_per_frame"] = frames > 0 ? static_cast<double>(active) / static_cast<double>(frames) : 0;
  state.counters["sentence_accuracy_pct"] = 100.0 * right / sentences;
  state.counters["utterances"] = static_cast<double>(corpus.size());
  RecResultDelete(result);
  // The recognizer goes before the configuration it was made from, and the pool, a local, outlives
  // both.
  RecDeleteObject(object);
  VoxiraConfigFree(config);
  set_message_level(4);
}
// One iteration already decodes the whole corpus, so it is fixed at 1, and three repetitions show
// the spread. The first row is the baseline; the next three vary the window with pruning on, and
// the last two repeat off and on with confidence scores.
BENCHMARK(BM_DecodeDigits)
    ->ArgNames({"ppr", "confidence", "window", "threshold_exp"})
    ->Args({0, 0, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({1, 0, 2, 0})
    ->Args({1, 0, 20, 0})
    ->Args({0, 1, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace
