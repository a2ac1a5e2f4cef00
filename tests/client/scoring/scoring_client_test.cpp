// Pronunciation scoring through a client handle: "client.ScoringConfigFile" loads the object, the
// recognition thread scores answer 0's segmentation, the session log gets the score lines and the
// RC score queries answer from the object.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/handle/client_operations.h"
#include "client/handle/rec_client.h"
#include "client/handle/score_queries.h"
#include "client/parameters/client_parameters.h"
#include "client/requests/requests.h"
#include "client/session-log/session_log.h"
#include "platform/audio_port.h"
#include "platform/environment.h"
#include "recognizer/pass/pass_engines.h"
#include "scoring_fixture.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "utilities/config.h"
#include "utilities/voxira_status.h"

namespace {

using namespace mivra_test;

// Drives recordings through a client handle and checks what the scoring object leaves behind:
// lines on standard output, entries in the session log and the values the RC score queries return.
// Most tests install a stub recognizer whose answer has a fixed segmentation, so each expected
// grade can be worked out by hand from the phone posteriors and the grade tree. The scoring
// configuration has to be loaded before the recognition that is to be graded. Results are read
// after the last event has arrived and the workers are idle. One test runs the real engine instead
// and skips when its inputs are not there.
bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Blocks on the client's condition variable until no worker is running, for at most 20 seconds. A
// timeout returns in the same way as success, so a stuck worker shows up in the expectations that
// follow.
void WaitIdle(RecClient *client) {
  std::unique_lock<std::mutex> lock(client->workers_mutex);
  client->workers_done.wait_for(lock, std::chrono::seconds(20), [&] { return client->workers_running == 0; });
}

// Answers "hello world" with word confidences and the segmentation [-pau-, hello (-2, -2), world
// (-4, -4, -4), -pau-], as the engine does with confidence and segment results on.
class SegmentingRecognizer final : public ClientRecognizer {
 public:
  int StartUtterance(const char *, int) override { return VOXIRA_OK; }
  int ProcessSamples(const short *, int, int) override { return VOXIRA_OK; }
  int EndUtterance(RecResult *result) override {
    RRInternalClear(result);
    RRInternalSetNumAnswers(result, 1);
    // 19 agrees with the segmentation below: a pause without phones takes 2 frames, hello 2 * 3 =
    // 6, world 3 * 3 = 9 and the last pause 2.
    RRInternalSetNumFrames(result, 19);
    RRInternalSetRes(result, 0, "hello world", -1000, 70, nullptr);
    // One confidence for each of the two spoken words; the pauses in the segmentation have none.
    const int confidences[] = {50, 60};
    RRInternalSetWordConfidence(result, 0, 2, confidences);
    RRInternalSetSegmentInfo(
        result, 0, MakeSegmentation({{"-pau-", {}}, {"hello", {-2, -2}}, {"world", {-4, -4, -4}}, {"-pau-", {}}}));
    return VOXIRA_OK;
  }
  int AbortUtterance() override { return VOXIRA_OK; }
  int SetIntParameter(const char *, int) override { return VOXIRA_OK; }
  int Delete() override { return VOXIRA_OK; }
};

// Members are destroyed in reverse order, so the client handle goes before the event log, the log
// directory and the scoring files declared above it.
class ScoringClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(h(), nullptr);
    RtRecInstallRecognizer(h(), std::make_unique<SegmentingRecognizer>());
    h()->grammars.assign(1, ".digits");
    // A package handle makes its segmentation when the configuration asks for segment results.
    AddParameterToConfiguration(h()->config, "rec.SegmentResults", "1", "test", 0);
    h()->segmentation = SegmentInfoNew(500);
    log_.Register(h());
    wav_ = handle_.dir().File("utt.wav");
    // Half a second of a constant signal. The stub ignores the samples, so their value has no
    // effect on the answer.
    WriteWav(wav_, std::vector<int16_t>(4000, 100), 8000);
    // Set before a test switches the session log on, so that LOGFILE.txt is written to this
    // directory.
    h()->record_directory = logs_.path().string();
  }
  RecClient *h() { return handle_.get(); }
  // Runs one recognition of the fixture's recording and returns what was printed to standard
  // output meanwhile. The capture starts before the request because the recognition thread prints
  // too. Waiting for event 4 alone is not enough: the worker may still be running when it arrives,
  // so the idle wait must come before the capture stops.
  std::string Recognise() {
    OutputCapture capture;
    EXPECT_EQ(RCRecognizeFile(h(), nullptr, wav_.c_str(), 0), VOXIRA_OK);
    EXPECT_TRUE(log_.WaitFor(4));
    WaitIdle(h());
    capture.Stop();
    return capture.out();
  }

  ScoringFiles files_;
  TempDir logs_;
  EventLog log_;
  ClientHandle handle_{8000};
  std::string wav_;
};

