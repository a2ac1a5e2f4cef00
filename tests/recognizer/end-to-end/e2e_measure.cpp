// Sentence accuracy and word error rate of the shipped packages on synthesised speech, per set
// (digit strings and command words at 16 and 8 kHz), espeak-ng and flite voices apart; with
// --reference also the agreement with the package reference decoder, and with --tune a search
// over the beam, the word transition weight and the grammar weight (training voices only).
//
//   mivra-e2e-measure [--voices eval|train] [--count N] [--sets digits-16k,...] [--reference]
//                     [--tune [--beams a,b] [--wtws a,b] [--gws a,b]] [--write-answers FILE]
//                     [name=value ...]

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/pass/pass_engines.h"
#include "support/package_decoding.h"
#include "utilities/config.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

// One row of the measurement. The grammar names the corpus directory (with the voices appended)
// and, together with the package, the node array; the rate picks which recordings are read. Name()
// is what --sets is matched against and follows the grammar, not the package: commands at 8000 Hz
// is "commands-8k" although its package is "digits-8k".
struct Set {
  std::string grammar, package;
  int rate;
  std::string Name() const { return grammar + "-" + std::to_string(rate / 1000) + "k"; }
};

// The order here is the order of the output, since --sets only filters this list. The command sets
// decode with the digits packages, so tuning one package adds up two sets.
const std::vector<Set> kSets = {{"digits", "digits-16k", 16000},
                                {"digits", "digits-8k", 8000},
                                {"commands", "digits-16k", 16000},
                                {"commands", "digits-8k", 8000}};

// Running counts over utterances. Both rates are pooled: errors are divided by all the reference
// words seen, not averaged per utterance, so 3 errors over 50 words give 6 %. With nothing counted
// yet the rates are 0 rather than a division by zero.
struct Tally {
  int utterances = 0, correct = 0, words = 0, errors = 0;
  void Add(const std::string &truth, const std::string &answer) {
    ++utterances;
    const int e = WordErrors(truth, answer);
    // Adds 1 only when there are no word errors and the two texts are also equal once their pauses
    // are removed.
    correct += e == 0 && WithoutPauses(truth) == WithoutPauses(answer);
    words += WordCount(truth);
    errors += e;
  }
  double Accuracy() const { return utterances ? 100.0 * correct / utterances : 0.0; }
  double Wer() const { return words ? 100.0 * errors / words : 0.0; }
};

// User plus system time of the whole process so far, in seconds. Only the difference of two calls
// is of use, and time spent waiting is not in it.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// What Run adds up for one set. same_score counts within agree, and agree within compared;
// differing gets one line for each compared utterance that did not agree, so it holds compared -
// agree entries.
struct Outcome {
  Tally espeak, flite;
  int agree = 0, compared = 0, same_score = 0;
  std::vector<std::string> differing;
  double cpu = 0.0, audio = 0.0;
};

// Decodes up to count utterances of one set and adds the results to *out, which the caller passes
// in fresh. It returns false, with a message on stderr, when the corpus, configuration, recognizer
// or reference decoder cannot be had; those exits come before the first decode, so *out is then
// unchanged.
bool Run(const Set &set, const std::string &voices, int count, const std::vector<std::string> &settings, bool compare,
         bool verbose, Outcome *out) {
  const std::string corpus = CorpusDir(set.grammar + "-" + voices);
  const std::vector<Utterance> list = ReadCorpus(corpus, count);
  if (list.empty()) {
    std::fprintf(stderr, "no corpus at %s\n", corpus.c_str());
    return false;
  }
  int status = 0;
  ConfigPtr config = PackageConfig(set.package, GrammarNodes(set.grammar, set.package), settings, &status);
  if (config == nullptr) {
    std::fprintf(stderr, "%s: configuration fails (%d)\n", set.Name().c_str(), status);
    return false;
  }
  ObservationLog log;
  // The recorder is handed the address of a local, so the returns below this point must uninstall
  // it first, or it would be left pointing at a dead log.
  if (compare) ObservationRecorderInstall(&log);
  PackageRecognizer recognizer(config.get());
  if (!recognizer.ok()) {
    std::fprintf(stderr, "%s: no recognizer (%d)\n", set.Name().c_str(), recognizer.status());
    ObservationRecorderInstall(nullptr);
    return false;
  }
  std::unique_ptr<PackageReference> ref;
  if (compare) {
    // The weights as the engine reads them: the package's, or those given here.
    reference::Settings rs;
    // A non-zero status leaves the default in rs. Reading from the built configuration means that
    // the trial weights of --tune reach the reference decoder as well as the engine.
    float weight = 1.0f;
    if (VoxiraConfigGetFloatParameter(config.get(), "rec.GrammarWeight", &weight) == 0) rs.grammar_weight = weight;
    int wtw = 0;
    if (VoxiraConfigGetIntParameter(config.get(), "rec.pass1.gp.WTW", &wtw) == 0) rs.wtw = wtw;
    ref = std::make_unique<PackageReference>(set.package, set.grammar, rs);
    if (!ref->ok()) {
      std::fprintf(stderr, "%s: no reference decoder: %s\n", set.Name().c_str(), ref->error().c_str());
      ObservationRecorderInstall(nullptr);
      return false;
    }
  }
  for (const Utterance &u : list) {
    const Samples samples = ReadSamples(corpus, set.rate, u.name);
    // Emptied before the decode so that last_frame afterwards belongs to this utterance alone.
    log.Clear();
    // The clock is read right around the engine's decode, which keeps file reading and the
    // reference decoder out of the CPU figure.
    const double before = CpuSeconds();
    const Answer a = recognizer.Decode(samples);
    out->cpu += CpuSeconds() - before;
    // Seconds of audio: 24000 samples at 16000 Hz add 1.5.
    out->audio += static_cast<double>(samples.values.size()) / set.rate;
    (u.Flite() ? out->flite : out->espeak).Add(u.words, a.text);
    if (verbose) std::printf("%s\t%s\t%s\t%s\n", u.name.c_str(), u.words.c_str(), a.text.c_str(), u.voice.c_str());
    // last_frame is an index, hence the + 1: a last frame of 149 makes the reference decode 150
    // frames. When it is negative no frame was recorded and the utterance is left out of compared.
    if (compare && log.last_frame >= 0) {
      const reference::Result r = ref->Decode(samples, log.last_frame + 1);
      ++out->compared;
      const std::string want = r.reached ? WithoutPauses(r.Words()) : "<not reached>";
      if (want == WithoutPauses(a.text)) {
        ++out->agree;
        // Scores are compared only where the words agree, and for exact equality with no
        // tolerance.
        out->same_score += r.score == a.probability;
      } else
        out->differing.push_back(u.name + " (\"" + u.words + "\"): engine \"" + a.text + "\" " +
                                 std::to_string(a.probability) + ", reference \"" + want + "\" " +
                                 std::to_string(r.score));
    }
  }
  ObservationRecorderInstall(nullptr);
  return true;
}

}  // namespace

