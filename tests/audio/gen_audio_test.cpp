// The audio layer: from configuration to provider arguments, the opening and its failures, the
// recording and playback states, and the settings pushed to providers that endpoint or cancel
// echo themselves.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "audio/audio_format.h"
#include "audio/gen_audio.h"
#include "probe_provider.h"
#include "support/capture.h"
#include "support/config_records.h"
#include "support/fake_audio_port.h"
#include "utilities/config.h"
#include "utilities/voxira_status.h"

using mivra_test::ConfigPtr;
using mivra_test::MakeConfig;
using mivra_test::OutputCapture;
using probe::script;

namespace {

using Records = mivra_test::ConfigRecords;

class GenAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { device_ = &mivra_test::InstallFakeAudio(); }
  // The handle is closed while the fake device is still installed, since closing may still reach
  // the provider and the device below it. After a failed opening audio_ is null, so AudioTerminate
  // has to accept null here.
  void TearDown() override {
    AudioTerminate(audio_);
    mivra_test::RemoveFakeAudio();
  }

  // Closes the handle of an earlier Open first, so a test can open several times in a row without
  // two handles being alive together. The status is returned rather than asserted, which lets the
  // failure tests use the same path as the others.
  int Open(const Records &records) {
    AudioTerminate(audio_);
    ConfigPtr config = MakeConfig(records);
    // Starts at a value that is not a success, so an opening that forgot to store its status would
    // not pass as VOXIRA_OK.
    int status = -1;
    audio_ = AudioInitialize(config.get(), &status);
    // The contract checked on every opening: a handle comes back exactly when the status is
    // VOXIRA_OK. A null handle with success, or a handle alongside an error, both fail here.
    EXPECT_EQ(audio_ != nullptr, status == VOXIRA_OK);
    return status;
  }