TEST_F(ScoringClient, ARecognitionIsScoredLoggedAndQueried) {
  // Starts at a value that differs from the expected 3, so a query that leaves it alone cannot
  // pass.
  float score = 5;
  {
    OutputCapture capture;
    // No scoring object is loaded yet, so the query fails with an error and a message instead of
    // returning a score.
    EXPECT_EQ(RCGetSentenceScore(h(), &score), VOXIRA_ERROR);
    capture.Stop();
    EXPECT_TRUE(Contains(capture.err(), "RCGetSentenceScore: Not performing scoring!")) << capture.err();
  }
  {
    OutputCapture quiet;
    ASSERT_EQ(RCSetStringParameter(h(), "client.ScoringConfigFile", files_.config().c_str()), VOXIRA_OK);
  }
  RtRecSwitchSessionLogOn(h());
  const std::string out = Recognise();
  EXPECT_TRUE(Contains(out, "RtRecProcessAnswers:  Scoring at time ")) << out;
  EXPECT_TRUE(Contains(out, "RtRecProcessAnswers:  Done scoring at time ")) << out;
  // The answer is printed before scoring begins, so a host's result does not wait for the grades.
  EXPECT_LT(out.find("REC_RESULT: 'hello world'"), out.find("Scoring at time"));

  const std::string log = ReadFile(logs_.File("LOGFILE.txt"));
  // The sentence posterior is the mean over phones: (-2 - 2 - 4 - 4 - 4) / 5 = -3.2. In the tree,
  // -3.2 is below -3 but not below -4, giving grade 3; hello at -2 gets 5 and world at -4 gets 3.
  // The final word scores are both 0.8 lower, which makes their mean weighted by phone count equal
  // the sentence score: (2 * 4.2 + 3 * 2.2) / 5 = 3.
  for (const char *line : {"SENTENCE_POSTERIOR:    -3.20\n", "RAW_WORD_POSTERIOR[2]: -2.00 -4.00 \n",
                           "WORD_POSTERIOR[2]:    -2.00 -4.00 \n", "SENTENCE_SCORE:        3.00\n",
                           "RAW_WORD_SCORES[2]:    5.00 3.00 \n", "SM_WORD_SCORES[2]:     5.00 3.00 \n",
                           "WORD_SCORES[2]:        4.20 2.20 \n"}) {
    EXPECT_TRUE(Contains(log, line)) << line << " not in\n" << log;
  }

  EXPECT_EQ(RCGetSentenceScore(h(), &score), VOXIRA_OK);
  EXPECT_FLOAT_EQ(score, 3.0f);
  int value = 0;
  EXPECT_EQ(RCGetNumWordsInSentence(h(), &value), VOXIRA_OK);
  // The two pauses are segments of type word as well, but they do not count as words of the
  // sentence.
  EXPECT_EQ(value, 2);
  EXPECT_EQ(RCGetWordScore(h(), 0, &score), VOXIRA_OK);
  EXPECT_NEAR(score, 4.2f, 1e-5);
  // Word indexes start at 0, so 2 is one past the end. The output is set to -1 rather than keeping
  // the previous score.
  EXPECT_EQ(RCGetWordScore(h(), 2, &score), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  EXPECT_FLOAT_EQ(score, -1.0f);
  // The last index is inclusive: words 0 to 1 are the whole sentence and get the sentence's score.
  EXPECT_EQ(RCGetPhraseScore(h(), 0, 1, &score), VOXIRA_OK);
  EXPECT_FLOAT_EQ(score, 3.0f);
  EXPECT_EQ(RCGetSentenceDuration(h(), &value), VOXIRA_OK);
  // Durations are in frames, and the sentence's includes the pauses at both ends.
  EXPECT_EQ(value, 19);
  EXPECT_EQ(RCGetWordStart(h(), 1, &value), VOXIRA_OK);
  // World starts after 2 pause frames and 6 frames of hello. Its 9 frames are 8 to 16, the end
  // being inclusive.
  EXPECT_EQ(value, 8);
  EXPECT_EQ(RCGetWordEnd(h(), 1, &value), VOXIRA_OK);
  EXPECT_EQ(value, 16);
  EXPECT_EQ(RCGetWordDuration(h(), 0, &value), VOXIRA_OK);
  EXPECT_EQ(value, 6);
  OutputCapture capture;
  // For a missing word the position queries return a plain error and 0, unlike the score query
  // above with its range status and -1.
  EXPECT_EQ(RCGetWordStart(h(), 2, &value), VOXIRA_ERROR);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(RCGetPhraseScore(h(), 1, 0, &score), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "RCGetWordStart: Couldn't get word segment 2!")) << capture.err();
  EXPECT_TRUE(Contains(capture.err(), "first word index > last word index (1 > 0)")) << capture.err();
}

