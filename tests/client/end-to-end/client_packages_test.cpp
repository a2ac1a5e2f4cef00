// Recognition through the client over the shipped packages: each synthesised utterance read by
// RCRecognizeFile gets, in its event 4, exactly the answer the recognizer object gives for the
// same samples fed in the client's chunks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/handle/client_operations.h"
#include "client/handle/client_shutdown.h"
#include "client/handle/rec_client.h"
#include "client/requests/callbacks.h"
#include "client/requests/requests.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "platform/audio_port.h"
#include "platform/environment.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

using mivra_test::ConfigPtr;
using mivra_test::EventLog;

namespace {

// Checks that recognition through the client gives the same answers as the recognizer object used
// directly, on utterances synthesised by the build. The helpers read the corpus list, build a
// package configuration, run the recognizer alone and count word errors. The main test runs each
// file both ways and compares text, probability and frame count; the other two compare search
// methods and exercise a word list set at run time. A test skips when its corpus is not there. The
// engines must be installed before a recognizer or client is made.
const std::string kRepository = MIVRA_TEST_DATA_DIR "/../..";
const std::string kCorpus = std::string(MIVRA_BINARY_DIR) + "/corpus/digits-eval";
const std::string kCommands = std::string(MIVRA_BINARY_DIR) + "/corpus/commands-eval";
constexpr int kUtterances = 10;

struct Utterance {
  std::string id, words;
};

// Reads the first two tab-separated fields of each line, the file id and the spoken words, up to
// the limit. A missing list file gives an empty vector, which the tests turn into a skip.
std::vector<Utterance> ReadList(const std::string &corpus = kCorpus, int limit = kUtterances) {
  std::vector<Utterance> list;
  std::ifstream in(corpus + "/list.txt");
  for (std::string line; std::getline(in, line) && static_cast<int>(list.size()) < limit;) {
    std::istringstream fields(line);
    Utterance u;
    std::getline(fields, u.id, '\t');
    std::getline(fields, u.words, '\t');
    list.push_back(u);
  }
  return list;
}

// The defaults, empty text and zeros, also stand for a failed recognition, so two failures compare
// as equal.
struct Answer {
  std::string text;
  int probability = 0, frames = 0;
  bool operator==(const Answer &other) const {
    return text == other.text && probability == other.probability && frames == other.frames;
  }
};

Answer Read(const RecResult *result) {
  Answer a;
  char text[1024] = "";
  // The text is taken only on success; otherwise it stays empty.
  if (RecResultString(result, 0, text, sizeof text) == VOXIRA_OK) a.text = text;
  RecResultTotalProbability(result, 0, &a.probability);
  RecResultNumFrames(result, &a.frames);
  return a;
}

// The package with the digits grammar the build compiles for it, searched with `method`.
ConfigPtr PackageConfig(const std::string &package, const std::string &grammar = "digits",
                        const std::string &method = "") {
  int status = -1;
  ConfigPtr config(VoxiraConfigBuild((kRepository + "/packages/" + package).c_str(), &status));
  if (config == nullptr) return config;
  // These settings point the search at the node file compiled for this pair: grammar digits with
  // package digits-16k gives digits-digits-16k.nodes. They also register one grammar, .main, the
  // name that Direct starts its utterance with.
  std::vector<std::string> settings = {
      "rec.pass1.gp.NodeArray=" + std::string(MIVRA_BINARY_DIR) + "/grammars/" + grammar + "-" + package + ".nodes",
      "package.NumGrammars=1", "package.GrammarName0=.main"};
  // An empty method leaves the package's own choice in place. This must come before args is
  // filled, since growing settings can move its strings.
  if (!method.empty()) settings.push_back("rec.pass1.gp.Method=" + method);
  std::vector<char *> args;
  for (std::string &s : settings) args.push_back(s.data());
  int count = static_cast<int>(args.size());
  // Ownership is released for the call and taken back from the pointer it returns, so the
  // configuration has one owner throughout.
  config.reset(VoxiraConfigFromStringArray(config.release(), &count, args.data(), "test", 0, 0, 0, &status));
  return config;
}

// The recognizer object alone, fed as the client feeds it.
Answer Direct(VoxiraConfig *config, const std::vector<short> &samples, int rate, int chunk) {
  ResourcePool pool;
  int status = -1;
  RecObject *object = RecNewObject(&pool, config, &status);
  Answer a;
  if (object == nullptr) return a;
  std::unique_ptr<RecResult, int (*)(RecResult *)> result(RecResultNew(), RecResultDelete);
  if (RecStartUtterance(object, ".main", 0) == VOXIRA_OK) {
    // The last chunk may be short: 4000 samples in chunks of 1600 go in as 1600, 1600 and 800.
    for (size_t at = 0; at < samples.size(); at += static_cast<size_t>(chunk)) {
      int n = static_cast<int>(std::min(samples.size() - at, static_cast<size_t>(chunk)));
      RecProcessAllLinearSamples(object, samples.data() + at, n, rate);
    }
    if (RecEndUtterance(object, result.get()) == VOXIRA_OK) a = Read(result.get());
  }
  // The object is deleted while the pool it was made with still exists; the pool goes at the end
  // of the function.
  RecDeleteObject(object);
  return a;
}

// Word-level edit distance: the fewest insertions, deletions and substitutions that turn one text
// into the other. For "one two three" against "one three" it is 1, for the missing word.
int WordErrors(const std::string &reference, const std::string &hypothesis) {
  auto split = [](const std::string &text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
  };
  std::vector<std::string> r = split(reference), h = split(hypothesis);
  // d[i][j] is the distance between the first i reference words and the first j hypothesis words.
  // Row 0 and column 0 compare with an empty text, so they hold plain counts.
  std::vector<std::vector<int>> d(r.size() + 1, std::vector<int>(h.size() + 1));
  for (size_t i = 0; i <= r.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= h.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= r.size(); ++i)
    for (size_t j = 1; j <= h.size(); ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (r[i - 1] != h[j - 1])});
  return d[r.size()][h.size()];
}