  // Copies the argument array kept in the handle, which ends at a null pointer and holds names and
  // values alternately. It dereferences audio_, so a test must have asserted a successful Open
  // before calling it.
  std::vector<std::string> Arguments() const {
    std::vector<std::string> out;
    for (char **a = audio_->provider_arguments; *a != nullptr; ++a) out.emplace_back(*a);
    return out;
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it outlives every
  // handle the fixture opens and closes.
  probe::Installed probe_;
  // Borrowed from InstallFakeAudio and valid until RemoveFakeAudio; the fixture does not delete
  // it. Changes to it must be made before Open to affect the opening.
  mivra_test::FakeAudioDevice *device_ = nullptr;
  // Null before the first Open and after a failed one.
  GenAudio *audio_ = nullptr;
};

// The one record given has no audio prefix, so everything checked below is a default.
TEST_F(GenAudioTest, NoAudioSettingsOpenTheNativeProviderWithAnUnspecifiedFormat) {
  OutputCapture capture;
  ASSERT_EQ(Open({{"rec.Pruning", "700"}}), VOXIRA_OK);
  capture.Stop();
  EXPECT_STREQ(audio_->provider_name, "native");
  // Zero in all three fields means that no format was asked for.
  EXPECT_EQ(audio_->wanted_format.sampling_rate, 0);
  EXPECT_EQ(audio_->wanted_format.bits_per_sample, 0);
  EXPECT_EQ(audio_->wanted_format.encoding, 0);
  EXPECT_TRUE(Arguments().empty());
  EXPECT_NE(capture.err().find("INFO: AudioProviderInitialize: No extra arguments passed to provider \"native\"\n"),
            std::string::npos);
  EXPECT_STREQ(audio_->device, "Fake Input");  // what the provider reports
  // -1 marks a setting absent from the configuration. For continuous_update that keeps "not set"
  // apart from FALSE, which is stored as 0.
  EXPECT_EQ(audio_->input_volume, -1);
  EXPECT_EQ(audio_->continuous_update, -1);
  char text[64];
  // The wanted format is all zeros, yet the text is a complete format, so it describes what the
  // provider settled on and not what was requested.
  EXPECT_EQ(AudioGetFormatString(audio_, text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "8K-16bit-linear");
}

TEST_F(GenAudioTest, TheDeviceIsWhatTheProviderReportsOrOpaque) {
  ASSERT_EQ(Open({{"audio.Provider", "null"}, {"audio.Device", "hw:0"}}), VOXIRA_OK);
  EXPECT_STREQ(audio_->device, "");  // the null provider reports an empty device, with status 0
  // Set between the two openings, because the device name is asked for during Open.
  script.get_device_result = VOXIRA_NOT_IMPLEMENTED;
  ASSERT_EQ(Open({{"audio.Provider", "probe"}, {"audio.Device", "hw:0"}}), VOXIRA_OK);
  // The configured name does reach the provider's initialisation; "opaque" replaces it only in the
  // handle, when the provider cannot report a device.
  EXPECT_EQ(script.init_device, "hw:0");
  EXPECT_STREQ(audio_->device, "opaque");
}

// One configuration mixes settings for the layer, for the chosen provider, for another provider
// and for nobody, so that each kind can be followed to where it ends up. An unknown two-part audio
// name costs a warning but does not fail the opening.
TEST_F(GenAudioTest, SettingsReachTheLayerAndTheProvider) {
  OutputCapture capture;
  ASSERT_EQ(Open({{"audio.Provider", "probe"},
                  {"audio.InputSource", "line"},
                  {"audio.OutputDest", "speaker"},
                  {"audio.InputVolume", "10"},
                  {"audio.OutputVolume", "20"},
                  {"audio.Format", "16K-16bit-linear"},
                  {"audio.WriteBargeInWaveforms", "TRUE"},
                  {"audio.Debug", "TRUE"},
                  {"audio.ContinuousUpdate", "FALSE"},
                  {"audio.probe.Gain", "3"},
                  {"audio.Bogus", "1"},
                  {"audio.BargeInMinOutput", "0.5"},
                  {"probe.Speed", "fast"},
                  {"audio.probe.deep.name", "x"},
                  {"audio.other.Gain", "4"},
                  {"probe.a.b", "no"}}),
            VOXIRA_OK);
  // Capturing ends before the text is read, here and in the other tests.
  capture.Stop();
  EXPECT_STREQ(audio_->input_source, "line");
  EXPECT_STREQ(audio_->output_destination, "speaker");
  EXPECT_EQ(audio_->input_volume, 10);
  EXPECT_EQ(audio_->output_volume, 20);
  EXPECT_EQ(audio_->write_barge_in_waveforms, 1);
  EXPECT_EQ(audio_->debug, 1);
  EXPECT_EQ(audio_->continuous_update, 0);
  AudioFormat wanted{16000, 16, AUDIO_ENCODING_LINEAR};
  EXPECT_TRUE(AudioFormatsAreIdentical(&audio_->wanted_format, &wanted));
  // Names of the provider at any depth, then its own two-part names, in configuration order.
  std::vector<std::string> expected{"audio.probe.Gain", "3", "audio.probe.deep.name", "x", "probe.Speed", "fast"};
  // "audio.probe.deep.name" comes ahead of "probe.Speed" although it is configured after it,
  // because the two groups are collected one after the other. "audio.other.Gain" belongs to a
  // different provider and "probe.a.b" has three parts, so neither is passed.
  EXPECT_EQ(Arguments(), expected);
  EXPECT_EQ(script.init_arguments, expected);
  // The whole list is compared, so a missing, extra or reordered call fails. The device is queried
  // first, then the sources and destinations are set, then the volumes.
  EXPECT_EQ(script.calls, (std::vector<std::string>{"GetDevice", "SetInputSource", "SetOutputDestination",
                                                    "SetInputVolume", "SetOutputVolume"}));
  const std::string &err = capture.err();
  EXPECT_NE(err.find("WARNING: AudioInitialize: Ignoring audio parameter \"audio.Bogus\".\n"), std::string::npos);
  EXPECT_NE(err.find("INFO: AudioInitialize: Parameter \"audio.BargeInMinOutput\" is handled by barge-in module\n"),
            std::string::npos);
  EXPECT_NE(err.find("INFO: AudioInitialize: Got parameter \"audio.InputSource\"\n"), std::string::npos);
  EXPECT_EQ(err.find("Got parameter \"audio.probe.Gain\""), std::string::npos);  // three parts: not visited
  EXPECT_NE(err.find("INFO: AudioInitialize: Using audio provider \"probe\"\n"), std::string::npos);
}

TEST_F(GenAudioTest, TheNativeProviderGetsItsChunkSecondsAsAnArgument) {
  ASSERT_EQ(Open({{"audio.native.InputChunkSeconds", "0.2"}}), VOXIRA_OK);
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"audio.native.InputChunkSeconds", "0.2"}));
  char text[16];
  // The argument stays the configured text "0.2", while the value read back is "0.20": it went
  // through a number and was printed with two decimals.
  EXPECT_EQ(_internal_AudioGetString_audio_X_X(audio_, "audio.native.InputChunkSeconds", text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "0.20");
}

