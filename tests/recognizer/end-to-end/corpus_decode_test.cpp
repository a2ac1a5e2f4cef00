// Real decodes of synthesised speech (reserved voices) through the recognizer object over the
// shipped packages, with their shipped settings: digit strings at 16 kHz reach the accuracy the
// package promises on espeak-ng voices, the engine's answers are the plain reference decoder's,
// and every build (the sanitizer ones too) gives the answers the release build recorded.
// The whole sets (200 utterances) are measured by mivra-e2e-measure.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/core/recognizer.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass.h"
#include "recognizer/pass/pass_engines.h"
#include "support/package_decoding.h"
#include "support/sanitized.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

// The sanitizer builds decode fewer utterances: the answers are the same, only slower to get.
constexpr int kAccuracyUtterances = kSanitized ? 10 : 60;
constexpr int kRecordedUtterances = 10;

struct SetCase {
  const char *grammar, *package;
  int rate;
  // The share of answers (in %) that must equal the reference decoder's. The 8 kHz package's
  // tuned beam is the narrower one, and cuts the best path of a few of its utterances.
  int agreement;
  std::string Name() const { return std::string(grammar) + "-" + std::to_string(rate / 1000) + "k"; }
};
void PrintTo(const SetCase &set, std::ostream *out) { *out << set.Name(); }
const SetCase kSets[] = {{"digits", "digits-16k", 16000, 98},
                         {"digits", "digits-8k", 8000, 90},
                         {"commands", "digits-16k", 16000, 98},
                         {"commands", "digits-8k", 8000, 90}};

class CorpusDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    PassInstallEngines(nullptr);
    set_message_level(0);
  }
  void TearDown() override {
    ObservationRecorderInstall(nullptr);
    set_message_level(4);
  }
  // The utterances of a reserved-voice set; skips the test when the build made none.
  std::vector<Utterance> Corpus(const char *grammar, int count) {
    std::vector<Utterance> list = ReadCorpus(CorpusDir(std::string(grammar) + "-eval"), count);
    return list;
  }
};

TEST_F(CorpusDecode, DigitStringsAt16kHzAreRecognisedOnReservedEspeakVoices) {
  const std::vector<Utterance> list = Corpus("digits", kAccuracyUtterances);
  ASSERT_EQ(static_cast<int>(list.size()), kAccuracyUtterances) << "build the mivra_e2e_corpus target";
  int status = 0;
  ConfigPtr config = PackageConfig("digits-16k", GrammarNodes("digits", "digits-16k"), {}, &status);
  ASSERT_NE(config, nullptr) << status;
  PackageRecognizer recognizer(config.get());
  ASSERT_TRUE(recognizer.ok()) << recognizer.status();
  int espeak = 0, espeak_right = 0, flite = 0, flite_right = 0;
  std::string wrong;
  for (const Utterance &u : list) {
    const Answer a = recognizer.Decode(ReadSamples(CorpusDir("digits-eval"), 16000, u.name));
    ASSERT_EQ(a.text.rfind('<', 0), std::string::npos) << u.name << ": " << a.text;
    const bool right = WordErrors(u.words, a.text) == 0;
    (u.Flite() ? flite : espeak) += 1;
    (u.Flite() ? flite_right : espeak_right) += right;
    if (!right) wrong += "\n  " + u.name + " " + u.voice + ": \"" + u.words + "\" heard as \"" + a.text + "\"";
  }
  ASSERT_GT(espeak, 0);
  const double accuracy = 100.0 * espeak_right / espeak;
  RecordProperty("espeak_sentence_accuracy", std::to_string(accuracy));
  RecordProperty("flite_sentence_accuracy", flite ? std::to_string(100.0 * flite_right / flite) : "none");
  std::printf("espeak-ng %d/%d, flite %d/%d sentences right\n", espeak_right, espeak, flite_right, flite);
  EXPECT_GE(accuracy, 80.0) << espeak_right << " of " << espeak << " right:" << wrong;
}

// Phone-posterior pruning at its default thresholds, with the packages' own window, against the
// same decode without it: the search never loses every hypothesis, at most one sentence more is
// wrong, and fewer hypotheses stay active (the pruning does work).
struct PrunedSet {
  const char *package;
  int rate;
};
void PrintTo(const PrunedSet &set, std::ostream *out) { *out << set.package; }
class PosteriorPruning : public CorpusDecode, public ::testing::WithParamInterface<PrunedSet> {};

