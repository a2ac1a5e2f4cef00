// Typed parameters of a client handle: which owner each prefix reaches, the client's own settings
// and their side effects.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio_check.h"
#include "audio/audio_control.h"
#include "audio/endpointer_signals.h"
#include "client/parameters/client_parameters.h"
#include "client/requests/requests.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "utilities/config.h"

using mivra_test::ClientHandle;
using mivra_test::EventLog;
using mivra_test::FakeRecognizer;
using mivra_test::OutputCapture;

// Drives the typed getters and setters of a client handle and checks which object answers for each
// name prefix. Most tests set or read through the handle and then ask the owner directly, or
// compare with recorded events, so a wrongly routed call shows up as a differing value or status.
// Captured error output tells refusals that are reported from those that are silent. The fixture
// gives each test a fresh handle, and a fake recognizer is attached only where one is needed.
extern "C" int AudioCheckAnalyzeBufferPublicWrapper(RecClient *client, short *samples, int count, int endpointed);

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Sleeps on the client's own condition variable until no worker runs, for at most 20 seconds. The
// predicate is read under workers_mutex, so a worker finishing just before the wait is not missed.
void WaitIdle(RecClient *client) {
  std::unique_lock<std::mutex> lock(client->workers_mutex);
  client->workers_done.wait_for(lock, std::chrono::seconds(20), [&] { return client->workers_running == 0; });
}

class ClientParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(h(), nullptr);
    // Reading client texts starts the session log: keep it in the test's directory.
    ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", handle_.dir().File("rec").c_str()), VOXIRA_OK);
  }
  RecClient *h() { return handle_.get(); }
  ClientHandle handle_{8000};
};

TEST_F(ClientParameters, AnalyserValuesAreFloatsWithoutStringForm) {
  std::vector<int16_t> samples = ep_test::Burst(8000);
  ASSERT_EQ(AudioCheckAnalyzeBufferPublicWrapper(h(), samples.data(), static_cast<int>(samples.size()), 0), 0);
  // The two start values differ, so the comparison below cannot pass because neither call wrote
  // its output.
  float direct = -1, routed = -2;
  ASSERT_EQ(AudioCheckGetFloatParameter(RCGetAudioCheck(h()), "audiocheck.SNR", &direct), VOXIRA_OK);
  EXPECT_EQ(RCGetFloatParameter(h(), "audiocheck.SNR", &routed), VOXIRA_OK);
  EXPECT_EQ(routed, direct);
  // Rules out the case where both paths agree only because the analyser has no result yet.
  EXPECT_NE(direct, 0.0f);
  int count = 0;
  EXPECT_EQ(RCGetIntParameter(h(), "audiocheck.num_samples", &count), VOXIRA_OK);
  EXPECT_EQ(count, static_cast<int>(samples.size()));

  OutputCapture capture;
  char text[64];
  // The prefix is known, yet the string form is refused with the same status as an unknown prefix.
  // Only the int and float forms reach the analyser.
  EXPECT_EQ(RCGetStringParameter(h(), "audiocheck.SNR", text, sizeof text), VOXIRA_UNKNOWN_MODULE);
  EXPECT_EQ(RCSetStringParameter(h(), "audiocheck.SNR", "3"), VOXIRA_UNKNOWN_MODULE);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "Unknown module for parameter 'audiocheck.SNR'")) << capture.err();
}

