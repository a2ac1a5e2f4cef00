// enroll-eval: the enrollment clash and consistency tests on a synthesised corpus of single words,
// over a phone-loop grammar of generic phone model words (make_phone_loop.py).
//
//   enroll-eval --package DIR --grammar NODES --corpus DIR [--rate 16000] [--set NAME=VALUE ...] [--verbose]
//
// --verbose prints every token's pron and the tests' information lines.
//
// Every token is decoded once without a test: its gpm words are its pron. The first token of a
// word is the word's reference. Then, with the tests on:
// - consistency: each later token of a word against its word's reference (judged consistent when
//   the status is 0), and each token against the reference of the next word (judged inconsistent
//   when the status is not 0);
// - clash: each later token against every reference alone; it counts when it clashes with its own
//   word's reference and with no other.
// Output: the three shares with their counts.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"

namespace {

struct Token {
  std::string word;
  std::vector<short> samples;
  int rate = 0;
  std::string pron;
};

class Decoder {
 public:
  explicit Decoder(RecObject *object) : object_(object), result_(RecResultNew()) {}
  ~Decoder() { RecResultDelete(result_); }

  // The answer; consistency and clash statuses of the utterance.
  bool Decode(const Token &token, std::string *answer, int *consistency, int *clash) {
    if (RecStartUtterance(object_, ".main", 0) != VOXIRA_OK) return false;
    const int block = token.rate / 10;
    const int n = static_cast<int>(token.samples.size());
    for (int at = 0; at < n; at += block) {
      const int count = n - at < block ? n - at : block;
      if (RecProcessAllLinearSamples(object_, token.samples.data() + at, count, token.rate) != VOXIRA_OK) return false;
    }
    if (RecEndUtterance(object_, result_) != VOXIRA_OK) return false;
    char buffer[4096] = "";
    if (RecResultString(result_, 0, buffer, sizeof buffer) != VOXIRA_OK) return false;
    *answer = buffer;
    RecResultConsistencyStatus(result_, consistency);
    RecResultClashStatus(result_, clash);
    return true;
  }