TEST_F(ScoringClient, LoadingAgainReplacesTheObjectAndAFailedLoadLeavesNone) {
  OutputCapture capture;
  ASSERT_EQ(RCSetStringParameter(h(), "client.ScoringConfigFile", files_.config().c_str()), VOXIRA_OK);
  PronScoring *first = h()->scoring;
  ASSERT_NE(first, nullptr);
  // The single leaf gives the same distribution for whatever posterior, and its expected value is
  // 0.1 * 1 + 0.2 * 2 + 0.4 * 3 + 0.2 * 4 + 0.1 * 5 = 3.
  ScoringFiles other(kFlatLeafTree, "Scoring.TreeMapping expected_value\n");
  ASSERT_EQ(RCSetStringParameter(h(), "client.ScoringConfigFile", other.config().c_str()), VOXIRA_OK);
  ASSERT_NE(h()->scoring, nullptr);
  // The mapping tells the new object from the old one; the sentence score cannot, because both
  // configurations give 3 here.
  EXPECT_EQ(h()->scoring->mapping, SCORING_EXPECTED_VALUE);
  // Stopped here because Recognise starts a capture of its own.
  capture.Stop();
  Recognise();
  float score = 0;
  EXPECT_EQ(RCGetSentenceScore(h(), &score), VOXIRA_OK);
  EXPECT_NEAR(score, 3.0f, 1e-6);

  OutputCapture again;
  // The mapping name is not accepted, so the load fails. The object loaded before is gone by then
  // too, and queries fail as if none had ever been set.
  ScoringFiles broken(kFiveGradeTree, "Scoring.TreeMapping best\n");
  EXPECT_EQ(RCSetStringParameter(h(), "client.ScoringConfigFile", broken.config().c_str()), VOXIRA_ERROR);
  EXPECT_EQ(h()->scoring, nullptr);
  EXPECT_EQ(RCGetSentenceScore(h(), &score), VOXIRA_ERROR);
  again.Stop();
  EXPECT_TRUE(Contains(again.err(), "rtRec_Initialize: Couldn't allocate or initialize Scoring!")) << again.err();
}

TEST_F(ScoringClient, QueriesDuringRecognitionsSeeWholeScorings) {
  {
    OutputCapture quiet;
    ASSERT_EQ(RCSetStringParameter(h(), "client.ScoringConfigFile", files_.config().c_str()), VOXIRA_OK);
  }
  std::atomic<bool> done{false};
  // Counts of what the polling thread saw: no scoring yet, the complete scoring, or something
  // else.
  std::atomic<int> before = 0, scored = 0, torn = 0;
  std::thread host([&] {
    while (!done) {
      float score = 0;
      const int status = RCGetWordScore(h(), 1, &score);
      // The empty state is accepted until the first full scoring has been seen. Later recognitions
      // must replace one scoring by the next without showing the gap, so an empty state after that
      // counts as torn.
      if (status == VOXIRA_ARGUMENT_OUT_OF_RANGE && score == -1.0f && scored == 0)
        ++before;
      else if (status == VOXIRA_OK && std::fabs(score - 2.2f) < 1e-5f)
        ++scored;
      else
        ++torn;  // a scoring seen half-way: reset, or words without their grades
    }
  });
  for (int i = 0; i < 5; ++i) Recognise();
  done = true;
  // Joined before the counters are checked, so no query is still running.
  host.join();
  EXPECT_EQ(torn, 0);
  // Without this the test would also pass if the thread had never seen a finished scoring.
  EXPECT_GT(scored, 0);
}

TEST_F(ScoringClient, WithoutAScoringObjectNothingIsScored) {
  RtRecSwitchSessionLogOn(h());
  const std::string out = Recognise();
  EXPECT_FALSE(Contains(out, "Scoring at time")) << out;
  EXPECT_FALSE(Contains(ReadFile(logs_.File("LOGFILE.txt")), "SENTENCE_SCORE"));
}

