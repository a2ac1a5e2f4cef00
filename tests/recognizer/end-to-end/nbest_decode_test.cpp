// N-best decodes of synthesised digit strings with the shipped 16 kHz package, both kinds of
// n-best search: every utterance's answers are distinct, in score order, and the same lines reach
// the n-best output file. The reserved voices' utterances are decoded here; MIVRA_NBEST_SET
// ("digits-eval" or "digits-train") and MIVRA_NBEST_COUNT choose another set or size, and the
// accuracy of the first answer and of the first ten is printed for each. MIVRA_NBEST_RESCORE names a
// file of rescoring settings ("name=value" lines; its "rec.QuickNBest" is left to the test): the
// answers are then rescored with that second model set, and the first answer's accuracy before
// (from the n-best output, written before rescoring) and after rescoring is printed.
//
// The rescoring row rescores with the package's own models as the second pass: the answers stay
// distinct, are those of the n-best output, and come in the order of their rescored scores.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "recognizer/nbest/nbest_list.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"

using mivra_test::ConfigPtr;

namespace {

const std::string kRepository = MIVRA_TEST_DATA_DIR "/../..";
constexpr int kDefaultCount = 30;
constexpr int kNumNBest = 10;

struct ResultDeleter {
  void operator()(RecResult *result) const { RecResultDelete(result); }
};
using ResultPtr = std::unique_ptr<RecResult, ResultDeleter>;

struct Utterance {
  std::string id, words, voice;
};

std::string Setting(const char *name, const std::string &fallback) {
  const char *value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

std::vector<Utterance> ReadList(const std::string &corpus, int limit) {
  std::vector<Utterance> list;
  std::ifstream in(corpus + "/list.txt");
  for (std::string line; std::getline(in, line) && static_cast<int>(list.size()) < limit;) {
    std::istringstream fields(line);
    Utterance u;
    std::getline(fields, u.id, '\t');
    std::getline(fields, u.words, '\t');
    std::getline(fields, u.voice, '\t');
    list.push_back(u);
  }
  return list;
}

// The words one blank apart, pauses left out.
std::string Normalised(const std::string &text) {
  std::istringstream in(text);
  std::string out;
  for (std::string word; in >> word;) {
    if (word == "-pau-") continue;
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

std::vector<short> ReadSamples(const std::string &path, int *rate) {
  int count = 0;
  int16_t *data = ReadLinearWaveformFile(path.c_str(), rate, &count, nullptr);
  std::vector<short> samples;
  if (data != nullptr) samples.assign(data, data + count);
  std::free(data);
  return samples;
}

struct NBestAnswer {
  std::string text;
  int probability = 0;
};

// The rescoring settings of a file of "name=value" lines, the n-best kind left out.
std::vector<std::string> ReadSettings(const std::string &path) {
  std::vector<std::string> settings;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.find('=') != std::string::npos && line.rfind("rec.QuickNBest=", 0) != 0) settings.push_back(line);
  return settings;
}

// The answers of the n-best output's "NBEST_HYP_%d: %s (%d)" lines.
std::vector<NBestAnswer> ParseLines(const std::string &lines) {
  std::vector<NBestAnswer> answers;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": "), open = line.rfind(" (");
    if (colon == std::string::npos || open == std::string::npos || open < colon) continue;
    NBestAnswer a;
    a.text = line.substr(colon + 2, open - colon - 2);
    a.probability = std::atoi(line.c_str() + open + 2);
    answers.push_back(a);
  }
  return answers;
}

class NBestDecode : public ::testing::TestWithParam<bool> {
 protected:
  // Settings added after the n-best ones.
  virtual std::vector<std::string> MoreSettings() {
    const std::string file = Setting("MIVRA_NBEST_RESCORE", "");
    return file.empty() ? std::vector<std::string>{} : ReadSettings(file);
  }

