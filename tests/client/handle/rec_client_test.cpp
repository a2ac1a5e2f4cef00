// Opening and closing a client handle: what start-up settles from the configuration, which
// configurations it refuses (with a status, never ending the process), and the shutdown lines.

#include <gtest/gtest.h>

#include <string>

#include "client/handle/client_shutdown.h"
#include "client/handle/rec_client.h"
#include "client/requests/callbacks.h"
#include "client/requests/requests.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "utilities/voxira_status.h"

using mivra_test::ClientHandle;
using mivra_test::ConfigRecords;
using mivra_test::OutputCapture;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A handle without package is fully valid: it opens with VOXIRA_OK and announces that it is ready.
// What needs a recognizer then answers VOXIRA_NO_PACKAGE rather than VOXIRA_ERROR, which lets a
// host tell this state from a bad handle.
TEST(RecClient, NoPackageOpensARecorderWithoutRecognizer) {
  OutputCapture capture;
  ClientHandle handle(16000);
  capture.Stop();
  ASSERT_NE(handle.get(), nullptr) << capture.err();
  EXPECT_EQ(handle.status(), VOXIRA_OK);
  EXPECT_TRUE(rtRec_IsValid(handle.get()));
  EXPECT_TRUE(Contains(capture.out(),
                       "****************************************************\n"
                       "**** Initialization Complete, Begin Recognition ****\n"
                       "****************************************************\n\n"));
  EXPECT_EQ(RCRecognize(handle.get(), nullptr, 0), VOXIRA_NO_PACKAGE);
  EXPECT_EQ(RCRecognizeFile(handle.get(), nullptr, "a.wav", 0), VOXIRA_NO_PACKAGE);
  EXPECT_EQ(RCStartRecognizing(handle.get(), nullptr), VOXIRA_NO_PACKAGE);
  EXPECT_EQ(RCStopRecognizing(handle.get()), VOXIRA_NO_PACKAGE);
  EXPECT_EQ(RCRegisterCallback(handle.get(), 4, &mivra_test::EventLog::Callback, nullptr), VOXIRA_NO_PACKAGE);
  EXPECT_EQ(RCRegisterCallback(handle.get(), 3, &mivra_test::EventLog::Callback, nullptr), VOXIRA_NO_PACKAGE);
  // The result object belongs to the handle and exists even when nothing can be recognized.
  EXPECT_EQ(RCGetRecResult(handle.get(), 0), handle.get()->result);

  // A second capture, because the first was stopped before the checks and the closing line must be
  // looked for on its own.
  OutputCapture closing;
  EXPECT_EQ(handle.Terminate(), VOXIRA_OK);
  closing.Stop();
  EXPECT_TRUE(Contains(closing.out(), "RCTerminate:  Terminated recognizer!\n"));
}

// One capture spans all the calls, so a message from a single one of them fails the test.
// Functions that return a status give VOXIRA_ERROR, those that return a pointer give null.
TEST(RecClient, InvalidHandlesAreRefusedSilently) {
  OutputCapture capture;
  EXPECT_EQ(RCTerminate(nullptr), VOXIRA_ERROR);
  RecClient stale;  // never initialised: its validity word is 0
  EXPECT_EQ(RCTerminate(&stale), VOXIRA_ERROR);
  EXPECT_EQ(RCRecognize(&stale, nullptr, 1.0f), VOXIRA_ERROR);
  EXPECT_EQ(RCAbort(nullptr), VOXIRA_ERROR);
  EXPECT_EQ(RCGetRecResult(nullptr, 0), nullptr);
  EXPECT_EQ(RCGetAudioCheck(nullptr), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.out(), "");
  EXPECT_EQ(capture.err(), "");
}

struct SettleCase {
  const char *name;
  ConfigRecords records;  // besides the provider
  // The values expected after settling; all but the rate follow from it unless a record sets them.
  // The chunk defaults to a tenth of a second, 8000 Hz giving 800 samples. 22050 Hz shares window
  // 511 and advance 220 with 22000 Hz, but its chunk follows the exact rate: 2205.
  int rate, window, advance, chunk;
};