TEST_F(ClientParameters, NamesOfNoModuleAreRefused) {
  float f = 0;
  char text[16];
  // Each call is kept as a closure so that it runs inside its own capture in the loop below. The
  // error text must then contain the function name of that very call.
  struct Case {
    const char *function;
    std::function<int()> call;
  } cases[] = {
      {"SetIntParameter", [&] { return RCSetIntParameter(h(), "foo.bar", 1); }},
      {"SetFloatParameter", [&] { return RCSetFloatParameter(h(), "foo.bar", 1); }},
      {"SetStringParameter", [&] { return RCSetStringParameter(h(), "foo.bar", "x"); }},
      {"GetFloatParameter", [&] { return RCGetFloatParameter(h(), "foo.bar", &f); }},
      {"GetStringParameter", [&] { return RCGetStringParameter(h(), "foo.bar", text, sizeof text); }},
      // A prefix must stand at the very start of the name.
      {"SetIntParameter", [&] { return RCSetIntParameter(h(), "xrec.Pruning", 1); }},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(c.call(), VOXIRA_UNKNOWN_MODULE) << c.function;
    capture.Stop();
    EXPECT_TRUE(Contains(capture.err(), c.function)) << capture.err();
    EXPECT_TRUE(Contains(capture.err(), "Unknown module for parameter '")) << capture.err();
  }
  int i = 0;
  OutputCapture silent;
  // The int getter returns the same status as the others but prints nothing, which is why it
  // stands outside the table.
  EXPECT_EQ(RCGetIntParameter(h(), "foo.bar", &i), VOXIRA_UNKNOWN_MODULE);
  silent.Stop();
  EXPECT_EQ(silent.err(), "");
}

TEST_F(ClientParameters, ClientNamesHaveNoFloatsAndUnknownOnesFail) {
  float f = 0;
  int i = 0;
  char text[16];
  // This setting exists as an int, as a later test shows, but has no float form. The client prefix
  // is recognised, so the answer is VOXIRA_ERROR and not VOXIRA_UNKNOWN_MODULE.
  EXPECT_EQ(RCSetFloatParameter(h(), "client.WriteWaveforms", 1), VOXIRA_ERROR);
  EXPECT_EQ(RCGetFloatParameter(h(), "client.WriteWaveforms", &f), VOXIRA_ERROR);
  EXPECT_EQ(RCSetFloatParameter(h(), "client.Nope", 1), VOXIRA_ERROR);
  EXPECT_EQ(RCSetIntParameter(h(), "client.Nope", 1), VOXIRA_ERROR);
  EXPECT_EQ(RCGetIntParameter(h(), "client.Nope", &i), VOXIRA_ERROR);
  EXPECT_EQ(RCSetStringParameter(h(), "client.Nope", "x"), VOXIRA_ERROR);
  EXPECT_EQ(RCGetStringParameter(h(), "client.Nope", text, sizeof text), VOXIRA_ERROR);
  EXPECT_EQ(RCGetStringParameter(h(), "client.LogMessage", text, sizeof text), VOXIRA_ERROR);  // set only
  EXPECT_EQ(RCSetIntParameter(h(), "client.StartSample", 3), VOXIRA_ERROR);                   // get only
}

TEST_F(ClientParameters, InvalidHandleAndMissingArgumentsGiveOne) {
  int i = 0;
  float f = 0;
  char text[8];
  EXPECT_EQ(RCSetIntParameter(nullptr, "rec.Pruning", 1), VOXIRA_ERROR);
  EXPECT_EQ(RCSetIntParameter(h(), nullptr, 1), VOXIRA_ERROR);
  EXPECT_EQ(RCSetStringParameter(h(), "client.LogString", nullptr), VOXIRA_ERROR);
  EXPECT_EQ(RCGetIntParameter(h(), "client.Volume", nullptr), VOXIRA_ERROR);
  EXPECT_EQ(RCGetFloatParameter(nullptr, "audiocheck.SNR", &f), VOXIRA_ERROR);
  EXPECT_EQ(RCGetStringParameter(h(), "client.RecordDirectory", nullptr, 8), VOXIRA_ERROR);
  // A buffer size of zero is refused like a null buffer, since not even the terminator would fit.
  EXPECT_EQ(RCGetStringParameter(h(), "client.RecordDirectory", text, 0), VOXIRA_ERROR);
  EXPECT_EQ(RCGetIntParameter(h(), nullptr, &i), VOXIRA_ERROR);
}

