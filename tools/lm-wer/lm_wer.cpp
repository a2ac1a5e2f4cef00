// lm-wer: decodes a synthesised corpus with a package and a compiled grammar, by the configured
// search method or by another one (the after-the-fact method with a language model), and prints
// the word error rate against the corpus list.
//
//   lm-wer --package DIR --grammar NODES --corpus DIR [--rate 16000] [--method NAME] [--lm FILE]
//          [--set NAME=VALUE ...] [--verbose]
//
// The corpus is what tools/corpus/make_corpus.py writes: <corpus>/list.txt ("<name>\t<words>\t...")
// and <corpus>/<rate>/<name>.wav. Pauses are not words. Output: one line
// "utterances N words W errors E wer P" (and each utterance's answer with --verbose).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"

namespace {

// Splits at white space and drops each token that begins with "-", so "-pau- one two" gives two
// words. Reference and answer both pass through here, so a pause counts neither as a word nor as
// an error.
std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;)
    if (w.empty() || w[0] != '-') words.push_back(w);
  return words;
}

// Substitutions, insertions and deletions of the best alignment.
int EditDistance(const std::vector<std::string> &ref, const std::vector<std::string> &hyp) {
  // One row of the distance table is enough: after round i, row[j] is the distance between the
  // first i reference words and the first j answer words. It starts as the row for no reference
  // words, where j words cost j insertions.
  std::vector<int> row(hyp.size() + 1);
  for (std::size_t j = 0; j <= hyp.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= ref.size(); ++i) {
    // Keeps the value up and to the left, which the row overwrites as it is updated in place.
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= hyp.size(); ++j) {
      const int up = row[j];
      // The three choices are a deletion, an insertion, and a match or substitution. For the
      // reference "one two three" and the answer "one three" the row goes 0 1 2, then 1 0 1, then
      // 2 1 1, then 3 2 1, so the distance is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[hyp.size()];
}

int Usage() {
  std::fprintf(stderr,
               "usage: lm-wer --package DIR --grammar NODES --corpus DIR [--rate 16000] [--method NAME] [--lm FILE]\n"
               "              [--set NAME=VALUE ...] [--verbose]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::string package, grammar, corpus, method, lm;
  std::vector<std::string> settings;
  // Selects only the corpus subdirectory; the decoder is given the rate read from each waveform
  // file.
  int rate = 16000;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value matches none of the branches that need one and so ends in the
    // usage text.
    const bool has_value = i + 1 < argc;
    if (arg == "--package" && has_value) package = argv[++i];
    else if (arg == "--grammar" && has_value) grammar = argv[++i];
    else if (arg == "--corpus" && has_value) corpus = argv[++i];
    else if (arg == "--rate" && has_value) rate = std::atoi(argv[++i]);
    else if (arg == "--method" && has_value) method = argv[++i];
    else if (arg == "--lm" && has_value) lm = argv[++i];
    else if (arg == "--set" && has_value) settings.push_back(argv[++i]);
    else if (arg == "--verbose") verbose = true;
    else return Usage();
  }
  if (package.empty() || grammar.empty() || corpus.empty()) return Usage();
  set_message_level(0);
  PassInstallEngines(nullptr);
  int status = -1;
  VoxiraConfig *config = VoxiraConfigBuild(package.c_str(), &status);
  if (config == nullptr) {
    std::fprintf(stderr, "lm-wer: package %s: status %d\n", package.c_str(), status);
    return 1;
  }
  // The fixed settings go in front of those from --set, and the method and language model go
  // behind them.
  settings.insert(settings.begin(), {"rec.pass1.gp.NodeArray=" + grammar, "package.NumGrammars=1",
                                     "package.GrammarName0=.main"});
  if (!method.empty()) settings.push_back("rec.pass1.gp.Method=" + method);
  if (!lm.empty()) settings.push_back("rec.pass1.gp.LM=" + lm);
  std::vector<char *> args;
  // The pointers lead into the strings of settings, so that vector must not grow or change from
  // here until the configuration has been read from args.
  for (std::string &s : settings) args.push_back(s.data());
  int count = static_cast<int>(args.size());
  config = VoxiraConfigFromStringArray(config, &count, args.data(), "lm-wer", 0, 0, 0, &status);
  if (config == nullptr) {
    std::fprintf(stderr, "lm-wer: settings refused: status %d\n", status);
    return 1;
  }
  ResourcePool pool;
  RecObject *object = RecNewObject(&pool, config, &status);
  if (object == nullptr) {
    std::fprintf(stderr, "lm-wer: no recognizer: status %d\n", status);
    VoxiraConfigFree(config);
    return 1;
  }
  std::ifstream list(corpus + "/list.txt");
  if (!list) {
    std::fprintf(stderr, "lm-wer: no %s/list.txt\n", corpus.c_str());
    return 1;
  }
  RecResult *result = RecResultNew();
  int utterances = 0, words = 0, errors = 0, failures = 0;
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    std::string name, text;
    // A line without both a name and a text field is skipped and does not count as an utterance.
    if (!std::getline(fields, name, '\t') || !std::getline(fields, text, '\t')) continue;
    const std::string path = corpus + "/" + std::to_string(rate) + "/" + name + ".wav";
    int got_rate = 0, samples = 0;
    short *data = ReadLinearWaveformFile(path.c_str(), &got_rate, &samples, nullptr);
    std::string answer;
    // The utterance is started only when the audio could be read. A failure here still counts: the
    // marker "<failed>" is later compared as one word, so a reference of three words adds three
    // errors.
    if (data == nullptr || RecStartUtterance(object, ".main", 0) != VOXIRA_OK) {
      answer = "<failed>";
    } else {
      // Audio is fed a tenth of a second at a time: 1600 samples at 16000 Hz, with a shorter last
      // block where needed.
      const int block = got_rate / 10;
      bool ok = true;
      for (int at = 0; at < samples && ok; at += block)
        ok = RecProcessAllLinearSamples(object, data + at, std::min(block, samples - at), got_rate) == VOXIRA_OK;
      char buffer[1024] = "";
      // The end call stands before the test of ok, so a started utterance is ended even when a
      // block was refused.
      if (RecEndUtterance(object, result) == VOXIRA_OK && ok &&
          RecResultString(result, 0, buffer, sizeof buffer) == VOXIRA_OK)
        answer = buffer;
      else
        answer = "<failed>";
    }
    // Also reached when the read failed, since freeing a null pointer does nothing.
    std::free(data);
    if (answer == "<failed>") ++failures;
    const std::vector<std::string> ref = Words(text), hyp = Words(answer);
    const int e = EditDistance(ref, hyp);
    ++utterances;
    words += static_cast<int>(ref.size());
    errors += e;
    if (verbose) std::printf("%s\t%s\t%s\t%d\n", name.c_str(), text.c_str(), answer.c_str(), e);
  }
  // The rate can exceed 100%, because insertions count as errors but add no reference words. With
  // no reference words it is printed as 0.
  std::printf("utterances %d words %d errors %d wer %.2f%% failed %d\n", utterances, words, errors,
              words > 0 ? 100.0 * errors / words : 0.0, failures);
  RecResultDelete(result);
  RecDeleteObject(object);
  VoxiraConfigFree(config);
  return 0;
}