TEST(RecClient, SettlesFramesAndChunkFromTheConfiguration) {
  const SettleCase cases[] = {
      {"8 kHz", {{"rec.SamplingRate", "8000"}}, 8000, 205, 80, 800},
      {"16 kHz", {{"rec.SamplingRate", "16000"}}, 16000, 371, 160, 1600},
      {"22 kHz", {{"rec.SamplingRate", "22000"}}, 22000, 511, 220, 2200},
      {"22.05 kHz", {{"rec.SamplingRate", "22050"}}, 22050, 511, 220, 2205},
      {"window given", {{"rec.SamplingRate", "16000"}, {"fe.WindowSize", "400"}}, 16000, 400, 160, 1600},
      {"advance given", {{"rec.SamplingRate", "8000"}, {"fe.FrameAdvanceNumSamples", "100"}}, 8000, 205, 100, 800},
      {"chunk given", {{"rec.SamplingRate", "16000"}, {"audio.native.InputChunkSeconds", "0.05"}}, 16000, 371, 160,
       800},
      {"rate from the format", {{"audio.Format", "16K-16bit-linear"}}, 16000, 371, 160, 1600},
      {"rec.SamplingRate wins", {{"rec.SamplingRate", "8000"}, {"audio.Format", "16K-16bit-linear"}}, 8000, 205, 80,
       800},
  };
  for (const SettleCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto config = mivra_test::MakeConfig(c.records);
    RecClient client;
    // Called directly on a plain client, so the arithmetic is checked without opening a handle or
    // an audio device.
    ASSERT_EQ(RtRecSettleGeometry(&client, config.get()), VOXIRA_OK);
    EXPECT_EQ(client.sampling_rate, c.rate);
    EXPECT_EQ(client.window_size, c.window);
    EXPECT_EQ(client.frame_advance, c.advance);
    EXPECT_EQ(client.chunk_samples, c.chunk);
    // The sample buffer must be as long as the chunk size says.
    EXPECT_EQ(static_cast<int>(client.chunk.size()), c.chunk);
  }
}

TEST(RecClient, AnOpenHandleHasTheSettledGeometry) {
  ClientHandle handle(16000, {{"audio.native.InputChunkSeconds", "0.05"}});
  ASSERT_NE(handle.get(), nullptr);
  EXPECT_EQ(handle.get()->window_size, 371);
  // 0.05 seconds at 16000 Hz are 800 samples, half the default of 1600: the configured length
  // reaches an opened handle too.
  EXPECT_EQ(handle.get()->chunk_samples, 800);
  EXPECT_NE(handle.get()->audio_check, nullptr);
  EXPECT_EQ(handle.get()->segmentation, nullptr);  // only a package's recognizer segments
}

struct RefusalCase {
  const char *name;
  ConfigRecords records;
  int status;
  // A fragment that may appear on either output stream; some cases give just the parameter's name.
  const char *message;
};