// Parses the options, then runs one of three modes: --write-answers comes first, then --tune, and
// otherwise the accuracy table. The exit status is 2 for a usage error and 1 when a set cannot be
// run or the answers file cannot be opened.
int main(int argc, char **argv) {
  std::string voices = "eval";
  int count = 200;
  bool compare = false, tune = false, verbose = false;
  std::string answers_file;
  std::vector<int> beams = {800, 1000, 1500, 2000, 3000}, wtws = {-400, -300, -200, -100, 0};
  std::vector<double> gws = {0.5, 1.0, 2.0};
  // Splits a comma-separated list into numbers: "0.5,1,2" gives three values.
  const auto numbers = [](const char *text) {
    std::vector<double> values;
    std::stringstream list(text);
    for (std::string v; std::getline(list, v, ',');) values.push_back(std::stod(v));
    return values;
  };
  std::vector<std::string> names, settings;
  // An option that takes a value matches only if another argument follows, so a trailing "--count"
  // falls through to the usage message. The name=value test comes after the options, whose values
  // have by then been consumed by ++i.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--voices" && i + 1 < argc) voices = argv[++i];
    else if (a == "--count" && i + 1 < argc) count = std::stoi(argv[++i]);
    else if (a == "--sets" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      for (std::string s; std::getline(list, s, ',');) names.push_back(s);
    } else if (a == "--reference") compare = true;
    else if (a == "--tune") tune = true;
    else if (a == "--verbose") verbose = true;
    else if (a == "--write-answers" && i + 1 < argc) answers_file = argv[++i];
    else if (a == "--beams" && i + 1 < argc) {
      beams.clear();
      for (double v : numbers(argv[++i])) beams.push_back(static_cast<int>(v));
    } else if (a == "--wtws" && i + 1 < argc) {
      wtws.clear();
      for (double v : numbers(argv[++i])) wtws.push_back(static_cast<int>(v));
    } else if (a == "--gws" && i + 1 < argc) gws = numbers(argv[++i]);
    else if (a.find('=') != std::string::npos) settings.push_back(a);
    else {
      std::fprintf(stderr, "usage: %s [--voices eval|train] [--count N] [--sets a,b] [--reference] [--tune] [--verbose] "
                           "[name=value ...]\n", argv[0]);
      return 2;
    }
  }
  // Checked after the whole command line is read, so --tune and --voices may come in either order.
  // It keeps the eval voices out of the choice of settings.
  if (tune && voices != "train") {
    std::fprintf(stderr, "tuning uses the training voices only (--voices train)\n");
    return 2;
  }
  PassInstallEngines(nullptr);
  set_message_level(0);
  std::vector<Set> sets;
  for (const Set &s : kSets)
    if (names.empty() || std::find(names.begin(), names.end(), s.Name()) != names.end()) sets.push_back(s);

  if (!answers_file.empty()) {
    // The first utterances of each reserved-voice set with the package's own settings: what every
    // other build must answer (the sanitizer builds' check).
    FILE *out = std::fopen(answers_file.c_str(), "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "# set, utterance, samples checksum, answer, probability, frames: written by mivra-e2e-measure "
                      "--write-answers from a release build\n");
    // The corpus is the eval one whatever --voices says; --sets, --count and name=value settings
    // still apply.
    for (const Set &s : sets) {
      const std::string corpus = CorpusDir(s.grammar + "-eval");
      int status = 0;
      ConfigPtr config = PackageConfig(s.package, GrammarNodes(s.grammar, s.package), settings, &status);
      if (config == nullptr) return 1;
      PackageRecognizer recognizer(config.get());
      for (const Utterance &u : ReadCorpus(corpus, count)) {
        const Samples samples = ReadSamples(corpus, s.rate, u.name);
        const Answer a = recognizer.Decode(samples);
        // The checksum lets a reader of the file tell changed audio from a changed answer.
        std::fprintf(out, "%s\t%s\t%08x\t%s\t%d\t%d\n", s.Name().c_str(), u.name.c_str(), SamplesChecksum(samples),
                     a.text.c_str(), a.probability, a.frames);
      }
    }
    std::fclose(out);
    return 0;
  }

  if (tune) {
    // Each package's settings are tuned on its own sets (digits and commands): among the settings
    // whose answers equal the reference decoder's on at least 98 % of the utterances, the largest
    // sum of sentence accuracies, then the smaller WER, then the narrower beam (the faster).
    for (const char *package : {"digits-16k", "digits-8k"}) {
      // Starting values that any real result beats, as an accuracy sum is at least 0. If no
      // combination reaches the required agreement, chosen stays empty.
      double best = -1, best_wer = 1e9;
      std::string chosen;
      // The default lists make 5 * 5 * 3 = 75 combinations, each run on the package's selected
      // sets. On a full tie the earlier combination stays, so preferring the narrower beam relies
      // on the beams being listed in ascending order.
      for (int beam : beams)
        for (int wtw : wtws)
          for (double gw : gws) {
            std::vector<std::string> trial = settings;
            trial.push_back("rec.Pruning=" + std::to_string(beam));
            trial.push_back("rec.pass1.gp.WTW=" + std::to_string(wtw));
            char g[32];
            std::snprintf(g, sizeof g, "rec.GrammarWeight=%g", gw);
            trial.push_back(g);
            double score = 0, wer = 0;
            int agree = 0, compared = 0;
            for (const Set &s : sets) {
              if (s.package != package) continue;
              Outcome o;
              if (!Run(s, voices, count, trial, true, false, &o)) return 1;
              // The two voice groups are merged as counts before the rates are taken, so the
              // larger group weighs more: 90 of 100 and 40 of 50 give 130 of 150, 86.7 %, not the
              // mean 85 %.
              Tally all = o.espeak;
              all.utterances += o.flite.utterances, all.correct += o.flite.correct;
              all.words += o.flite.words, all.errors += o.flite.errors;
              score += all.Accuracy();
              wer += all.Wer();
              agree += o.agree, compared += o.compared;
            }
            // Whole-number form of the 98 % limit: 196 of 200 passes (19600 >= 19600), 195 does
            // not. The compared > 0 test is needed because 0 of 0 would pass too.
            const bool agrees = compared > 0 && agree * 100 >= compared * 98;
            std::printf("%s beam %d wtw %d gw %g: accuracy sum %.1f, wer sum %.2f, reference agreement %d/%d\n",
                        package, beam, wtw, gw, score, wer, agree, compared);
            // Shows progress during a long search even when the output goes to a file or pipe.
            std::fflush(stdout);
            if (agrees && (score > best || (score == best && wer < best_wer))) {
              best = score, best_wer = wer;
              chosen = "rec.Pruning=" + std::to_string(beam) + " rec.pass1.gp.WTW=" + std::to_string(wtw) + " " + g;
            }
          }
      std::printf("chosen for %s: %s (accuracy sum %.1f, wer sum %.2f)\n", package, chosen.c_str(), best, best_wer);
    }
    return 0;
  }

  std::printf("| set | voices | utterances | sentence accuracy | WER | CPU s / audio s |\n|---|---|---|---|---|---|\n");
  int failures = 0;
  for (const Set &s : sets) {
    Outcome o;
    if (!Run(s, voices, count, settings, compare, verbose, &o)) return 1;
    // CPU time is gathered for the whole set, not by voice group, so both rows show the same
    // ratio.
    for (const auto &[label, t] : {std::pair<const char *, const Tally &>{"espeak-ng", o.espeak}, {"flite", o.flite}})
      std::printf("| %s | %s | %d | %.1f %% | %.2f %% | %.3f |\n", s.Name().c_str(), label, t.utterances, t.Accuracy(),
                  t.Wer(), o.audio > 0 ? o.cpu / o.audio : 0.0);
    if (compare) {
      std::printf("|   %s: engine = reference on %d of %d (%.1f %%), with the same score on %d\n", s.Name().c_str(),
                  o.agree, o.compared, o.compared ? 100.0 * o.agree / o.compared : 0.0, o.same_score);
      for (const std::string &d : o.differing) std::printf("|     %s\n", d.c_str());
      failures += o.compared - o.agree;
    }
    std::fflush(stdout);
  }
  return 0;
}
