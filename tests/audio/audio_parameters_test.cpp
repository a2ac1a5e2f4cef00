// Run-time "audio." and "ep." parameters: the table checks first, then the names each function
// acts on, 47 for the other names of the table and 39 for names outside it; provider attributes
// by three-part name.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/audio_parameters.h"
#include "audio/audio_provider_native.h"
#include "audio/endpointer.h"
#include "audio/endpointer_parameters.h"
#include "audio/gen_audio.h"
#include "platform/audio_port.h"
#include "platform/environment.h"
#include "support/capture.h"
#include "support/config_records.h"
#include "support/fake_audio_port.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/voxira_status.h"

using mivra_test::ConfigPtr;
using mivra_test::MakeConfig;
using mivra_test::OutputCapture;

namespace {

// One row is one call with the status it must return. The defaults let a row stop after the status
// when there is no output to check.
struct Case {
  const char *what;
  std::function<int()> call;
  int status;
  std::function<std::string()> result = {};  // what the call left, where it matters
  std::string expected = {};
};

// The rows run in order on shared state, so a "read back" row depends on the setter row before it.
// Moving or removing a row can change what later rows see.
void RunCases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    EXPECT_EQ(c.call(), c.status) << c.what;
    // An empty std::function tests false, so rows without a result are checked for their status
    // only. The result is fetched after the call and therefore shows what the call wrote.
    if (c.result) {
      EXPECT_EQ(c.result(), c.expected) << c.what;
    }
  }
}

// ---- The endpointer ----

class EpParametersTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so settings changed in one test do not reach
  // the next.
  void SetUp() override { ep_ = EpInitialize(nullptr, 8000); }
  void TearDown() override { EpFree(ep_); }
  EpStruct *ep_ = nullptr;
  // The outputs start at values that no row expects, so a getter that returns VOXIRA_OK without
  // writing is noticed.
  float f_ = -1;
  int i_ = -1;
  char text_[32] = "";
};

