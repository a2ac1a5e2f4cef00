// The native provider over the fake sound device: arguments, format candidates, half duplex,
// the capture and playback rings, volumes and the mixer, source, destination and attributes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_format.h"
#include "audio/audio_provider.h"
#include "audio/audio_provider_native.h"
#include "support/capture.h"
#include "support/fake_audio_port.h"
#include "utilities/voxira_status.h"

using mivra_test::FakeAudioDevice;
using mivra_test::FakeMixerLine;
using mivra_test::OutputCapture;

namespace {

// Runs the native provider through the public handle functions over a fake sound device whose
// fields each test scripts and whose clock moves only by Advance. Open builds the provider and
// keeps the handle in the fixture. The tests then compare what the handle answers, what the object
// behind it holds, what the device recorded or played, and what was written to stderr. Device
// settings that affect the opening have to be in place before Open. The provider has to be
// terminated before the fake device is removed, because its destruction still writes to the mixer.
constexpr AudioFormat k16k{16000, 16, AUDIO_ENCODING_LINEAR};

// Holds one fake device and at most one open handle per test. A test that opens in a loop has to
// terminate the handle and set it to null after each round, since Open overwrites the pointer
// without closing what it pointed to.
class NativeProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { device_ = &mivra_test::InstallFakeAudio(); }
  void TearDown() override {
    // An opening that failed leaves nothing to terminate, hence the null check. The handle goes
    // first because termination puts the old volumes back through the fake mixer.
    if (provider_ != nullptr) AudioProviderTerminate(provider_);
    mivra_test::RemoveFakeAudio();
  }

  // Opens the native provider with (name, value) pairs; the status of the opening.
  int Open(std::vector<std::string> pairs = {}, AudioFormat wanted = k16k, const char *device = "") {
    // Builds the argument array the provider expects: names and values alternate and a null
    // pointer ends it. The pointers lead into the strings of the by-value parameter, so they hold
    // only until Open returns.
    std::vector<char *> arguments;
    for (std::string &text : pairs) arguments.push_back(text.data());
    arguments.push_back(nullptr);
    // Starts at a value that is not VOXIRA_OK, so an opening that never wrote its status could not
    // pass for a success.
    int status = -1;
    provider_ = AudioProviderInitialize("native", device, &wanted, arguments.data(), &status);
    return status;
  }

  // The cast is unchecked: it holds because Open asks for "native" by name, and it needs a handle
  // that is not null.
  AudioProviderInfoNative &native() { return *static_cast<AudioProviderInfoNative *>(provider_->object); }

  // Joins the status number and the answered text, so one string comparison checks both: "0:33" is
  // a success with text 33, "21:3" the same text cut to fit a buffer of 2. The 'x' filling means
  // the terminator has to come from the provider, also when it answers an error.
  std::string Attribute(const char *name, int size = 64) {
    std::vector<char> buffer(static_cast<std::size_t>(size), 'x');
    int status = AudioProviderGetAttribute(provider_, name, buffer.data(), size);
    return std::to_string(status) + ":" + buffer.data();
  }

  // Starts a recording, lets the device record `count` samples and expects them back in one read.
  void ExpectOneRecording(int count) {
    // The count has to be a whole number of chunks that fits the ring, because a buffer the device
    // has only partly filled is not handed out by a read.
    device_->capture = Ramp(count);
    int descriptor = 0, polling = 0;
    ASSERT_EQ(AudioProviderStartRecording(provider_, &descriptor, &polling), VOXIRA_OK);
    // Turns samples into milliseconds at the rate of the open device: 1600 samples at 16000 Hz
    // give 100 ms. It comes after the start because the device records only into buffers queued by
    // then.
    device_->Advance(count * 1000 / device_->input_format.sampling_rate);
    std::vector<int16_t> got(static_cast<std::size_t>(count));
    int read = 0;
    EXPECT_EQ(AudioProviderReadSamples(provider_, got.data(), count, 2, &read), VOXIRA_OK);
    EXPECT_EQ(read, count);
    EXPECT_EQ(got, device_->capture);
    ASSERT_EQ(AudioProviderStopRecording(provider_), VOXIRA_OK);
  }

  std::vector<int16_t> Ramp(int count, int start = 1) {
    std::vector<int16_t> samples(static_cast<std::size_t>(count));
    // Consecutive values make a lost, repeated or swapped sample visible in a comparison. The last
    // one, start + count - 1, has to stay within 16 bits or the cast would change it.
    for (int i = 0; i < count; ++i) samples[static_cast<std::size_t>(i)] = static_cast<int16_t>(start + i);
    return samples;
  }

  // Not owned here: it points at the installed fake and has to be fetched again whenever a test
  // installs a new one.
  FakeAudioDevice *device_ = nullptr;
  // Null means there is nothing to terminate, which both TearDown and the table loops rely on.
  AudioProvider *provider_ = nullptr;
};

