// The provider interface: the table of built-in providers, format negotiation, the forwarding
// functions and their refusals, and the null provider.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_format.h"
#include "audio/audio_provider.h"
#include "audio/audio_provider_null.h"
#include "probe_provider.h"
#include "support/capture.h"
#include "support/fake_audio_port.h"
#include "utilities/voxira_status.h"

using mivra_test::OutputCapture;

namespace {

using probe::script;

class AudioProviderTest : public ::testing::Test {
 protected:
  // With the fake installed, the native provider can be opened on a machine without sound
  // hardware.
  void SetUp() override { mivra_test::InstallFakeAudio(); }
  void TearDown() override { mivra_test::RemoveFakeAudio(); }

  // As a member it exists from before SetUp until after TearDown, so it covers each use of the
  // name "probe" in a test.
  probe::Installed probe_;

  // Opens a provider with an empty device name. On success the caller owns the result and must
  // pass it to AudioProviderTerminate.
  AudioProvider *Open(const char *name, AudioFormat wanted, int *status, char **arguments = nullptr) {
    return AudioProviderInitialize(name, "", &wanted, arguments, status);
  }
};

TEST_F(AudioProviderTest, TheTableFindsOnlyExactNames) {
  // Case, a trailing space and a shortened name each make the lookup fail, so the whole string has
  // to match.
  struct Case {
    const char *name;
    int status;
  } cases[] = {
      {"null", VOXIRA_OK},  {"native", VOXIRA_OK}, {"Native", VOXIRA_UNKNOWN_AUDIO_PROVIDER},
      {"NULL", VOXIRA_UNKNOWN_AUDIO_PROVIDER},    {"null ", VOXIRA_UNKNOWN_AUDIO_PROVIDER},
      {"nul", VOXIRA_UNKNOWN_AUDIO_PROVIDER},     {"", VOXIRA_UNKNOWN_AUDIO_PROVIDER},
      {"file", VOXIRA_UNKNOWN_AUDIO_PROVIDER},
  };
  for (const Case &c : cases) {
    int status = -1;
    AudioProvider *provider = Open(c.name, AudioFormat{8000, 16, AUDIO_ENCODING_LINEAR}, &status);
    EXPECT_EQ(status, c.status) << c.name;
    // The pointer and the status must agree: a provider is returned exactly when the status is
    // VOXIRA_OK.
    EXPECT_EQ(provider != nullptr, c.status == VOXIRA_OK) << c.name;
    if (provider != nullptr) AudioProviderTerminate(provider);
  }
}

TEST_F(AudioProviderTest, FormatNegotiation) {
  const AudioFormat k8k16{8000, 16, AUDIO_ENCODING_LINEAR};
  struct Case {
    const char *what;
    // Having no list and having an empty one are different cases. Without a list Init receives the
    // wanted {16000, 0, 0} as it is; with an empty list it receives {0, 0, 0}.
    bool has_list;
    std::vector<AudioFormat> list;
    AudioFormat wanted;
    int status;
    // The -1 fields are what a fresh Script holds, so they show that Init was never reached. In
    // the last row the second and third list entries both fit 16000, and Init must get the earlier
    // one, 16-bit linear.
    AudioFormat given;  // what Init receives
  } cases[] = {
      {"no list: the wanted format unchanged", false, {}, AudioFormat{16000, 0, 0}, VOXIRA_OK, AudioFormat{16000, 0, 0}},
      {"nothing in common", true, {k8k16}, AudioFormat{16000, 0, 0}, VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED, AudioFormat{-1, -1, -1}},
      {"an empty list: unspecified", true, {}, AudioFormat{16000, 0, 0}, VOXIRA_OK, AudioFormat{0, 0, 0}},
      {"the first of the intersection",
       true,
       {AudioFormat{8000, 8, AUDIO_ENCODING_MULAW}, AudioFormat{16000, 16, AUDIO_ENCODING_LINEAR},
        AudioFormat{16000, 8, AUDIO_ENCODING_MULAW}},
       AudioFormat{16000, 0, 0},
       VOXIRA_OK,
       AudioFormat{16000, 16, AUDIO_ENCODING_LINEAR}},
  };
  for (const Case &c : cases) {
    // A fresh script sets the counters back, so the counts below belong to this case alone.
    script = probe::Script{};
    script.has_list = c.has_list;
    script.list = c.list;
    int status = -1;
    AudioProvider *provider = Open("probe", c.wanted, &status);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(script.init_calls, c.status == VOXIRA_OK ? 1 : 0) << c.what;
    EXPECT_TRUE(AudioFormatsAreIdentical(&script.init_format, &c.given)) << c.what;
    if (provider != nullptr) AudioProviderTerminate(provider);
    // One destruction is expected on either path: by AudioProviderInitialize itself when
    // negotiation fails, or by the terminate call above after a success.
    EXPECT_EQ(script.destroyed, 1) << c.what;
  }
}

TEST_F(AudioProviderTest, AFailingInitIsReportedAndDestroysTheProvider) {
  script.init_result = VOXIRA_AUDIO_ERROR;
  OutputCapture capture;
  int status = -1;
  AudioFormat wanted{8000, 16, AUDIO_ENCODING_LINEAR};
  // Called directly because Open passes an empty device name, and the message must show "dev0".
  AudioProvider *provider = AudioProviderInitialize("probe", "dev0", &wanted, nullptr, &status);
  capture.Stop();
  EXPECT_EQ(provider, nullptr);
  EXPECT_EQ(status, VOXIRA_AUDIO_ERROR);
  // The provider is already destroyed when the call returns, so the caller has nothing left to
  // terminate.
  EXPECT_EQ(script.destroyed, 1);
  // The two spaces after "failed" belong to the expected text. The format is shown in its printed
  // form, and the status by its name.
  EXPECT_NE(capture.err().find("INFO: AudioProviderInitialize: Provider initialization with parameters (\"dev0\", "
                               "8K-16bit-linear) failed  because \"VOXIRA_AUDIO_ERROR\"\n"),
            std::string::npos)
      << capture.err();
}

TEST_F(AudioProviderTest, TheArgumentsAreAnnounced) {
  // Modifiable arrays are needed because the arguments are passed as char **, which cannot point
  // at string literals. Names and values alternate, and a null pointer ends the list.
  char name[] = "audio.native.X";
  char value[] = "1";
  char *arguments[] = {name, value, nullptr};
  // A list that ends at once must be announced just like a null list.
  char *empty[] = {nullptr};
  struct Case {
    char **arguments;
    const char *text;
  } cases[] = {
      {arguments, "INFO: AudioProviderInitialize: Provider \"probe\" will get arguments:  \"audio.native.X\" \"1\"\n"},
      {empty, "INFO: AudioProviderInitialize: No extra arguments passed to provider \"probe\"\n"},
      {nullptr, "INFO: AudioProviderInitialize: No extra arguments passed to provider \"probe\"\n"},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    int status = -1;
    AudioProvider *provider = Open("probe", AudioFormat{8000, 16, 3}, &status, c.arguments);
    capture.Stop();
    ASSERT_NE(provider, nullptr);
    EXPECT_NE(capture.err().find(c.text), std::string::npos) << capture.err();
    AudioProviderTerminate(provider);
  }
}

TEST_F(AudioProviderTest, GetNameNeedsRoomForTheTerminator) {
  int status = -1;
  AudioProvider *provider = Open("null", AudioFormat{0, 0, 0}, &status);
  ASSERT_NE(provider, nullptr);
  char buffer[8];
  // The filler makes it visible whether the call wrote a terminator or cleared the buffer.
  std::strcpy(buffer, "xxxxxxx");
  // "null" has 4 characters, so 5 bytes are the least that will do.
  EXPECT_EQ(AudioProviderGetName(provider, buffer, 5), VOXIRA_OK);
  EXPECT_STREQ(buffer, "null");
  std::strcpy(buffer, "xxxxxxx");
  EXPECT_EQ(AudioProviderGetName(provider, buffer, 4), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  // When the room is too small the buffer is emptied; a cut-off "nul" could be taken for a real
  // name.
  EXPECT_STREQ(buffer, "");
  AudioProviderTerminate(provider);
}

TEST_F(AudioProviderTest, CapabilityQueriesAskTheValueOnlyWhenSupported) {
  // Each query first asks whether the feature is supported, and asks for its value only if that
  // succeeds with a nonzero answer. In the first row support is 0, so the value 1 is never fetched
  // and the answer is 0. In the last row the support query fails, its status is passed on and the
  // answer stays at the 1 it had written.
  struct Case {
    int query_status;
    int support;
    int value;
    int status;
    int answer;
    int value_calls;
  } cases[] = {
      {VOXIRA_OK, 0, 1, VOXIRA_OK, 0, 0},
      {VOXIRA_OK, 1, 0, VOXIRA_OK, 0, 1},
      {VOXIRA_OK, 1, 1, VOXIRA_OK, 1, 1},
      {VOXIRA_AUDIO_ERROR, 1, 1, VOXIRA_AUDIO_ERROR, 1, 0},
  };
  using Query = int (*)(AudioProvider *, int *);
  // The three functions have the same signature and must follow the same rule, so every row runs
  // against each of them.
  Query queries[] = {AudioProviderQuerySupportsTelephony, AudioProviderQuerySupportsEndpointing,
                     AudioProviderQuerySupportsEchoCancellation};
  int status = -1;
  AudioProvider *provider = Open("probe", AudioFormat{0, 0, 0}, &status);
  ASSERT_NE(provider, nullptr);
  for (Query query : queries) {
    for (const Case &c : cases) {
      script.query_status = c.query_status;
      // All three flags are set alike, so the row holds for whichever query is being tested.
      script.telephony = script.endpointing = script.echo_cancellation = c.support;
      script.value = c.value;
      // The provider stays open across the rows, so the counter has to be reset for each one.
      script.value_calls = 0;
      int answer = -1;
      EXPECT_EQ(query(provider, &answer), c.status);
      EXPECT_EQ(answer, c.answer);
      EXPECT_EQ(script.value_calls, c.value_calls);
    }
  }
  AudioProviderTerminate(provider);
}

TEST_F(AudioProviderTest, ValuesThatConfigurationCanReachAreRefusedNotFatal) {
  int status = -1;
  AudioProvider *provider = Open("probe", AudioFormat{0, 0, 0}, &status);
  ASSERT_NE(provider, nullptr);
  // -1 and 256 are the nearest values outside the accepted range of 0 to 255.
  for (int volume : {-1, 256, 300}) {
    OutputCapture capture;
    EXPECT_EQ(AudioProviderSetInputVolume(provider, volume), VOXIRA_VALUE_NOT_ALLOWABLE) << volume;
    EXPECT_EQ(AudioProviderSetOutputVolume(provider, volume), VOXIRA_VALUE_NOT_ALLOWABLE) << volume;
    capture.Stop();
    EXPECT_NE(capture.err().find("NON-FATAL ERROR: AudioProviderSetInputVolume: Volume " + std::to_string(volume)),
              std::string::npos);
  }
  // The forwarding function refuses a bad volume itself, so the provider never sees it.
  EXPECT_EQ(script.Count("SetInputVolume"), 0);
  for (int volume : {0, 255}) EXPECT_EQ(AudioProviderSetInputVolume(provider, volume), VOXIRA_OK);
  EXPECT_EQ(script.Count("SetInputVolume"), 2);

  int16_t samples[4];
  int count = -1;
  // The two numbers are the sample count and the bytes per sample, and neither may be zero or
  // negative. A refused read still sets count, here from -1 to 0, so a caller that ignores the
  // status sees no samples.
  EXPECT_EQ(AudioProviderReadSamples(provider, samples, 0, 2, &count), VOXIRA_VALUE_NOT_ALLOWABLE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(AudioProviderReadSamples(provider, samples, 4, 0, &count), VOXIRA_VALUE_NOT_ALLOWABLE);
  EXPECT_EQ(AudioProviderWriteSamples(provider, samples, -3, 2, &count), VOXIRA_VALUE_NOT_ALLOWABLE);
  EXPECT_EQ(script.Count("ReadSamples"), 0);
  char text[4];
  // A size of 0 leaves no room even for a terminator, so it is refused just like the negative size
  // below.
  EXPECT_EQ(AudioProviderGetDevice(provider, text, 0), VOXIRA_VALUE_NOT_ALLOWABLE);
  EXPECT_EQ(AudioProviderGetAttribute(provider, "audio.X", text, -1), VOXIRA_VALUE_NOT_ALLOWABLE);
  AudioProviderTerminate(provider);
}

TEST_F(AudioProviderTest, AMissingHandleIsFatal) {
  // A null handle ends the process, whereas the bad values above only return a status.
  // EXPECT_DEATH runs the call in a child process and matches the text against its error output.
  EXPECT_DEATH(AudioProviderStopRecording(nullptr), "FATAL ERROR: AudioProviderStopRecording");
}

// A provider that overrides nothing shows the base defaults.
class BareProvider : public AudioProviderInfo {};

TEST(AudioProviderDefaults, EveryOperationAnswersNotImplementedWithItsOutValues) {
  BareProvider bare;
  // The outputs are set to 7 again before calls that should write them, so a value left over from
  // an earlier call cannot pass for a fresh one.
  int a = 7, b = 7;
  char text[8] = "xxxxxxx";
  AudioFormat format{1, 2, 3};
  EXPECT_EQ(bare.Init("", &format, nullptr), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_EQ(bare.SetInputVolume(1), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_EQ(bare.GetInputVolume(&a), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_EQ(a, 0);
  a = 7;
  EXPECT_EQ(bare.GetOutputVolume(&a), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_EQ(a, 0);
  // The getters share one signature, so a single loop over member pointers covers them. Each must
  // empty the text even though it reports failure.
  for (auto get : {&AudioProviderInfo::GetInputSource, &AudioProviderInfo::GetOutputDestination,
                   &AudioProviderInfo::GetDevice}) {
    std::strcpy(text, "xxxxxxx");
    EXPECT_EQ((bare.*get)(text, 8), VOXIRA_NOT_IMPLEMENTED);
    EXPECT_STREQ(text, "");
  }
  std::strcpy(text, "xxxxxxx");
  EXPECT_EQ(bare.GetAttribute("audio.X", text, 8), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_STREQ(text, "");
  // The format goes in as {1, 2, 3} and must come back with all fields 0.
  EXPECT_EQ(bare.GetFormat(&format), VOXIRA_NOT_IMPLEMENTED);
  AudioFormat zero{0, 0, 0};
  EXPECT_TRUE(AudioFormatsAreIdentical(&format, &zero));
  EXPECT_EQ(bare.StartRecording(&a, &b), VOXIRA_NOT_IMPLEMENTED);
  // Both outputs become -1 and not 0, because 0 is a valid file descriptor.
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  a = b = 7;
  EXPECT_EQ(bare.StartPlayback(&a, &b), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  int16_t samples[2];
  a = 7;
  EXPECT_EQ(bare.ReadSamples(samples, 2, 2, &a), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_EQ(a, 0);
  a = 7;
  EXPECT_EQ(bare.WriteSamples(samples, 2, 2, &a), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_EQ(a, 0);
  for (auto op : {&AudioProviderInfo::StopRecording, &AudioProviderInfo::IndicateAllSamplesWritten}) {
    EXPECT_EQ((bare.*op)(), VOXIRA_NOT_IMPLEMENTED);
  }
  for (auto op : {&AudioProviderInfo::QueryPlaybackDone, &AudioProviderInfo::KillPlayback,
                  &AudioProviderInfo::QueryCallInProgress}) {
    a = 7;
    // The parentheses are required, since a call binds more tightly than the .* operator.
    EXPECT_EQ((bare.*op)(&a), VOXIRA_NOT_IMPLEMENTED);
    EXPECT_EQ(a, 0);
  }
  // Unlike the operations above, these succeed and answer 0, so a provider without a feature says
  // "no" and does not fail.
  for (auto op : {&AudioProviderInfo::QuerySupportsTelephony, &AudioProviderInfo::QuerySupportsEndpointing,
                  &AudioProviderInfo::QuerySupportsEchoCancellation}) {
    a = 7;
    EXPECT_EQ((bare.*op)(&a), VOXIRA_OK);
    EXPECT_EQ(a, 0);
  }
  // The value functions return 0 directly and have no status of their own.
  EXPECT_EQ(bare.TelephonyValue(), 0);
  EXPECT_EQ(bare.EndpointingValue(), 0);
  EXPECT_EQ(bare.EchoCancellationValue(), 0);
  a = 7;
  EXPECT_EQ(bare.GetSupportedFormats(&a), nullptr);
  EXPECT_EQ(a, 0);
}

// ---- The null provider ----

TEST_F(AudioProviderTest, NullProviderNegotiatesButAlwaysReportsMulaw) {
  int status = -1;
  // 16K 16-bit linear passes negotiation, yet GetFormat below still answers 8K 8-bit mulaw. What
  // was asked for does not change what this provider reports.
  AudioProvider *provider = Open("null", AudioFormat{16000, 16, AUDIO_ENCODING_LINEAR}, &status);
  ASSERT_NE(provider, nullptr);
  AudioFormat format{};
  EXPECT_EQ(AudioProviderGetFormat(provider, &format), VOXIRA_OK);
  AudioFormat mulaw{8000, 8, AUDIO_ENCODING_MULAW};
  EXPECT_TRUE(AudioFormatsAreIdentical(&format, &mulaw));
  AudioProviderTerminate(provider);
  // A format outside its table is refused before Init.
  EXPECT_EQ(Open("null", AudioFormat{22050, 0, 0}, &status), nullptr);
  // 22050 matches nothing the provider offers, so there is no provider to terminate here.
  EXPECT_EQ(status, VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED);
}

TEST_F(AudioProviderTest, NullProviderReadsSilenceAndTakesEverything) {
  int status = -1;
  AudioProvider *provider = Open("null", AudioFormat{0, 0, 0}, &status);
  ASSERT_NE(provider, nullptr);
  // Both start at 0, so the -1 and the 100 below must have been written by the call. The
  // descriptor of -1 means there is none to wait on.
  int descriptor = 0, polling = 0;
  EXPECT_EQ(AudioProviderStartRecording(provider, &descriptor, &polling), VOXIRA_OK);
  EXPECT_EQ(descriptor, -1);
  EXPECT_EQ(polling, 100);
  // The nonzero pattern makes the silence provable, and the one extra element shows whether the
  // read goes past its end.
  std::vector<int16_t> samples(16384 + 1, 0x5A5A);
  int count = 0;
  EXPECT_EQ(AudioProviderReadSamples(provider, samples.data(), 16384, 2, &count), VOXIRA_OK);
  EXPECT_EQ(count, 16384);
  for (int i = 0; i < 16384; ++i) ASSERT_EQ(samples[i], 0) << i;
  EXPECT_EQ(samples[16384], 0x5A5A);  // nothing past the count
  EXPECT_EQ(AudioProviderStartPlayback(provider, &descriptor, &polling), VOXIRA_OK);
  EXPECT_EQ(polling, 100);
  // An odd count shows that writing is not tied to a block size: all 977 samples are taken at
  // once.
  EXPECT_EQ(AudioProviderWriteSamples(provider, samples.data(), 977, 2, &count), VOXIRA_OK);
  EXPECT_EQ(count, 977);
  int done = 0;
  EXPECT_EQ(AudioProviderQueryPlaybackDone(provider, &done), VOXIRA_OK);
  // Playback counts as finished straight after the write, because nothing is really played.
  EXPECT_EQ(done, 1);
  int total = -1;
  EXPECT_EQ(AudioProviderKillPlayback(provider, &total), VOXIRA_OK);
  // The total stays 0 although 977 samples were accepted just before.
  EXPECT_EQ(total, 0);
  int volume = 0;
  EXPECT_EQ(AudioProviderGetInputVolume(provider, &volume), VOXIRA_OK);
  EXPECT_EQ(volume, 255);
  EXPECT_EQ(AudioProviderGetOutputVolume(provider, &volume), VOXIRA_OK);
  EXPECT_EQ(volume, 255);
  char text[8] = "xxxxxxx";
  EXPECT_EQ(AudioProviderGetDevice(provider, text, 8), VOXIRA_OK);
  EXPECT_STREQ(text, "");
  // Attributes and input sources are accepted whatever their name or value, so settings made for
  // real hardware do not fail here.
  EXPECT_EQ(AudioProviderSetAttribute(provider, "audio.null.Anything", "1"), VOXIRA_OK);
  EXPECT_EQ(AudioProviderSetInputSource(provider, "anything"), VOXIRA_OK);
  int flag = -1;
  EXPECT_EQ(AudioProviderQuerySupportsEndpointing(provider, &flag), VOXIRA_OK);
  EXPECT_EQ(flag, 0);
  // This one is not faked: it answers like the base class, so a caller cannot mistake the reply
  // for "no call".
  EXPECT_EQ(AudioProviderQueryCallInProgress(provider, &flag), VOXIRA_NOT_IMPLEMENTED);
  AudioProviderTerminate(provider);
}

}  // namespace