TEST_F(GenAudioTest, ZerubAlsoTakesTheNativeSettings) {
  ASSERT_EQ(Open({{"audio.Provider", "zerub"},
                  {"audio.native.InputChunkSeconds", "0.2"},
                  {"native.Thing", "1"},
                  {"audio.zerub.Port", "2"}}),
            VOXIRA_OK);
  // The provider's own port comes first although it is configured last. The native names follow,
  // chosen by the same two patterns: "audio.native." names, then two-part "native." names.
  EXPECT_EQ(script.init_arguments, (std::vector<std::string>{"audio.zerub.Port", "2", "audio.native.InputChunkSeconds",
                                                             "0.2", "native.Thing", "1"}));
}

// Each row breaks the opening at a different point, from a missing provider name to a refusal
// inside the provider. The "Native" row also shows that provider names are case-sensitive, and the
// volume of 300 is refused without any scripted failure.
TEST_F(GenAudioTest, OpeningFailures) {
  struct Case {
    const char *what;
    Records records;
    // A plain function pointer is enough, as the lambdas capture nothing and reach `script` by its
    // namespace-level name.
    void (*arrange)();
    int status;
    // Matched as a substring of the captured error output, so a row may leave out the prefix.
    const char *message;
  } cases[] = {
      {"no provider name", {{"audio.Provider", ""}}, [] {}, VOXIRA_PARAMETER_NOT_SET,
       "NON-FATAL ERROR: AudioInitialize: Must specify \"audio.Provider\" parameter.\n"},
      {"unknown provider", {{"audio.Provider", "Native"}, {"audio.Format", "8K"}}, [] {}, VOXIRA_UNKNOWN_AUDIO_PROVIDER,
       "INFO: AudioInitialize: AudioProviderInitialize(\"Native\", 8K) failed because \"VOXIRA_UNKNOWN_AUDIO_PROVIDER\"\n"},
      {"an unreadable volume", {{"audio.InputVolume", "loud"}}, [] {}, VOXIRA_CONFIGURATION_ERROR,
       "VoxiraConfigGetIntParameter(\"audio.InputVolume\") failed because \"VOXIRA_CONFIGURATION_ERROR\"\n"},
      {"input volume refused", {{"audio.Provider", "probe"}, {"audio.InputVolume", "10"}},
       [] { script.set_input_volume_result = VOXIRA_AUDIO_ERROR; }, VOXIRA_AUDIO_ERROR,
       "NON-FATAL ERROR: AudioInitialize: AudioProviderSetInputVolume(10) failed because \"VOXIRA_AUDIO_ERROR\"\n"},
      {"a volume above 255 from configuration", {{"audio.Provider", "probe"}, {"audio.OutputVolume", "300"}}, [] {},
       VOXIRA_VALUE_NOT_ALLOWABLE, "AudioProviderSetOutputVolume(300) failed because \"VOXIRA_VALUE_NOT_ALLOWABLE\"\n"},
      {"input source refused", {{"audio.Provider", "probe"}, {"audio.InputSource", "tape"}},
       [] { script.set_input_source_result = VOXIRA_VALUE_NOT_ALLOWABLE; }, VOXIRA_VALUE_NOT_ALLOWABLE,
       "AudioProviderSetInputSource(\"tape\") failed because \"VOXIRA_VALUE_NOT_ALLOWABLE\"\n"},
      {"output destination refused", {{"audio.Provider", "probe"}, {"audio.OutputDest", "moon"}},
       [] { script.set_output_destination_result = VOXIRA_AUDIO_ERROR; }, VOXIRA_AUDIO_ERROR,
       "AudioProviderSetOutputDestination(\"moon\") failed because \"VOXIRA_AUDIO_ERROR\"\n"},
      {"endpointing query fails", {{"audio.Provider", "probe"}}, [] { script.query_status = VOXIRA_AUDIO_ERROR; },
       VOXIRA_AUDIO_ERROR, "AudioProviderQuerySupportsEndpointing() failed because \"VOXIRA_AUDIO_ERROR\"\n"},
      {"the native provider's own refusal", {{"audio.native.NumberOfAudioBuffers", "many"}}, [] {},
       VOXIRA_VALUE_NOT_ALLOWABLE, "value for NumberOfAudioBuffers (\"many\") must be a int\n"},
  };
  for (const Case &c : cases) {
    // Clears the refusals and counters of the previous row. That row left audio_ null, so Open has
    // no old provider to close and the new destroyed count starts from zero.
    script = probe::Script{};
    // Must follow the reset, which would otherwise wipe out the scripted refusal.
    c.arrange();
    OutputCapture capture;
    EXPECT_EQ(Open(c.records), c.status) << c.what;
    capture.Stop();
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << c.what << "\n" << capture.err();
    EXPECT_EQ(audio_, nullptr);
    // Whatever was opened is gone again.
    EXPECT_EQ(script.destroyed, script.init_calls) << c.what;
  }
}