TEST_F(ClientParameters, EachPrefixReachesItsOwner) {
  // Recognizer: none without package, the recognizer's answer with one.
  EXPECT_EQ(RCSetIntParameter(h(), "rec.Pruning", 3), VOXIRA_NO_PACKAGE);
  float f = 0;
  EXPECT_EQ(RCGetFloatParameter(h(), "rec.Pruning", &f), VOXIRA_NO_PACKAGE);
  FakeRecognizer::Shared fake;
  handle_.UseFake(&fake);
  EXPECT_EQ(RCSetIntParameter(h(), "rec.Pruning", 3), VOXIRA_OK);
  {
    // The fake's record is shared state guarded by its mutex, so it is read under the lock.
    std::lock_guard<std::mutex> lock(fake.mutex);
    // Exactly one entry: the attempt made before the fake was attached was refused, not stored and
    // replayed later.
    ASSERT_EQ(fake.settings.size(), 1u);
    EXPECT_EQ(fake.settings[0].first, "rec.Pruning");
    EXPECT_EQ(fake.settings[0].second, 3);
  }
  // Configuration copy, "config." and "package." alike.
  EXPECT_EQ(RCSetIntParameter(h(), "config.DebugLevel", 2), VOXIRA_OK);
  int level = 0;
  // Reading from the handle's configuration directly, without the routing, shows that the setter
  // changed that object.
  EXPECT_EQ(VoxiraConfigGetIntParameter(h()->config, "config.DebugLevel", &level), VOXIRA_OK);
  EXPECT_EQ(level, 2);
  // The package location is given at creation, so this part needs a second handle. SetUp does not
  // cover it, hence its own record directory.
  ClientHandle packaged(8000, {{"package.Location", "/p/a"}});
  ASSERT_NE(packaged.get(), nullptr);
  ASSERT_EQ(RCSetStringParameter(packaged.get(), "client.RecordDirectory", packaged.dir().path().c_str()), 0);
  // The configuration's own status comes back unchanged.
  int direct_status = VoxiraConfigSetStringParameter(packaged.get()->config, "package.Location", "/p/x");
  // Were the direct status the unknown module one, the next comparison would also pass for a name
  // that was never routed.
  EXPECT_NE(direct_status, VOXIRA_UNKNOWN_MODULE);
  EXPECT_EQ(RCSetStringParameter(packaged.get(), "package.Location", "/p/y"), direct_status);
  char text[32] = {};
  EXPECT_EQ(RCGetStringParameter(packaged.get(), "package.Location", text, sizeof text), VOXIRA_OK);
  // The value from creation is still there, so neither /p/x nor /p/y replaced it.
  EXPECT_STREQ(text, "/p/a");
  // Audio object and its endpointer.
  EXPECT_EQ(RCSetFloatParameter(h(), "ep.EndSeconds", 0.75f), VOXIRA_OK);
  float direct = 0;
  EXPECT_EQ(AUDIO_GetFloatParameter(h()->audio, "ep.EndSeconds", &direct), VOXIRA_OK);
  EXPECT_FLOAT_EQ(direct, 0.75f);
  EXPECT_EQ(RCGetFloatParameter(h(), "ep.EndSeconds", &f), VOXIRA_OK);
  EXPECT_FLOAT_EQ(f, 0.75f);
  char provider[32] = {}, routed[32] = {};
  EXPECT_EQ(AUDIO_GetStringParameter(h()->audio, "audio.Provider", provider, sizeof provider),
            RCGetStringParameter(h(), "audio.Provider", routed, sizeof routed));
  EXPECT_STREQ(provider, routed);
  // Two untouched buffers would compare equal as well, so the text must also be non-empty.
  EXPECT_STRNE(routed, "");
}