// Numbers outside 4 to 32 are pulled to the nearer limit with a warning and the opening goes on,
// so "-7" gives 4 and "40" gives 32. Text that is not wholly a number, such as "5x", refuses the
// opening instead.
TEST_F(NativeProviderTest, NumberOfBuffersIsClampedOrRefused) {
  struct Case {
    const char *value;
    int status;
    int buffers;
    const char *message;
  } cases[] = {
      {"2", VOXIRA_OK, 4, "WARNING: AudioProviderInfoNative::Init: value for NumberOfAudioBuffers (\"2\") must be greater than 4, setting it to this value!\n"},
      {"40", VOXIRA_OK, 32, "WARNING: AudioProviderInfoNative::Init: value for NumberOfAudioBuffers (\"40\") must be less than 32, setting it to this value!\n"},
      {"-7", VOXIRA_OK, 4, "must be greater than 4"},
      {"8", VOXIRA_OK, 8, "Allocating 8 audio buffers.\n"},
      {"x", VOXIRA_VALUE_NOT_ALLOWABLE, 0, "NON-FATAL ERROR: AudioProviderInfoNative::Init: value for NumberOfAudioBuffers (\"x\") must be a int\n"},
      {"5x", VOXIRA_VALUE_NOT_ALLOWABLE, 0, "must be a int"},
  };
  for (const Case &c : cases) {
    // A fresh capture for each case keeps the message of one opening from satisfying the check of
    // the next.
    OutputCapture capture;
    int status = Open({"audio.native.NumberOfAudioBuffers", c.value});
    capture.Stop();
    EXPECT_EQ(status, c.status) << c.value;
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << c.value << "\n" << capture.err();
    // Refused values give no handle, so their buffer count of 0 in the table is never compared.
    // Setting the pointer to null keeps TearDown from terminating the same handle twice.
    if (provider_ != nullptr) {
      EXPECT_EQ(native().number_of_buffers(), c.buffers) << c.value;
      AudioProviderTerminate(provider_);
      provider_ = nullptr;
    }
  }
}

// The buffer size follows from the chunk length: 0.1 s at 16000 Hz is 1600 samples, and at two
// bytes each 3200 bytes. 1.0 is the longest length accepted here, and 0.02 is accepted with a
// warning. 0.7 has no exact binary form but still has to come out as a whole 700 ms.
TEST_F(NativeProviderTest, ChunkSecondsSizeTheBuffers) {
  struct Case {
    const char *value;
    int status;
    int chunk_ms;
    int buffer_bytes;
    bool warns;
  } cases[] = {
      {"0.1", VOXIRA_OK, 100, 3200, false},  {"1.0", VOXIRA_OK, 1000, 32000, false},
      {"0.7", VOXIRA_OK, 700, 22400, false}, {"0.02", VOXIRA_OK, 20, 640, true},
      {"1.5", VOXIRA_VALUE_NOT_ALLOWABLE, 0, 0, false}, {"fast", VOXIRA_VALUE_NOT_ALLOWABLE, 0, 0, false},
      // No chunk at all would leave buffers without samples.
      {"0", VOXIRA_VALUE_NOT_ALLOWABLE, 0, 0, false},   {"-0.1", VOXIRA_VALUE_NOT_ALLOWABLE, 0, 0, false},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    int status = Open({"audio.native.InputChunkSeconds", c.value});
    capture.Stop();
    EXPECT_EQ(status, c.status) << c.value;
    // Compares both ways, so a warning for a length that needs none fails the test as well as a
    // missing one.
    EXPECT_EQ(capture.err().find("works best if greater than 0.05") != std::string::npos, c.warns) << c.value;
    if (provider_ != nullptr) {
      EXPECT_EQ(native().chunk_ms(), c.chunk_ms) << c.value;
      EXPECT_EQ(native().buffer_size(), c.buffer_bytes) << c.value;
      AudioProviderTerminate(provider_);
      provider_ = nullptr;
    }
  }
}

// Bad values refuse the opening, with one status for the named choices and volumes and another for
// the two integer switches. An argument name the provider does not know is only reported and the
// opening succeeds. Of a microphone name just the first word is looked for, so " usb headset"
// becomes "usb" and a name of blanks has nothing to look for.
TEST_F(NativeProviderTest, OtherArgumentsAndTheirRefusals) {
  struct Case {
    std::vector<std::string> pairs;
    int status;
    const char *message;
  } cases[] = {
      {{"audio.native.InputPortBehavior", "sometimes"}, VOXIRA_VALUE_NOT_ALLOWABLE, "\"sometimes\" is not a valid input port behavior value.\n"},
      {{"audio.native.OutputPortBehavior", "never"}, VOXIRA_VALUE_NOT_ALLOWABLE, "\"never\" is not a valid output port behavior value.\n"},
      {{"audio.OutputVolume", "loud"}, VOXIRA_VALUE_NOT_ALLOWABLE, "value for OutputVolume (\"loud\") must be an integer 0-255\n"},
      {{"audio.InputVolume", "300"}, VOXIRA_VALUE_NOT_ALLOWABLE, "Invalid InputVolume of \"300\". Must be between 0 and 255\n"},
      {{"audio.native.microphone", "   "}, VOXIRA_VALUE_NOT_ALLOWABLE, "value for audio.native.microphone (\"   \") not found!\n"},
      {{"audio.native.degrade_gracefully", "yes"}, VOXIRA_VALUE_MUST_BE_INT, "value for degrade_gracefully (\"yes\") must be an integer\n"},
      {{"audio.native.control_input_volume", "on"}, VOXIRA_VALUE_MUST_BE_INT, "value for control_input_volume (\"on\") must be an integer\n"},
      {{"audio.native.Whatever", "1"}, VOXIRA_OK, "unknown other_arg \"audio.native.Whatever\"\n"},
      {{"audio.native.microphone", " usb headset"}, VOXIRA_OK, "Looking for microphone (\"usb\")\n"},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    int status = Open(c.pairs);
    capture.Stop();
    EXPECT_EQ(status, c.status) << c.pairs[0];
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << c.pairs[0] << "\n" << capture.err();
    if (provider_ != nullptr) {
      AudioProviderTerminate(provider_);
      provider_ = nullptr;
    }
  }
}

