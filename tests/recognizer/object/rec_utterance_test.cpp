// The utterance operations of the recognizer object over recording engines: the state machine and
// its statuses, refused sample blocks, the endpointed path with its events, callbacks and the fill
// of the answers into the caller's result.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio/endpointer.h"
#include "client/results/rec_result.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/object/rec_object.h"
#include "support/capture.h"
#include "support/recognizer_config.h"
#include "support/recording_engines.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

using namespace mivra_test;

namespace {

// Calls the utterance operations on recognizer objects and compares statuses, recognizer state,
// engine records and messages with expected values. Each test builds its own recognizer, starts an
// utterance where it needs one, hands over samples and ends it, and the recording engines supply
// scripted answers and keep what reached them. The fixture lowers the message level to 0 and puts
// it back to 4, so a test that checks message text must raise the level first. Endpointed runs are
// checked against a separate endpointer over the same samples.
class RecUtterance : public ::testing::Test {
 protected:
  void SetUp() override { set_message_level(0); }
  void TearDown() override { set_message_level(4); }
  RecordingEnginesGuard engines_;
};

// Flat samples are enough where a test looks at statuses, sample counts or scripted answers and
// not at the signal.
std::vector<short> block(int count) { return std::vector<short>(static_cast<std::size_t>(count), 100); }

enum Op { kStart, kStartUnknown, kProcess, kProcess8k, kProcessNegative, kProcessNullSamples, kEnd, kAbort };

// Makes the one call that op names and returns its status. Apart from kProcess, the process
// variants each spoil one argument of the same 320-sample call, so a refusal can be traced to that
// argument. The result is used by kEnd alone.
int run(RecObject *object, Op op, RecResult *result) {
  std::vector<short> samples = block(320);
  switch (op) {
    case kStart: return RecStartUtterance(object, "top", 0);
    case kStartUnknown: return RecStartUtterance(object, "nowhere", 0);
    case kProcess: return RecProcessLinearSamples(object, samples.data(), 320, 16000, -1);
    case kProcess8k: return RecProcessLinearSamples(object, samples.data(), 320, 8000, -1);
    case kProcessNegative: return RecProcessLinearSamples(object, samples.data(), -1, 16000, -1);
    case kProcessNullSamples: return RecProcessLinearSamples(object, nullptr, 320, 16000, -1);
    case kEnd: return RecEndUtterance(object, result);
    case kAbort: return RecAbortUtterance(object);
  }
  // Reached only for a value outside the enumeration; -1 matches no status in the tables, so the
  // step would fail.
  return -1;
}

TEST_F(RecUtterance, CallSequencesGiveTheirStatusesAndStates) {
  // In these tables state 0 is idle, 1 is started and 2 is started with a sample block handed in.
  struct Step {
    Op op;
    int status;
    int state_after;
  };
  // Status 34 refuses a call made out of order and leaves the state alone. Other refusals may
  // still move it: an unknown grammar gives 35 but state 1, so an abort is needed to return to 0,
  // and a wrong rate gives 77 and state 2. A negative count or missing samples give 36 and keep
  // state 1.
  struct Case {
    const char *what;
    std::vector<Step> steps;
  } cases[] = {
      {"end straight after start", {{kStart, 0, 1}, {kEnd, 34, 1}, {kAbort, 0, 0}, {kStart, 0, 1}}},
      {"second start", {{kStart, 0, 1}, {kStart, 34, 1}}},
      {"whole utterance", {{kStart, 0, 1}, {kProcess, 0, 2}, {kProcess, 0, 2}, {kEnd, 0, 0}, {kEnd, 34, 0}}},
      {"samples before start", {{kProcess, 34, 0}}},
      {"unknown grammar", {{kStartUnknown, 35, 1}, {kAbort, 0, 0}}},
      {"other sampling rate", {{kStart, 0, 1}, {kProcess8k, 77, 2}}},
      {"negative count", {{kStart, 0, 1}, {kProcessNegative, 36, 1}}},
      {"samples missing", {{kStart, 0, 1}, {kProcessNullSamples, 36, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh recognizer for each case, so that a case which stops in state 1 or 2 does not affect
    // the next one.
    TestRecognizer rec;
    ASSERT_NE(rec.object, nullptr);
    RecResult *result = RecResultNew();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(run(rec.object.get(), c.steps[i].op, result), c.steps[i].status);
      EXPECT_EQ(rec.object->recognizer->state, c.steps[i].state_after);
    }
    RecResultDelete(result);
  }
}

TEST_F(RecUtterance, RefusedBlocksQueueNothing) {
  // At this level the rate mismatch is printed, while the negative count is reported by its status
  // alone; the exact comparison below relies on both.
  set_message_level(1);
  TestRecognizer rec;
  ASSERT_NE(rec.object, nullptr);
  ASSERT_EQ(RecStartUtterance(rec.object.get(), "top", 0), 0);
  std::vector<short> samples = block(160);
  OutputCapture capture;
  EXPECT_EQ(RecProcessLinearSamples(rec.object.get(), samples.data(), 160, 8000, -1), VOXIRA_BAD_SAMPLING_VALUE);
  EXPECT_EQ(RecProcessLinearSamples(rec.object.get(), samples.data(), -1, 16000, -1), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: RecProcessLinearSamples: Input sampling rate=8000 not equal to configured sampling "
            "rate=16000.\n");
  // The block with the wrong rate is refused before anything is queued, even though such a call
  // moves the state on.
  EXPECT_EQ(EnginesOf(rec.object.get())->samples_queued, 0);
}

TEST_F(RecUtterance, InvalidObjectsAndEventsAreRefused) {
  TestRecognizer rec;
  ASSERT_NE(rec.object, nullptr);
  RecObject *object = rec.object.get();
  auto callback = [](void *, int, void *) {};
  struct EventCase {
    int event;
    // Events 1 to 4 and 16 can be registered; the other numbers tried, among them 0 and a negative
    // one, give 24.
    int status;
  } events[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {16, 0}, {5, 24}, {0, 24}, {21, 24}, {22, 24}, {-1, 24}};
  for (const EventCase &c : events) EXPECT_EQ(RecRegisterCallback(object, c.event, callback, nullptr), c.status) << c.event;

  set_message_level(2);
  // Clearing the mark makes the object look invalid without destroying it, so the entry points can
  // be tried on memory that still exists. RecEndUtterance gets a null object instead and must
  // answer the same way.
  object->valid = 0;
  OutputCapture capture;
  EXPECT_EQ(RecRegisterCallback(object, 3, callback, nullptr), VOXIRA_RECOBJECT_INVALID);
  EXPECT_EQ(RecStartUtterance(object, "top", 0), VOXIRA_RECOBJECT_INVALID);
  EXPECT_EQ(RecEndUtterance(nullptr, nullptr), VOXIRA_RECOBJECT_INVALID);
  EXPECT_EQ(RecSetIntParameter(object, "rec.Pruning", 500), VOXIRA_RECOBJECT_INVALID);
  capture.Stop();
  // The texts are compared exactly, including "Recobject" in the message of RecStartUtterance,
  // which is spelt unlike the others.
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{"WARNING: RecRegisterCallback: RecObject invalid",
                                                           "WARNING: RecStartUtterance: Recobject invalid",
                                                           "WARNING: RecEndUtterance: RecObject invalid",
                                                           "WARNING: RecSetIntParameter: RecObject invalid"}));
  // The mark is put back before rec goes out of scope, so that its cleanup works on a valid
  // object.
  object->valid = kRecObjectValid;
}

// Low noise, a tone burst, low noise again.
std::vector<short> tone_burst() {
  // The fixed seed keeps runs repeatable. The parts last 1 s, 0.5 s and 1.5 s at 16000 Hz, 48000
  // samples in all. The distribution may yield other values with another standard library, which
  // does no harm because the expected indices are computed from the same samples.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-40, 40);
  std::vector<short> samples;
  for (int i = 0; i < 16000; ++i) samples.push_back(static_cast<short>(noise(random)));
  for (int i = 0; i < 8000; ++i)
    samples.push_back(static_cast<short>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 16000.0) + noise(random)));
  // The long quiet tail gives the endpointer enough silence to decide that the speech has ended.
  for (int i = 0; i < 24000; ++i) samples.push_back(static_cast<short>(noise(random)));
  return samples;
}

