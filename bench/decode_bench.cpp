// Whole decodes of synthesised speech (50 reserved-voice utterances at 16 kHz, as the end-to-end
// tests make them in the build directory) through the recognizer object over packages/digits-16k,
// for the digits and the command-words grammars. In the same run:
//   - the whole decode, in CPU seconds per audio second;
//   - the front end and the frame scoring alone: the (distribution, frame) evaluations the decode
//     made, recorded once, replayed through the same mixture scorer over the same samples;
//   - the search alone: the decode again with every evaluation answered from the record;
// and the ratios whole / (front end + scoring) (goal at most 1.5 on digits) and search / scoring.
// The phone and grammar processor seconds of the engine's own timing ("CURR_TIMES") are summed
// beside them.

#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "front-end/features/front_end.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass.h"
#include "recognizer/pass/pass_engines.h"
#include "recognizer/timing/rec_times.h"
#include "support/observation_recorder.h"
#include "support/package_decoding.h"
#include "utilities/messages.h"

namespace {

using namespace mivra_test;

constexpr int kUtterances = 50;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Workload {
  std::string error;
  std::vector<Samples> samples;
  double audio_seconds = 0;
  ConfigPtr config;
  std::unique_ptr<PackageRecognizer> plain;      // the package's own scorer
  ObservationLog log;
  std::unique_ptr<PackageRecognizer> recording;  // the recording scorer
  std::vector<std::vector<ObservationLog::Evaluation>> evaluations;  // per utterance
  std::vector<std::unordered_map<std::uint64_t, ScaledLogProb>> tables;
  long long evaluation_count = 0;
};

Workload *Load(const std::string &grammar) {
  auto *w = new Workload;
  PassInstallEngines(nullptr);
  set_message_level(0);
  const std::string corpus = CorpusDir(grammar + "-eval");
  const std::vector<Utterance> list = ReadCorpus(corpus, kUtterances);
  if (static_cast<int>(list.size()) < kUtterances) {
    w->error = "no corpus at " + corpus + " (build the mivra_e2e_corpus target)";
    return w;
  }
  for (const Utterance &u : list) {
    w->samples.push_back(ReadSamples(corpus, 16000, u.name));
    w->audio_seconds += static_cast<double>(w->samples.back().values.size()) / 16000.0;
  }
  int status = 0;
  w->config = PackageConfig("digits-16k", GrammarNodes(grammar, "digits-16k"), {}, &status);
  if (w->config == nullptr) {
    w->error = "the configuration fails";
    return w;
  }
  w->plain = std::make_unique<PackageRecognizer>(w->config.get());
  ObservationRecorderInstall(&w->log);
  w->recording = std::make_unique<PackageRecognizer>(w->config.get());
  ObservationRecorderInstall(nullptr);
  if (!w->plain->ok() || !w->recording->ok() || w->log.scorer == nullptr) {
    w->error = "no recognizer over the package";
    return w;
  }
  for (const Samples &s : w->samples) {
    w->log.mode = ObservationLog::Mode::kRecord;
    w->log.Clear();
    const Answer recorded = w->recording->Decode(s);
    if (!(recorded == w->plain->Decode(s))) {
      w->error = "the recording scorer changes the answers";
      return w;
    }
    w->log.Freeze();
    w->evaluations.push_back(w->log.evaluations);
    w->tables.push_back(std::move(w->log.table));
    w->evaluation_count += static_cast<long long>(w->log.evaluations.size());
  }
  return w;
}

Workload &Get(const std::string &grammar) {
  static std::unique_ptr<Workload> digits, commands;
  std::unique_ptr<Workload> &w = grammar == "digits" ? digits : commands;
  if (!w) w.reset(Load(grammar));
  return *w;
}

// The recorded evaluations of one utterance through the scorer, the front end computing the
// frames they ask for.
ScaledLogProb Replay(ObsMixt *scorer, const Samples &samples, const std::vector<ObservationLog::Evaluation> &record) {
  scorer->InitSentence();
  FrontEnd *front_end = scorer->front_end;
  const std::size_t block = 1600;
  for (std::size_t at = 0; at < samples.values.size(); at += block)
    front_end->add_samples(static_cast<int>(std::min(block, samples.values.size() - at)), samples.values.data() + at);
  front_end->set_end_of_data();
  ScaledLogProb sum = 0;
  int frame = -1;
  for (const ObservationLog::Evaluation &e : record) {
    if (e.frame > frame) scorer->InitFrame(frame = e.frame);
    sum += scorer->Eval(e.distribution, e.frame, 0);
  }
  scorer->EndSentence(nullptr);
  return sum;
}

void BM_Decode(benchmark::State &state, const char *grammar) {
  Workload &w = Get(grammar);
  if (!w.error.empty()) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  double whole = 0, scoring = 0, search = 0, pp = 0, gp = 0;
  for (auto _ : state) {
    double start = ThreadCpuSeconds();
    for (const Samples &s : w.samples) {
      benchmark::DoNotOptimize(w.plain->Decode(s));
      const RecTimes *times = w.plain->object()->recognizer->pass->times;
      pp += static_cast<double>(times->pp_seconds);
      gp += static_cast<double>(times->gp_seconds);
    }
    const double after_whole = ThreadCpuSeconds();
    whole += after_whole - start;
    for (std::size_t u = 0; u < w.samples.size(); ++u)
      benchmark::DoNotOptimize(Replay(w.log.scorer, w.samples[u], w.evaluations[u]));
    const double after_scoring = ThreadCpuSeconds();
    scoring += after_scoring - after_whole;
    w.log.mode = ObservationLog::Mode::kAnswerFromTable;
    for (std::size_t u = 0; u < w.samples.size(); ++u) {
      w.log.table.swap(w.tables[u]);
      benchmark::DoNotOptimize(w.recording->Decode(w.samples[u]));
      w.log.table.swap(w.tables[u]);
    }
    w.log.mode = ObservationLog::Mode::kRecord;
    search += ThreadCpuSeconds() - after_scoring;
    state.SetIterationTime(after_whole - start);
  }
  const double n = static_cast<double>(state.iterations());
  const double audio = w.audio_seconds * n;
  state.counters["audio_seconds"] = w.audio_seconds;
  state.counters["cpu_per_audio_s"] = whole / audio;
  state.counters["scoring_cpu_per_audio_s"] = scoring / audio;
  state.counters["search_cpu_per_audio_s"] = search / audio;
  state.counters["whole_to_scoring"] = whole / scoring;
  state.counters["search_to_scoring"] = search / scoring;
  state.counters["curr_times_p_s"] = pp / n;
  state.counters["curr_times_g_s"] = gp / n;
  state.counters["evaluations_per_utterance"] = static_cast<double>(w.evaluation_count) / kUtterances;
  if (w.log.misses != 0) state.SkipWithError("the search-alone decode asked for an evaluation the record lacks");
}
BENCHMARK_CAPTURE(BM_Decode, digits, "digits")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, commands, "commands")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