TEST_F(ClientParameters, SpeechSamplesAreThoseOfTheEvents) {
  FakeRecognizer::Shared fake;
  handle_.UseFake(&fake);
  EventLog log;
  log.Register(h(), {1, 2, 4});
  mivra_test::WriteWav(handle_.dir().File("burst.wav"), ep_test::Burst(8000), 8000);
  // The burst stands between two pauses, so that both a start and an end of speech can be
  // detected.
  handle_.Input("-pause:600\nburst.wav\n-pause:1500\n");
  OutputCapture capture;
  ASSERT_EQ(RCRecognize(h(), nullptr, 0.0f), VOXIRA_OK);
  ASSERT_TRUE(log.WaitFor(4));
  // Event 4 can arrive while its worker is still finishing, so the test also waits for the workers
  // before it reads the samples.
  WaitIdle(h());
  capture.Stop();
  ASSERT_EQ(log.CountOf(1), 1);
  ASSERT_EQ(log.CountOf(2), 1);
  int start = -1, end = -1;
  EXPECT_EQ(RCGetIntParameter(h(), "client.StartSample", &start), VOXIRA_OK);
  EXPECT_EQ(RCGetIntParameter(h(), "client.EndSample", &end), VOXIRA_OK);
  EXPECT_EQ(start, log.Last(1).start_sample);
  // The two events carry their sample in different fields: start_sample for event 1, value for
  // event 2.
  EXPECT_EQ(end, log.Last(2).value);
  EXPECT_GT(end, start);
  // The log is a local and is destroyed before the fixture's handle, so the callbacks are removed
  // first; a late event would otherwise reach a dead object.
  RCRegisterCallback(h(), 1, nullptr, nullptr);
  RCRegisterCallback(h(), 2, nullptr, nullptr);
  RCRegisterCallback(h(), 4, nullptr, nullptr);
}

TEST_F(ClientParameters, WriteFlagsWarnWhenNothingWouldBeWritten) {
  OutputCapture capture;
  // Turning off one format is silent because the other is still on by default. The warning comes
  // only when the second one goes too.
  EXPECT_EQ(RCSetIntParameter(h(), "client.WriteWaveformsWV1", 0), VOXIRA_OK);
  capture.Stop();
  EXPECT_FALSE(Contains(capture.err(), "Not writing either"));
  OutputCapture warned;
  EXPECT_EQ(RCSetIntParameter(h(), "client.WriteWaveformsWAV", 0), VOXIRA_OK);
  warned.Stop();
  EXPECT_TRUE(Contains(warned.err(), "Not writing either WAV or SPHERE files!  Are you sure?")) << warned.err();
  int wav = -1, sphere = -1;
  EXPECT_EQ(RCGetIntParameter(h(), "client.WriteWaveformsWAV", &wav), VOXIRA_OK);
  EXPECT_EQ(RCGetIntParameter(h(), "client.WriteWaveformsWV1", &sphere), VOXIRA_OK);
  // The warning does not block the change: both flags really are 0 afterwards.
  EXPECT_EQ(wav, 0);
  EXPECT_EQ(sphere, 0);
}

TEST_F(ClientParameters, WriteWaveformsIsStoredAsAFlag) {
  EXPECT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 7), VOXIRA_OK);
  int value = 0;
  EXPECT_EQ(RCGetIntParameter(h(), "client.WriteWaveforms", &value), VOXIRA_OK);
  // Any non-zero value is meant to read back as 1, here 7. The debug level below keeps its number,
  // 3.
  EXPECT_EQ(value, 1);
  EXPECT_EQ(RCSetIntParameter(h(), "client.DebugLevel", 3), VOXIRA_OK);
  EXPECT_EQ(RCGetIntParameter(h(), "client.DebugLevel", &value), VOXIRA_OK);
  EXPECT_EQ(value, 3);
}

TEST_F(ClientParameters, ScoringNeedsARecognizerAndAReadableFile) {
  // Without a recognizer the answer is VOXIRA_NO_PACKAGE. With the fake attached, the unreadable
  // file becomes the reason for failure, with one message naming the file and one general message.
  EXPECT_EQ(RCSetStringParameter(h(), "client.ScoringConfigFile", "s.cfg"), VOXIRA_NO_PACKAGE);
  FakeRecognizer::Shared fake;
  handle_.UseFake(&fake);
  OutputCapture capture;
  EXPECT_EQ(RCSetStringParameter(h(), "client.ScoringConfigFile", "/nonexistent/s.cfg"), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "Couldn't create scoring configuration from file \"/nonexistent/s.cfg\""));
  EXPECT_TRUE(Contains(capture.err(), "Couldn't allocate or initialize Scoring!"));
}

}  // namespace
