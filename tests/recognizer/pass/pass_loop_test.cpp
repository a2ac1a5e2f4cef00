// The decoding pass over recording engines: the order of each step's calls, frame positions,
// time budgets, a failing step, partial results and the utterance summary.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/results/rec_result.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/backtrace/backtrace_host.h"
#include "recognizer/pass/pass.h"
#include "support/capture.h"
#include "support/recognizer_config.h"
#include "support/recording_engines.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

using namespace mivra_test;

namespace {

constexpr int kFrame = 160;  // samples per frame in the recording engines

class PassLoop : public ::testing::Test {
 protected:
  // Silent while the test sets up; a test that captures output raises the level itself just before
  // the step it watches, so the capture holds that step's messages alone.
  void SetUp() override { set_message_level(0); }
  void TearDown() override { set_message_level(4); }

  // An object with an utterance started, over the engines' script as the test left it.
  void Start(const std::vector<std::string> &changes = {}) {
    rec_ = std::make_unique<TestRecognizer>(changes);
    ASSERT_NE(rec_->object, nullptr);
    ASSERT_EQ(RecStartUtterance(object(), "top", 0), 0);
  }
  RecObject *object() { return rec_->object.get(); }
  PASS *pass() { return RecognizerGetPass(object()->recognizer); }
  EngineInstance *engines() { return EnginesOf(object()); }
  // Queues frames * 160 samples of the constant 50 at 16 kHz, which makes 100 frames a second. A
  // budget of -1 sets no time limit, 0 decodes nothing, and a positive one can stop the call
  // between steps with VOXIRA_TIMED_OUT. Feeding 0 frames adds no audio and just resumes the steps
  // still waiting.
  int Feed(int frames, int budget) {
    std::vector<short> samples(static_cast<std::size_t>(frames * kFrame), 50);
    return RecProcessLinearSamples(object(), samples.data(), frames * kFrame, 16000, budget);
  }
  int CountCalls(const std::string &call) {
    return static_cast<int>(std::count(engines()->calls.begin(), engines()->calls.end(), call));
  }
  // The list runs from the first match to the last call recorded, so callers compare the whole
  // tail, extra calls included. If the call never happened the list is empty and the comparison
  // fails.
  std::vector<std::string> CallsFrom(const std::string &first) {
    const auto &calls = engines()->calls;
    auto at = std::find(calls.begin(), calls.end(), first);
    return std::vector<std::string>(at, calls.end());
  }

