// Creation of the recognizer object: the settings it requires, the package version, the package
// variable that lives only while the models load (per thread), and the release of what was built
// when a later step fails.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "recognizer/object/rec_object.h"
#include "support/capture.h"
#include "support/recognizer_config.h"
#include "support/recording_engines.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

using namespace mivra_test;

namespace {

// One way to make the creation fail. The changes are "key=value" settings, and an empty value
// counts as a missing setting. fail_creation names the engine that the script refuses to make, or
// is empty for none. status serves twice: as the status the refused engine reports and as the one
// the creation must hand back.
struct CreationCase {
  const char *what;
  std::vector<std::string> changes;
  std::string fail_creation;
  int status;
  const char *message;  // a line the error stream must hold, or null
};

// Two kinds of case share the loop. Most have a faulty setting that the creation itself must
// notice. In the last five a recording engine refuses to be made, and its status must come through
// unchanged, such as the 2 of the timing record.
TEST(RecNewObject, FailsCleanlyWithTheFailingStepsStatusAndMessage) {
  // Rescoring without its beam appears twice with the same setting, because the failure writes one
  // line with the reason and another from PassInitialize, while a case checks a single line.
  const CreationCase cases[] = {
      {"old package version", {"package.ID=VOXIRA,x,1000,0"}, "", VOXIRA_VERSION_OR_PACKAGE_MISMATCH,
       "NON-FATAL ERROR: RecNewObject: Recognition library version v6.0NT not compatible with package whose ID is "
       "VOXIRA,x,1000,0."},
      {"no package id", {"package.ID="}, "", VOXIRA_UNKNOWN_PARAMETER, "NON-FATAL ERROR: RecNewObject: Cannot access package.ID"},
      {"no package location", {"package.Location="}, "", VOXIRA_NO_PACKAGE,
       "NON-FATAL ERROR: RecNewObject: Cannot get package directory."},
      {"no interpret flag", {"rec.Interpret="}, "", VOXIRA_ERROR,
       "NON-FATAL ERROR: RecognizerInitializeConfiguration: Failed to get interpret from configuration!"},
      {"no pruning", {"rec.Pruning="}, "", VOXIRA_PRUNING_NOT_SPECIFIED,
       "NON-FATAL ERROR: PassInitializeConfiguration: Pruning value was not initialized."},
      {"pruning beyond the pruning data's range", {"rec.Pruning=20000"}, "", VOXIRA_VALUE_NOT_ALLOWABLE,
       "NON-FATAL ERROR: PassInitializeConfiguration: Suspicious pruning value (20000):  Old log base?"},
      {"negative pruning", {"rec.Pruning=-5"}, "", VOXIRA_VALUE_NOT_ALLOWABLE,
       "NON-FATAL ERROR: PassInitializeConfiguration: Illegal pruning value (-5)!"},
      {"rescoring without its beam", {"rec.RescoreNBest=TRUE"}, "", VOXIRA_ERROR,
       "NON-FATAL ERROR: PassInitialize: Failed to initialize Rescore N-Best module"},
      {"rescoring without its beam, reason", {"rec.RescoreNBest=TRUE"}, "", VOXIRA_ERROR,
       "NON-FATAL ERROR: Rescore::Rescore: Parameter \"rescore.Pruning\" not specified!"},
      {"rescoring without its second models", {"rec.RescoreNBest=TRUE", "rescore.Pruning=1000", "rescore.Fuzzy=3"}, "",
       VOXIRA_ERROR, "NON-FATAL ERROR: Rescore::InstallObs: Parameter \"rescore.Inventory\" not specified!"},
      {"no partial period", {"rec.PartialResultSeconds="}, "", VOXIRA_ERROR,
       "NON-FATAL ERROR: RecognizerInitializeConfiguration2: Failed to get partial result period from configuration!"},
      {"no sampling rate", {"rec.SamplingRate="}, "", VOXIRA_PARAMETER_NOT_SET,
       "NON-FATAL ERROR: RecNewObject: Cannot find sampling rate parameter in configuration object."},
      {"sampling rate the endpointer refuses", {"rec.SamplingRate=12345"}, "", VOXIRA_ENDPOINTER_INIT_FAILED,
       "NON-FATAL ERROR: RecNewObject: EpInitialize() failed."},
      {"no clip flag", {"rec.ClipConfidenceScore="}, "", VOXIRA_PARAMETER_NOT_SET,
       "NON-FATAL ERROR: RecNewObject: Cannot find rec.ClipConfidenceScore in configuration object."},
      {"no suppress flag", {"rec.SuppressNullResult="}, "", VOXIRA_PARAMETER_NOT_SET,
       "NON-FATAL ERROR: RecNewObject: Cannot find rec.SuppressNullResult in configuration object."},
      {"timing record", {}, "times", 2, "NON-FATAL ERROR: PassInitialize: Failed to initialize RecTimes"},
      {"backtrace", {}, "bt", VOXIRA_BACKTRACE_INIT_FAILED, "NON-FATAL ERROR: PassInitialize: Failed to initialize Backtrace"},
      {"pruning data", {}, "pruning", 2, "NON-FATAL ERROR: PassInitialize: Failed to initialize Pruning Data"},
      {"phone processor", {}, "pp", VOXIRA_PHONE_PROCESSOR_INIT_FAILED,
       "NON-FATAL ERROR: PassInitialize: Failed to initialize Phone Processor"},
      {"grammar processor", {}, "gp", VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED,
       "NON-FATAL ERROR: PassInitialize: Failed to initialize Grammar Processor"},
  };
  for (const CreationCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Declared ahead of rec and therefore destroyed after it, so the guard is still there when the
    // recognizer goes.
    RecordingEnginesGuard engines;
    // The script is filled before TestRecognizer is constructed, because the creation runs in that
    // constructor.
    RecordingScript().fail_creation = c.fail_creation;
    RecordingScript().creation_status = c.status;
    OutputCapture capture;
    TestRecognizer rec(c.changes);
    capture.Stop();
    EXPECT_EQ(rec.object, nullptr);
    EXPECT_EQ(rec.status, c.status);
    bool seen = false;
    // The whole line has to match, but other lines may stand before or after it.
    for (const std::string &line : capture.ErrLines()) seen = seen || line == c.message;
    EXPECT_TRUE(seen) << capture.err();
    // The variable must be gone after a failure too, whichever step stopped the creation; the
    // override and the ordinary lookup are both asked.
    EXPECT_FALSE(platform_env_override_has("VOXIRA_PACKAGE"));
    EXPECT_FALSE(platform_getenv("VOXIRA_PACKAGE").has_value());
  }
}

TEST(RecNewObject, SucceedsOverRecordingEnginesAndLeavesNoPackageVariable) {
  RecordingEnginesGuard engines;
  RecordingScript().check_package_variable = true;
  OutputCapture capture;
  // A verifier that cannot be made does not fail the creation: the status stays VOXIRA_OK,
  // verifier is null, and the two messages checked below report it.
  TestRecognizer rec({"rec.svCtrlFile=/nowhere/sv.ctrl"});
  capture.Stop();
  ASSERT_NE(rec.object, nullptr) << capture.err();
  EXPECT_EQ(rec.status, VOXIRA_OK);
  EXPECT_EQ(rec.object->valid, kRecObjectValid);
  EXPECT_EQ(rec.object->sampling_rate, 16000);
  EXPECT_EQ(rec.object->endpointing, 1);
  EXPECT_EQ(rec.object->verifier, nullptr);
  // This test passes no package.Location, so the path is the one TestRecognizer sets by itself.
  EXPECT_EQ(EnginesOf(rec.object.get())->expanded_package, "/tmp/mivra-test-package");
  EXPECT_EQ(PackageVariableMismatches().load(), 0);
  EXPECT_FALSE(platform_env_override_has("VOXIRA_PACKAGE"));
  EXPECT_FALSE(platform_getenv("VOXIRA_PACKAGE").has_value());
  const std::string &err = capture.err();
  EXPECT_NE(err.find("NON-FATAL ERROR: RecNewObject: Failed to create a SV_Verifier object--disabling speaker "
                     "verification.\n"),
            std::string::npos);
  EXPECT_NE(err.find("INFO: RecNewObject: Speaker verification is DISABLED.\n"), std::string::npos);
  EXPECT_NE(err.find("INFO: PassInitialize: No Rescore N-best pass initialized.\n"), std::string::npos);
  EXPECT_NE(err.find("INFO: SetPostInitRecognizerConfigParams: Setting Pruning to 1000 for all passes.\n"),
            std::string::npos);
}

// A package names no grammar of its own: without "rec.pass1.gp.NodeArray" the grammar processor
// cannot be made, and creation fails cleanly.
TEST(RecNewObject, AShippedPackageWithoutAGrammarFailsCleanly) {
  // No RecordingEnginesGuard here: the engines are set to null, and the settings come from a
  // package directory on disk.
  PassInstallEngines(nullptr);
  set_message_level(0);
  int status = -1;
  ConfigPtr config(VoxiraConfigBuild(MIVRA_TEST_DATA_DIR "/../../packages/digits-16k", &status));
  ASSERT_NE(config, nullptr) << status;
  ResourcePool pool;
  RecObject *object = RecNewObject(&pool, config.get(), &status);
  set_message_level(4);
  EXPECT_EQ(object, nullptr);
  EXPECT_NE(status, VOXIRA_OK);
  EXPECT_FALSE(platform_env_override_has("VOXIRA_PACKAGE"));
}

TEST(RecNewObject, ThreadsCreatingAtOnceEachExpandTheirOwnPackage) {
  RecordingEnginesGuard engines;
  RecordingScript().check_package_variable = true;
  // Set before the threads start and restored after both have joined, so the level does not change
  // while they run.
  set_message_level(0);
  // Makes 50 recognizers in a row for one location. If the two threads shared a single package
  // variable, one could expand the other's path, and the comparison with location would count that
  // as a failure.
  auto create_many = [](const char *location, int *failures) {
    for (int i = 0; i < 50; ++i) {
      TestRecognizer rec({std::string("package.Location=") + location});
      // The null test has to come first, since EnginesOf is asked about the object.
      if (rec.object == nullptr || EnginesOf(rec.object.get())->expanded_package != location) ++*failures;
    }
  };
  // One counter per thread, read only after the joins, so neither a lock nor an atomic is needed.
  int failures_a = 0;
  int failures_b = 0;
  std::thread a(create_many, "/packages/alpha", &failures_a);
  std::thread b(create_many, "/packages/beta", &failures_b);
  a.join();
  b.join();
  set_message_level(4);
  EXPECT_EQ(failures_a, 0);
  EXPECT_EQ(failures_b, 0);
  EXPECT_EQ(PackageVariableMismatches().load(), 0);
  // Asked from the main thread, which created no recognizer itself.
  EXPECT_FALSE(platform_env_override_has("VOXIRA_PACKAGE"));
}

// release() takes the object out of its smart pointer, so the destructor of rec does not delete it
// a second time, and the status that RecDeleteObject returns can be checked.
TEST(RecDeleteObject, ReleasesEveryEngineOfThePass) {
  RecordingEnginesGuard engines;
  set_message_level(0);
  TestRecognizer rec;
  set_message_level(4);
  ASSERT_NE(rec.object, nullptr);
  // The engines' record is freed by the last release; the leak checker sees anything left over.
  EXPECT_EQ(RecDeleteObject(rec.object.release()), VOXIRA_OK);
}

}  // namespace