// The counterpart of the refusals above: a provider answering "not implemented" or "irrelevant
// parameter" to a setter does not stop the opening, whereas VOXIRA_AUDIO_ERROR does.
TEST_F(GenAudioTest, NotSupportedSettingsStillOpen) {
  for (int answer : {VOXIRA_NOT_IMPLEMENTED, VOXIRA_IRRELEVANT_PARAMETER, VOXIRA_OK}) {
    script = probe::Script{};
    script.set_input_volume_result = answer;
    script.set_output_volume_result = answer;
    script.set_input_source_result = answer;
    script.set_output_destination_result = answer;
    EXPECT_EQ(Open({{"audio.Provider", "probe"},
                    {"audio.InputVolume", "10"},
                    {"audio.OutputVolume", "10"},
                    {"audio.InputSource", "mic"},
                    {"audio.OutputDest", "speaker"}}),
              VOXIRA_OK)
        << answer;
  }
  // The native provider over a device without a mixer has no volume control at all.
  device_->has_mixer = false;
  // No provider is named, so this opens the native one, and both configured volumes are tolerated
  // without a mixer to apply them to.
  EXPECT_EQ(Open({{"audio.InputVolume", "10"}, {"audio.OutputVolume", "200"}}), VOXIRA_OK);
}

TEST_F(GenAudioTest, RecordingState) {
  ASSERT_EQ(Open({{"audio.Provider", "probe"}}), VOXIRA_OK);
  int16_t samples[8];
  // The starting values differ from the expected results, so the checks below prove that the
  // outputs were written: count becomes 0 and the other two become -1.
  int count = -1, descriptor = 0, polling = 0;
  OutputCapture capture;
  EXPECT_EQ(AudioReadSamples(audio_, samples, 8, 2, &count), VOXIRA_OUT_OF_SEQUENCE_CALL);
  EXPECT_EQ(count, 0);
  // Stopping while idle succeeds with an informational message, unlike reading while idle, which
  // is an error.
  EXPECT_EQ(AudioStopRecording(audio_), VOXIRA_OK);
  EXPECT_EQ(AudioStartRecording(audio_, &descriptor, &polling), VOXIRA_OK);
  EXPECT_EQ(polling, 50);
  // A refused start overwrites both outputs with -1, so a caller that passes the variables of the
  // running recording loses its descriptor.
  EXPECT_EQ(AudioStartRecording(audio_, &descriptor, &polling), VOXIRA_OUT_OF_SEQUENCE_CALL);
  EXPECT_EQ(descriptor, -1);
  EXPECT_EQ(polling, -1);
  EXPECT_EQ(AudioReadSamples(audio_, samples, 8, 2, &count), VOXIRA_OK);  // the first recording runs on
  EXPECT_EQ(count, 8);
  EXPECT_EQ(AudioStopRecording(audio_), VOXIRA_OK);
  capture.Stop();
  // Start, stop and read were each called twice, yet the provider saw one of each: the layer
  // turned away the out-of-sequence calls itself.
  EXPECT_EQ(script.Count("StartRecording"), 1);
  EXPECT_EQ(script.Count("StopRecording"), 1);
  EXPECT_EQ(script.Count("ReadSamples"), 1);
  const std::string &err = capture.err();
  EXPECT_NE(err.find("NON-FATAL ERROR: AudioReadSamples: no recording in progress\n"), std::string::npos);
  EXPECT_NE(err.find("INFO: AudioStopRecording: no recording in progress\n"), std::string::npos);
  EXPECT_NE(err.find("NON-FATAL ERROR: AudioStartRecording: recording already in progress\n"), std::string::npos);
}

