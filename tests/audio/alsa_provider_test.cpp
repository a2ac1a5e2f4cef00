// The native provider over real ALSA without a sound card: ALSA's "null" device, and a device of
// the stock file plugin (capture from an infile, playback into a file) defined in the .asoundrc of
// a HOME of the test's own, in a process of its own so that ALSA reads that configuration.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio_format.h"
#include "audio/audio_provider.h"
#include "endpointer_signals.h"
#include "platform/audio_port.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"
#include "utilities/voxira_status.h"

namespace {

// Both arguments are ignored: whatever device name reaches the factory, the ports are made for
// "mivra_file", the PCM that FileDeviceRoundTrip defines in its .asoundrc. The two names must stay
// equal.
AudioPorts FilePluginPorts(const char *, const AudioLoopbackFiles &) { return platform_alsa_audio_ports("mivra_file"); }

// Full-scale noise, so that every byte of a sample matters.
std::vector<int16_t> Noise(int count, uint32_t seed) { return ep_test::MakeSignal({{count, 32767}}, seed); }

// Samples go out low byte first, whatever the byte order of the host. Going through uint16_t keeps
// the sign out of the shift: -2 becomes 0xFFFE and is written as FE, FF. ReadRaw undoes this.
void WriteRaw(const std::string &path, const std::vector<int16_t> &samples) {
  std::ofstream out(path, std::ios::binary);
  for (int16_t s : samples) {
    auto v = static_cast<uint16_t>(s);
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
  }
}

// A file that cannot be opened gives an empty vector, which the caller's comparison then reports.
// An odd last byte is dropped by the division by 2.
std::vector<int16_t> ReadRaw(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

// Failure is reported through status, so callers check it before using the provider, and they end
// the provider with AudioProviderTerminate.
AudioProvider *OpenNative(const char *device, int *status) {
  AudioFormat wanted{8000, 16, AUDIO_ENCODING_LINEAR};
  return AudioProviderInitialize("native", device, &wanted, nullptr, status);
}

// Records until `count` samples came or the polls run out.
std::vector<int16_t> Record(AudioProvider *provider, std::size_t count) {
  std::vector<int16_t> got;
  std::vector<int16_t> chunk(800);
  // The poll limit turns a device that delivers nothing into a short result instead of a hang. The
  // size is tested between reads of up to 800 samples, so the result can exceed count by as many
  // as 799.
  for (int poll = 0; poll < 100000 && got.size() < count; ++poll) {
    int n = 0;
    if (AudioProviderReadSamples(provider, chunk.data(), 800, 2, &n) != VOXIRA_OK) break;
    got.insert(got.end(), chunk.begin(), chunk.begin() + n);
  }
  return got;
}

// Runs a whole playback: start, write until the sound is taken, declare its end, then poll until
// it is done. A failed call or an exhausted poll limit gives false.
bool Play(AudioProvider *provider, const std::vector<int16_t> &sound) {
  int descriptor = 0, polling = 0;
  if (AudioProviderStartPlayback(provider, &descriptor, &polling) != VOXIRA_OK) return false;
  std::size_t taken = 0;
  for (int poll = 0; poll < 100000 && taken < sound.size(); ++poll) {
    int n = 0;
    // A write may take fewer samples than it was offered, so the next one starts where the device
    // stopped taking them.
    if (AudioProviderWriteSamples(provider, sound.data() + taken, static_cast<int>(sound.size() - taken), 2, &n) !=
        VOXIRA_OK) {
      return false;
    }
    taken += static_cast<std::size_t>(n);
  }
  if (taken != sound.size() || AudioProviderIndicateAllSamplesWritten(provider) != VOXIRA_OK) return false;
  for (int poll = 0; poll < 100000; ++poll) {
    int done = 0;
    if (AudioProviderQueryPlaybackDone(provider, &done) != VOXIRA_OK) return false;
    if (done) return true;
  }
  return false;
}

TEST(AlsaProvider, TheNullDeviceRecordsSilencePlaysAndKills) {
  platform_set_audio_port_factory(nullptr);
  int status = -1;
  AudioProvider *provider = OpenNative("null", &status);
  ASSERT_EQ(status, VOXIRA_OK) << "ALSA's null device must open on every machine";
  ASSERT_NE(provider, nullptr);
  int descriptor = 0, polling = 0;
  ASSERT_EQ(AudioProviderStartRecording(provider, &descriptor, &polling), VOXIRA_OK);
  std::vector<int16_t> got = Record(provider, 4000);
  ASSERT_GE(got.size(), 4000u);
  // ASSERT rather than EXPECT, so that a noisy device ends the test at its first wrong sample and
  // does not print thousands of failures.
  for (int16_t s : got) ASSERT_EQ(s, 0);
  EXPECT_EQ(AudioProviderStopRecording(provider), VOXIRA_OK);
  EXPECT_TRUE(Play(provider, Noise(5000, 3)));
  // Killed in the middle.
  ASSERT_EQ(AudioProviderStartPlayback(provider, &descriptor, &polling), VOXIRA_OK);
  std::vector<int16_t> sound = Noise(4000, 4);
  int n = 0;
  ASSERT_EQ(AudioProviderWriteSamples(provider, sound.data(), 4000, 2, &n), VOXIRA_OK);
  int total = -1;
  EXPECT_EQ(AudioProviderKillPlayback(provider, &total), VOXIRA_OK);
  // The total is compared with what the one write accepted, which may be less than the 4000
  // samples offered.
  EXPECT_EQ(total, n);
  int done = 0;
  EXPECT_EQ(AudioProviderQueryPlaybackDone(provider, &done), VOXIRA_OK);
  EXPECT_EQ(done, 1);
  AudioProviderTerminate(provider);
}

void FileDeviceRoundTrip() {
  mivra_test::TempDir home;
  const std::vector<int16_t> input = Noise(6000, 11);
  // Another length and another seed than the input, so that recorded and played sound cannot be
  // mistaken for each other.
  const std::vector<int16_t> sound = Noise(7300, 12);
  WriteRaw(home.File("input.raw"), input);
  home.Write(".asoundrc", "pcm.mivra_file {\n  type file\n  slave.pcm \"null\"\n  file \"" + home.File("played.raw") +
                              "\"\n  infile \"" + home.File("input.raw") + "\"\n  format \"raw\"\n}\n");
  // This process is single-threaded and ALSA has not read its configuration yet.
  setenv("HOME", home.path().c_str(), 1);
  platform_set_audio_port_factory(FilePluginPorts);
  int status = -1;
  AudioProvider *provider = OpenNative("", &status);
  ASSERT_EQ(status, VOXIRA_OK);
  int descriptor = 0, polling = 0;
  ASSERT_EQ(AudioProviderStartRecording(provider, &descriptor, &polling), VOXIRA_OK);
  std::vector<int16_t> got = Record(provider, input.size());
  ASSERT_GE(got.size(), input.size());
  // Record may bring more than was asked for, and what the device gives after the end of the
  // infile is not part of the comparison.
  got.resize(input.size());
  EXPECT_EQ(got, input);
  EXPECT_EQ(AudioProviderStopRecording(provider), VOXIRA_OK);
  EXPECT_TRUE(Play(provider, sound));
  AudioProviderTerminate(provider);
  platform_set_audio_port_factory(nullptr);
  // Read back after AudioProviderTerminate and compared whole: a sample lost, added or changed
  // among the 7300 fails the test.
  EXPECT_EQ(ReadRaw(home.File("played.raw")), sound);
}

TEST(AlsaProvider, AFileDeviceRecordsItsInfileAndKeepsWhatWasPlayed) { IN_FRESH_PROCESS(FileDeviceRoundTrip()); }

}  // namespace