TEST_F(EpParametersTest, TableChecksThenActions) {
  // Both lambdas read the member when they are called, not when the table is built. std::to_string
  // prints a float with six decimals, and the values used, such as 0.5 and 0.125, are exact in
  // binary, so comparing the text is reliable.
  auto f = [this] { return std::to_string(f_); };
  auto i = [this] { return std::to_string(i_); };
  // Two refusals look alike but differ: "ep.Bogus" is in no table and is unknown, while
  // "audio.InputVolume" is a known name that belongs to another module and is irrelevant here. The
  // type is checked against the setter used, so the string setter is refused for ep.StartSeconds
  // although "0.4" would be a number in range. The limits themselves are allowed where tested: an
  // end silence of 5.0 passes and 5.5 does not.
  RunCases({
      {"a float through the int setter", [&] { return EpSetIntParameter(ep_, "ep.StartSeconds", 1); }, VOXIRA_VALUE_MUST_BE_FLOAT},
      {"above the range", [&] { return EpSetFloatParameter(ep_, "ep.StartSeconds", 1.5f); }, VOXIRA_VALUE_TOO_LARGE},
      {"below the range", [&] { return EpSetFloatParameter(ep_, "ep.StartSeconds", 0.01f); }, VOXIRA_VALUE_TOO_SMALL},
      {"start seconds", [&] { return EpSetFloatParameter(ep_, "ep.StartSeconds", 0.5f); }, VOXIRA_OK},
      {"read back", [&] { return EpGetFloatParameter(ep_, "ep.StartSeconds", &f_); }, VOXIRA_OK, f, "0.500000"},
      {"end seconds", [&] { return EpSetFloatParameter(ep_, "ep.EndSeconds", 2.0f); }, VOXIRA_OK},
      {"read back", [&] { return EpGetFloatParameter(ep_, "ep.EndSeconds", &f_); }, VOXIRA_OK, f, "2.000000"},
      {"start silence", [&] { return EpSetFloatParameter(ep_, "ep.AdditionalStartSilence", 0.125f); }, VOXIRA_OK},
      {"read back", [&] { return EpGetFloatParameter(ep_, "ep.AdditionalStartSilence", &f_); }, VOXIRA_OK, f, "0.125000"},
      {"end silence", [&] { return EpSetFloatParameter(ep_, "ep.AdditionalEndSilence", 5.0f); }, VOXIRA_OK},
      {"read back", [&] { return EpGetFloatParameter(ep_, "ep.AdditionalEndSilence", &f_); }, VOXIRA_OK, f, "5.000000"},
      {"end silence too long", [&] { return EpSetFloatParameter(ep_, "ep.AdditionalEndSilence", 5.5f); }, VOXIRA_VALUE_TOO_LARGE},
      {"threshold", [&] { return EpSetIntParameter(ep_, "ep.ThresholdSnr", 12); }, VOXIRA_OK},
      {"read back", [&] { return EpGetIntParameter(ep_, "ep.ThresholdSnr", &i_); }, VOXIRA_OK, i, "12"},
      {"threshold too large", [&] { return EpSetIntParameter(ep_, "ep.ThresholdSnr", 31); }, VOXIRA_VALUE_TOO_LARGE},
      {"an int through the float getter", [&] { return EpGetFloatParameter(ep_, "ep.ThresholdSnr", &f_); }, VOXIRA_VALUE_MUST_BE_INT},
      {"settable only at initialisation", [&] { return EpSetIntParameter(ep_, "ep.VoiceThreshold", 7); }, VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"not readable at run time", [&] { return EpGetIntParameter(ep_, "ep.BargeInInitialNoiseFloor", &i_); }, VOXIRA_PARAM_WRITE_ONLY},
      {"unknown", [&] { return EpSetIntParameter(ep_, "ep.Bogus", 1); }, VOXIRA_UNKNOWN_PARAMETER},
      {"unknown, read", [&] { return EpGetFloatParameter(ep_, "ep.Bogus", &f_); }, VOXIRA_UNKNOWN_PARAMETER},
      {"another module's name", [&] { return EpSetIntParameter(ep_, "audio.InputVolume", 10); }, VOXIRA_IRRELEVANT_PARAMETER},
      {"another module's name, read", [&] { return EpGetStringParameter(ep_, "audio.Device", text_, 32); }, VOXIRA_IRRELEVANT_PARAMETER},
      {"a string setter for a float", [&] { return EpSetStringParameter(ep_, "ep.StartSeconds", "0.4"); }, VOXIRA_VALUE_MUST_BE_FLOAT},
  });
  // Nothing refused changed anything.
  EXPECT_EQ(ep_->settings.start_seconds, 0.5f);
  // Still the accepted 12, after 31 was refused as too large.
  EXPECT_EQ(ep_->settings.threshold_snr, 12);
  EXPECT_EQ(ep_->settings.additional_end_silence, 5.0f);
}

TEST_F(EpParametersTest, DurationsRecomputeTheFrameCounts) {
  // The frame counts are stored in the struct and derived from the durations, so a setter that
  // changed only the seconds would leave them stale. The counts from initialisation are kept here
  // for comparison.
  const int start_frames = ep_->nfrs_needed_for_start;
  const int end_frames = ep_->nframes_needed_for_end;
  ASSERT_EQ(EpSetFloatParameter(ep_, "ep.StartSeconds", 1.0f), VOXIRA_OK);
  ASSERT_EQ(EpSetFloatParameter(ep_, "ep.EndSeconds", 10.0f), VOXIRA_OK);
  // For the start only growth is checked, so this test does not depend on the exact rule that
  // turns 1.0 s into a frame count.
  EXPECT_GT(ep_->nfrs_needed_for_start, start_frames);
  EXPECT_EQ(ep_->nframes_needed_for_end, 500);  // 10 s at 50 frames a second
  EXPECT_GT(ep_->nframes_needed_for_end, end_frames);
}

