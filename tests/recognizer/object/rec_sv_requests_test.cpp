// The "rec.sv" requests of the recognizer object over recording engines and the verifier of
// tests/data/verifier: enrolment, loading, verification, replay and the result getters.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/results/rec_result.h"
#include "platform/environment.h"
#include "recognizer/object/rec_object.h"
#include "support/capture.h"
#include "support/recognizer_config.h"
#include "support/recording_engines.h"
#include "support/temp_dir.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"
#include "verifier/sv_claimant.h"
#include "verifier/sv_result.h"

using namespace mivra_test;

namespace {

// Feeds synthetic speech to a recognizer object and checks how string, integer and float
// parameters steer enrolment and verification. The fixture writes a control file, and Make passes
// its path when a test wants a verifier. A full run goes in the order start enrolment, utterances,
// end and save, load, start verification, utterance, scores. Each step builds on the
// verification_mode, claimant and utterance counts that earlier ones left in the object, so the
// tests read those fields directly. The samples are two sines plus noise from a seeded generator,
// so equal arguments give equal samples; the peak stays near 4500, well inside a short.
std::vector<short> Speech(int count, double f, unsigned seed) {
  std::vector<short> samples(static_cast<std::size_t>(count));
  unsigned state = seed;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const double noise = static_cast<double>((state >> 16) & 0x7fff) / 32768.0 - 0.5;
    samples[static_cast<std::size_t>(i)] = static_cast<short>(3000.0 * std::sin(f * i) + 1200.0 * std::sin(0.23 * i) +
                                                              600.0 * noise);
  }
  return samples;
}

class RecSvRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = std::string(MIVRA_TEST_DATA_DIR) + "/verifier";
    platform_set_env_override("MIVRA_SV_DATA", data_.c_str());
    // At the 16000 Hz that Utterance passes, a window of 512 samples is 32 ms and an advance of
    // 160 is 10 ms.
    control_ = dir_.Write("sv.ctl", "front_end_ctrl_file " + data_ + "/fe.ctl\ncohorts_db " + data_ +
                                        "/cohorts.db\nfe.WindowSize=512\nfe.FrameAdvanceNumSamples=160\n");
  }
  // Takes back the override from SetUp so that it does not reach tests that run later in the same
  // process.
  void TearDown() override { platform_remove_env_override("MIVRA_SV_DATA"); }

  std::unique_ptr<TestRecognizer> Make(bool with_verifier) {
    // The capture starts before construction so that the messages of creation end up in out_ and
    // err_. Tests print err_ when creation fails, and the pool test counts lines of out_.
    OutputCapture capture;
    auto rec = std::make_unique<TestRecognizer>(
        with_verifier ? std::vector<std::string>{"rec.svCtrlFile=" + control_} : std::vector<std::string>{});
    capture.Stop();
    out_ = capture.out();
    err_ = capture.err();
    return rec;
  }

  // One utterance through the recognizer object; the status of its end.
  static int Utterance(RecObject *object, unsigned seed) {
    RecResult *result = RecResultNew();
    int status = RecStartUtterance(object, "top", 0);
    // One second of samples. The seed changes both pitch and noise: seed 1 gives 0.053 radians per
    // sample, about 135 Hz, and seed 2 gives 0.056, about 143 Hz. Passing the same seed again
    // repeats an utterance exactly.
    const std::vector<short> s = Speech(16000, 0.05 + 0.003 * seed, seed);
    // The first failing call skips the later ones and its status is returned; the result is
    // deleted on either path.
    if (status == VOXIRA_OK) status = RecProcessLinearSamples(object, s.data(), 16000, 16000, -1);
    if (status == VOXIRA_OK) status = RecEndUtterance(object, result);
    RecResultDelete(result);
    return status;
  }

  // The recognizers are locals of the tests, so they are destroyed before this guard and the
  // temporary directory.
  RecordingEnginesGuard engines_;
  TempDir dir_;
  std::string data_;
  std::string control_;
  std::string out_;
  std::string err_;
};