  void SetUp() override {
    PassInstallEngines(nullptr);
    set_message_level(0);
    output_ = dir_.File("nbest.txt");
    int status = -1;
    config_.reset(VoxiraConfigBuild((kRepository + "/packages/digits-16k").c_str(), &status));
    ASSERT_NE(config_, nullptr) << status;
    std::vector<std::string> settings = {
        "rec.pass1.gp.NodeArray=" + std::string(MIVRA_BINARY_DIR) + "/grammars/digits-digits-16k.nodes",
        "package.NumGrammars=1",
        "package.GrammarName0=.main",
        "rec.DoNBest=TRUE",
        std::string("rec.QuickNBest=") + (GetParam() ? "TRUE" : "FALSE"),
        "rec.NumNBest=" + std::to_string(kNumNBest),
        "rec.pass1.gp.NbestFilename=" + output_};
    const std::vector<std::string> more = MoreSettings();
    rescoring_ = !more.empty();
    settings.insert(settings.end(), more.begin(), more.end());
    std::vector<char *> args;
    for (std::string &s : settings) args.push_back(s.data());
    int count = static_cast<int>(args.size());
    config_.reset(VoxiraConfigFromStringArray(config_.release(), &count, args.data(), "test", 0, 0, 0, &status));
    ASSERT_NE(config_, nullptr) << status;
    object_ = RecNewObject(&pool_, config_.get(), &status);
    ASSERT_NE(object_, nullptr) << status;
    // The same package without n-best, for its single answer.
    single_config_.reset(VoxiraConfigBuild((kRepository + "/packages/digits-16k").c_str(), &status));
    ASSERT_NE(single_config_, nullptr) << status;
    count = 3;
    single_config_.reset(
        VoxiraConfigFromStringArray(single_config_.release(), &count, args.data(), "test", 0, 0, 0, &status));
    ASSERT_NE(single_config_, nullptr) << status;
    single_ = RecNewObject(&pool_, single_config_.get(), &status);
    ASSERT_NE(single_, nullptr) << status;
  }
  void TearDown() override {
    if (object_ != nullptr) RecDeleteObject(object_);
    if (single_ != nullptr) RecDeleteObject(single_);
    set_message_level(4);
  }

  // The answers of one utterance; empty with *error set when the decode failed.
  std::vector<NBestAnswer> Decode(RecObject *object, const std::vector<short> &samples, int rate, std::string *error) {
    std::vector<NBestAnswer> answers;
    if (RecStartUtterance(object, ".main", 0) != VOXIRA_OK) {
      *error = "start failed";
      return answers;
    }
    const int block = rate / 10;
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(block)) {
      const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), samples.size() - at));
      if (RecProcessAllLinearSamples(object, samples.data() + at, n, rate) != VOXIRA_OK) {
        *error = "samples refused";
        return answers;
      }
    }
    ResultPtr result(RecResultNew());
    if (RecEndUtterance(object, result.get()) != VOXIRA_OK) {
      *error = "end failed";
      return answers;
    }
    int count = 0;
    RecResultNumAnswers(result.get(), &count);
    for (int i = 0; i < count; ++i) {
      char text[1024] = "";
      NBestAnswer a;
      RecResultString(result.get(), i, text, sizeof text);
      RecResultTotalProbability(result.get(), i, &a.probability);
      a.text = text;
      answers.push_back(a);
    }
    return answers;
  }

  // What the n-best output gained since the last call.
  std::string NewOutput() {
    std::ifstream in(output_);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::string added = text.size() >= read_ ? text.substr(read_) : text;
    read_ = text.size();
    return added;
  }

  ResourcePool pool_;
  ConfigPtr config_;
  RecObject *object_ = nullptr;
  ConfigPtr single_config_;
  RecObject *single_ = nullptr;
  mivra_test::TempDir dir_;
  std::string output_;
  std::size_t read_ = 0;
  bool rescoring_ = false;
};

