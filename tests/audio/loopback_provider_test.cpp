// The native provider over the file loopback that VOXIRA_AUDIO_LOOPBACK chooses: capture serves
// the waveform files of the directory one chunk per poll, playback leaves a RIFF/WAVE file that
// sox reads back as the samples played.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_format.h"
#include "audio/audio_provider.h"
#include "endpointer_signals.h"
#include "audio/audio_provider_native.h"
#include "platform/audio_port.h"
#include "platform/environment.h"
#include "sox_peer.h"
#include "support/be_writer.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/voxira_status.h"

using mivra_test::OutputCapture;

namespace {

// Full-scale noise, so that every byte of a sample matters.
std::vector<int16_t> Noise(int count, uint32_t seed) { return ep_test::MakeSignal({{count, 32767}}, seed); }

// A plain 44-byte RIFF/WAVE header and the samples, written independently of the library.
void WriteWav(const std::string &path, const std::vector<int16_t> &samples, int rate) {
  mivra_test::BeWriter w;
  uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  w.Bytes("RIFF").U32Le(36 + bytes).Bytes("WAVE").Bytes("fmt ").U32Le(16).U16Le(1).U16Le(1);
  w.U32Le(static_cast<uint32_t>(rate)).U32Le(static_cast<uint32_t>(rate * 2)).U16Le(2).U16Le(16);
  w.Bytes("data").U32Le(bytes);
  for (int16_t s : samples) w.U16Le(static_cast<uint16_t>(s));
  w.WriteFile(path);
}

class LoopbackProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_set_audio_port_factory(nullptr);
    platform_set_env_override(kAudioLoopbackVariable, dir_.path().c_str());
  }
  void TearDown() override {
    if (provider_ != nullptr) AudioProviderTerminate(provider_);
    platform_remove_env_override(kAudioLoopbackVariable);
  }

  int Open(AudioFormat wanted = AudioFormat{8000, 16, AUDIO_ENCODING_LINEAR}) {
    int status = -1;
    provider_ = AudioProviderInitialize("native", "", &wanted, nullptr, &status);
    return status;
  }

  // Reads until the loopback's input ends: the count of every poll.
  std::vector<int> RecordAll(std::vector<int16_t> *got) {
    int descriptor = 0, polling = 0;
    EXPECT_EQ(AudioProviderStartRecording(provider_, &descriptor, &polling), VOXIRA_OK);
    std::vector<int> counts;
    std::vector<int16_t> chunk(16384);
    int empty = 0;
    while (empty < 10) {
      int n = 0;
      EXPECT_EQ(AudioProviderReadSamples(provider_, chunk.data(), 16384, 2, &n), VOXIRA_OK);
      if (n == 0) {
        ++empty;
        continue;
      }
      counts.push_back(n);
      got->insert(got->end(), chunk.begin(), chunk.begin() + n);
    }
    EXPECT_EQ(AudioProviderStopRecording(provider_), VOXIRA_OK);
    return counts;
  }

  mivra_test::TempDir dir_;
  AudioProvider *provider_ = nullptr;
};

TEST_F(LoopbackProviderTest, CaptureServesTheFileOneChunkPerPoll) {
  const std::vector<int16_t> fixture = Noise(5000, 7);
  WriteWav(dir_.File("input.wav"), fixture, 8000);
  ASSERT_EQ(Open(), VOXIRA_OK);
  std::vector<int16_t> got;
  std::vector<int> counts = RecordAll(&got);
  EXPECT_EQ(got, fixture);
  // 0.1 s chunks at 8 kHz: six of 800 and the rest.
  EXPECT_EQ(counts, (std::vector<int>{800, 800, 800, 800, 800, 800, 200}));
  // Each recording starts from the beginning again.
  got.clear();
  RecordAll(&got);
  EXPECT_EQ(got, fixture);
}

