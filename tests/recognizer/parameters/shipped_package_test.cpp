// Run-time parameters of a recognizer object over a shipped package (real engines, the digits
// grammar the build compiles): the statuses of the parameter table's kinds of row, and values
// that land where they are read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recognizer/core/recognizer.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass.h"
#include "recognizer/pass/pass_engines.h"
#include "support/package_decoding.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

using namespace mivra_test;

namespace {

class ShippedPackageParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Null takes out any engine table that an earlier test installed and brings back the real
    // engines. It has to come before the recognizer is built.
    PassInstallEngines(nullptr);
    // Messages are turned down for these tests; TearDown goes back to 4, the level the routing
    // fixture also uses.
    set_message_level(0);
    int status = 0;
    config_ = PackageConfig("digits-16k", GrammarNodes("digits", "digits-16k"), {}, &status);
    ASSERT_NE(config_, nullptr) << status;
    recognizer_ = std::make_unique<PackageRecognizer>(config_.get());
    ASSERT_TRUE(recognizer_->ok()) << recognizer_->status();
    // The expected beam is read from the configuration, not from the recognizer, so the pruning
    // test compares against an independent source and keeps working when the package ships another
    // value.
    ASSERT_EQ(VoxiraConfigGetIntParameter(config_.get(), "rec.Pruning", &shipped_beam_), 0);
  }
  void TearDown() override {
    // The recognizer was built from a bare pointer to the configuration, so it is released while
    // config_ is still alive.
    recognizer_.reset();
    set_message_level(4);
  }
  RecObject *object() { return recognizer_->object(); }

  ConfigPtr config_;
  std::unique_ptr<PackageRecognizer> recognizer_;
  int shipped_beam_ = 0;
};