// Both vectors grow together, so position i holds the number and the sample index of the same
// event.
struct Events {
  std::vector<int> ids;
  std::vector<int32_t> indices;
};

void record_event(void *data, int event, void *argument) {
  auto *events = static_cast<Events *>(data);
  events->ids.push_back(event);
  // Reading the argument as an index holds for events 1 and 2, for which this callback is
  // registered.
  events->indices.push_back(*static_cast<int32_t *>(argument));
}

// The indices a fresh endpointer reports over the same blocks.
std::vector<int32_t> endpointer_indices(VoxiraConfig *config, const std::vector<short> &samples, int block_size) {
  // Uses the recognizer's own configuration, so both endpointers work with the same parameters.
  EpStruct *ep = EpInitialize(config, 16000);
  EpNewUtterance(ep);
  std::vector<int32_t> indices;
  for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(block_size)) {
    // Cleared for each block, so a start or end found earlier is not recorded twice.
    EpResult found{};
    // Reads a full block at each offset, so block_size must divide the sample count: 48000 / 160
    // is 300 whole blocks.
    EpEndpointLinearSamples(ep, samples.data() + at, block_size, &found);
    // One large block can contain both points. The start is stored first, which is the order the
    // callbacks must have.
    if (found.start_found) indices.push_back(found.start_index);
    if (found.end_found) indices.push_back(found.end_index);
  }
  EpFree(ep);
  return indices;
}