// The parameter is a package name and the sampling rate that the client must take from it.
class ClientPackages : public ::testing::TestWithParam<std::pair<const char *, int>> {};

TEST_P(ClientPackages, FileRecognitionGivesTheEnginesAnswers) {
  const std::string package = GetParam().first;
  const int rate = GetParam().second;
  std::vector<Utterance> list = ReadList();
  if (list.empty()) GTEST_SKIP() << "no corpus at " << kCorpus << " (build the mivra_e2e_corpus target)";
  PassInstallEngines(nullptr);
  mivra_test::TempDir loopback;
  // The override must be in place before RCInitialize, so that the client is created with its
  // audio directed to the temporary directory.
  platform_set_env_override(kAudioLoopbackVariable, loopback.path().c_str());
  ConfigPtr config = PackageConfig(package);
  ASSERT_NE(config, nullptr);
  mivra_test::OutputCapture capture;
  int status = -1;
  RecClient *client = RCInitialize(config.get(), &status);
  ASSERT_NE(client, nullptr) << status;
  ASSERT_EQ(client->sampling_rate, rate);
  EventLog log;
  log.Register(client, {4});
  int errors = 0, words = 0, exact = 0;
  std::vector<std::string> rows;
  for (const Utterance &u : list) {
    std::string file = kCorpus + "/" + std::to_string(rate) + "/" + u.id + ".wav";
    int file_rate = 0, count = 0;
    int16_t *data = ReadLinearWaveformFile(file.c_str(), &file_rate, &count, nullptr);
    ASSERT_NE(data, nullptr) << file;
    std::vector<short> samples(data, data + count);
    std::free(data);
    // The client's own configuration and chunk size are used, so a difference in the answer comes
    // from the client's path and not from the setup.
    Answer direct = Direct(client->config, samples, rate, client->chunk_samples);

    // Clearing comes before the call; otherwise event 4 of the previous utterance could satisfy
    // the wait below.
    log.Clear();
    ASSERT_EQ(RCRecognizeFile(client, nullptr, file.c_str(), 0), VOXIRA_OK) << file;
    ASSERT_TRUE(log.WaitFor(4)) << file;
    {
      // Event 4 can arrive while a worker is still running, so the result is read after the count
      // of running workers falls to zero, with a limit of 60 seconds.
      std::unique_lock<std::mutex> lock(client->workers_mutex);
      client->workers_done.wait_for(lock, std::chrono::seconds(60), [&] { return client->workers_running == 0; });
    }
    Answer through = Read(RCGetRecResult(client, 0));
    // The answer carried by the event and the stored result are separate routes to the text, so
    // both are checked.
    EXPECT_EQ(log.Last(4).answer, through.text);
    EXPECT_TRUE(through == direct) << u.id << ": client '" << through.text << "' " << through.probability << "/"
                                   << through.frames << ", engine '" << direct.text << "' " << direct.probability
                                   << "/" << direct.frames;
    int e = WordErrors(u.words, through.text);
    errors += e;
    exact += e == 0;
    // Words are separated by single spaces, so two spaces mean three words.
    words += static_cast<int>(std::count(u.words.begin(), u.words.end(), ' ')) + 1;
    rows.push_back(u.id + " '" + u.words + "' -> '" + through.text + "'");
  }
  EXPECT_EQ(RCTerminate(client), VOXIRA_OK);
  // Capturing ends before the report is printed, so that the rows reach the real output.
  capture.Stop();
  platform_remove_env_override(kAudioLoopbackVariable);
  for (const std::string &row : rows) std::printf("%s\n", row.c_str());
  // The error rate is only reported and does not decide the test. 100.0 keeps the division in
  // floating point: 1 error in 40 words prints as 2.5%.
  std::printf("%s: %d of %d utterances exact, word error rate %.1f%% (%d of %d words)\n", package.c_str(), exact,
              static_cast<int>(list.size()), 100.0 * errors / words, errors, words);
}