TEST_F(ShippedPackageParameters, StatusesOfTheTable) {
  int i = -1;
  char text[16] = "x";
  struct Case {
    const char *what;
    int status;
    int expected;
  };
  // The statuses are gathered while the array is initialised, so the three accepted sets are in
  // force for the reads after the loop.
  const Case cases[] = {
      {"set WTW", RecSetIntParameter(object(), "rec.pass1.gp.WTW", 37), VOXIRA_OK},
      {"unknown", RecSetIntParameter(object(), "rec.Foo", 1), VOXIRA_UNKNOWN_PARAMETER},
      {"init only", RecSetIntParameter(object(), "rec.MultiProcess", 2), VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"prune amount", RecSetIntParameter(object(), "prune.AdjustAmount1", 20), VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"prune flag", RecSetIntParameter(object(), "prune.AdjustPruning", 1), VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"rate set", RecSetIntParameter(object(), "rec.SamplingRate", 8000), VOXIRA_PARAM_READ_ONLY},
      {"request get", RecGetIntParameter(object(), "rec.svVerifyDoEnd", &i), VOXIRA_PARAM_WRITE_ONLY},
      // The package scores confidence, so its grammar processor holds a phone-posterior object.
      {"ppr int", RecSetIntParameter(object(), "rec.pass1.gp.ppr_window_size", 10), VOXIRA_OK},
      {"ppr float", RecSetFloatParameter(object(), "rec.pass1.gp.ppr_max_threshold", 0.5f), VOXIRA_OK},
      {"string get of an int", RecGetStringParameter(object(), "rec.Pruning", text, 16), VOXIRA_VALUE_MUST_BE_INT},
  };
  for (const Case &c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  // Both start at 0, a value no row sets, so 10 and 0.5 can only come from the reads.
  int window = 0;
  float ceiling = 0;
  EXPECT_EQ(RecGetIntParameter(object(), "rec.pass1.gp.ppr_window_size", &window), VOXIRA_OK);
  EXPECT_EQ(window, 10);
  EXPECT_EQ(RecGetFloatParameter(object(), "rec.pass1.gp.ppr_max_threshold", &ceiling), VOXIRA_OK);
  EXPECT_FLOAT_EQ(ceiling, 0.5f);
  EXPECT_EQ(RecGetIntParameter(object(), "rec.pass1.gp.WTW", &i), VOXIRA_OK);
  EXPECT_EQ(i, 37);
  int held = 0;
  // Asks the grammar processor directly, past the parameter route. A set and a get that agreed on
  // some other copy of the weight would pass the read above and fail here.
  ASSERT_EQ(GpGetWordTransitionWeight(object()->recognizer->pass->gp, &held), 0);
  EXPECT_EQ(held, 37);
}

TEST_F(ShippedPackageParameters, PruningOutOfRangeLeavesTheBeam) {
  const int status = RecSetIntParameter(object(), "rec.Pruning", 300);
  // Any code from 40 to 45 will do here; what matters is that the beam stays as shipped, both when
  // read by name and in the pass.
  EXPECT_GE(status, 40);
  EXPECT_LE(status, 45);
  int beam = -1;
  EXPECT_EQ(RecGetIntParameter(object(), "rec.Pruning", &beam), VOXIRA_OK);
  EXPECT_EQ(beam, shipped_beam_);
  EXPECT_EQ(PassGetPruning(object()->recognizer->pass), shipped_beam_);
}

TEST_F(ShippedPackageParameters, SamplingRateIsThePackagesFrontEnds) {
  // An impossible rate to start from, so 16000 has to come from the read; the object takes no rate
  // from a caller, since the table marks this row read-only.
  int rate = -1;
  EXPECT_EQ(RecGetIntParameter(object(), "rec.SamplingRate", &rate), VOXIRA_OK);
  EXPECT_EQ(rate, 16000);
}

TEST_F(ShippedPackageParameters, ConfidenceMethodIsCutToASmallBuffer) {
  ASSERT_EQ(RecSetStringParameter(object(), "rec.ConfidenceMethod", "posterior"), VOXIRA_OK);
  // Filled with other text beforehand, so "pos" shows that three characters and a terminator were
  // written although the status reports a buffer that is too small.
  char small[4] = "zzz";
  EXPECT_EQ(RecGetStringParameter(object(), "rec.ConfidenceMethod", small, 4), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_STREQ(small, "pos");
}

// The same contract as on the recording engines, now with the real ones: a request without a
// verifier fails, and a failed read still overwrites the caller's 99 or "stale" with zero or an
// empty string.
TEST_F(ShippedPackageParameters, VerificationRequestsWithoutAVerifierAnswerOneAndZeroTheirOutput) {
  for (const char *name : {"rec.svLearnDoLastUtterance", "rec.svLearnDoAbort", "rec.svVerifyDoClearResults",
                           "rec.svVerifyDoLastUtterance", "rec.svVerifyDoEnd"})
    EXPECT_EQ(RecSetIntParameter(object(), name, 1), VOXIRA_ERROR) << name;
  for (const char *name :
       {"rec.svNumValidUtterances", "rec.svIsValidUtterance", "rec.svVerifyResult", "rec.svVerifyIncResult"}) {
    int value = 99;
    EXPECT_EQ(RecGetIntParameter(object(), name, &value), VOXIRA_ERROR) << name;
    EXPECT_EQ(value, 0) << name;
  }
  for (const char *name : {"rec.svVerifyThreshold", "rec.svVerifyScore", "rec.svVerifyIncScore"}) {
    float value = 99;
    EXPECT_EQ(RecGetFloatParameter(object(), name, &value), VOXIRA_ERROR) << name;
    EXPECT_EQ(value, 0.0f) << name;
  }
  char phrase[8] = "stale";
  EXPECT_EQ(RecGetStringParameter(object(), "rec.svRequiredPhrase", phrase, 8), VOXIRA_ERROR);
  EXPECT_STREQ(phrase, "");
}

// A set and a read through the object with the real engines; 17 must come back unchanged, and the
// -1 start value shows that the read wrote it.
TEST_F(ShippedPackageParameters, EndpointerSettingIsReadBack) {
  int snr = -1;
  EXPECT_EQ(RecSetIntParameter(object(), "ep.ThresholdSnr", 17), VOXIRA_OK);
  EXPECT_EQ(RecGetIntParameter(object(), "ep.ThresholdSnr", &snr), VOXIRA_OK);
  EXPECT_EQ(snr, 17);
}

// A changed word transition weight reaches the search: every path of the digits grammar ends at
// least one word, so 100 less on each word end costs the next decode of the same speech 100 or more.
TEST_F(ShippedPackageParameters, WordTransitionWeightChangesTheNextDecode) {
  const std::vector<Utterance> list = ReadCorpus(CorpusDir("digits-eval"), 1);
  // Stops the test here when the corpus has not been built, before list[0] is used on an empty
  // list.
  ASSERT_EQ(list.size(), 1u) << "build the mivra_e2e_corpus target";
  const Samples samples = ReadSamples(CorpusDir("digits-eval"), 16000, list[0].name);
  // Decoded before the weight changes, with the same samples as the second decode, so the weight
  // is the only setting that differs between the two scores.
  const Answer before = recognizer_->Decode(samples);
  int wtw = 0;
  ASSERT_EQ(RecGetIntParameter(object(), "rec.pass1.gp.WTW", &wtw), VOXIRA_OK);
  // Lowered relative to the weight the package ships, so the difference is 100 whatever that value
  // is.
  ASSERT_EQ(RecSetIntParameter(object(), "rec.pass1.gp.WTW", wtw - 100), VOXIRA_OK);
  const Answer after = recognizer_->Decode(samples);
  // An upper bound and not an equality, because the cost grows with the number of words and
  // another path may win. A two-word path at -5000 drops to -5200; if a one-word path at -5050
  // then wins with -5150, the score is still at least 100 lower than before.
  EXPECT_LE(after.probability, before.probability - 100) << before.text << " / " << after.text;
}

}  // namespace