TEST_P(NBestDecode, AnswersAreDistinctInScoreOrderAndWrittenOut) {
  const std::string set = Setting("MIVRA_NBEST_SET", "digits-eval");
  const int limit = std::atoi(Setting("MIVRA_NBEST_COUNT", std::to_string(kDefaultCount)).c_str());
  const std::string corpus = std::string(MIVRA_BINARY_DIR) + "/corpus/" + set;
  const std::vector<Utterance> list = ReadList(corpus, limit);
  if (list.empty()) GTEST_SKIP() << "no corpus at " << corpus << " (build the mivra_e2e_corpus target)";
    // Counts over all utterances and over those of flite's voices.
  int first_right[2] = {}, in_ten[2] = {}, total[2] = {}, rescored_right[2] = {}, several = 0, other_first = 0;
  for (const Utterance &u : list) {
    SCOPED_TRACE(u.id + ": " + u.words);
    int rate = 0;
    const std::vector<short> samples = ReadSamples(corpus + "/16000/" + u.id + ".wav", &rate);
    ASSERT_EQ(rate, 16000);
    std::string error;
    const std::vector<NBestAnswer> answers = Decode(object_, samples, rate, &error);
    ASSERT_TRUE(error.empty()) << error;
    // Keeping last words apart loses nothing of the best path, and the word-level search starts
    // from it. The quick search joins phones of different paths and may put another answer first.
    const std::vector<NBestAnswer> single = Decode(single_, samples, rate, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(single.size(), 1u);
    ASSERT_GE(answers.size(), 1u);
    ASSERT_LE(answers.size(), static_cast<std::size_t>(kNumNBest));
    // The n-best output holds the answers in the first pass's order, before any rescoring.
    const std::string output = NewOutput();
    const std::vector<NBestAnswer> before = rescoring_ ? ParseLines(output) : answers;
    ASSERT_GE(before.size(), 1u);
    if (!GetParam()) {
      EXPECT_EQ(before[0].text, single[0].text);
    }
    if (before[0].text != single[0].text) ++other_first;
    std::set<std::string> texts;
    std::string lines;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_TRUE(texts.insert(answers[i].text).second) << "answer " << i << " repeats \"" << answers[i].text << "\"";
      if (i > 0) {
        EXPECT_LE(answers[i].probability, answers[i - 1].probability) << "answer " << i;
      }
      lines += "NBEST_HYP_" + std::to_string(i) + ": " + answers[i].text + " (" + std::to_string(answers[i].probability) +
               ")\n";
    }
    if (!rescoring_) EXPECT_EQ(output, lines);
    const std::string truth = Normalised(u.words);
    const bool first = Normalised(before[0].text) == truth;
    const bool rescored = Normalised(answers[0].text) == truth;
    const bool any =
        std::any_of(answers.begin(), answers.end(), [&](const NBestAnswer &a) { return Normalised(a.text) == truth; });
    for (int k : {0, u.voice.rfind("flite:", 0) == 0 ? 1 : -1}) {
      if (k < 0) continue;
      ++total[k];
      first_right[k] += first ? 1 : 0;
      rescored_right[k] += rescored ? 1 : 0;
      in_ten[k] += any ? 1 : 0;
    }
    if (answers.size() > 1) ++several;
  }
  const int n = static_cast<int>(list.size());
  const char *kind = GetParam() ? "quick" : "word-level";
  for (int k = 0; k < 2; ++k) {
    if (total[k] == 0) continue;
    std::printf("%s n-best, %s%s: %d utterances, first answer right %.1f%%, right answer in the first %d %.1f%%\n",
                kind, set.c_str(), k == 0 ? "" : " (flite voices)", total[k], 100.0 * first_right[k] / total[k],
                kNumNBest, 100.0 * in_ten[k] / total[k]);
    if (rescoring_)
      std::printf("%s n-best, %s%s: first answer right after rescoring %.1f%%\n", kind, set.c_str(),
                  k == 0 ? "" : " (flite voices)", 100.0 * rescored_right[k] / total[k]);
  }
  std::printf("%s n-best, %s: more than one answer for %d utterances, first answer not the single answer for %d\n",
              kind, set.c_str(), several, other_first);
  EXPECT_LE(other_first, n / 20);
  // The lists offer alternatives (the quick search only before a final pause of this grammar).
  EXPECT_GT(several, n / 4);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, NBestDecode, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Quick" : "WordLevel"; });

// The package's own models as the second pass.
class RescoredNBestDecode : public NBestDecode {
 protected:
  std::vector<std::string> MoreSettings() override {
    const std::string models = kRepository + "/packages/digits-16k/models";
    // The package's own feature description (its Gaussians a mixture), as the trainer wrote it.
    std::string feature;
    std::ifstream description(kRepository + "/packages/digits-16k/models.configuration");
    for (std::string line; std::getline(description, line);)
      if (line.rfind("obs.Feature0=", 0) == 0) feature = line;
    EXPECT_FALSE(feature.empty());
    return {"rec.RescoreNBest=TRUE",
            "rescore.Pruning=2000",
            "rescore.Fuzzy=3",
            "rescore.Inventory=" + models + "/inventory",
            "rescore.Distributions=" + models + "/genone",
            "rescore.obs.ObservationMethod=mixt",
            "rescore.obs.NumFeatures=1",
            "rescore." + feature};
  }
};

// Only the quick search hands its answers' phone segments to the second pass: its answers carry
// their rescored scores; the word-level search's answers all keep the value an n-best list gives
// a hypothesis when it is added, so they stay in the first pass's order.
TEST_P(RescoredNBestDecode, AnswersAreDistinctInRescoredOrder) {
  const std::string corpus = std::string(MIVRA_BINARY_DIR) + "/corpus/digits-eval";
  const std::vector<Utterance> list = ReadList(corpus, 10);
  if (list.empty()) GTEST_SKIP() << "no corpus at " << corpus << " (build the mivra_e2e_corpus target)";
  const int unscored = static_cast<int>(kNBestRescoreWhenAdded);
  int answers_seen = 0, rescored = 0, reordered = 0;
  for (const Utterance &u : list) {
    SCOPED_TRACE(u.id + ": " + u.words);
    int rate = 0;
    const std::vector<short> samples = ReadSamples(corpus + "/16000/" + u.id + ".wav", &rate);
    ASSERT_EQ(rate, 16000);
    std::string error;
    const std::vector<NBestAnswer> answers = Decode(object_, samples, rate, &error);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<NBestAnswer> before = ParseLines(NewOutput());
    ASSERT_GE(answers.size(), 1u);
    ASSERT_EQ(answers.size(), before.size());
    std::set<std::string> texts, written;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_TRUE(texts.insert(answers[i].text).second) << "answer " << i << " repeats \"" << answers[i].text << "\"";
      written.insert(before[i].text);
      if (i > 0) EXPECT_LE(answers[i].probability, answers[i - 1].probability) << "answer " << i;
      ++answers_seen;
      if (answers[i].probability != unscored) ++rescored;
      if (answers[i].text != before[i].text) ++reordered;
      if (!GetParam()) {
        EXPECT_EQ(answers[i].probability, unscored) << "answer " << i;
        EXPECT_EQ(answers[i].text, before[i].text) << "answer " << i;
      }
    }
    EXPECT_EQ(texts, written);
  }
  std::printf("%s n-best rescored: %d of %d answers with a rescore, %d moved\n", GetParam() ? "quick" : "word-level",
              rescored, answers_seen, reordered);
  // The second pass loses a few answers in its beam; most reach their last segment's exit.
  if (GetParam()) EXPECT_GT(rescored, answers_seen / 2);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RescoredNBestDecode, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Quick" : "WordLevel"; });

}  // namespace