TEST_F(NativeProviderTest, CandidatesAreTriedInOrderPastRefusedFormats) {
  // Init itself with a family of formats: the negotiation of the handle would narrow it first.
  device_->refused_formats = {{16000, 16}};
  // Being local, this provider is destroyed at the end of the test body, before TearDown removes
  // the fake device it uses.
  AudioProviderInfoNative native;
  // A zero field leaves the choice to the provider: the rate is fixed at 16000 while width and
  // encoding stay open, so there is more than one candidate to try.
  AudioFormat wanted{16000, 0, 0};
  ASSERT_EQ(native.Init("", &wanted, nullptr), VOXIRA_OK);
  // Stops the test here if fewer than two openings were tried, since the next lines index the
  // first two.
  ASSERT_GE(device_->input_opens.size(), 2u);
  EXPECT_EQ(device_->input_opens[0].bits_per_sample, 16);
  EXPECT_EQ(device_->input_opens[1].bits_per_sample, 8);
  EXPECT_EQ(device_->input_opens[1].sampling_rate, 16000);
  AudioFormat opened{};
  native.GetFormat(&opened);
  // The device refuses by rate and width alone, so after the 16-bit attempt the next candidate at
  // the same rate is 8-bit mu-law, and that is the format the provider then reports.
  AudioFormat mulaw{16000, 8, AUDIO_ENCODING_MULAW};
  EXPECT_TRUE(AudioFormatsAreIdentical(&opened, &mulaw));
}

// Refusing both widths at 16000 Hz uses up the candidates. That gives the format status, not the
// device error, and neither direction may be left open by the attempts.
TEST_F(NativeProviderTest, NoCandidateLeftIsFormatNotSupported) {
  device_->refused_formats = {{16000, 16}, {16000, 8}};
  EXPECT_EQ(Open({}, AudioFormat{16000, 0, 0}), VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED);
  EXPECT_FALSE(device_->input_open);
  EXPECT_FALSE(device_->output_open);
  // A format outside the provider's list never reaches the device.
  device_->input_opens.clear();
  // The list of openings was emptied just before, so finding it still empty proves that 44100 Hz
  // was turned down without asking the device.
  EXPECT_EQ(Open({}, AudioFormat{44100, 16, AUDIO_ENCODING_LINEAR}), VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED);
  EXPECT_TRUE(device_->input_opens.empty());
}

// A device that fails differs from one that refuses a format: the status is VOXIRA_AUDIO_ERROR,
// and stderr carries a general line followed by the device's own error text.
TEST_F(NativeProviderTest, ADeviceFailureEndsInit) {
  device_->input_open_result = AUDIO_PORT_ERROR;
  device_->error_text = "no such card";
  OutputCapture capture;
  EXPECT_EQ(Open(), VOXIRA_AUDIO_ERROR);
  capture.Stop();
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: OpenInputDevice: waveInOpen error!\nNON-FATAL ERROR: OpenInputDevice: no such card\n"),
            std::string::npos)
      << capture.err();
}