TEST(RecClient, RefusedConfigurationsFailTheOpenWithAStatus) {
  // The chunk lengths cover each way to be unusable: not a number at all, zero, under one sample
  // (1e-9 s at 16000 Hz is 0.000016 samples), too long, and NaN, which compares false with any
  // bound and so slips past a check that only asks whether it is too small or too large.
  const RefusalCase cases[] = {
      {"unknown rate", {{"rec.SamplingRate", "11025"}}, VOXIRA_ERROR, "Unknown Sampling Rate"},
      {"no rate", {}, VOXIRA_SAMPLING_RATE_NOT_SPECIFIED, "Can't get sampling rate from rec.SamplingRate or audio.Format!"},
      {"bad format", {{"audio.Format", "nonsense"}}, VOXIRA_SAMPLING_RATE_NOT_SPECIFIED,
       "Can't convert audio.Format string to AudioFormat!"},
      {"chunk not a number", {{"rec.SamplingRate", "16000"}, {"audio.native.InputChunkSeconds", "soon"}},
       VOXIRA_VALUE_NOT_ALLOWABLE, "Error scanning InputChunkSeconds!"},
      {"chunk of 0", {{"rec.SamplingRate", "16000"}, {"audio.native.InputChunkSeconds", "0"}},
       VOXIRA_VALUE_NOT_ALLOWABLE, "InputChunkSeconds"},
      {"chunk below a sample", {{"rec.SamplingRate", "16000"}, {"audio.native.InputChunkSeconds", "1e-9"}},
       VOXIRA_VALUE_NOT_ALLOWABLE, "InputChunkSeconds"},
      {"chunk too long", {{"rec.SamplingRate", "16000"}, {"audio.native.InputChunkSeconds", "11"}},
       VOXIRA_VALUE_NOT_ALLOWABLE, "InputChunkSeconds"},
      {"chunk NaN", {{"rec.SamplingRate", "16000"}, {"audio.native.InputChunkSeconds", "nan"}},
       VOXIRA_VALUE_NOT_ALLOWABLE, "InputChunkSeconds"},
      {"a grammar name missing",
       {{"rec.SamplingRate", "16000"}, {"package.ID", "test"}, {"package.Location", "."},
        {"package.NumGrammars", "2"},
        {"package.GrammarName0", ".digits"}},
       VOXIRA_UNKNOWN_PARAMETER, "build_grammar_list: Unable to find param 'package.GrammarName1'"},
      {"another package version", {{"rec.SamplingRate", "16000"}, {"package.ID", "test"}},
       VOXIRA_VERSION_OR_PACKAGE_MISMATCH, "Couldn't initialize recognition object"},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.name);
    mivra_test::TempDir dir;
    // Set anew for each case, as the directory lasts for one pass of the loop, and removed at the
    // end so that later tests don't inherit it.
    platform_set_env_override(kAudioLoopbackVariable, dir.path().c_str());
    ConfigRecords records = c.records;
    records.push_back({"audio.Provider", "native"});
    // Adds a valid format only to cases whose first record is the rate. "no rate" and "bad format"
    // must go without it, or the rate could be taken from the format and the open wouldn't fail as
    // expected. A new case that sets the rate therefore has to list it first.
    if (!c.records.empty() && c.records.front().first == std::string("rec.SamplingRate"))
      records.push_back({"audio.Format", "16K-16bit-linear"});
    auto config = mivra_test::MakeConfig(records);
    OutputCapture capture;
    // Starts at a value no case expects, so the open has to write the status itself.
    int status = -1;
    RecClient *client = RCInitialize(config.get(), &status);
    capture.Stop();
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(Contains(capture.err() + capture.out(), c.message)) << capture.err();
    // Reached with a handle only if a refusal didn't happen; closing it keeps that failure from
    // disturbing the next case.
    if (client != nullptr) RCTerminate(client);
    platform_remove_env_override(kAudioLoopbackVariable);
  }
}

TEST(RecClient, ANullConfigurationIsRefused) {
  OutputCapture capture;
  int status = 0;
  EXPECT_EQ(RCInitialize(nullptr, &status), nullptr);
  // The variable starts at 0, so this passes only if the refused open stored a status.
  EXPECT_NE(status, VOXIRA_OK);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "Couldn't copy configuration!"));
}

TEST(RecClient, TheHandleKeepsItsOwnCopyOfTheConfiguration) {
  mivra_test::TempDir dir;
  platform_set_env_override(kAudioLoopbackVariable, dir.path().c_str());
  auto config = mivra_test::MakeConfig(
      {{"rec.SamplingRate", "8000"}, {"audio.Format", "8K-16bit-linear"}, {"audio.Provider", "native"}});
  OutputCapture capture;
  int status = -1;
  RecClient *client = RCInitialize(config.get(), &status);
  ASSERT_NE(client, nullptr);
  // A different address alone doesn't prove a full copy, so the host's configuration is freed next
  // and the rate is then read through the handle.
  EXPECT_NE(client->config, config.get());
  config.reset();  // the host frees its configuration at once
  int rate = 0;
  EXPECT_EQ(VoxiraConfigGetIntParameter(client->config, "rec.SamplingRate", &rate), VOXIRA_OK);
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(RCTerminate(client), VOXIRA_OK);
  // Removed only after the handle is closed, so the override holds for the handle's whole life.
  platform_remove_env_override(kAudioLoopbackVariable);
}

}  // namespace