TEST_P(PosteriorPruning, DefaultThresholdsKeepTheAccuracy) {
  const PrunedSet set = GetParam();
  const std::vector<Utterance> list = Corpus("digits", kAccuracyUtterances);
  ASSERT_EQ(static_cast<int>(list.size()), kAccuracyUtterances) << "build the mivra_e2e_corpus target";
  struct Run {
    int right = 0;
    long active = 0, frames = 0;
    std::vector<std::string> texts;
  };
  auto decode = [&](const std::vector<std::string> &settings) {
    Run run;
    int status = 0;
    ConfigPtr config = PackageConfig(set.package, GrammarNodes("digits", set.package), settings, &status);
    EXPECT_NE(config, nullptr) << status;
    if (config == nullptr) return run;
    PackageRecognizer recognizer(config.get());
    EXPECT_TRUE(recognizer.ok()) << recognizer.status();
    if (!recognizer.ok()) return run;
    for (const Utterance &u : list) {
      const Answer a = recognizer.Decode(ReadSamples(CorpusDir("digits-eval"), set.rate, u.name));
      const GpStatistics *stats = recognizer.object()->recognizer->pass->gp->stats;
      run.active += stats->real_active;
      run.frames += stats->frames;
      run.right += WordErrors(u.words, a.text) == 0;
      run.texts.push_back(a.text);
    }
    return run;
  };
  const Run off = decode({"rec.PPR=FALSE"});
  const Run on = decode({"rec.PPR=TRUE", "rec.pass1.gp.ppr_startup_pruning=TRUE",
                         "rec.pass1.gp.ppr_standard_pruning=TRUE"});
  ASSERT_EQ(on.texts.size(), list.size());
  ASSERT_EQ(off.texts.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    EXPECT_TRUE(!on.texts[i].empty() && on.texts[i][0] != '<')
        << list[i].name << ": the pruned search answered \"" << on.texts[i] << "\"";
  EXPECT_GE(on.right, off.right - 1) << "pruned " << on.right << ", plain " << off.right << " of " << list.size();
  ASSERT_GT(off.frames, 0);
  ASSERT_EQ(on.frames, off.frames);
  EXPECT_LT(on.active, off.active);
  std::printf("%s: right %d -> %d, active a frame %.2f -> %.2f\n", set.package, off.right, on.right,
              static_cast<double>(off.active) / off.frames, static_cast<double>(on.active) / on.frames);
}

INSTANTIATE_TEST_SUITE_P(Packages, PosteriorPruning,
                         ::testing::Values(PrunedSet{"digits-16k", 16000}, PrunedSet{"digits-8k", 8000}),
                         [](const auto &info) { return std::to_string(info.param.rate / 1000) + "k"; });

// The engine against the plain reference decoder over the same package and utterances: equal
// answers on at least 98 % of them at 16 kHz (where they differ, the beam cut the reference's best
// path), and never a better score than the reference's.
class ReferenceAgreement : public CorpusDecode, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ReferenceAgreement, TheEngineAnswersAsThePlainReferenceDecoder) {
  const SetCase set = GetParam();
  const int count = 50;
  const std::vector<Utterance> list = Corpus(set.grammar, count);
  ASSERT_EQ(static_cast<int>(list.size()), count) << "build the mivra_e2e_corpus target";
  int status = 0;
  ConfigPtr config = PackageConfig(set.package, GrammarNodes(set.grammar, set.package), {}, &status);
  ASSERT_NE(config, nullptr) << status;
  // The reference takes the package's grammar and word transition weights as the engine reads them.
  reference::Settings settings;
  float weight = 1.0f;
  if (VoxiraConfigGetFloatParameter(config.get(), "rec.GrammarWeight", &weight) == 0) settings.grammar_weight = weight;
  int wtw = 0;
  if (VoxiraConfigGetIntParameter(config.get(), "rec.pass1.gp.WTW", &wtw) == 0) settings.wtw = wtw;
  PackageReference ref(set.package, set.grammar, settings);
  ASSERT_TRUE(ref.ok()) << ref.error();
  ObservationLog log;
  ObservationRecorderInstall(&log);
  PackageRecognizer recognizer(config.get());
  ASSERT_TRUE(recognizer.ok()) << recognizer.status();
  int agree = 0, same_score = 0;
  std::string differing;
  for (const Utterance &u : list) {
    const Samples samples = ReadSamples(CorpusDir(std::string(set.grammar) + "-eval"), set.rate, u.name);
    log.Clear();
    const Answer a = recognizer.Decode(samples);
    ASSERT_GE(log.last_frame, 1) << u.name;
    const reference::Result r = ref.Decode(samples, log.last_frame + 1);
    ASSERT_TRUE(r.reached) << u.name;
    // The reference's best is never worse than the path the engine kept.
    EXPECT_GE(r.score, a.probability) << u.name;
    if (WithoutPauses(r.Words()) == WithoutPauses(a.text)) {
      ++agree;
      same_score += r.score == a.probability;
    } else {
      differing += "\n  " + u.name + ": engine \"" + a.text + "\" " + std::to_string(a.probability) + ", reference \"" +
                   WithoutPauses(r.Words()) + "\" " + std::to_string(r.score);
    }
  }
  RecordProperty("same_score", same_score);
  EXPECT_GE(agree * 100, count * set.agreement) << agree << " of " << count << " agree:" << differing;
}