 private:
  RecObject *object_;
  RecResult *result_;
};

WordGrammarInfoList *Prons(const std::vector<std::string> &prons) {
  WordGrammarInfoList *list = WGILNew();
  for (std::size_t i = 0; i < prons.size(); ++i) {
    WordGrammarInfo *item = WGINew(("ref" + std::to_string(i)).c_str());
    WGISetPronunciation(item, prons[i].c_str());
    WGILAddItem(list, item);
    WGIDelete(item);
  }
  return list;
}

int Usage() {
  std::fprintf(stderr, "usage: enroll-eval --package DIR --grammar NODES --corpus DIR [--rate 16000] [--set NAME=VALUE ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::string package, grammar, corpus;
  std::vector<std::string> settings;
  int rate = 16000;
  int level = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--package" && has_value) package = argv[++i];
    else if (arg == "--grammar" && has_value) grammar = argv[++i];
    else if (arg == "--corpus" && has_value) corpus = argv[++i];
    else if (arg == "--rate" && has_value) rate = std::atoi(argv[++i]);
    else if (arg == "--set" && has_value) settings.push_back(argv[++i]);
    else if (arg == "--verbose") level = 3;
    else return Usage();
  }
  if (package.empty() || grammar.empty() || corpus.empty()) return Usage();
  set_message_level(0);
  PassInstallEngines(nullptr);
  int status = -1;
  VoxiraConfig *config = VoxiraConfigBuild(package.c_str(), &status);
  if (config == nullptr) return std::fprintf(stderr, "enroll-eval: package: status %d\n", status), 1;
  settings.insert(settings.begin(), {"rec.pass1.gp.NodeArray=" + grammar, "package.NumGrammars=1",
                                     "package.GrammarName0=.main"});
  std::vector<char *> args;
  for (std::string &s : settings) args.push_back(s.data());
  int count = static_cast<int>(args.size());
  config = VoxiraConfigFromStringArray(config, &count, args.data(), "enroll-eval", 0, 0, 0, &status);
  if (config == nullptr) return std::fprintf(stderr, "enroll-eval: settings: status %d\n", status), 1;
  ResourcePool pool;
  RecObject *object = RecNewObject(&pool, config, &status);
  if (object == nullptr) return std::fprintf(stderr, "enroll-eval: recognizer: status %d\n", status), 1;

  std::vector<Token> tokens;
  std::vector<std::string> order;  // words in order of first appearance
  std::map<std::string, int> reference;  // word -> token index
  std::ifstream list(corpus + "/list.txt");
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    std::string name, text;
    if (!std::getline(fields, name, '\t') || !std::getline(fields, text, '\t')) continue;
    Token t;
    t.word = text;
    int samples = 0;
    short *data = ReadLinearWaveformFile((corpus + "/" + std::to_string(rate) + "/" + name + ".wav").c_str(), &t.rate,
                                         &samples, nullptr);
    if (data == nullptr) continue;
    t.samples.assign(data, data + samples);
    std::free(data);
    if (reference.count(t.word) == 0) {
      reference[t.word] = static_cast<int>(tokens.size());
      order.push_back(t.word);
    }
    tokens.push_back(std::move(t));
  }
  Decoder decoder(object);
  std::string answer;
  int consistency = 0, clash = -1;
  for (Token &t : tokens)
    if (decoder.Decode(t, &answer, &consistency, &clash)) t.pron = answer;
  if (level > 0)
    for (const Token &t : tokens) std::printf("%s: %s\n", t.word.c_str(), t.pron.c_str());
  set_message_level(level);
  std::map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < order.size(); ++i) position[order[i]] = i;

  int same = 0, same_ok = 0, other = 0, other_ok = 0, clash_tokens = 0, clash_ok = 0, failures = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token &t = tokens[i];
    const bool is_reference = reference[t.word] == static_cast<int>(i);
    const std::string &next = order[(position[t.word] + 1) % order.size()];
    // Consistency against the own word (later tokens only) and against the next word.
    for (int against_own = is_reference ? 0 : 1; against_own >= 0; --against_own) {
      const std::string &word = against_own ? t.word : next;
      if (word == t.word && !against_own) continue;
      WordGrammarInfoList *prons = Prons({tokens[static_cast<std::size_t>(reference[word])].pron});
      RecSetConsistencyPronsGrammar(object, prons);
      WGILDelete(prons);
      if (!decoder.Decode(t, &answer, &consistency, &clash)) {
        ++failures;
        continue;
      }
      if (against_own) {
        ++same;
        same_ok += consistency == 0;
      } else {
        ++other;
        other_ok += consistency != 0;
      }
    }
    if (is_reference) continue;
    // Clash against each reference alone.
    bool own = false, others = false;
    for (const std::string &word : order) {
      WordGrammarInfoList *prons = Prons({tokens[static_cast<std::size_t>(reference[word])].pron});
      RecSetClashPronsGrammar(object, prons);
      WGILDelete(prons);
      if (!decoder.Decode(t, &answer, &consistency, &clash)) {
        ++failures;
        continue;
      }
      if (clash == 0) (word == t.word ? own : others) = true;
    }
    ++clash_tokens;
    clash_ok += own && !others;
  }
  auto share = [](int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; };
  std::printf("words %zu tokens %zu\n", order.size(), tokens.size());
  std::printf("consistent with their own word: %d/%d (%.1f%%)\n", same_ok, same, share(same_ok, same));
  std::printf("inconsistent with another word: %d/%d (%.1f%%)\n", other_ok, other, share(other_ok, other));
  std::printf("clash with their own word only: %d/%d (%.1f%%)\n", clash_ok, clash_tokens, share(clash_ok, clash_tokens));
  std::printf("failed decodes %d\n", failures);
  RecDeleteObject(object);
  VoxiraConfigFree(config);
  return 0;
}