TEST_F(EpParametersTest, AnInvalidEndpointerIsRefused) {
  // A zeroed struct that never went through EpInitialize must be recognised as invalid, and so
  // must a null pointer. Both give a status and the process goes on.
  EpStruct broken{};
  OutputCapture capture;
  EXPECT_EQ(EpSetFloatParameter(&broken, "ep.StartSeconds", 0.5f), VOXIRA_INVALID_OBJECT);
  EXPECT_EQ(EpGetIntParameter(nullptr, "ep.ThresholdSnr", &i_), VOXIRA_INVALID_OBJECT);
  capture.Stop();
  // The comparison stops at the opening parenthesis and leaves the rest of the message open.
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: EpGet/SetParameter: Invalid EP struct ("), std::string::npos);
}

// ---- The audio layer ----

class AudioParametersTest : public ::testing::Test {
 protected:
  // The fake must be in place before Open, because AudioInitialize opens the device. The pointer
  // lets tests look at the mixer values behind the audio layer's back.
  void SetUp() override { device_ = &mivra_test::InstallFakeAudio(); }
  void TearDown() override {
    // The audio layer is closed first, while the fake device it was opened on is still installed.
    AudioTerminate(audio_);
    mivra_test::RemoveFakeAudio();
  }
  // Opens the audio layer from the given records and leaves it in audio_. The result is not
  // returned because GoogleTest's ASSERT macros need a function that returns void.
  void Open(const mivra_test::ConfigRecords &records) {
    ConfigPtr config = MakeConfig(records);
    int status = -1;
    audio_ = AudioInitialize(config.get(), &status);
    ASSERT_EQ(status, VOXIRA_OK);
  }
  // Returns a function and not the text itself: the tables are built before any call runs, so a
  // plain string would hold the old content of text_.
  std::function<std::string()> Text() {
    return [this] { return std::string(text_); };
  }
  std::function<std::string()> Int() {
    return [this] { return std::to_string(i_); };
  }

  mivra_test::FakeAudioDevice *device_ = nullptr;
  GenAudio *audio_ = nullptr;
  char text_[64] = "";
  // Starts at -7 because -1 is a real answer here, the one for an unset audio.ContinuousUpdate.
  int i_ = -7;
  float f_ = -7;
};

TEST_F(AudioParametersTest, TheNativeProviderOverTheFakeDevice) {
  Open({{"audio.Format", "16K-16bit-linear"}});
  // The cast holds because the records name no provider and the native one is then used, as the
  // "provider" row confirms.
  auto *native = static_cast<AudioProviderInfoNative *>(audio_->provider->object);
  const int mic = native->microphone_control();
  // Reads the raw mixer value of the fake, so the volume rows check what reached the device and
  // not only what the layer reports back.
  auto mixer = [this, mic] { return std::to_string(device_->mixer_values[mic]); };
  // Volume 100 arrives at the mixer as 25600, which is 100 * 256, and the refused 300 leaves that
  // value alone. A chunk of 0.2 s at 16000 samples a second and 2 bytes a sample gives the buffer
  // size: 0.2 * 16000 * 2 = 6400. It reads back as "0.20", with two decimals whatever was set. The
  // failed read of client.AllowBargeIn must still leave 0 in i_, so an output can be written even
  // when the status is an error.
  RunCases({
      {"input volume", [&] { return AudioSetIntParameter(audio_, "audio.InputVolume", 100); }, VOXIRA_OK, mixer, "25600"},
      {"read back", [&] { return AudioGetIntParameter(audio_, "audio.InputVolume", &i_); }, VOXIRA_OK, Int(), "100"},
      {"outside the table's range", [&] { return AudioSetIntParameter(audio_, "audio.InputVolume", 300); }, VOXIRA_VALUE_TOO_LARGE, mixer, "25600"},
      {"an int through the float setter", [&] { return AudioSetFloatParameter(audio_, "audio.InputVolume", 1.0f); }, VOXIRA_VALUE_MUST_BE_INT},
      {"output volume", [&] { return AudioSetIntParameter(audio_, "audio.OutputVolume", 1); }, VOXIRA_OK},
      {"format only at initialisation", [&] { return AudioSetStringParameter(audio_, "audio.Format", "8K"); }, VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"provider only at initialisation", [&] { return AudioSetStringParameter(audio_, "audio.Provider", "null"); }, VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"read-only", [&] { return AudioSetIntParameter(audio_, "audio.SupportsTelephony", 1); }, VOXIRA_PARAM_READ_ONLY},
      {"not readable at run time", [&] { return AudioGetIntParameter(audio_, "audio.BargeInSNR", &i_); }, VOXIRA_PARAM_WRITE_ONLY},
      {"unknown", [&] { return AudioSetIntParameter(audio_, "audio.Bogus", 1); }, VOXIRA_UNKNOWN_PARAMETER},
      {"barge-in kill", [&] { return AudioSetIntParameter(audio_, "client.KillPlaybackOnBargeIn", 1); }, VOXIRA_INVALID_OBJECT},
      {"barge-in read", [&] { return AudioGetIntParameter(audio_, "client.AllowBargeIn", &i_); }, VOXIRA_INVALID_OBJECT, Int(), "0"},
      {"barge-in waveforms", [&] { return AudioSetIntParameter(audio_, "audio.WriteBargeInWaveforms", 1); }, VOXIRA_OK},
      {"read back", [&] { return AudioGetIntParameter(audio_, "audio.WriteBargeInWaveforms", &i_); }, VOXIRA_OK, Int(), "1"},
      {"continuous update unset", [&] { return AudioGetIntParameter(audio_, "audio.ContinuousUpdate", &i_); }, VOXIRA_OK, Int(), "-1"},
      {"debug", [&] { return AudioGetIntParameter(audio_, "audio.Debug", &i_); }, VOXIRA_OK, Int(), "0"},
      {"telephony", [&] { return AudioGetIntParameter(audio_, "audio.SupportsTelephony", &i_); }, VOXIRA_OK, Int(), "0"},
      {"call in progress", [&] { return AudioGetIntParameter(audio_, "audio.CallInProgress", &i_); }, VOXIRA_NOT_IMPLEMENTED},
      {"format as opened", [&] { return AudioGetStringParameter(audio_, "audio.Format", text_, 64); }, VOXIRA_OK, Text(), "16K-16bit-linear"},
      {"provider", [&] { return AudioGetStringParameter(audio_, "audio.Provider", text_, 64); }, VOXIRA_OK, Text(), "native"},
      {"device", [&] { return AudioGetStringParameter(audio_, "audio.Device", text_, 64); }, VOXIRA_OK, Text(), "Fake Input"},
      {"monitor", [&] { return AudioGetStringParameter(audio_, "audio.MonitorFIFO", text_, 64); }, VOXIRA_IRRELEVANT_PARAMETER},
      {"input source", [&] { return AudioSetStringParameter(audio_, "audio.InputSource", "line"); }, VOXIRA_OK},
      {"read back", [&] { return AudioGetStringParameter(audio_, "audio.InputSource", text_, 64); }, VOXIRA_OK, Text(), "line"},
      {"destination not applicable", [&] { return AudioSetStringParameter(audio_, "audio.OutputDest", "headphone"); }, VOXIRA_VALUE_NOT_ALLOWABLE},
      {"read back", [&] { return AudioGetStringParameter(audio_, "audio.OutputDest", text_, 64); }, VOXIRA_OK, Text(), "headphone"},
      {"another module's float", [&] { return AudioGetFloatParameter(audio_, "ep.StartSeconds", &f_); }, VOXIRA_IRRELEVANT_PARAMETER},
      {"a provider attribute", [&] { return AudioSetStringParameter(audio_, "audio.native.InputChunkSeconds", "0.2"); }, VOXIRA_OK,
       [&] { return std::to_string(native->buffer_size()); }, "6400"},
      {"read back", [&] { return AudioGetStringParameter(audio_, "audio.native.InputChunkSeconds", text_, 64); }, VOXIRA_OK, Text(), "0.20"},
      {"the provider's refusal", [&] { return AudioSetStringParameter(audio_, "audio.native.InputChunkSeconds", "x"); }, VOXIRA_VALUE_MUST_BE_FLOAT},
      {"the provider's unknown name", [&] { return AudioGetStringParameter(audio_, "audio.native.Nothing", text_, 64); }, VOXIRA_UNKNOWN_PARAMETER},
  });
}

TEST_F(AudioParametersTest, ThreePartNamesOfAnotherProviderAreNotForThisOne) {
  Open({});
  // Capturing starts after Open, so messages from initialisation are not searched.
  OutputCapture capture;
  EXPECT_EQ(AudioSetStringParameter(audio_, "audio.other.Gain", "1"), VOXIRA_IRRELEVANT_PARAMETER);
  // "nativex" begins with "native", so this shows that the middle part must match the provider's
  // name as a whole.
  EXPECT_EQ(AudioGetStringParameter(audio_, "audio.nativex.Gain", text_, 64), VOXIRA_IRRELEVANT_PARAMETER);
  capture.Stop();
  EXPECT_NE(capture.err().find("INFO: _internal_AudioSetString_audio_X_X: Parameter \"audio.other.Gain\" not intended "
                               "for provider \"native\"\n"),
            std::string::npos)
      << capture.err();
  // The getter reports under its own function name, so its message is looked up separately from
  // the setter's.
  EXPECT_NE(capture.err().find("INFO: _internal_AudioGetString_audio_X_X: Parameter \"audio.nativex.Gain\" not intended"),
            std::string::npos);
}

TEST_F(AudioParametersTest, TheNullProvider) {
  Open({{"audio.Provider", "null"}});
  // With no audio.Format record this provider reports 8K-8bit-mulaw. It accepts an attribute it
  // has no use for, provided the middle part of the name is "null"; a name meant for the native
  // provider is turned away as irrelevant.
  RunCases({
      {"format", [&] { return AudioGetStringParameter(audio_, "audio.Format", text_, 64); }, VOXIRA_OK, Text(), "8K-8bit-mulaw"},
      {"volume", [&] { return AudioGetIntParameter(audio_, "audio.OutputVolume", &i_); }, VOXIRA_OK, Int(), "255"},
      {"attribute", [&] { return AudioSetStringParameter(audio_, "audio.null.Gain", "1"); }, VOXIRA_OK},
      {"not for it", [&] { return AudioSetStringParameter(audio_, "audio.native.InputChunkSeconds", "0.2"); }, VOXIRA_IRRELEVANT_PARAMETER},
      {"call in progress", [&] { return AudioGetIntParameter(audio_, "audio.CallInProgress", &i_); }, VOXIRA_NOT_IMPLEMENTED},
  });
}

TEST_F(AudioParametersTest, TheNativeProviderOverTheLoopback) {
  // The fake would otherwise stand in front of the loopback. TearDown removes it once more, which
  // has to be harmless.
  mivra_test::RemoveFakeAudio();
  mivra_test::TempDir dir;
  // Must be set before Open, since the device is chosen during initialisation.
  platform_set_env_override(kAudioLoopbackVariable, dir.path().c_str());
  Open({{"audio.Format", "8K-16bit-linear"}});
  // The volume 10 is within the table's range, so the refusal comes from the loopback having no
  // mixer and not from the table checks.
  RunCases({
      {"device", [&] { return AudioGetStringParameter(audio_, "audio.Device", text_, 64); }, VOXIRA_OK, Text(), "loopback"},
      {"format", [&] { return AudioGetStringParameter(audio_, "audio.Format", text_, 64); }, VOXIRA_OK, Text(), "8K-16bit-linear"},
      {"no mixer: no volume", [&] { return AudioSetIntParameter(audio_, "audio.InputVolume", 10); }, VOXIRA_NOT_IMPLEMENTED},
      {"chunk", [&] { return AudioSetStringParameter(audio_, "audio.native.InputChunkSeconds", "0.05"); }, VOXIRA_OK},
      {"read back", [&] { return AudioGetStringParameter(audio_, "audio.native.InputChunkSeconds", text_, 64); }, VOXIRA_OK, Text(), "0.05"},
  });
  // Closed here and not left to TearDown, because dir is destroyed at the end of this body and
  // TearDown runs after that.
  AudioTerminate(audio_);
  // Keeps TearDown from terminating the same handle a second time.
  audio_ = nullptr;
  // The override would outlast this test and send later ones to a directory that is gone.
  platform_remove_env_override(kAudioLoopbackVariable);
}

}  // namespace
