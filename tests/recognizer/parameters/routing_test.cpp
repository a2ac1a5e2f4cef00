// Run-time parameters through the recognizer object: each name reaches the module that holds
// its value, the table checks answer first at every level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recognizer/core/recognizer.h"
#include "recognizer/core/recognizer_parameters.h"
#include "recognizer/parameters/verification_requests.h"
#include "recognizer/pass/pass.h"
#include "routing_fixture.h"
#include "support/capture.h"
#include "utilities/voxira_status.h"

using namespace mivra_test;

namespace {

// Compares whole strings against everything recorded so far. Nothing here clears the log, so a
// call once logged stays found, and a test that expects a call to be absent must ask before the
// step that causes it.
bool Logged(EngineInstance *engines, const std::string &call) {
  for (const std::string &c : engines->calls)
    if (c == call) return true;
  return false;
}

TEST_F(ParameterRoutingTest, StatusesOfTheTable) {
  struct Case {
    const char *what;
    int status;
    int expected;
  };
  int i = -1;
  float f = -1;
  char text[16] = "x";
  // The calls run while the array is being initialised, in row order, so all the sets and gets are
  // over before the loop compares the first status.
  const Case cases[] = {
      {"set WTW", RecSetIntParameter(object(), "rec.pass1.gp.WTW", 37), 0},
      {"unknown", RecSetIntParameter(object(), "rec.Foo", 1), VOXIRA_UNKNOWN_PARAMETER},
      {"init only", RecSetIntParameter(object(), "rec.MultiProcess", 2), VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"prune init only", RecSetIntParameter(object(), "prune.AdjustAmount2", 20), VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"prune flag", RecSetIntParameter(object(), "prune.AdjustPruning", 1), VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"rate set", RecSetIntParameter(object(), "rec.SamplingRate", 8000), VOXIRA_PARAM_READ_ONLY},
      // The checks come before any route: a set-only request cannot be read.
      {"request get", RecGetIntParameter(object(), "rec.svVerifyDoEnd", &i), VOXIRA_PARAM_WRITE_ONLY},
      {"obs row", RecSetIntParameter(object(), "obs.SumProbs", 1), VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"ppr without object", RecSetIntParameter(object(), "rec.PPR", 1), VOXIRA_IRRELEVANT_PARAMETER},
      {"ppr float without object",
       RecSetFloatParameter(object(), "rec.pass1.gp.ppr_startup_pruning_threshold", 0.5f),
       VOXIRA_IRRELEVANT_PARAMETER},
      {"ppr string", RecSetStringParameter(object(), "rec.pass1.gp.ppr_priors_file", "p"),
       VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"float get of an int", RecGetFloatParameter(object(), "rec.Pruning", &f), VOXIRA_VALUE_MUST_BE_INT},
      {"string get of an int", RecGetStringParameter(object(), "rec.Pruning", text, 16), VOXIRA_VALUE_MUST_BE_INT},
  };
  for (const Case &c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  // Only the first row may change the weight; the 37 must have reached the record and survived the
  // refused rows after it.
  EXPECT_EQ(targets_.gp.wtw, 37);
  EXPECT_EQ(RecGetIntParameter(object(), "rec.pass1.gp.WTW", &i), 0);
  EXPECT_EQ(i, 37);
}

// Both ends of the range are tried: 300 lies below it and 5001 above it, and neither may move the
// beam from its starting 1000.
TEST_F(ParameterRoutingTest, PruningOutOfRangeLeavesTheBeam) {
  int beam = -1;
  const int status = RecSetIntParameter(object(), "rec.Pruning", 300);
  // The test accepts a span of codes for the lower refusal and then ties the upper one to it:
  // whatever 300 answers, 5001 must answer the next code up.
  EXPECT_GE(status, 40);
  EXPECT_LE(status, 45);
  EXPECT_EQ(PassGetPruning(recognizer()->pass), 1000);
  EXPECT_EQ(RecSetIntParameter(object(), "rec.Pruning", 5001), status + 1);
  // The beam was read from the pass above and is read by name here, so a set that changed only one
  // of the two places would show.
  EXPECT_EQ(RecGetIntParameter(object(), "rec.Pruning", &beam), 0);
  EXPECT_EQ(beam, 1000);
}

TEST_F(ParameterRoutingTest, SamplingRateComesFromTheFrontEnd) {
  int rate = -1;
  // Changed after the recognizer was built with 16000 in place, so reading 22050 shows that the
  // rate is asked for at each read and not remembered from construction.
  targets_.sampling_rate = 22050;
  EXPECT_EQ(RecGetIntParameter(object(), "rec.SamplingRate", &rate), 0);
  EXPECT_EQ(rate, 22050);
  targets_.sampling_rate = 0;
  // Started after the successful read, so only the output of the failing one is searched.
  OutputCapture capture;
  EXPECT_EQ(RecGetIntParameter(object(), "rec.SamplingRate", &rate), VOXIRA_ERROR);
  // The variable still held 22050 from the first read, so 0 proves that the failing read wrote its
  // output.
  EXPECT_EQ(rate, 0);
  // The comma operator makes Stop() finish before the captured text is read; both streams are
  // joined because the test does not care which one carries the message.
  EXPECT_NE((capture.Stop(), capture.out() + capture.err()).find("No FrontEnd in OBS_PRMS"), std::string::npos);
}

TEST_F(ParameterRoutingTest, ConfidenceMethodIsCopiedAndCutToTheBuffer) {
  char method[] = "posterior";
  ASSERT_EQ(RecSetStringParameter(object(), "rec.ConfidenceMethod", method), 0);
  // Overwrites the caller's text after the set. If the setter had kept the pointer, the reads
  // below would give "changed".
  std::strcpy(method, "changed");
  char small[4] = "zzz";
  // Four bytes hold three characters and the terminator, so "posterior" is cut to "pos". The cut
  // text is delivered together with the error status, so a caller has to check the status to know
  // that the value is incomplete.
  EXPECT_EQ(RecGetStringParameter(object(), "rec.ConfidenceMethod", small, 4), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_STREQ(small, "pos");
  // The exact fit: nine characters and the terminator fill ten bytes, which must count as enough
  // room.
  char fits[10];
  EXPECT_EQ(RecGetStringParameter(object(), "rec.ConfidenceMethod", fits, 10), 0);
  EXPECT_STREQ(fits, "posterior");
}

TEST_F(ParameterRoutingTest, GrammarWeightIsStoredAsGiven) {
  float weight = -1;
  EXPECT_EQ(RecSetFloatParameter(object(), "rec.GrammarWeight", 12.5f), 0);
  // Compared in the record itself, so a weight scaled on the way in and scaled back on the way out
  // would not pass.
  EXPECT_FLOAT_EQ(targets_.gp.grammar_weight, 12.5f);
  EXPECT_EQ(RecGetFloatParameter(object(), "rec.GrammarWeight", &weight), 0);
  EXPECT_FLOAT_EQ(weight, 12.5f);
  EXPECT_EQ(RecSetFloatParameter(object(), "rec.GrammarWeight", 100.5f), VOXIRA_VALUE_TOO_LARGE);
  // The refused 100.5 must leave the earlier 12.5 in place.
  EXPECT_FLOAT_EQ(targets_.gp.grammar_weight, 12.5f);
}

// These names pass the table checks and fail only because there is no verifier, so the answer is
// the general VOXIRA_ERROR and not one of the table's statuses.
TEST_F(ParameterRoutingTest, VerificationRequestsWithoutAVerifier) {
  for (const char *name : {"rec.svLearnDoLastUtterance", "rec.svLearnDoAbort", "rec.svVerifyDoClearResults",
                           "rec.svVerifyDoLastUtterance", "rec.svVerifyDoEnd"})
    EXPECT_EQ(RecSetIntParameter(object(), name, 1), VOXIRA_ERROR) << name;
  for (const char *name :
       {"rec.svNumValidUtterances", "rec.svIsValidUtterance", "rec.svVerifyResult", "rec.svVerifyIncResult"}) {
    // Starts at 99 so that the 0 expected below can only come from the failing read, which must
    // not leave a caller with an old value.
    int value = 99;
    EXPECT_EQ(RecGetIntParameter(object(), name, &value), VOXIRA_ERROR) << name;
    EXPECT_EQ(value, 0) << name;
  }
  for (const char *name : {"rec.svVerifyThreshold", "rec.svVerifyScore", "rec.svVerifyIncScore"}) {
    float value = 99;
    EXPECT_EQ(RecGetFloatParameter(object(), name, &value), VOXIRA_ERROR) << name;
    EXPECT_EQ(value, 0.0f) << name;
  }
  EXPECT_EQ(RecSetFloatParameter(object(), "rec.svVerifyThreshold", 0.5f), VOXIRA_ERROR);
  for (const char *name : {"rec.svRequiredPhrase", "rec.svLearnDoStart", "rec.svVerifyDoLoadVP",
                           "rec.svVerifyDoStart", "rec.svVerifyDoUnloadVP", "rec.svLearnDoEndAndSaveVP"})
    EXPECT_EQ(RecSetStringParameter(object(), name, "f.vp"), VOXIRA_ERROR) << name;
  // The string counterpart of the 99 above: a failed read must empty the buffer, not leave "stale"
  // in it.
  char phrase[8] = "stale";
  EXPECT_EQ(RecGetStringParameter(object(), "rec.svRequiredPhrase", phrase, 8), VOXIRA_ERROR);
  EXPECT_STREQ(phrase, "");
}

// Checked only as a round trip through the object; the endpointer's own state is not looked at.
TEST_F(ParameterRoutingTest, EndpointerNamesGoToTheObjectsEndpointer) {
  int snr = -1;
  EXPECT_EQ(RecSetIntParameter(object(), "ep.ThresholdSnr", 17), 0);
  EXPECT_EQ(RecGetIntParameter(object(), "ep.ThresholdSnr", &snr), 0);
  EXPECT_EQ(snr, 17);
}

// The beam is handed to the pruning engine when an utterance starts, so a change made in the
// middle of one waits for the next start.
TEST_F(ParameterRoutingTest, PruningChangesTheBeamFromTheNextUtterance) {
  ASSERT_EQ(RecStartUtterance(object(), "top", 0), 0);
  EXPECT_TRUE(Logged(engines(), "pruning_init_sentence 1000"));
  ASSERT_EQ(RecSetIntParameter(object(), "rec.Pruning", 2500), 0);
  // Asked now and again after the abort, because after the second start the entry is in the log
  // for good.
  EXPECT_FALSE(Logged(engines(), "pruning_init_sentence 2500"));
  ASSERT_EQ(RecAbortUtterance(object()), 0);
  EXPECT_FALSE(Logged(engines(), "pruning_init_sentence 2500"));
  ASSERT_EQ(RecStartUtterance(object(), "top", 0), 0);
  EXPECT_TRUE(Logged(engines(), "pruning_init_sentence 2500"));
  RecAbortUtterance(object());
}

TEST_F(ParameterRoutingTest, SkipObsFramesChangesOnlyTheRecognizer) {
  // The engine log is measured before the set; an equal length after the set and the read means
  // that neither of them made a recorded engine call.
  const std::size_t calls = engines()->calls.size();
  int value = -1;
  ASSERT_EQ(RecSetIntParameter(object(), "rec.SkipObsFrames", 250), 0);
  EXPECT_EQ(RecognizerGetSkipObsFrames(recognizer()), 250);
  EXPECT_EQ(RecGetIntParameter(object(), "rec.SkipObsFrames", &value), 0);
  EXPECT_EQ(value, 250);
  EXPECT_EQ(engines()->calls.size(), calls) << "an engine was told";
}

TEST_F(ParameterRoutingTest, RejectWeightReachesThePhoneProcessor) {
  int weight = 0;
  ASSERT_EQ(RecSetIntParameter(object(), "rec.RejectWeight", -120), 0);
  // The log shows that the engine was told, and the read below shows that the weight can also be
  // had back; the negative value must keep its sign on both ways.
  EXPECT_TRUE(Logged(engines(), "pp_reject_weight -120"));
  EXPECT_EQ(RecGetIntParameter(object(), "rec.RejectWeight", &weight), 0);
  EXPECT_EQ(weight, -120);
}

// The engine takes the period as a count of 100 per second: 1.0 seconds is sent as 100 and 0.25 as
// 25.
TEST_F(ParameterRoutingTest, PartialResultPeriod) {
  int on = -1;
  float seconds = 0;
  ASSERT_EQ(RecSetFloatParameter(object(), "rec.PartialResultSeconds", 1.0f), 0);
  EXPECT_EQ(RecGetFloatParameter(object(), "rec.PartialResultSeconds", &seconds), 0);
  EXPECT_FLOAT_EQ(seconds, 1.0f);
  EXPECT_EQ(RecGetIntParameter(object(), "rec.GenPartialResults", &on), 0);
  EXPECT_EQ(on, 0);
  // While partial results are off the period is only stored. Switching them on below sends the
  // stored 100 without the period being set again.
  EXPECT_FALSE(Logged(engines(), "set_partial 100"));

  ASSERT_EQ(RecSetIntParameter(object(), "rec.GenPartialResults", 1), 0);
  EXPECT_TRUE(Logged(engines(), "set_partial 100"));
  ASSERT_EQ(RecSetFloatParameter(object(), "rec.PartialResultSeconds", 0.25f), 0);
  // With partial results on, a new period goes to the engine at once.
  EXPECT_TRUE(Logged(engines(), "set_partial 25"));
  EXPECT_EQ(RecGetIntParameter(object(), "rec.GenPartialResults", &on), 0);
  EXPECT_EQ(on, 1);
  ASSERT_EQ(RecSetIntParameter(object(), "rec.GenPartialResults", 0), 0);
  // Switching off is a call of its own to the engine, not a period left standing.
  EXPECT_TRUE(Logged(engines(), "set_partial none 0"));
  EXPECT_EQ(RecGetIntParameter(object(), "rec.GenPartialResults", &on), 0);
  EXPECT_EQ(on, 0);
}

TEST_F(ParameterRoutingTest, ConfidenceIsSwitchedOnAndOffAtRunTime) {
  int flag = -1;
  EXPECT_EQ(RecSetIntParameter(object(), "rec.GenConfidence", 1), 0);
  EXPECT_EQ(RecGetIntParameter(object(), "rec.GenConfidence", &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(RecSetIntParameter(object(), "rec.GenConfidence", 0), 0);
  EXPECT_EQ(RecGetIntParameter(object(), "rec.GenConfidence", &flag), 0);
  EXPECT_EQ(flag, 0);
  // A bool row takes 0 and 1 only, and 2 gets the bool status rather than a range status.
  EXPECT_EQ(RecSetIntParameter(object(), "rec.GenConfidence", 2), VOXIRA_VALUE_MUST_BE_BOOL);
}

TEST_F(ParameterRoutingTest, BacktraceNBestSettingsNeedNBestData) {
  int value = -1;
  // The value 3000 is inside the range, as the same set succeeds below, so this refusal can only
  // come from the missing n-best data.
  EXPECT_EQ(RecSetIntParameter(object(), "rec.pass1.bt.NBestPruningThreshold", 3000), VOXIRA_IRRELEVANT_PARAMETER);
  // Owned by the test body while the backtrace holds just a pointer to it; the fixture's TearDown
  // detaches it.
  NBestBacktraceData data{};
  simple_backtrace_set_nbest(targets_.bt, &data);
  EXPECT_EQ(RecSetIntParameter(object(), "rec.pass1.bt.NBestPruningThreshold", 3000), 0);
  EXPECT_EQ(data.pruning_threshold, 3000);
  EXPECT_EQ(RecGetIntParameter(object(), "rec.pass1.bt.NBestPruningThreshold", &value), 0);
  EXPECT_EQ(value, 3000);
  EXPECT_EQ(RecSetFloatParameter(object(), "rec.pass1.bt.NBestNumAnswersRatio", 4.5f), 0);
  EXPECT_FLOAT_EQ(data.num_answers_ratio, 4.5f);
  EXPECT_EQ(RecSetIntParameter(object(), "rec.pass1.bt.NBestPruningThreshold", 99), VOXIRA_VALUE_TOO_SMALL);
  // The refused 99 must not replace the 3000 stored earlier.
  EXPECT_EQ(data.pruning_threshold, 3000);
}

TEST_F(ParameterRoutingTest, EnrollmentSettingsAreTheBacktracesFields) {
  // Two different values, so that settings landing in each other's field would be caught.
  ASSERT_EQ(RecSetIntParameter(object(), "rec.ConsistencyThreshold", 4200), 0);
  ASSERT_EQ(RecSetIntParameter(object(), "rec.ClashThreshold", 700), 0);
  EXPECT_EQ(targets_.bt->consistency_threshold, 4200);
  EXPECT_EQ(targets_.bt->clash_threshold, 700);
  int value = -1;
  EXPECT_EQ(RecGetIntParameter(object(), "rec.ClashThreshold", &value), 0);
  EXPECT_EQ(value, 700);
}

}  // namespace