// Walks the playback states in order: idle, started, writing, all written, and back to idle. Each
// stage tries the calls that do not belong there, and the later stages depend on the state the
// earlier ones leave behind.
TEST_F(GenAudioTest, PlaybackStates) {
  ASSERT_EQ(Open({{"audio.Provider", "probe"}}), VOXIRA_OK);
  int16_t samples[8] = {};
  int count = -1, descriptor = 0, polling = 0, done = -1, total = -1;
  OutputCapture capture;
  // Idle.
  EXPECT_EQ(AudioWriteSamples(audio_, samples, 8, 2, &count), VOXIRA_OUT_OF_SEQUENCE_CALL);
  EXPECT_EQ(AudioIndicateAllSamplesWritten(audio_), VOXIRA_OUT_OF_SEQUENCE_CALL);
  EXPECT_EQ(AudioQueryPlaybackDone(audio_, &done), VOXIRA_OK);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(AudioKillPlayback(audio_, &total), VOXIRA_OK);  // still asks the provider
  EXPECT_EQ(script.Count("KillPlayback"), 1);
  // Started, then all written without a write: idle again, the provider is not told.
  ASSERT_EQ(AudioStartPlayback(audio_, &descriptor, &polling), VOXIRA_OK);
  EXPECT_EQ(AudioStartPlayback(audio_, &descriptor, &polling), VOXIRA_OUT_OF_SEQUENCE_CALL);
  // Started but with nothing written still counts as not done, unlike idle.
  EXPECT_EQ(AudioQueryPlaybackDone(audio_, &done), VOXIRA_OK);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(AudioIndicateAllSamplesWritten(audio_), VOXIRA_OK);
  EXPECT_EQ(audio_->playback_state, GEN_AUDIO_IDLE);
  EXPECT_EQ(script.Count("IndicateAllSamplesWritten"), 0);
  // Writing, all written, done.
  ASSERT_EQ(AudioStartPlayback(audio_, &descriptor, &polling), VOXIRA_OK);
  EXPECT_EQ(AudioWriteSamples(audio_, samples, 8, 2, &count), VOXIRA_OK);
  EXPECT_EQ(audio_->playback_state, GEN_AUDIO_WRITING);
  EXPECT_EQ(AudioIndicateAllSamplesWritten(audio_), VOXIRA_OK);
  EXPECT_EQ(audio_->playback_state, GEN_AUDIO_ALL_WRITTEN);
  EXPECT_EQ(AudioWriteSamples(audio_, samples, 8, 2, &count), VOXIRA_OUT_OF_SEQUENCE_CALL);
  EXPECT_EQ(AudioIndicateAllSamplesWritten(audio_), VOXIRA_OUT_OF_SEQUENCE_CALL);
  // From here the provider decides when playback ends; while it answers 0 the layer stays in the
  // all-written state and refuses a new start.
  script.done_answer = 0;
  EXPECT_EQ(AudioQueryPlaybackDone(audio_, &done), VOXIRA_OK);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(audio_->playback_state, GEN_AUDIO_ALL_WRITTEN);
  EXPECT_EQ(AudioStartPlayback(audio_, &descriptor, &polling), VOXIRA_OUT_OF_SEQUENCE_CALL);
  script.done_answer = 1;
  // It is this query that returns the layer to idle. A caller that waits for the sound to end
  // without asking would still have its next start refused.
  EXPECT_EQ(AudioQueryPlaybackDone(audio_, &done), VOXIRA_OK);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(audio_->playback_state, GEN_AUDIO_IDLE);
  // A kill while writing that the provider refuses keeps the state.
  ASSERT_EQ(AudioStartPlayback(audio_, &descriptor, &polling), VOXIRA_OK);
  EXPECT_EQ(AudioWriteSamples(audio_, samples, 8, 2, &count), VOXIRA_OK);
  script.kill_result = VOXIRA_AUDIO_ERROR;
  EXPECT_EQ(AudioKillPlayback(audio_, &total), VOXIRA_AUDIO_ERROR);
  EXPECT_EQ(audio_->playback_state, GEN_AUDIO_WRITING);
  script.kill_result = VOXIRA_OK;
  EXPECT_EQ(AudioKillPlayback(audio_, &total), VOXIRA_OK);
  // Only 8 samples were written in this playback, so the total is the provider's figure and not a
  // count kept by the layer.
  EXPECT_EQ(total, 123);
  EXPECT_EQ(audio_->playback_state, GEN_AUDIO_IDLE);
  capture.Stop();
  const std::string &err = capture.err();
  EXPECT_NE(err.find("NON-FATAL ERROR: AudioWriteSamples: playback not in progress\n"), std::string::npos);
  EXPECT_NE(err.find("NON-FATAL ERROR: AudioIndicateAllSamplesWritten: no playback in progress\n"), std::string::npos);
  EXPECT_NE(err.find("NON-FATAL ERROR: AudioStartPlayback: playback still in progress\n"), std::string::npos);
}