TEST_F(RecSvRequests, WithoutVerifierEveryRequestFails) {
  auto rec = Make(false);
  ASSERT_NE(rec->object, nullptr) << err_;
  RecObject *o = rec->object.get();
  EXPECT_EQ(o->verifier, nullptr);
  OutputCapture capture;
  for (const char *name : {"rec.svLearnDoStart", "rec.svLearnDoEndAndSaveVP", "rec.svVerifyDoLoadVP",
                           "rec.svVerifyDoStart", "rec.svVerifyDoUnloadVP", "rec.svRequiredPhrase"})
    EXPECT_EQ(RecSetStringParameter(o, name, "x"), 1) << name;
  for (const char *name : {"rec.svLearnDoLastUtterance", "rec.svLearnDoAbort", "rec.svVerifyDoLastUtterance",
                           "rec.svVerifyDoEnd", "rec.svVerifyDoClearResults"})
    EXPECT_EQ(RecSetIntParameter(o, name, 1), 1) << name;
  EXPECT_EQ(RecSetFloatParameter(o, "rec.svVerifyThreshold", 1.0f), 1);
  for (const char *name :
       {"rec.svNumValidUtterances", "rec.svIsValidUtterance", "rec.svVerifyResult", "rec.svVerifyIncResult"}) {
    // The preset 7 proves that a failing getter still writes: the caller reads 0, not its old
    // value. The float and string getters below are checked the same way, the string by its first
    // byte.
    int value = 7;
    EXPECT_EQ(RecGetIntParameter(o, name, &value), 1) << name;
    EXPECT_EQ(value, 0) << name;
  }
  float f = 7.0f;
  EXPECT_EQ(RecGetFloatParameter(o, "rec.svVerifyScore", &f), 1);
  EXPECT_EQ(f, 0.0f);
  char buffer[8] = "abc";
  EXPECT_EQ(RecGetStringParameter(o, "rec.svRequiredPhrase", buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer[0], '\0');
  capture.Stop();
  // A refusal for lack of a verifier is told by the status alone, with no "Verifier" message.
  EXPECT_EQ(capture.err().find("Verifier"), std::string::npos) << capture.err();
}

TEST_F(RecSvRequests, RequestsWithoutAcceptedUtterancesAndTheirMessages) {
  auto rec = Make(true);
  ASSERT_NE(rec->object, nullptr) << err_;
  RecObject *o = rec->object.get();
  ASSERT_NE(o->verifier, nullptr) << err_;
  OutputCapture capture;
  EXPECT_EQ(RecSetStringParameter(o, "rec.svLearnDoStart", ""), 0);
  EXPECT_EQ(o->verification_mode, 2);
  // Ending an enrolment that accepted no utterance fails, yet it still leaves enrolment: the mode
  // goes from 2 back to 0 and no claimant is made.
  EXPECT_EQ(RecSetStringParameter(o, "rec.svLearnDoEndAndSaveVP", dir_.File("none.vp").c_str()), 1);
  EXPECT_EQ(o->claimant, nullptr);
  EXPECT_EQ(o->verification_mode, 0);
  o->verification_mode = 0;
  // Verification needs a claimant. None exists here, so the start is refused and the mode stays 0.
  EXPECT_EQ(RecSetStringParameter(o, "rec.svVerifyDoStart", ""), 1);
  EXPECT_EQ(o->verification_mode, 0);
  // The parameter takes a file name. A voiceprint passed as text and an empty value are both
  // refused with 1, each with its own message, checked below.
  EXPECT_EQ(RecSetStringParameter(o, "rec.svVerifyDoLoadVP", "VOXIRA_SV_VP1"), 1);
  EXPECT_EQ(RecSetStringParameter(o, "rec.svVerifyDoLoadVP", ""), 1);
  int value = 7;
  // With a verifier present but nothing scored yet, the getters succeed and give 0. Without a
  // verifier the same kind of request returns 1.
  EXPECT_EQ(RecGetIntParameter(o, "rec.svVerifyIncResult", &value), 0);
  EXPECT_EQ(value, 0);
  float score = 7.0f;
  EXPECT_EQ(RecGetFloatParameter(o, "rec.svVerifyIncScore", &score), 0);
  EXPECT_EQ(score, 0.0f);
  // Set by hand so that the check after the call can show that even this unsupported getter ends
  // the current mode.
  o->verification_mode = 1;
  char buffer[4];
  EXPECT_EQ(RecGetStringParameter(o, "rec.svLearnDoEndAndSaveVP", buffer, sizeof buffer), 1);
  EXPECT_EQ(o->verification_mode, 0);
  capture.Stop();
  const std::string &err = capture.err();
  EXPECT_NE(err.find("INFO: Verifier: SET:svLearnDoStart\n"), std::string::npos) << err;
  EXPECT_NE(err.find("svVerifyDoLoadVP: Loading VP's not supported; please use filenames.\n"), std::string::npos);
  EXPECT_NE(err.find("svVerifyDoLoadVP: No file/VP specified.\n"), std::string::npos);
  EXPECT_NE(err.find("GET:svLearnDoEndAndSaveVP: This function is not supported yet.\n"), std::string::npos);
}

TEST_F(RecSvRequests, RequiredPhraseIsKeptDecodedAndReadBackEncoded) {
  auto rec = Make(true);
  ASSERT_NE(rec->object, nullptr);
  RecObject *o = rec->object.get();
  OutputCapture capture;
  // Underscores stand for spaces, and those at the ends are dropped: "_hello_world_" is kept as
  // "hello world" and read back as "hello_world".
  ASSERT_EQ(RecSetStringParameter(o, "rec.svRequiredPhrase", "_hello_world_"), 0);
  EXPECT_STREQ(o->required_phrase, "hello world");
  char buffer[32];
  EXPECT_EQ(RecGetStringParameter(o, "rec.svRequiredPhrase", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "hello_world");
  // "hello_world" has 11 characters and needs a twelfth byte for the terminator, so a buffer of 11
  // is refused and one of 12 is enough.
  char exact[11];
  EXPECT_EQ(RecGetStringParameter(o, "rec.svRequiredPhrase", exact, sizeof exact), 1);
  char fits[12];
  EXPECT_EQ(RecGetStringParameter(o, "rec.svRequiredPhrase", fits, sizeof fits), 0);
  // An empty phrase removes the requirement; the field becomes null, not an empty string.
  ASSERT_EQ(RecSetStringParameter(o, "rec.svRequiredPhrase", ""), 0);
  EXPECT_EQ(o->required_phrase, nullptr);
}

TEST_F(RecSvRequests, RequiredPhraseThatNoAnswerMatchesRejectsTheUtterance) {
  auto rec = Make(true);
  ASSERT_NE(rec->object, nullptr);
  RecObject *o = rec->object.get();
  OutputCapture capture;
  ASSERT_EQ(RecSetStringParameter(o, "rec.svLearnDoStart", ""), 0);
  ASSERT_EQ(RecSetStringParameter(o, "rec.svRequiredPhrase", "never_said"), 0);
  // The utterance itself ends with status 0. The rejection shows in valid_utterance, the count and
  // the message, so a host cannot learn of it from the end status.
  EXPECT_EQ(Utterance(o, 1), 0);
  capture.Stop();
  EXPECT_EQ(o->valid_utterance, 0);
  EXPECT_EQ(o->valid_utterance_count, 0);
  EXPECT_NE(capture.err().find("ABORTING TRAINING UTTERANCE"), std::string::npos);
}

TEST_F(RecSvRequests, EnrolSaveLoadAndVerifyWithReplay) {
  auto rec = Make(true);
  ASSERT_NE(rec->object, nullptr);
  RecObject *o = rec->object.get();
  const std::string vp = dir_.File("speaker.vp");
  auto capture = std::make_unique<OutputCapture>();
  ASSERT_EQ(RecSetStringParameter(o, "rec.svLearnDoStart", ""), 0);
  for (unsigned u = 1; u <= 2; ++u) ASSERT_EQ(Utterance(o, u), 0);
  EXPECT_EQ(o->valid_utterance_count, 2);
  EXPECT_EQ(o->valid_utterance, 1);
  // Trains once more on the last utterance, which counts as a further valid one: 2 becomes 3.
  ASSERT_EQ(RecSetIntParameter(o, "rec.svLearnDoLastUtterance", 1), 0);
  EXPECT_EQ(o->valid_utterance_count, 3);
  ASSERT_EQ(RecSetStringParameter(o, "rec.svLearnDoEndAndSaveVP", vp.c_str()), 0);
  EXPECT_EQ(o->verification_mode, 0);
  ASSERT_NE(o->claimant, nullptr);
  // The assignment below builds the second capture before it destroys the first, so the first is
  // stopped here.
  capture->Stop();
  EXPECT_GT(ReadFile(vp).size(), 100u);

  capture = std::make_unique<OutputCapture>();
  ASSERT_EQ(RecSetStringParameter(o, "rec.svVerifyDoLoadVP", vp.c_str()), 0);
  ASSERT_EQ(RecSetStringParameter(o, "rec.svVerifyDoStart", ""), 0);
  EXPECT_EQ(o->verification_mode, 1);
  ASSERT_EQ(Utterance(o, 1), 0);
  float first = 0.0f;
  // Score and replay status are kept in locals and checked after Stop, so a failure message is not
  // swallowed by the capture.
  const int got = RecGetFloatParameter(o, "rec.svVerifyScore", &first);
  const int replayed = RecSetIntParameter(o, "rec.svVerifyDoLastUtterance", 1);
  capture->Stop();
  EXPECT_EQ(got, 0);
  ASSERT_EQ(replayed, 0);
  float score = 0.0f;
  float inc = 0.0f;
  EXPECT_EQ(RecGetFloatParameter(o, "rec.svVerifyScore", &score), 0);
  EXPECT_EQ(RecGetFloatParameter(o, "rec.svVerifyIncScore", &inc), 0);
  // The replay verifies the same samples again (through a front end that keeps a little state
  // across utterances): nearly the same score, and the mean of both.
  EXPECT_NEAR(score, first, 0.01 * std::fabs(first));
  // The incremental score is the mean over the utterances scored since verification started, here
  // the original and its replay.
  EXPECT_NEAR(inc, 0.5f * (first + score), 1e-4);
  EXPECT_EQ(o->verification_result->scored_utterances, 2);
  // Three from the enrolment, one verified utterance and one replay make 5.
  EXPECT_EQ(o->valid_utterance_count, 5);  // loading a claimant keeps the count of the enrolment
  // The thresholds are set relative to the measured score, so the test does not depend on its
  // absolute size. One below accepts the last score; one above rejects the mean, which lies close
  // to it.
  ASSERT_EQ(RecSetFloatParameter(o, "rec.svVerifyThreshold", score - 1.0f), 0);
  int accepted = -1;
  EXPECT_EQ(RecGetIntParameter(o, "rec.svVerifyResult", &accepted), 0);
  EXPECT_EQ(accepted, 1);
  ASSERT_EQ(RecSetFloatParameter(o, "rec.svVerifyThreshold", score + 1.0f), 0);
  EXPECT_EQ(RecGetIntParameter(o, "rec.svVerifyIncResult", &accepted), 0);
  EXPECT_EQ(accepted, 0);
  // Clearing drops the scores but keeps the threshold set just before.
  ASSERT_EQ(RecSetIntParameter(o, "rec.svVerifyDoClearResults", 1), 0);
  EXPECT_EQ(o->verification_result->scored_utterances, 0);
  EXPECT_FLOAT_EQ(o->verification_result->threshold, score + 1.0f);
}

TEST_F(RecSvRequests, ObjectsOnOnePoolShareOneVerifier) {
  auto rec = Make(true);
  ASSERT_NE(rec->object, nullptr);
  OutputCapture capture;
  int status = -1;
  // The same pool and configuration are passed again; the pool is what lets the second object find
  // the verifier already loaded.
  RecObject *second = RecNewObject(&rec->pool, rec->config.get(), &status);
  capture.Stop();
  ASSERT_NE(second, nullptr) << capture.err();
  EXPECT_EQ(second->verifier, rec->object->verifier);
  // Counts occurrences of the text. Creating the first object prints it once and the second not at
  // all, which shows that the verifier was not loaded twice.
  auto count = [](const std::string &text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("speaker verification"); at != std::string::npos;
         at = text.find("speaker verification", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(out_), 1u) << out_;
  EXPECT_EQ(count(capture.out()), 0u) << capture.out();
  // This object is a raw pointer and is deleted by hand while rec, which holds the pool, is still
  // alive.
  RecDeleteObject(second);
}

}  // namespace