TEST_F(NativeProviderTest, UnopenedDirectionsAfterInitAndTheDeviceName) {
  device_->input_name = "Fake Card Capture";
  device_->output_name = "Fake Card Playback";
  // Together with the differing names this makes input and output look like two separate devices,
  // which is what brings up the Wave Mapper message.
  device_->output_id = 3;
  OutputCapture capture;
  ASSERT_EQ(Open(), VOXIRA_OK);
  capture.Stop();
  // With the default open-on-demand behavior the device is opened during Init only to settle the
  // format, and it is closed again before Init returns.
  EXPECT_FALSE(device_->input_open);
  EXPECT_FALSE(device_->output_open);
  char name[64];
  EXPECT_EQ(AudioProviderGetDevice(provider_, name, sizeof name), VOXIRA_OK);
  EXPECT_STREQ(name, "Fake Card Capture");
  // Five bytes hold "Fake" and the terminator: a buffer that is too small gets the part that fits,
  // still terminated, along with the error status.
  EXPECT_EQ(AudioProviderGetDevice(provider_, name, 5), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_STREQ(name, "Fake");
  EXPECT_NE(capture.err().find("Wave Mapper selected different input and output devices\n"), std::string::npos);
  EXPECT_NE(capture.err().find("The output device is \"Fake Card Playback\"\n"), std::string::npos);
}

// The counterpart of the default behavior: both directions stay open after Init, before any
// recording or playback has started.
TEST_F(NativeProviderTest, OpenRightAwayKeepsTheDevicesOpen) {
  ASSERT_EQ(Open({"audio.native.InputPortBehavior", "open-right-away", "audio.native.OutputPortBehavior",
                  "open-right-away"}),
            VOXIRA_OK);
  EXPECT_TRUE(device_->input_open);
  EXPECT_TRUE(device_->output_open);
}

TEST_F(NativeProviderTest, AHalfDuplexDriverForcesOpenOnDemand) {
  // Has to be set before Open, because the provider finds out during the opening whether the two
  // directions can be open together.
  device_->half_duplex = true;
  OutputCapture capture;
  ASSERT_EQ(Open({"audio.native.InputPortBehavior", "open-after-first-use", "audio.native.OutputPortBehavior",
                  "open-right-away"}),
            VOXIRA_OK);
  capture.Stop();
  EXPECT_NE(capture.err().find("Wav Out and Wav In cannot be  open at same time\n"), std::string::npos) << capture.err();
  EXPECT_NE(capture.err().find("Setting port behaviors to \"open-on-demand\"\n"), std::string::npos);
  // The requested behaviors are replaced, not refused: both directions become open-on-demand, so
  // that each gives the device up before the other needs it.
  EXPECT_TRUE(native().half_duplex());
  EXPECT_EQ(native().input_behavior(), NATIVE_OPEN_ON_DEMAND);
  EXPECT_EQ(native().output_behavior(), NATIVE_OPEN_ON_DEMAND);
  // The restriction also holds after the opening: the change is refused, and the next line shows
  // that the old behavior is kept.
  EXPECT_EQ(AudioProviderSetAttribute(provider_, "audio.native.OutputPortBehavior", "open-right-away"),
            VOXIRA_SET_VARIABLE_ERROR);
  EXPECT_EQ(Attribute("audio.native.OutputPortBehavior"), "0:open-on-demand");
  // Both directions still work one after the other.
  ExpectOneRecording(1600);
  // Playback can open the device only because the recording before it was stopped and its
  // direction closed.
  int descriptor = 0, polling = 0;
  EXPECT_EQ(AudioProviderStartPlayback(provider_, &descriptor, &polling), VOXIRA_OK);
}

TEST_F(NativeProviderTest, CaptureKeepsPartlyReadBuffersAndReturnsEmptiedOnes) {
  ASSERT_EQ(Open(), VOXIRA_OK);
  EXPECT_EQ(native().buffer_size(), 3200);  // 16 kHz, 16 bits, 0.1 s: 1600 samples
  device_->capture = Ramp(12000);
  int descriptor = 0, polling = 0;
  ASSERT_EQ(AudioProviderStartRecording(provider_, &descriptor, &polling), VOXIRA_OK);
  // There is no descriptor to wait on, so a caller has to poll, and the suggested interval is the
  // length of one chunk.
  EXPECT_EQ(descriptor, -1);
  EXPECT_EQ(polling, 100);
  // Starting hands all four buffers of the ring to the device.
  EXPECT_EQ(device_->QueuedInput(), 4);
  std::vector<int16_t> got;
  std::vector<int16_t> chunk(5000);
  int count = -1;
  // Nothing recorded yet.
  EXPECT_EQ(AudioProviderReadSamples(provider_, chunk.data(), 500, 2, &count), VOXIRA_OK);
  EXPECT_EQ(count, 0);
  // 100 ms fill exactly one buffer of 1600 samples. The first read below takes 500 of them and the
  // second asks for 2000 but gets the remaining 1100, since no other buffer is full yet.
  device_->Advance(100);
  for (auto [advance, ask, expect] : {std::tuple{0, 500, 500}, std::tuple{0, 2000, 1100}, std::tuple{150, 2000, 1600},
                                      std::tuple{50, 5000, 1600}}) {
    // 150 ms bring 2400 samples, one full buffer and half of the next, so the read gives 1600.
    // Another 50 ms complete that half-filled buffer, and the last read gives 1600 again.
    device_->Advance(advance);
    EXPECT_EQ(AudioProviderReadSamples(provider_, chunk.data(), ask, 2, &count), VOXIRA_OK);
    EXPECT_EQ(count, expect) << "advance " << advance << " ask " << ask;
    got.insert(got.end(), chunk.begin(), chunk.begin() + count);
  }
  // Every buffer went back to the device: four are queued again.
  EXPECT_EQ(device_->QueuedInput(), 4);
  // The reads add up to 4800 samples, which have to equal the start of the ramp without a gap or a
  // repeat.
  std::vector<int16_t> expected(device_->capture.begin(), device_->capture.begin() + static_cast<long>(got.size()));
  EXPECT_EQ(got, expected);
  // A second start during a recording is refused and does not disturb it, as the stop on the next
  // line still succeeds.
  EXPECT_EQ(AudioProviderStartRecording(provider_, &descriptor, &polling), VOXIRA_OUT_OF_SEQUENCE_CALL);
  EXPECT_EQ(AudioProviderStopRecording(provider_), VOXIRA_OK);
  EXPECT_FALSE(device_->input_open);
  OutputCapture capture;
  // Stopping when nothing is recording counts as a success and only leaves a message.
  EXPECT_EQ(AudioProviderStopRecording(provider_), VOXIRA_OK);
  capture.Stop();
  EXPECT_NE(capture.err().find("Not recording!\n"), std::string::npos);
}

TEST_F(NativeProviderTest, AFullRingWarnsThatSamplesMayBeLost) {
  ASSERT_EQ(Open(), VOXIRA_OK);
  device_->capture = Ramp(20000);
  int descriptor = 0, polling = 0;
  ASSERT_EQ(AudioProviderStartRecording(provider_, &descriptor, &polling), VOXIRA_OK);
  // At 16000 Hz this is 9600 samples, while four buffers of 1600 hold 6400, so the last 3200 find
  // no room.
  device_->Advance(600);  // six buffers' worth into a ring of four
  std::vector<int16_t> chunk(1600);
  int count = 0;
  // The capture begins after the device has run, so the warning it finds has to come from the read
  // itself.
  OutputCapture capture;
  EXPECT_EQ(AudioProviderReadSamples(provider_, chunk.data(), 1600, 2, &count), VOXIRA_OK);
  capture.Stop();
  EXPECT_EQ(count, 1600);
  EXPECT_NE(capture.err().find("WARNING: ReturnBufferToInputQueue: *** All the buffers are full.  Samples may be lost! ***\n"),
            std::string::npos)
      << capture.err();
  // The samples that came while the ring was full are lost; what was kept is in order.
  EXPECT_EQ(std::vector<int16_t>(chunk.begin(), chunk.end()), Ramp(1600));
}

TEST_F(NativeProviderTest, PlaybackFillsTheRingAndDrains) {
  ASSERT_EQ(Open(), VOXIRA_OK);
  // Runs from -5000 to 4999, so samples of both signs pass through playback.
  std::vector<int16_t> sound = Ramp(10000, -5000);
  int descriptor = 0, polling = 0;
  ASSERT_EQ(AudioProviderStartPlayback(provider_, &descriptor, &polling), VOXIRA_OK);
  EXPECT_EQ(polling, 100);
  int done = -1;
  OutputCapture capture;
  // Asking whether playback is done makes sense only once the end has been announced. Before that
  // the call is out of sequence, yet it still writes 0 to the result.
  EXPECT_EQ(AudioProviderQueryPlaybackDone(provider_, &done), VOXIRA_OUT_OF_SEQUENCE_CALL);
  capture.Stop();
  EXPECT_EQ(done, 0);
  EXPECT_NE(capture.err().find("IndicateAllSamplesWritten was not called!\n"), std::string::npos);
  int taken = 0;
  int count = 0;
  // Four buffers of 1600 take 6400 at once; the rest waits for the device.
  EXPECT_EQ(AudioProviderWriteSamples(provider_, sound.data(), 10000, 2, &count), VOXIRA_OK);
  EXPECT_EQ(count, 6400);
  taken += count;
  // A full ring is not an error: the call succeeds and takes nothing, and the caller is expected
  // to offer the same samples again later.
  EXPECT_EQ(AudioProviderWriteSamples(provider_, sound.data() + taken, 10000 - taken, 2, &count), VOXIRA_OK);
  EXPECT_EQ(count, 0);
  while (taken < 10000) {
    // Each 100 ms frees one buffer, so the remaining 3600 samples go in as 1600, 1600 and 400.
    device_->Advance(100);
    ASSERT_EQ(AudioProviderWriteSamples(provider_, sound.data() + taken, 10000 - taken, 2, &count), VOXIRA_OK);
    // Ends the test if nothing was taken, as the loop would otherwise run forever.
    ASSERT_GT(count, 0);
    taken += count;
  }
  EXPECT_EQ(AudioProviderIndicateAllSamplesWritten(provider_), VOXIRA_OK);
  EXPECT_EQ(AudioProviderQueryPlaybackDone(provider_, &done), VOXIRA_OK);
  // All samples are handed over, but 5200 of them still wait in the device, so playback is not
  // done yet.
  EXPECT_EQ(done, 0);
  // The waiting samples need 325 ms, so one second is more than enough to drain them.
  device_->Advance(1000);
  EXPECT_EQ(AudioProviderQueryPlaybackDone(provider_, &done), VOXIRA_OK);
  EXPECT_EQ(done, 1);
  // Exact equality also shows that the last buffer, filled with only 400 samples, is played
  // without padding.
  EXPECT_EQ(device_->played, sound);
  EXPECT_FALSE(device_->output_open);  // open-on-demand closes when done
}

TEST_F(NativeProviderTest, KillPlaybackAnswersTheTotalWritten) {
  ASSERT_EQ(Open(), VOXIRA_OK);
  std::vector<int16_t> sound = Ramp(3000);
  int descriptor = 0, polling = 0, count = 0, total = -1;
  ASSERT_EQ(AudioProviderStartPlayback(provider_, &descriptor, &polling), VOXIRA_OK);
  ASSERT_EQ(AudioProviderWriteSamples(provider_, sound.data(), 3000, 2, &count), VOXIRA_OK);
  // 50 ms play 800 of the 3000 samples. The kill drops the other 2200, but the total it answers
  // counts the samples written, not those heard.
  device_->Advance(50);
  EXPECT_EQ(AudioProviderKillPlayback(provider_, &total), VOXIRA_OK);
  EXPECT_EQ(total, 3000);
  EXPECT_EQ(device_->played.size(), 800u);
  EXPECT_EQ(device_->QueuedOutput(), 0);
  EXPECT_FALSE(device_->output_open);
  // A kill with nothing playing is harmless.
  EXPECT_EQ(AudioProviderKillPlayback(provider_, &total), VOXIRA_OK);
  // A failing reset is a device error.
  ASSERT_EQ(AudioProviderStartPlayback(provider_, &descriptor, &polling), VOXIRA_OK);
  device_->output_reset_result = AUDIO_PORT_ERROR;
  OutputCapture capture;
  EXPECT_EQ(AudioProviderKillPlayback(provider_, &total), VOXIRA_AUDIO_ERROR);
  capture.Stop();
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: KillPlaybck: the fake device failed\n"), std::string::npos) << capture.err();
  // Lets the device work again before TearDown terminates the provider, which is still in playback
  // here.
  device_->output_reset_result = AUDIO_PORT_OK;
}

// ---- Volumes, mixer, source, destination --------------------------------------------------------

TEST_F(NativeProviderTest, VolumesAreClampedAndScaledToTheMixer) {
  ASSERT_EQ(Open(), VOXIRA_OK);
  const int mic = native().microphone_control();
  // The control number is used as an index into the mixer values below, so a negative one has to
  // stop the test.
  ASSERT_GE(mic, 0);
  struct Case {
    int volume;
    unsigned mixer;
  } cases[] = {{300, 65280}, {-5, 0}, {64, 16384}, {255, 65280}};
  // A volume is limited to 0 to 255 and then multiplied by 256: 64 becomes 16384, while 300 is
  // first cut to 255 and becomes 65280.
  for (const Case &c : cases) {
    EXPECT_EQ(native().SetInputVolume(c.volume), VOXIRA_OK);
    EXPECT_EQ(device_->mixer_values[mic], c.mixer) << c.volume;
    EXPECT_EQ(native().SetOutputVolume(c.volume), VOXIRA_OK);
    EXPECT_EQ(device_->mixer_values[FakeAudioDevice::kWaveOutControl], c.mixer) << c.volume;
  }
  // A mixer value is read back by its upper eight bits; a mismatch is reported.
  device_->mixer_values[mic] = 0x4000;
  int volume = -1;
  OutputCapture capture;
  EXPECT_EQ(AudioProviderGetInputVolume(provider_, &volume), VOXIRA_OK);
  capture.Stop();
  // 0x4000 is 16384, and its upper eight bits give 64. The last volume set was 255, hence the
  // mismatch message, but the answer is what the mixer holds.
  EXPECT_EQ(volume, 64);
  EXPECT_NE(capture.err().find("The Wav device reported a volume of 64.  Expecting 255\n"), std::string::npos);
  device_->mixer_set_result = AUDIO_PORT_ERROR;
  EXPECT_EQ(AudioProviderSetOutputVolume(provider_, 10), VOXIRA_AUDIO_ERROR);
  device_->mixer_get_result = AUDIO_PORT_ERROR;
  EXPECT_EQ(AudioProviderGetOutputVolume(provider_, &volume), VOXIRA_AUDIO_ERROR);
}

TEST_F(NativeProviderTest, WithoutVolumeControlTheMixerIsNotTouched) {
  ASSERT_EQ(Open({"audio.native.control_input_volume", "0", "audio.InputVolume", "77"}), VOXIRA_OK);
  // Taken after the opening, so that mixer reads made by Init do not count.
  int gets = device_->mixer_gets;
  int volume = -1;
  EXPECT_EQ(AudioProviderGetInputVolume(provider_, &volume), VOXIRA_OK);
  EXPECT_EQ(volume, 77);
  EXPECT_EQ(AudioProviderSetInputVolume(provider_, 12), VOXIRA_OK);
  // The volume comes from the provider's own copy: it answers 77 from the argument, then the 12
  // just set.
  EXPECT_EQ(AudioProviderGetInputVolume(provider_, &volume), VOXIRA_OK);
  EXPECT_EQ(volume, 12);
  EXPECT_EQ(device_->mixer_gets, gets);
}

TEST_F(NativeProviderTest, WithoutAMixerVolumesAreNotSupported) {
  device_->has_mixer = false;
  // A volume argument does not make the opening fail when there is no mixer. The later volume
  // calls answer VOXIRA_NOT_IMPLEMENTED, as opposed to the VOXIRA_AUDIO_ERROR of a mixer that
  // fails.
  ASSERT_EQ(Open({"audio.InputVolume", "10"}), VOXIRA_OK);
  int volume = -1;
  EXPECT_EQ(AudioProviderSetInputVolume(provider_, 10), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_EQ(AudioProviderGetInputVolume(provider_, &volume), VOXIRA_NOT_IMPLEMENTED);
  EXPECT_EQ(AudioProviderSetOutputVolume(provider_, 10), VOXIRA_NOT_IMPLEMENTED);
  // Recording still opens the device, also without degrading gracefully.
  AudioProviderTerminate(provider_);
  provider_ = nullptr;
  ASSERT_EQ(Open({"audio.native.degrade_gracefully", "0"}), VOXIRA_OK);
  int descriptor = 0, polling = 0;
  EXPECT_EQ(AudioProviderStartRecording(provider_, &descriptor, &polling), VOXIRA_OK);
}

TEST_F(NativeProviderTest, TheMicrophoneLineIsChosenByName) {
  // In this table 2 means the last microphone and is turned into source 3 below, because the line
  // input between the microphones also takes up an index.
  struct Case {
    const char *microphone;
    int control;
  } cases[] = {{"usb headset", 1}, {"xyz", 2}, {"REALTEK", 0}};
  for (const Case &c : cases) {
    // Every case starts from a new fake device, so the pointer is renewed before the lines are
    // set, and both happen before Open chooses among them.
    device_ = &mivra_test::InstallFakeAudio();
    device_->capture_lines = {
        {AUDIO_MIXER_SRC_MICROPHONE, "Realtek Mic", "Mic", 1, true},
        {AUDIO_MIXER_SRC_MICROPHONE, "Front Mic", "USB Mic", 1, true},
        {0x1005, "Line In", "Line", 1, true},
        {AUDIO_MIXER_SRC_MICROPHONE, "Rear Mic", "Rear", 1, true},
    };
    // The line control ids are the source indices: the last microphone is source 3.
    int expected = c.control == 2 ? 3 : c.control;
    ASSERT_EQ(Open({"audio.native.microphone", c.microphone}), VOXIRA_OK) << c.microphone;
    // The search ignores case and looks at both names of a line: "usb" finds "USB Mic" at 1 and
    // "REALTEK" finds "Realtek Mic" at 0. When nothing matches, as with "xyz", the last microphone
    // is taken.
    EXPECT_EQ(native().microphone_control(), expected) << c.microphone;
    AudioProviderTerminate(provider_);
    provider_ = nullptr;
  }
}

TEST_F(NativeProviderTest, AMicrophoneWithoutVolumeSwitchesInputControlOff) {
  // The only microphone has no volume control. The opening still succeeds, and just the input side
  // stops controlling volume while the output side keeps it.
  device_->capture_lines = {{AUDIO_MIXER_SRC_MICROPHONE, "Mic", "Mic", 1, false}};
  OutputCapture capture;
  ASSERT_EQ(Open(), VOXIRA_OK);
  capture.Stop();
  EXPECT_NE(capture.err().find("Couldn't initialize input volume settings, not using!\n"), std::string::npos);
  EXPECT_EQ(Attribute("audio.native.control_input_volume"), "0:0");
  EXPECT_EQ(Attribute("audio.native.control_output_volume"), "0:1");
}

TEST_F(NativeProviderTest, SourceAndDestination) {
  ASSERT_EQ(Open(), VOXIRA_OK);
  char text[32];
  EXPECT_EQ(AudioProviderGetInputSource(provider_, text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "mic");
  EXPECT_EQ(AudioProviderSetInputSource(provider_, "line"), VOXIRA_OK);
  EXPECT_EQ(AudioProviderGetInputSource(provider_, text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "line");
  OutputCapture capture;
  // An unknown source is refused with a message, whereas "line" above is accepted and read back.
  EXPECT_EQ(AudioProviderSetInputSource(provider_, "foo"), VOXIRA_VALUE_NOT_ALLOWABLE);
  EXPECT_EQ(AudioProviderSetOutputDestination(provider_, "headphone"), VOXIRA_VALUE_NOT_ALLOWABLE);
  EXPECT_EQ(AudioProviderSetOutputDestination(provider_, "ears"), VOXIRA_VALUE_NOT_ALLOWABLE);
  capture.Stop();
  EXPECT_NE(capture.err().find("Unknown value 'foo' (can only be 'mic')\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: APN_SetOutputDest: Win32 native audio provider currently supports only speaker"),
            std::string::npos);
  EXPECT_NE(capture.err().find("Unknown value 'ears' (must be 'speaker')\n"), std::string::npos);
  EXPECT_EQ(AudioProviderGetOutputDestination(provider_, text, sizeof text), VOXIRA_OK);
  // A refusal does not always leave the destination as it was: "headphone" is refused but
  // remembered, while the unknown "ears" does not replace it.
  EXPECT_STREQ(text, "headphone");
  EXPECT_EQ(AudioProviderGetOutputDestination(provider_, text, 4), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_STREQ(text, "hea");
  EXPECT_EQ(AudioProviderSetOutputDestination(provider_, "speaker"), VOXIRA_OK);
}

// ---- Attributes --------------------------------------------------------------------------------

TEST_F(NativeProviderTest, GetAttributeTable) {
  ASSERT_EQ(Open({"audio.InputVolume", "33"}), VOXIRA_OK);
  // Small sizes check the cut: 3 bytes leave "0." and 8 bytes leave "16K-16b", each with its
  // terminator. An unknown name answers an error and an empty text.
  struct Case {
    const char *name;
    int size;
    const char *answer;
  } cases[] = {
      {"audio.native.InputChunkSeconds", 64, "0:0.10"},
      {"audio.native.InputChunkSeconds", 3, "21:0."},
      {"audio.native.input_volume_error", 64, "0:0"},
      {"audio.native.output_source_error", 64, "0:0"},
      {"audio.InputVolume", 64, "0:33"},
      {"audio.InputVolume", 2, "21:3"},
      {"audio.OutputVolume", 64, "0:64"},
      {"audio.native.degrade_gracefully", 64, "0:1"},
      {"audio.native.InputPortBehavior", 64, "0:open-on-demand"},
      {"audio.Format", 64, "0:16K-16bit-linear"},
      {"audio.Format", 8, "21:16K-16b"},
      {"audio.Device", 64, "0:Fake Input"},
      {"audio.native.Nothing", 64, "39:"},
  };
  for (const Case &c : cases) EXPECT_EQ(Attribute(c.name, c.size), c.answer) << c.name << " " << c.size;
}

TEST_F(NativeProviderTest, SetAttributeTable) {
  ASSERT_EQ(Open(), VOXIRA_OK);
  // The rows run in order on one provider, so accepted values stay in force and are read back
  // after the loop. The statuses are finer than at the opening, where a chunk length of 1.5 is
  // merely not allowable but here is too large.
  struct Case {
    const char *name;
    const char *value;
    int status;
    const char *message;  // "" for none at all
  } cases[] = {
      {"audio.Format", "8K", VOXIRA_PARAM_SETABLE_ONLY_AT_INIT, ""},
      {"audio.Device", "hw:0", VOXIRA_PARAM_READ_ONLY, "audio.Device parameter is not settable on this platform\n"},
      {"audio.native.InputChunkSeconds", "abc", VOXIRA_VALUE_MUST_BE_FLOAT, "value for InputChunkSeconds (\"abc\") must be a float\n"},
      {"audio.native.InputChunkSeconds", "1.5", VOXIRA_VALUE_TOO_LARGE, "value for InputChunkSeconds (\"1.5\") must be less than 1.0\n"},
      {"audio.native.InputChunkSeconds", "0", VOXIRA_VALUE_TOO_SMALL, "must be at least 0.001"},
      {"audio.OutputVolume", "x", VOXIRA_VALUE_MUST_BE_INT, "value for OutputVolume (\"x\") must be an integer 0-255\n"},
      {"audio.InputVolume", "256", VOXIRA_VALUE_NOT_ALLOWABLE, "Invalid InputVolume of \"256\". Must be between 0 and 255\n"},
      {"audio.native.control_output_volume", "?", VOXIRA_VALUE_MUST_BE_INT, "value for control_output_volume (\"?\") must be an integer\n"},
      {"audio.native.bogus", "1", VOXIRA_UNKNOWN_PARAMETER, "unknown parameter \"audio.native.bogus\"\n"},
      {"audio.InputSource", "line", VOXIRA_OK, ""},
      {"audio.OutputVolume", "200", VOXIRA_OK, ""},
      {"audio.native.InputPortBehavior", "open-after-first-use", VOXIRA_OK, ""},
      {"audio.native.OutputPortBehavior", "whenever", VOXIRA_OK, ""},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(AudioProviderSetAttribute(provider_, c.name, c.value), c.status) << c.name << "=" << c.value;
    capture.Stop();
    if (c.message[0] == '\0') {
      // An empty message needs its own comparison, because searching for an empty string succeeds
      // in any output.
      EXPECT_EQ(capture.err(), "") << c.name;
    } else {
      EXPECT_NE(capture.err().find(c.message), std::string::npos) << c.name << "\n" << capture.err();
    }
  }
  EXPECT_EQ(Attribute("audio.OutputVolume"), "0:200");
  // A behavior word that is not known is refused at the opening, but here it is accepted without a
  // message and reads back as "unknown-behavior".
  EXPECT_EQ(Attribute("audio.native.OutputPortBehavior"), "0:unknown-behavior");
  EXPECT_EQ(Attribute("audio.native.InputPortBehavior"), "0:open-after-first-use");
}

TEST_F(NativeProviderTest, ChunkSecondsReallocateOnlyWhileIdle) {
  ASSERT_EQ(Open(), VOXIRA_OK);
  EXPECT_EQ(AudioProviderSetAttribute(provider_, "audio.native.InputChunkSeconds", "0.2"), VOXIRA_OK);
  // 0.2 s at 16000 Hz are 3200 samples of two bytes. The buffers are replaced at once, without
  // opening the provider again.
  EXPECT_EQ(native().buffer_size(), 6400);
  EXPECT_EQ(Attribute("audio.native.InputChunkSeconds"), "0:0.20");
  int descriptor = 0, polling = 0;
  ASSERT_EQ(AudioProviderStartRecording(provider_, &descriptor, &polling), VOXIRA_OK);
  EXPECT_EQ(polling, 200);
  // The device holds the buffers now.
  EXPECT_EQ(AudioProviderSetAttribute(provider_, "audio.native.InputChunkSeconds", "0.1"), VOXIRA_OUT_OF_SEQUENCE_CALL);
  // The refused change must leave the old size in place, since the device is still filling those
  // buffers.
  EXPECT_EQ(native().buffer_size(), 6400);
  // Stopping takes the buffers back from the device, which is what allows the later change to 0.1
  // s.
  ASSERT_EQ(AudioProviderStopRecording(provider_), VOXIRA_OK);
  ExpectOneRecording(3200);  // one buffer of 0.2 s
  EXPECT_EQ(AudioProviderSetAttribute(provider_, "audio.native.InputChunkSeconds", "0.1"), VOXIRA_OK);
  EXPECT_EQ(native().buffer_size(), 3200);
}

// A name that does not pass as plain does not fail the opening: it is replaced by "default" with a
// warning. Even a trailing blank is enough, as in "hw:0,0 ". An empty name also becomes "default",
// but without a warning.
TEST_F(NativeProviderTest, OnlyPlainDeviceNamesReachTheDevice) {
  struct Case {
    const char *name;
    const char *opened;
    bool warns;
  } cases[] = {
      {"file:out.raw", "default", true}, {"|cat", "default", true},  {"plug:{type file file /tmp/x}", "default", true},
      {"hw:0,0", "hw:0,0", false},       {"default", "default", false}, {"", "default", false},
      {"null", "null", false},           {"plughw:1", "plughw:1", false}, {"hw:0,0 ", "default", true},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    ASSERT_EQ(Open({}, k16k, c.name), VOXIRA_OK) << c.name;
    capture.Stop();
    EXPECT_EQ(device_->device, c.opened) << c.name;
    EXPECT_EQ(capture.err().find("is not a plain device name; using \"default\"") != std::string::npos, c.warns)
        << c.name;
    AudioProviderTerminate(provider_);
    provider_ = nullptr;
  }
  // The same holds for the device given among the arguments.
  ASSERT_EQ(Open({"audio.Device", "|rm -rf /"}), VOXIRA_OK);
  EXPECT_EQ(device_->device, "default");
}

TEST_F(NativeProviderTest, DestructionRestoresTheVolumesFoundAtOpening) {
  // Written as a number because the volumes have to be set before the opening, when there is no
  // provider to ask for its microphone control.
  const int mic = 0;
  // The mixer has to hold these values before Open, which remembers them before it applies the
  // volumes from the arguments.
  device_->mixer_values[mic] = 200 * 256;
  device_->mixer_values[FakeAudioDevice::kWaveOutControl] = 150 * 256;
  ASSERT_EQ(Open({"audio.InputVolume", "10", "audio.OutputVolume", "20"}), VOXIRA_OK);
  EXPECT_EQ(device_->mixer_values[mic], 10u * 256);
  EXPECT_EQ(device_->mixer_values[FakeAudioDevice::kWaveOutControl], 20u * 256);
  AudioProviderTerminate(provider_);
  provider_ = nullptr;
  // Termination writes back what was found, 200 * 256 = 51200 for the microphone, in place of the
  // 2560 set by the argument.
  EXPECT_EQ(device_->mixer_values[mic], 200u * 256);
  EXPECT_EQ(device_->mixer_values[FakeAudioDevice::kWaveOutControl], 150u * 256);
}

}  // namespace