// The unflattened method, searching a grammar without labels, gives the fast method's answers: the
// digits utterances decode to the same text, score and length with either.
TEST(ClientSearchMethods, WithoutLabelsTheUnflattenedMethodAnswersAsTheFastOne) {
  std::vector<Utterance> list = ReadList();
  if (list.empty()) GTEST_SKIP() << "no corpus at " << kCorpus << " (build the mivra_e2e_corpus target)";
  PassInstallEngines(nullptr);
  ConfigPtr fast = PackageConfig("digits-16k");
  ConfigPtr unflattened = PackageConfig("digits-16k", "digits", "unflattened");
  ASSERT_NE(fast, nullptr);
  ASSERT_NE(unflattened, nullptr);
  mivra_test::OutputCapture capture;
  int decoded = 0;
  for (const Utterance &u : list) {
    const std::string file = kCorpus + "/16000/" + u.id + ".wav";
    int file_rate = 0, count = 0;
    int16_t *data = ReadLinearWaveformFile(file.c_str(), &file_rate, &count, nullptr);
    ASSERT_NE(data, nullptr) << file;
    std::vector<short> samples(data, data + count);
    std::free(data);
    // Both methods get the same chunks of 1600 samples, a tenth of a second at 16000 Hz.
    const Answer a = Direct(fast.get(), samples, 16000, 1600);
    const Answer b = Direct(unflattened.get(), samples, 16000, 1600);
    EXPECT_TRUE(a == b) << u.id << ": fast '" << a.text << "' " << a.probability << "/" << a.frames
                        << ", unflattened '" << b.text << "' " << b.probability << "/" << b.frames;
    decoded += !a.text.empty();
  }
  capture.Stop();
  // Two empty answers are equal, so without this check the test would pass even if neither method
  // recognised anything.
  EXPECT_GT(decoded, 0);
}