  // Members are destroyed in reverse order, so the recognizer goes first while this guard is still
  // in place; swapping the two lines would undo that.
  RecordingEnginesGuard engines_;
  std::unique_ptr<TestRecognizer> rec_;
};

TEST_F(PassLoop, EachStepCallsTheEnginesInOrder) {
  Start();
  EXPECT_EQ(PassGetFramePosition(pass()), 1);
  ASSERT_EQ(Feed(2, -1), 0);
  // A step covers two frames: the one at frame 1 uses up both frames fed, moves the position to 3,
  // and the next try there ends the call with "no data 3".
  EXPECT_EQ(CallsFrom("times_start"),
            (std::vector<std::string>{"times_start", "data 1", "pruning_update", "gp_init_frame 1", "pp_init_frame 1",
                                      "bt_init_frame 1", "times_mark", "pp_process_frame 1", "times_pp",
                                      "gp_process_frame 1", "pp_end_frame 1", "gp_end_frame", "times_gp",
                                      "bt_end_frame 1", "no data 3"}));
  EXPECT_EQ(PassGetFramePosition(pass()), 3);
  ASSERT_EQ(Feed(2, -1), 0);
  EXPECT_EQ(PassGetFramePosition(pass()), 5);
  // The utterance's timing starts once.
  EXPECT_EQ(CountCalls("times_start"), 1);
}

TEST_F(PassLoop, SentenceStartRunsTheEnginesSentenceSteps) {
  Start();
  EXPECT_EQ(CallsFrom("pruning_init_sentence 1000"),
            (std::vector<std::string>{"pruning_init_sentence 1000", "gp_init_sentence", "pp_init_sentence",
                                      "bt_init_sentence"}));
}

TEST_F(PassLoop, WithoutFrameDataNothingIsDecoded) {
  Start();
  // Starts as 7 so that the 0 expected below shows the call wrote it.
  int more = 7;
  EXPECT_EQ(process_available_data(pass(), -1, &more), 1);
  EXPECT_EQ(more, 0);
  EXPECT_EQ(PassGetFramePosition(pass()), 1);
  EXPECT_EQ(CountCalls("gp_init_frame 1"), 0);
}

TEST_F(PassLoop, BudgetZeroQueuesOnly) {
  Start();
  ASSERT_EQ(Feed(6, 0), 0);
  EXPECT_EQ(engines()->samples_queued, 6 * kFrame);
  EXPECT_EQ(engines()->steps_started, 0);
  EXPECT_EQ(PassGetFramePosition(pass()), 1);
}

TEST_F(PassLoop, OneStepUtteranceReportsOneFrame) {
  Start();
  ASSERT_EQ(Feed(2, -1), 0);
  RecResult *result = RecResultNew();
  ASSERT_EQ(RecEndUtterance(object(), result), 0);
  // The count is the frame at which the last step began, not the number of frames fed: 2 frames
  // give 1 here, and 12 frames, with steps at 1, 3 and so on up to 11, give 11.
  EXPECT_EQ(result->num_frames, 1);
  EXPECT_EQ(CountCalls("times_accumulate 1"), 1);
  RecResultDelete(result);
}

TEST_F(PassLoop, ShortBudgetDecodesOneStepPerCallUntilDone) {
  RecordingScript().step_seconds = 0.002;
  Start();
  // 10 frames: steps at 1, 3, 5, 7 and 9.
  EXPECT_EQ(Feed(10, 1), VOXIRA_TIMED_OUT);
  EXPECT_EQ(engines()->steps_started, 1);
  EXPECT_EQ(Feed(0, 1), VOXIRA_TIMED_OUT);
  EXPECT_EQ(engines()->steps_started, 2);
  RecResult *result = RecResultNew();
  ASSERT_EQ(RecEndUtterance(object(), result), 0);
  // Two steps ran under the budget; the end runs the remaining three, at 5, 7 and 9, with no time
  // limit cutting it short.
  EXPECT_EQ(engines()->steps_started, 5);
  EXPECT_EQ(result->num_frames, 9);
  RecResultDelete(result);
}

TEST_F(PassLoop, ALastStepThatEmptiesTheFrontEndReportsNoMore) {
  RecordingScript().step_seconds = 0.002;
  Start();
  EXPECT_EQ(Feed(2, 1), VOXIRA_TIMED_OUT);
  EXPECT_EQ(engines()->steps_started, 1);
  // The budget ran out on the last step; the next call finds no frame and reports done.
  EXPECT_EQ(Feed(0, 1), VOXIRA_OK);
  EXPECT_EQ(engines()->steps_started, 1);
}

TEST_F(PassLoop, FailingStepReportsAndKeepsThePosition) {
  RecordingScript().fail_gp_process_at = 5;
  Start();
  set_message_level(1);
  OutputCapture capture;
  EXPECT_EQ(Feed(8, -1), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: process_available_data: Cannot gp_process_frame(gp, 5)!\n");
  // The steps at 1 and 3 succeeded before the one at 5 failed, yet the position is still 1: a
  // failed call leaves it where it stood before the call.
  EXPECT_EQ(PassGetFramePosition(pass()), 1);
  // The end's drain meets the same step again; its failure does not stop the end.
  RecResult *result = RecResultNew();
  set_message_level(0);
  EXPECT_EQ(RecEndUtterance(object(), result), 0);
  EXPECT_EQ(CountCalls("pp_end_sentence"), 1);
  RecResultDelete(result);
}

struct Partial {
  int calls = 0;
  std::vector<int> frames;
  std::vector<std::string> texts;
  std::vector<int> answers;
  std::vector<int> words;
};

// The result is emptied after each delivery, so whatever the test wants later is copied out here.
// Reading results[0] relies on a delivery carrying at least one answer.
void record_partial(void *data, int event, void *argument) {
  auto *partial = static_cast<Partial *>(data);
  auto *result = static_cast<RecResult *>(argument);
  ++partial->calls;
  EXPECT_EQ(event, 3);
  partial->frames.push_back(result->num_frames);
  partial->answers.push_back(result->num_results);
  partial->texts.push_back(result->results[0].result_string);
  partial->words.push_back(result->results[0].num_words);
}

TEST_F(PassLoop, PartialResultsFireEventThreeWithTheStepsFrame) {
  // Eight frames make steps at 1, 3, 5 and 7; a partial on every second step therefore arrives at
  // 3 and 7.
  RecordingScript().partial_every = 2;
  RecordingScript().partial_text = "so far";
  Start({"rec.GenPartialResults=TRUE", "rec.PartialResultSeconds=0.25"});
  EXPECT_EQ(CountCalls("set_partial 25"), 1);
  Partial partial;
  ASSERT_EQ(RecRegisterCallback(object(), 3, record_partial, &partial), 0);
  ASSERT_EQ(Feed(8, -1), 0);
  EXPECT_EQ(partial.frames, (std::vector<int>{3, 7}));
  EXPECT_EQ(partial.answers, (std::vector<int>{1, 1}));
  EXPECT_EQ(partial.texts, (std::vector<std::string>{"so far", "so far"}));
  EXPECT_EQ(partial.words, (std::vector<int>{1, 1}));
  // Emptied after each delivery.
  EXPECT_EQ(RecognizerGetPartialRecResult(object()->recognizer)->num_results, 0);
}

// The period is seconds times 100 frames a second, cut toward zero: 0.25 gives 25, and 0.005 gives
// half a frame, hence 0.
TEST_F(PassLoop, PartialPeriodIsTruncatedToFrames) {
  struct Case {
    const char *seconds;
    const char *call;
  } cases[] = {{"0.25", "set_partial 25"},
               {"0.005", "set_partial 0"},
               {"0.5", "set_partial 50"},
               // Beyond an int of frames the period saturates (the conversion would be undefined).
               {"88888888881.0", "set_partial 2147483647"},
               {"-1e12", "set_partial -2147483648"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    Start({"rec.GenPartialResults=TRUE", std::string("rec.PartialResultSeconds=") + c.seconds});
    EXPECT_EQ(CountCalls(c.call), 1);
  }
  Start();
  EXPECT_EQ(CountCalls("set_partial none 0"), 1);
  EXPECT_EQ(RecognizerPartialResultsOn(object()->recognizer), 0);
  EXPECT_EQ(RecognizerGetPartialRecResult(object()->recognizer), nullptr);
}

TEST_F(PassLoop, TheBacktracesHostNamesWordsAndHandsListsToTheRecognizer) {
  Start();
  BacktraceHost *host = engines()->host;
  ASSERT_NE(host, nullptr);
  EXPECT_STREQ(host->WordOfNode(nullptr), "word");
  // Adopting hands ownership to the recognizer, so the test frees neither list and must not look
  // inside first once second has replaced it.
  RESULT_LIST *first = RecordingEngines()->result_list_new();
  RESULT_LIST *second = RecordingEngines()->result_list_new();
  host->AdoptPartialResultList(first);
  EXPECT_EQ(RecognizerGetPartialResultList(object()->recognizer), first);
  // A later list replaces the first, which is freed (the leak checker watches this).
  host->AdoptPartialResultList(second);
  EXPECT_EQ(RecognizerGetPartialResultList(object()->recognizer), second);
}

TEST_F(PassLoop, EndOfUtterancePrintsTheSummary) {
  RecordingScript().hypothesis = " yes -pau- <noise>don't\tgo";
  RecordingScript().final_score = -12345;
  Start({"rec.GenConfidence=TRUE"});
  ASSERT_EQ(Feed(12, -1), 0);
  // Raised after Feed, so only the end's own messages are captured. The per-frame figure is -12345
  // / 11 = -1122.27, truncated to -1122.
  set_message_level(3);
  OutputCapture capture;
  RecResult *result = RecResultNew();
  ASSERT_EQ(RecEndUtterance(object(), result), 0);
  capture.Stop();
  const std::string &err = capture.err();
  EXPECT_NE(err.find("HYP:   YES       DON+T GO\nPROB: -12345\nPROB_PER_FRAME: -1122\nCONF: 60\n"), std::string::npos)
      << err;
  // The end-of-data calls come before the last drain, which looks for frame 13 and finds none. The
  // grammar processor closes its sentence before the backtrace does, confidence and posteriors
  // follow, and the phone processor's end comes last of all.
  EXPECT_EQ(CallsFrom("vtn_end_of_data"),
            (std::vector<std::string>{"vtn_end_of_data", "fe_end_of_data", "no data 13", "gp_end_sentence",
                                      "bt_end_sentence", "compute_confidence 50", "fill_posteriors", "bt_dump",
                                      "release_ppr", "times_end", "times_accumulate 11", "gp_statistics",
                                      "times_current 11", "times_total", "pp_end_sentence"}));
  RecResultDelete(result);
}

TEST_F(PassLoop, UtteranceStartsAreCountedAndAnnounced) {
  Start();
  ASSERT_EQ(RecAbortUtterance(object()), 0);
  set_message_level(3);
  OutputCapture capture;
  ASSERT_EQ(RecStartUtterance(object(), "top", 0), 0);
  capture.Stop();
  // The first Start ran at level 0 and printed nothing, but it was counted, and aborting did not
  // take it back: hence 2.
  EXPECT_EQ(capture.err(), "\nSENTENCE: 2\n\nSENTENCE: 2 pass1\n");
  EXPECT_EQ(PassGetFramePosition(pass()), 1);
}

}  // namespace