TEST_F(RecUtterance, EndpointedBlocksFireStartBeforeEndWithTheEndpointersIndices) {
  std::vector<short> samples = tone_burst();
  // With 160 samples the start and the end fall into different calls; with the whole signal a
  // single call must report both, still in order.
  for (int block_size : {160, static_cast<int>(samples.size())}) {
    SCOPED_TRACE(block_size);
    TestRecognizer rec;
    ASSERT_NE(rec.object, nullptr);
    Events events;
    ASSERT_EQ(RecRegisterCallback(rec.object.get(), 1, record_event, &events), 0);
    ASSERT_EQ(RecRegisterCallback(rec.object.get(), 2, record_event, &events), 0);
    // The last argument of 1 turns endpointing on; the next test passes 0 and sees the quiet parts
    // queued as well.
    ASSERT_EQ(RecStartUtterance(rec.object.get(), "top", 1), 0);
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(block_size))
      ASSERT_EQ(RecProcessLinearSamples(rec.object.get(), samples.data() + at, block_size, 16000, 0), 0);
    EXPECT_EQ(events.ids, (std::vector<int>{1, 2}));
    EXPECT_EQ(events.indices, endpointer_indices(rec.config.get(), samples, block_size));
    // Only speech reaches the front end.
    long queued = EnginesOf(rec.object.get())->samples_queued;
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, static_cast<long>(samples.size()));
  }
}

TEST_F(RecUtterance, WithoutEndpointingEverySampleIsQueued) {
  TestRecognizer rec;
  ASSERT_NE(rec.object, nullptr);
  std::vector<short> samples = tone_burst();
  ASSERT_EQ(RecStartUtterance(rec.object.get(), "top", 0), 0);
  ASSERT_EQ(RecProcessLinearSamples(rec.object.get(), samples.data(), static_cast<int>(samples.size()), 16000, 0), 0);
  EXPECT_EQ(EnginesOf(rec.object.get())->samples_queued, static_cast<long>(samples.size()));
}

// texts, confidences and word_counts run in parallel with one entry for each result expected in
// the caller's structure. They can be shorter than answers when some are suppressed.
struct FillCase {
  const char *what;
  std::vector<std::string> changes;
  std::vector<ScriptedAnswer> answers;
  std::vector<std::string> texts;
  std::vector<int> confidences;
  std::vector<int> word_counts;
};

TEST_F(RecUtterance, AnswersAreClippedSuppressedAndRejected) {
  // Clipping caps the first confidence at 100 and each later one at the value before it: 120, 80,
  // 90 become 100, 80, 80. Suppression folds the run of two empty answers into one. Rejection with
  // a threshold of 50 blanks the text of the answer at 40 and drops its words but keeps the entry
  // and its confidence, while the one at 70 keeps both words.
  const FillCase cases[] = {
      {"clipped",
       {"rec.ClipConfidenceScore=TRUE"},
       {{"a", -1, 120, {1}}, {"b", -2, 80, {2}}, {"c", -3, 90, {3}}},
       {"a", "b", "c"},
       {100, 80, 80},
       {1, 1, 1}},
      {"not clipped", {}, {{"a", -1, 120, {}}, {"b", -2, 80, {}}, {"c", -3, 90, {}}}, {"a", "b", "c"}, {120, 80, 90}, {0, 0, 0}},
      {"null answers suppressed",
       {"rec.SuppressNullResult=TRUE"},
       {{"", -1, 10, {}}, {"", -2, 10, {}}, {"yes", -3, 10, {}}},
       {"", "yes"},
       {10, 10},
       {0, 0}},
      {"null answers kept", {}, {{"", -1, 10, {}}, {"", -2, 10, {}}, {"yes", -3, 10, {}}}, {"", "", "yes"}, {10, 10, 10}, {0, 0, 0}},
      {"below the rejection threshold",
       {"rec.GenConfidence=TRUE", "rec.ConfidenceRejectionThreshold=50"},
       {{"no", -1, 40, {40, 41}}, {"yes", -2, 70, {70, 71}}},
       {"", "yes"},
       {40, 70},
       {0, 2}},
  };
  for (const FillCase &c : cases) {
    SCOPED_TRACE(c.what);
    RecordingScript().answers = c.answers;
    TestRecognizer rec(c.changes);
    ASSERT_NE(rec.object, nullptr);
    RecResult *result = RecResultNew();
    ASSERT_EQ(RecStartUtterance(rec.object.get(), "top", 0), 0);
    std::vector<short> samples = block(1600);
    ASSERT_EQ(RecProcessLinearSamples(rec.object.get(), samples.data(), 1600, 16000, -1), 0);
    ASSERT_EQ(RecEndUtterance(rec.object.get(), result), 0);
    // Must stop the test on a mismatch, because the loop below indexes results by the expected
    // count.
    ASSERT_EQ(result->num_results, static_cast<int>(c.texts.size()));
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(std::string(result->results[i].result_string), c.texts[i]);
      EXPECT_EQ(result->results[i].overall_confidence, c.confidences[i]);
      EXPECT_EQ(result->results[i].num_words, c.word_counts[i]);
    }
    // 1600 samples are 10 frames: steps at 1 to 9, final position 11.
    EXPECT_EQ(result->num_frames, 9);
    EXPECT_EQ(result->consistency_status, 0);
    EXPECT_EQ(result->clash_status, -1);
    RecResultDelete(result);
  }
}