TEST_F(GenAudioTest, TheFormatTextIsLeftAloneWhenItDoesNotFit) {
  ASSERT_EQ(Open({{"audio.Provider", "probe"}}), VOXIRA_OK);
  char text[8] = "keepme";
  // Success is returned although nothing was copied, so the status does not tell a caller whether
  // the text fitted.
  EXPECT_EQ(AudioGetFormatString(audio_, text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "keepme");  // "16K-16bit-linear" needs 17
  // The exact fit: 16 characters and the terminating null.
  char room[17];
  EXPECT_EQ(AudioGetFormatString(audio_, room, sizeof room), VOXIRA_OK);
  EXPECT_STREQ(room, "16K-16bit-linear");
}

TEST_F(GenAudioTest, AProviderThatEndpointsGetsTheEndpointingSettings) {
  script.endpointing = 1;
  ASSERT_EQ(Open({{"audio.Provider", "probe"},
                  {"ep.StartSeconds", "0.5"},
                  {"ep.FrameRate", "100"},
                  {"ep.DontAveragePercentile", "TRUE"},
                  {"audio.dialogic.EnableEp", "TRUE"},
                  {"dtmf.NumConsecFrames", "3"},
                  {"audio.dialogic.PlaybackPort", "7"}}),
            VOXIRA_OK);
  using Pair = std::pair<std::string, std::string>;
  // The "ep." values are parsed and printed again, so 0.5 becomes "0.500000" and TRUE becomes "1",
  // while the "audio.dialogic." switch keeps its text. The playback port is held back because the
  // provider does not report telephony.
  EXPECT_EQ(script.attributes, (std::vector<Pair>{{"ep.StartSeconds", "0.500000"},
                                                  {"ep.FrameRate", "100"},
                                                  {"ep.DontAveragePercentile", "1"},
                                                  {"audio.dialogic.EnableEp", "TRUE"},
                                                  {"dtmf.NumConsecFrames", "3"}}));
  // With telephony the ports go too.
  script = probe::Script{};
  script.endpointing = 1;
  script.telephony = 1;
  ASSERT_EQ(Open({{"audio.Provider", "probe"}, {"audio.dialogic.PlaybackPort", "7"}}), VOXIRA_OK);
  EXPECT_EQ(script.attributes, (std::vector<Pair>{{"audio.dialogic.PlaybackPort", "7"}}));
  // An "ep." name outside the endpointing list fails the opening.
  script = probe::Script{};
  script.endpointing = 1;
  OutputCapture capture;
  // The setting is refused while being collected for the provider, and that fails the whole
  // opening instead of being skipped with a warning.
  EXPECT_EQ(Open({{"audio.Provider", "probe"}, {"ep.ProvideSpeechProb", "TRUE"}}), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: EpReadConfiguration: Unknown EP parameter = \"ep.ProvideSpeechProb\".\n"),
            std::string::npos);
}

