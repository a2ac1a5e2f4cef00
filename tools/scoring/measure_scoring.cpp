// Grades of right and wrong transcripts. For every utterance of a corpus list the package decodes
// the samples against a one-sentence grammar (the transcript alone, with optional pauses), which
// aligns them to that sentence, and pronunciation scoring grades the result:
//   right       the utterance's own transcript;
//   wrong       the transcript of another utterance (a different sentence);
//   substituted the own transcript with one word replaced by another digit word.
// Prints one line per utterance and a summary: how often the right sentence's posterior lies
// above the wrong one's, the mean sentence grades, and the substituted word's grade against the
// mean grade of the other words of its sentence.
//
//   mivra-measure-scoring --package DIR --corpus DIR --rate 16000 --compiler PATH --dictionary FILE
//                         --scoring FILE [--limit N] [--work DIR] [--seed S]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "client/results/segment_info.h"
#include "client/scoring/pron_scoring.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"

namespace {

// The entries must stay distinct and number at least two, because main redraws from this list
// until it gets a word unlike the one it replaces. "zero" and "oh" count as different words here,
// so one may stand in for the other.
const std::vector<std::string> kDigits = {"zero", "one", "two", "three", "four", "five",
                                          "six",  "seven", "eight", "nine", "oh"};

// An empty string marks a path that was not given; main refuses to run while any of the five
// without a default is empty. The rate serves twice: it names the corpus subdirectory that holds
// the waveforms, and it is the rate declared to the recognizer.
struct Options {
  std::string package, corpus, compiler, dictionary, scoring, work = "/tmp/mivra-measure-scoring";
  int rate = 16000, limit = 1000000;
  unsigned seed = 1;
};

// A default-constructed value means failure, so Score can return it unchanged from any early exit.
// The numbers mean something only when ok is set, and an index into the sentence's words fits the
// grades only when complete is set.
struct Grades {
  bool ok = false;        // scored
  bool complete = false;  // every word of the sentence aligned and scored
  float posterior = 0, sentence = 0;
  std::vector<float> words;
};

// Splits at any run of white space, so "one  two " gives two words. Text without words gives an
// empty vector, which main uses to pass over an utterance.
std::vector<std::string> Split(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Score sets complete only together with ok, so testing complete first is enough to tell the three
// cases apart.
const char *Status(const Grades &g) { return g.complete ? "ok" : g.ok ? "partial" : "failed"; }

std::string Join(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// Keeps nothing between calls but the options: each Score compiles its own grammar and builds its
// own configuration, recognizer and scorer, so no grade depends on an earlier utterance.
class Measurer {
 public:
  explicit Measurer(const Options &o) : o_(o) {}

  // The nodes file of a one-sentence grammar; empty when it does not compile.
  std::string Compile(const std::vector<std::string> &words, const std::string &name) {
    // The name is the same for every utterance, so each call overwrites the files of the one
    // before; a nodes file must be used before the next Compile under that name.
    const std::string grammar = o_.work + "/" + name + ".txt", nodes = o_.work + "/" + name + ".nodes";
    // The unnamed stream is destroyed at the end of this statement, which closes the file, so the
    // compiler started below reads the whole grammar. The words "one two" give ".main = [ -pau- ]
    // one two [ -pau- ] ;".
    std::ofstream(grammar) << ".main = [ -pau- ] " << Join(words) << " [ -pau- ] ;\n";
    const std::string command = o_.compiler + " " + grammar + " " + o_.dictionary + " " + o_.package +
                                "/models/inventory " + nodes + " > /dev/null 2>&1";
    // The compiler's output is discarded, so its exit status alone decides; Score takes the empty
    // string as failure.
    return std::system(command.c_str()) == 0 ? nodes : std::string();
  }

  Grades Score(const std::vector<short> &samples, const std::vector<std::string> &words, const std::string &name) {
    Grades g;
    const std::string nodes = Compile(words, name);
    if (nodes.empty()) return g;
    int status = -1;
    std::unique_ptr<VoxiraConfig, void (*)(VoxiraConfig *)> config(VoxiraConfigBuild(o_.package.c_str(), &status),
                                                                    VoxiraConfigFree);
    if (config == nullptr) return g;
    // The grammar name here, the rule that Compile writes and the name given to RecStartUtterance
    // must stay the same.
    for (auto [key, value] : std::vector<std::pair<const char *, std::string>>{{"rec.pass1.gp.NodeArray", nodes},
                                                                            {"package.NumGrammars", "1"},
                                                                            {"package.GrammarName0", ".main"},
                                                                            {"rec.GenConfidence", "TRUE"},
                                                                            {"rec.SegmentResults", "1"}})
      AddParameterToConfiguration(config.get(), key, value.c_str(), "measure", 0);
    ResourcePool pool;
    RecObject *object = RecNewObject(&pool, config.get(), &status);
    if (object == nullptr) return g;
    std::unique_ptr<RecResult, int (*)(RecResult *)> result(RecResultNew(), RecResultDelete);
    std::unique_ptr<SegmentInfo, int (*)(SegmentInfo *)> segmentation(SegmentInfoNew(64), SegmentInfoDelete);
    PronScoring *scoring = ScoringInitializeFile(o_.scoring.c_str(), config.get(), &status);
    // A failure here or below leaves ok false and still falls through to the two release calls at
    // the end.
    if (scoring != nullptr && RecStartUtterance(object, ".main", 0) == VOXIRA_OK) {
      // Feeds the samples in blocks of 1600, the last one shorter: 4000 samples go in as 1600,
      // 1600 and 800.
      for (std::size_t at = 0; at < samples.size(); at += 1600) {
        const int n = static_cast<int>(std::min<std::size_t>(1600, samples.size() - at));
        RecProcessAllLinearSamples(object, samples.data() + at, n, o_.rate);
      }
      // The order matters: ending the utterance fills the result, answer 0 of it fills the
      // segmentation, and scoring needs both. The first failure stops the chain.
      if (RecEndUtterance(object, result.get()) == VOXIRA_OK &&
          RecResultSegmentInfo(result.get(), 0, segmentation.get()) == VOXIRA_OK &&
          ScorePronunciation(scoring, result.get(), segmentation.get()) == VOXIRA_OK) {
        int n = 0;
        ScoringGetNumWords(scoring, &n);
        ScoringGetSentencePosterior(scoring, &g.posterior);
        ScoringGetSentenceScore(scoring, &g.sentence);
        g.words.resize(static_cast<std::size_t>(n));
        for (int w = 0; w < n; ++w) ScoringGetWordScore(scoring, w, &g.words[static_cast<std::size_t>(w)]);
        g.ok = true;
        // With four words in the sentence and three scored, the result is ok but not complete, and
        // Status reports "partial".
        g.complete = n == static_cast<int>(words.size());
      }
    }
    // The scorer and the recognizer are released by hand, before the configuration and the pool
    // they were made with go at the end of the scope.
    ScoringFree(scoring);
    RecDeleteObject(object);
    return g;
  }

 private:
  // A reference, not a copy: the options must outlive the Measurer, as they do in main, where they
  // are declared first.
  const Options &o_;
};

}  // namespace

int main(int argc, char **argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--package") o.package = value;
    else if (key == "--corpus") o.corpus = value;
    else if (key == "--rate") o.rate = std::atoi(value.c_str());
    else if (key == "--compiler") o.compiler = value;
    else if (key == "--dictionary") o.dictionary = value;
    else if (key == "--scoring") o.scoring = value;
    else if (key == "--limit") o.limit = std::atoi(value.c_str());
    else if (key == "--work") o.work = value;
    else if (key == "--seed") o.seed = static_cast<unsigned>(std::atoi(value.c_str()));
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (o.package.empty() || o.corpus.empty() || o.compiler.empty() || o.dictionary.empty() || o.scoring.empty()) {
    std::fprintf(stderr, "usage: mivra-measure-scoring --package DIR --corpus DIR --rate R --compiler PATH "
                         "--dictionary FILE --scoring FILE [--limit N] [--work DIR] [--seed S]\n");
    return 2;
  }
  std::system(("mkdir -p " + o.work).c_str());
  set_message_level(0);
  PassInstallEngines(nullptr);
  std::vector<std::pair<std::string, std::string>> list;
  std::ifstream in(o.corpus + "/list.txt");
  // The limit counts accepted entries; lines without a tab do not use it up.
  for (std::string line; std::getline(in, line) && static_cast<int>(list.size()) < o.limit;) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // "<name><TAB><words>", possibly followed by "<TAB><voice>".
    const std::size_t end = line.find('\t', tab + 1);
    // For "a<TAB>one two<TAB>v" the tabs are at 1 and 9, so 9 - 1 - 1 = 7 characters, "one two",
    // are taken. Without a second tab, npos takes the rest of the line.
    list.emplace_back(line.substr(0, tab), line.substr(tab + 1, end == std::string::npos ? end : end - tab - 1));
  }
  // A fixed seed with the same list and the same readable files repeats the same substitutions,
  // since grades never influence the draws.
  std::mt19937 random(o.seed);
  Measurer measurer(o);
  int pairs = 0, right_above = 0, substitutions = 0, substituted_below = 0;
  double right_grades = 0, wrong_grades = 0, substituted_grade = 0, other_grades = 0;
  for (std::size_t u = 0; u < list.size(); ++u) {
    const std::vector<std::string> right = Split(list[u].second);
    std::vector<std::string> wrong;
    // Takes the nearest later entry with a different sentence, wrapping round: in a list of three,
    // entry 2 tries 0, then 1. An entry without words leaves wrong empty, so the search goes on.
    for (std::size_t k = 1; k < list.size() && wrong.empty(); ++k) {
      const std::vector<std::string> other = Split(list[(u + k) % list.size()].second);
      if (other != right) wrong = other;
    }
    const std::string file = o.corpus + "/" + std::to_string(o.rate) + "/" + list[u].first + ".wav";
    int rate = 0, count = 0;
    int16_t *data = ReadLinearWaveformFile(file.c_str(), &rate, &count, nullptr);
    // wrong is empty when no other sentence differs. Skipped utterances print no line and enter no
    // summary count; the test on right also keeps the modulus below from being zero.
    if (data == nullptr || right.empty() || wrong.empty()) {
      std::free(data);
      continue;
    }
    const std::vector<short> samples(data, data + count);
    std::free(data);
    const Grades r = measurer.Score(samples, right, "right");
    const Grades w = measurer.Score(samples, wrong, "wrong");
    std::vector<std::string> changed = right;
    const std::size_t at = random() % changed.size();
    std::string replacement;
    do replacement = kDigits[random() % kDigits.size()];
    while (replacement == changed[at]);
    changed[at] = replacement;
    const Grades s = measurer.Score(samples, changed, "substituted");
    std::printf("%s right '%s' %s %.2f %.2f | wrong '%s' %s %.2f %.2f | substituted word %zu '%s'", list[u].first.c_str(),
                list[u].second.c_str(), Status(r), r.posterior, r.sentence, Join(wrong).c_str(), Status(w), w.posterior, w.sentence, at, replacement.c_str());
    // Partial results count here too, as only sentence-level grades are compared. A tie in
    // posterior does not count as right above wrong.
    if (r.ok && w.ok) {
      ++pairs;
      right_above += r.posterior > w.posterior;
      right_grades += r.sentence;
      wrong_grades += w.sentence;
    }
    // Only a complete result lets the position in the sentence index the word grades, and a second
    // word is needed for the division by size - 1.
    if (s.complete && s.words.size() > 1) {
      double others = 0;
      for (std::size_t k = 0; k < s.words.size(); ++k)
        if (k != at) others += s.words[k];
      // Grades 4, 1 and 3 with position 1 substituted give others = (4 + 3) / 2 = 3.5, and 1 < 3.5
      // counts as below.
      others /= static_cast<double>(s.words.size() - 1);
      ++substitutions;
      substituted_grade += s.words[at];
      other_grades += others;
      substituted_below += s.words[at] < others;
      std::printf(" %.2f against %.2f", s.words[at], others);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("SUMMARY pairs=%d right_posterior_above_wrong=%d (%.1f%%) mean_grade_right=%.3f mean_grade_wrong=%.3f\n",
              pairs, right_above, pairs ? 100.0 * right_above / pairs : 0.0, pairs ? right_grades / pairs : 0.0,
              pairs ? wrong_grades / pairs : 0.0);
  // mean_others averages the per-sentence means, so a long sentence weighs no more than a short
  // one. The conditionals print zeros when nothing was counted.
  std::printf("SUMMARY substitutions=%d substituted_below_others=%d (%.1f%%) mean_substituted=%.3f mean_others=%.3f\n",
              substitutions, substituted_below, substitutions ? 100.0 * substituted_below / substitutions : 0.0,
              substitutions ? substituted_grade / substitutions : 0.0, substitutions ? other_grades / substitutions : 0.0);
  return 0;
}