// The shipped 16 kHz package with confidence and segment results on: the engine's own segment
// posteriors are scored.
TEST(ScoringPackage, TheEnginesSegmentationIsGraded) {
  const std::string repository = MIVRA_TEST_DATA_DIR "/../..";
  const std::string corpus = std::string(MIVRA_BINARY_DIR) + "/corpus/digits-eval";
  std::ifstream list(corpus + "/list.txt");
  std::string line;
  if (!std::getline(list, line)) GTEST_SKIP() << "no corpus at " << corpus << " (build the mivra_e2e_corpus target)";
  // The text before the first tab names the recording; a line without a tab is taken whole.
  const std::string id = line.substr(0, line.find('\t'));
  int status = -1;
  ConfigPtr config(VoxiraConfigBuild((repository + "/packages/digits-16k").c_str(), &status));
  ASSERT_NE(config, nullptr);
  if (!VoxiraConfigParameterExists(config.get(), "rec.pass1.gp.ppr_priors_file"))
    GTEST_SKIP() << "the package names no phone priors file (rec.pass1.gp.ppr_priors_file)";
  const std::string nodes = std::string(MIVRA_BINARY_DIR) + "/grammars/digits-digits-16k.nodes";
  // These have to be in the configuration before RCInitialize, which builds the client from it.
  for (auto [name, value] : ConfigRecords{{"rec.pass1.gp.NodeArray", nodes.c_str()},
                                          {"package.NumGrammars", "1"},
                                          {"package.GrammarName0", ".main"},
                                          {"rec.GenConfidence", "TRUE"},
                                          {"rec.SegmentResults", "3"}})
    AddParameterToConfiguration(config.get(), name, value, "test", 0);
  PassInstallEngines(nullptr);
  TempDir loopback;
  // The override is set before the client is created and removed after it has been terminated.
  platform_set_env_override(kAudioLoopbackVariable, loopback.path().c_str());
  RecClient *client = nullptr;
  std::string init_err;
  {
    OutputCapture capture;
    client = RCInitialize(config.get(), &status);
    capture.Stop();
    init_err = capture.err();
  }
  // Checked before the client is required to exist, since a refusal may come with or without a
  // handle. If there is one, it is terminated before the skip.
  if (Contains(init_err, "confidence scoring is not available")) {
    if (client != nullptr) RCTerminate(client);
    GTEST_SKIP() << "the recognizer refuses rec.GenConfidence, which fills the segment posteriors scoring reads";
  }
  ASSERT_NE(client, nullptr) << "status " << status << "\n" << init_err;
  ScoringFiles files;
  TempDir logs;
  client->record_directory = logs.path().string();
  EventLog events;
  events.Register(client);
  OutputCapture capture;
  ASSERT_EQ(RCSetStringParameter(client, "client.ScoringConfigFile", files.config().c_str()), VOXIRA_OK);
  RtRecSwitchSessionLogOn(client);
  const std::string wav = corpus + "/16000/" + id + ".wav";
  ASSERT_EQ(RCRecognizeFile(client, nullptr, wav.c_str(), 0), VOXIRA_OK);
  ASSERT_TRUE(events.WaitFor(4));
  WaitIdle(client);
  capture.Stop();
  const std::string log = ReadFile(logs.File("LOGFILE.txt"));
  for (const char *label : {"SENTENCE_POSTERIOR:", "RAW_WORD_POSTERIOR[", "WORD_POSTERIOR[", "SENTENCE_SCORE:",
                            "RAW_WORD_SCORES[", "SM_WORD_SCORES[", "WORD_SCORES["})
    EXPECT_TRUE(Contains(log, label)) << label << " not in\n" << log;
  int words = 0;
  EXPECT_EQ(RCGetNumWordsInSentence(client, &words), VOXIRA_OK);
  EXPECT_GT(words, 0);
  float grade = 0;
  EXPECT_EQ(RCGetSentenceScore(client, &grade), VOXIRA_OK);
  // The tree's classes are 1 to 5, so the sentence grade must lie in that range whatever the
  // engine's posteriors are.
  EXPECT_GE(grade, 1.0f);
  EXPECT_LE(grade, 5.0f);
  for (int w = 0; w < words; ++w) {
    EXPECT_EQ(RCGetWordScore(client, w, &grade), VOXIRA_OK) << w;
  }
  RCTerminate(client);
  platform_remove_env_override(kAudioLoopbackVariable);
}

}  // namespace