TEST_F(GenAudioTest, AProviderThatCancelsEchoGetsTheEchoSettings) {
  script.echo_cancellation = 1;
  OutputCapture capture;
  ASSERT_EQ(Open({{"audio.Provider", "probe"},
                  {"client.KillPlaybackOnBargeIn", "TRUE"},
                  {"audio.BargeInMinOutput", "0.25"},
                  {"audio.BargeInNoNLMS", "FALSE"},
                  {"audio.BargeInAdaptFilterOrder", "64"},
                  {"audio.dialogic.WriteWaveformsPath", "/tmp/w"}}),
            VOXIRA_OK);
  capture.Stop();
  using Pair = std::pair<std::string, std::string>;
  // Numbers are reformatted as for endpointing, 0.25 becoming "0.250000", but the booleans here
  // travel as the words TRUE and FALSE and not as digits.
  EXPECT_EQ(script.attributes, (std::vector<Pair>{{"client.KillPlaybackOnBargeIn", "TRUE"},
                                                  {"audio.BargeInMinOutput", "0.250000"},
                                                  {"audio.BargeInNoNLMS", "FALSE"},
                                                  {"audio.BargeInAdaptFilterOrder", "64"},
                                                  {"audio.dialogic.WriteWaveformsPath", "/tmp/w"}}));
  EXPECT_NE(capture.err().find("INFO: AudioInitialize: EC Supported by AudioProvider -- initializing!\n"),
            std::string::npos);
  // This name is neither configured nor among the attributes pushed, and the failure logged for it
  // leaves the opening successful.
  EXPECT_NE(capture.err().find("audio.dialogic.EnableEchoCancellation = *FAILED!*\n"), std::string::npos);
}

}  // namespace