INSTANTIATE_TEST_SUITE_P(Sets, ReferenceAgreement, ::testing::ValuesIn(kSets),
                         [](const auto &info) { return info.param.grammar + std::to_string(info.param.rate / 1000) + "k"; });

// The answers of the release build for the first utterances of each set, recorded by
// `mivra-e2e-measure --write-answers`; another build (a sanitizer one) must give them exactly.
class RecordedAnswers : public CorpusDecode, public ::testing::WithParamInterface<SetCase> {};

TEST_P(RecordedAnswers, EveryBuildGivesTheReleaseAnswers) {
  const SetCase set = GetParam();
  std::ifstream in(RepositoryDir() + "/tests/data/end-to-end/release-answers.txt");
  ASSERT_TRUE(in) << "no recorded answers";
  struct Recorded {
    unsigned checksum;
    Answer answer;
  };
  std::map<std::string, Recorded> recorded;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, utterance, checksum, text, probability, frames;
    std::getline(fields, name, '\t');
    std::getline(fields, utterance, '\t');
    std::getline(fields, checksum, '\t');
    std::getline(fields, text, '\t');
    std::getline(fields, probability, '\t');
    std::getline(fields, frames, '\t');
    if (name != set.Name()) continue;
    recorded[utterance] = {static_cast<unsigned>(std::stoul(checksum, nullptr, 16)),
                           {text, std::stoi(probability), std::stoi(frames)}};
  }
  ASSERT_EQ(static_cast<int>(recorded.size()), kRecordedUtterances);
  const std::vector<Utterance> list = Corpus(set.grammar, kRecordedUtterances);
  ASSERT_EQ(static_cast<int>(list.size()), kRecordedUtterances) << "build the mivra_e2e_corpus target";
  int status = 0;
  ConfigPtr config = PackageConfig(set.package, GrammarNodes(set.grammar, set.package), {}, &status);
  ASSERT_NE(config, nullptr) << status;
  PackageRecognizer recognizer(config.get());
  ASSERT_TRUE(recognizer.ok()) << recognizer.status();
  for (const Utterance &u : list) {
    const Samples samples = ReadSamples(CorpusDir(std::string(set.grammar) + "-eval"), set.rate, u.name);
    auto it = recorded.find(u.name);
    ASSERT_NE(it, recorded.end()) << u.name;
    if (it->second.checksum != SamplesChecksum(samples))
      GTEST_SKIP() << u.name << ": the synthesiser made other audio than the recorded answers heard";
    const Answer a = recognizer.Decode(samples);
    EXPECT_EQ(a.text, it->second.answer.text) << u.name;
    EXPECT_EQ(a.probability, it->second.answer.probability) << u.name;
    EXPECT_EQ(a.frames, it->second.answer.frames) << u.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, RecordedAnswers, ::testing::ValuesIn(kSets),
                         [](const auto &info) { return info.param.grammar + std::to_string(info.param.rate / 1000) + "k"; });

}  // namespace