TEST_F(LoopbackProviderTest, AListJoinsFilesAndPauses) {
  const std::vector<int16_t> first = Noise(1200, 1);
  const std::vector<int16_t> second = Noise(900, 2);
  WriteWav(dir_.File("first.wav"), first, 8000);
  WriteWav(dir_.File("second.wav"), second, 8000);
  dir_.Write("input.list", "first.wav\r\n\n  -pause:100\nsecond.wav\n");
  ASSERT_EQ(Open(), VOXIRA_OK);
  std::vector<int16_t> expected = first;
  expected.insert(expected.end(), 800, 0);
  expected.insert(expected.end(), second.begin(), second.end());
  std::vector<int16_t> got;
  RecordAll(&got);
  EXPECT_EQ(got, expected);
}

TEST_F(LoopbackProviderTest, ANamedFileThatCannotBeReadFailsTheOpening) {
  dir_.Write("input.list", "missing.wav\n");
  OutputCapture capture;
  EXPECT_EQ(Open(), VOXIRA_AUDIO_ERROR);
  capture.Stop();
  EXPECT_NE(capture.err().find("cannot read the waveform file " + dir_.File("missing.wav")), std::string::npos)
      << capture.err();
  dir_.Write("input.list", "-pause:ten\n");
  EXPECT_EQ(Open(), VOXIRA_AUDIO_ERROR);
}

TEST_F(LoopbackProviderTest, WithoutInputCaptureEndsAtOnce) {
  ASSERT_EQ(Open(), VOXIRA_OK);
  std::vector<int16_t> got;
  EXPECT_TRUE(RecordAll(&got).empty());
}

TEST_F(LoopbackProviderTest, TheFileRateChoosesAmongTheCandidates) {
  // 8 kHz is the first candidate; a 16 kHz file refuses it and the next candidate opens. (Init
  // itself with an unspecified format: the handle's negotiation would pick 8 kHz alone.)
  WriteWav(dir_.File("input.wav"), Noise(1600, 5), 16000);
  AudioProviderInfoNative native;
  AudioFormat any{0, 0, 0};
  ASSERT_EQ(native.Init("", &any, nullptr), VOXIRA_OK);
  char text[32];
  EXPECT_EQ(native.GetAttribute("audio.Format", text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "16K-16bit-linear");
  EXPECT_EQ(native.GetDevice(text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "loopback");
  // With 8 kHz wanted, no candidate is left.
  EXPECT_EQ(Open(AudioFormat{8000, 16, AUDIO_ENCODING_LINEAR}), VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED);
}

TEST_F(LoopbackProviderTest, PlaybackWritesAWaveFileOfThePlayedSamples) {
  if (!sox_peer::available()) GTEST_SKIP() << "sox is not installed: the played file cannot be checked";
  ASSERT_EQ(Open(), VOXIRA_OK);
  const std::vector<int16_t> sound = Noise(12800, 9);
  int descriptor = 0, polling = 0, count = 0, done = 0;
  ASSERT_EQ(AudioProviderStartPlayback(provider_, &descriptor, &polling), VOXIRA_OK);
  std::size_t taken = 0;
  int writes = 0;
  while (taken < sound.size()) {
    int n = std::min<int>(800, static_cast<int>(sound.size() - taken));
    ASSERT_EQ(AudioProviderWriteSamples(provider_, sound.data() + taken, n, 2, &count), VOXIRA_OK);
    ASSERT_EQ(count, n);  // the loopback plays at once
    taken += static_cast<std::size_t>(count);
    ++writes;
  }
  EXPECT_EQ(writes, 16);
  ASSERT_EQ(AudioProviderIndicateAllSamplesWritten(provider_), VOXIRA_OK);
  ASSERT_EQ(AudioProviderQueryPlaybackDone(provider_, &done), VOXIRA_OK);
  EXPECT_EQ(done, 1);
  std::string raw = dir_.File("back.raw");
  ASSERT_TRUE(sox_peer::run(std::string(sox_peer::kSox) + " " + sox_peer::quote(dir_.File("output.wav")) +
                            " -t raw -e signed -b 16 -L " + sox_peer::quote(raw)));
  EXPECT_EQ(sox_peer::read_le16(raw), sound);
  EXPECT_EQ(sox_peer::output("soxi -r " + sox_peer::quote(dir_.File("output.wav"))), "8000");
}

}  // namespace