// A grammar whose words come only from a run-time list is searched by the unflattened method, the
// one that enters dynamic-grammar labels.
TEST(ClientWordGrammar, ARunTimeListIsRecognisedAndCleared) {
  // The higher limit lets the search for "yes" go well beyond the first ten entries.
  std::vector<Utterance> commands = ReadList(kCommands, 200);
  auto yes = std::find_if(commands.begin(), commands.end(), [](const Utterance &u) { return u.words == "yes"; });
  if (yes == commands.end()) GTEST_SKIP() << "no \"yes\" in " << kCommands;
  PassInstallEngines(nullptr);
  mivra_test::TempDir loopback;
  platform_set_env_override(kAudioLoopbackVariable, loopback.path().c_str());
  ConfigPtr config = PackageConfig("digits-16k", "word-list", "unflattened");
  ASSERT_NE(config, nullptr);
  mivra_test::OutputCapture capture;
  int status = -1;
  RecClient *client = RCInitialize(config.get(), &status);
  ASSERT_NE(client, nullptr) << status;
  EventLog log;
  log.Register(client, {4});
  // Follows the same order as the main test: clear the log, start, wait for event 4, then wait for
  // the workers, so that the next grammar change does not meet a running recognition.
  auto recognise = [&](const std::string &file) {
    log.Clear();
    EXPECT_EQ(RCRecognizeFile(client, nullptr, file.c_str(), 0), VOXIRA_OK);
    EXPECT_TRUE(log.WaitFor(4));
    std::unique_lock<std::mutex> lock(client->workers_mutex);
    client->workers_done.wait_for(lock, std::chrono::seconds(60), [&] { return client->workers_running == 0; });
    return log.Last(4).answer;
  };
  WordGrammarInfoList *list = WGILNew();
  // Pronunciations as the package dictionary has them.
  for (auto [word, pron] : {std::make_pair("yes", "y eh s"), std::make_pair("no", "n ow")}) {
    WordGrammarInfo *item = WGINew(word);
    WGISetPronunciation(item, pron);
    WGILAddItem(list, item);
    // The item is deleted as soon as it is added, so the list has to keep its own copy of the word
    // and pronunciation.
    WGIDelete(item);
  }
  const std::string file = kCommands + "/16000/" + yes->id + ".wav";
  EXPECT_EQ(RCSetWordGrammar(client, list, "WORDS"), VOXIRA_OK);
  const std::string answer = recognise(file);
  WordGrammarInfoList *empty = WGILNew();
  // Setting an empty list under the same label replaces the words; the same file is then read
  // again, so only the grammar has changed.
  EXPECT_EQ(RCSetWordGrammar(client, empty, "WORDS"), VOXIRA_OK);
  const std::string cleared = recognise(file);
  EXPECT_EQ(RCTerminate(client), VOXIRA_OK);
  capture.Stop();
  platform_remove_env_override(kAudioLoopbackVariable);
  // The lists are kept until the client has terminated.
  WGILDelete(list);
  WGILDelete(empty);
  EXPECT_EQ(answer, "yes") << capture.err();
  // The cleared grammar need not give an empty answer; it must only no longer give the removed
  // word.
  EXPECT_NE(cleared, "yes");
}

// GoogleTest allows only letters, digits and underscores in these suffixes, so the package names
// with their hyphens cannot serve and the rate picks the suffix.
INSTANTIATE_TEST_SUITE_P(Shipped, ClientPackages,
                         ::testing::Values(std::make_pair("digits-16k", 16000), std::make_pair("digits-8k", 8000)),
                         [](const auto &info) { return std::string(info.param.second == 16000 ? "at16k" : "at8k"); });

}  // namespace