TEST_F(RecUtterance, WordGrammarClearNeedsALabel) {
  set_message_level(1);
  TestRecognizer rec;
  ASSERT_NE(rec.object, nullptr);
  OutputCapture capture;
  // A null list means clear, and without a label there is no grammar to clear, so the call is
  // refused. With a label it reaches the engines as an update that carries no words.
  EXPECT_EQ(RecSetWordGrammar(rec.object.get(), nullptr, nullptr), VOXIRA_VALUE_NOT_ALLOWABLE);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: RecognizerSetWordGrammarOverAllPasses: NULL label input for word grammar clear "
            "operation.\n");
  EXPECT_EQ(RecSetWordGrammar(rec.object.get(), nullptr, "<names>"), VOXIRA_OK);
  const std::vector<std::string> &calls = EnginesOf(rec.object.get())->calls;
  EXPECT_EQ(calls.back(), "gp_update <names> 0 none");
}

TEST_F(RecUtterance, EnrollmentPronunciationsGoToTheBacktraceInItemOrder) {
  TestRecognizer rec;
  ASSERT_NE(rec.object, nullptr);
  WordGrammarInfoList *list = WGILNew();
  struct Word {
    const char *name, *pron;
  } words[] = {{"alpha", "a l f a"}, {"beta", "b e t a"}};
  for (const Word &w : words) {
    WordGrammarInfo *item = WGINew(w.name);
    WGISetPronunciation(item, w.pron);
    WGILAddItem(list, item);
    // Adding an item leaves the caller's own one to be deleted; the list stays usable for both
    // calls below.
    WGIDelete(item);
  }
  EXPECT_EQ(RecSetConsistencyPronsGrammar(rec.object.get(), list), 0);
  EXPECT_EQ(EnginesOf(rec.object.get())->consistency_prons, (std::vector<std::string>{"a l f a", "b e t a"}));
  // The recording backtrace refuses clash pronunciations, as one without its enrollment state does.
  set_message_level(3);
  OutputCapture capture;
  EXPECT_EQ(RecSetClashPronsGrammar(rec.object.get(), list), 1);
  capture.Stop();
  EXPECT_EQ(capture.err(), "INFO: RecognizerSetClashPronsGrammar: Couldn't set Clash prons.\n");
  WGILDelete(list);
}

TEST_F(RecUtterance, APackageWithoutItsNLFilesFailsCreationWhenInterpretationIsOn) {
  // Interpretation is on and the package claims NL data, but no package location is given, so
  // creation fails with status 3 and leaves no object.
  TestRecognizer rec({"rec.Interpret=TRUE", "package.NLDefined=TRUE"});
  EXPECT_EQ(rec.object, nullptr);
  EXPECT_EQ(rec.status, 3);
}

TEST_F(RecUtterance, EndpointerParametersGoToTheObjectsEndpointer) {
  TestRecognizer rec;
  ASSERT_NE(rec.object, nullptr);
  ASSERT_EQ(RecSetFloatParameter(rec.object.get(), "ep.StartSeconds", 0.5f), VOXIRA_OK);
  float value = 0;
  ASSERT_EQ(RecGetFloatParameter(rec.object.get(), "ep.StartSeconds", &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, 0.5f);
  // A name that no part of the object knows is reported as unknown and is not silently accepted.
  EXPECT_EQ(RecSetIntParameter(rec.object.get(), "no.SuchParameter", 1), VOXIRA_UNKNOWN_PARAMETER);
}

}  // namespace
