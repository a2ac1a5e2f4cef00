// The audio port's backends on their own: the device-name check, ALSA's "null" device and a
// file-backed ALSA device in a process of its own, and the file loopback.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio_port.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace {

TEST(AudioDeviceNames, OnlyPlainNamesAreAllowed) {
  // The allowed forms are a few fixed names, or a known prefix with a card number and, for some,
  // one device number. Anything else is refused: other plugins, missing or extra numbers, a
  // trailing space, another case, or a number as long as 99999.
  struct Case {
    const char *name;
    bool allowed;
  } cases[] = {
      {"default", true},       {"null", true},          {"sysdefault", true},   {"sysdefault:0", true},
      {"hw:0", true},          {"hw:0,0", true},        {"hw:12,3", true},      {"plughw:1", true},
      {"plughw:1,0", true},    {"dsnoop:0", true},      {"dmix:2", true},       {"file:out.raw", false},
      {"|cat", false},         {"plug:{type file}", false}, {"hw:", false},     {"hw:0,", false},
      {"hw:a", false},         {"hw:0,0,0", false},     {"default ", false},    {"Default", false},
      {"plug:hw:0", false},    {"dmix:0,1", false},     {"hw:-1", false},       {"", false},
      {"hw:0;rm", false},      {"sysdefault:CARD=x", false}, {"hw:99999", false},
  };
  for (const Case &c : cases) EXPECT_EQ(platform_audio_device_name_allowed(c.name), c.allowed) << c.name;
  EXPECT_FALSE(platform_audio_device_name_allowed(nullptr));
}

// Polls until the buffer is done, a bounded number of times.
bool PollUntilDone(WavePort &port, AudioPortBuffer &buffer) {
  // The bound turns a device that never finishes into a failed test instead of one that hangs.
  for (int i = 0; i < 200000 && !buffer.done; ++i) port.Poll();
  return buffer.done;
}

TEST(AlsaPort, TheNullDeviceCapturesSilencePlaysDrainsAndKills) {
  AudioPorts ports = platform_alsa_audio_ports("null");
  AudioPortFormat format{8000, 16};
  int result = ports.input->Open(format, 800, 4);
  ASSERT_EQ(result, AUDIO_PORT_OK) << "ALSA's null device did not open: " << ports.input->LastErrorText();
  // The buffer starts as 0x55, so the zeros found later were written by the capture. Its 1600
  // bytes hold 800 samples of 16 bits.
  std::vector<char> data(1600, 0x55);
  AudioPortBuffer buffer;
  buffer.data = data.data();
  buffer.length = 1600;
  ASSERT_EQ(ports.input->Prepare(&buffer), AUDIO_PORT_OK);
  ASSERT_EQ(ports.input->Queue(&buffer), AUDIO_PORT_OK);
  ASSERT_EQ(ports.input->Start(), AUDIO_PORT_OK);
  ASSERT_TRUE(PollUntilDone(*ports.input, buffer));
  EXPECT_EQ(buffer.bytes_recorded, 1600);
  for (char byte : data) ASSERT_EQ(byte, 0);
  EXPECT_EQ(ports.input->Reset(), AUDIO_PORT_OK);
  EXPECT_EQ(ports.input->Close(), AUDIO_PORT_OK);

  ASSERT_EQ(ports.output->Open(format, 800, 4), AUDIO_PORT_OK) << ports.output->LastErrorText();
  std::vector<char> sound(1600, 0x21);
  AudioPortBuffer first, second;
  // Both buffers are queued before the first Poll, so the second one has to wait behind the first.
  // They can share the sound data because playback only reads it.
  for (AudioPortBuffer *b : {&first, &second}) {
    b->data = sound.data();
    b->length = 1600;
    ASSERT_EQ(ports.output->Prepare(b), AUDIO_PORT_OK);
    ASSERT_EQ(ports.output->Queue(b), AUDIO_PORT_OK);
  }
  // Drained: both buffers come back done.
  ASSERT_TRUE(PollUntilDone(*ports.output, first));
  ASSERT_TRUE(PollUntilDone(*ports.output, second));
  // Killed: a queued buffer is done at once.
  AudioPortBuffer third;
  third.data = sound.data();
  third.length = 1600;
  ports.output->Prepare(&third);
  ASSERT_EQ(ports.output->Queue(&third), AUDIO_PORT_OK);
  // There is no Poll between queuing the third buffer and checking it, so it can't depend on
  // playback having finished.
  EXPECT_EQ(ports.output->Reset(), AUDIO_PORT_OK);
  EXPECT_TRUE(third.done);
  EXPECT_EQ(ports.output->Close(), AUDIO_PORT_OK);
}

TEST(AlsaPort, AMissingDeviceFailsToOpen) {
  // Getting the ports succeeds even though the device doesn't exist; the error appears only when
  // the input is opened, along with a text that explains it.
  AudioPorts ports = platform_alsa_audio_ports("hw:97");
  EXPECT_NE(ports.input->Open(AudioPortFormat{8000, 16}, 800, 4), AUDIO_PORT_OK);
  EXPECT_FALSE(ports.input->LastErrorText().empty());
}

}  // namespace

namespace {

TEST(LoopbackList, EntriesOfTheListText) {
  // Lines are trimmed and blank ones skipped, with either line ending, but spaces inside a file
  // name stay. A pause runs from 0 to 3600000 milliseconds, which is one hour, and must be digits
  // alone. Without its leading dash, "pause:10" is just a file name.
  struct Case {
    const char *text;
    bool ok;
    std::vector<std::pair<std::string, int>> items;  // file, pause
    const char *bad;
  } cases[] = {
      {"a.wav\nb.wav\n", true, {{"a.wav", 0}, {"b.wav", 0}}, ""},
      {"  a b.wav \r\n\r\n\t-pause:250\r\nlast", true, {{"a b.wav", 0}, {"", 250}, {"last", 0}}, ""},
      {"", true, {}, ""},
      {"\n\n \n", true, {}, ""},
      {"-pause:0", true, {{"", 0}}, ""},
      {"-pause:3600000", true, {{"", 3600000}}, ""},
      {"-pause:3600001", false, {}, "-pause:3600001"},
      {"a.wav\n-pause:-1\n", false, {}, "-pause:-1"},
      {"-pause:", false, {}, "-pause:"},
      {"-pause:12ms", false, {}, "-pause:12ms"},
      {"-pause:99999999999999", false, {}, "-pause:99999999999999"},
      {"pause:10", true, {{"pause:10", 0}}, ""},
  };
  for (const Case &c : cases) {
    std::vector<AudioLoopbackItem> items;
    std::string bad;
    EXPECT_EQ(platform_parse_loopback_list(c.text, &items, &bad), c.ok) << c.text;
    // For a refused text only the offending entry is compared, so nothing is promised about the
    // items parsed before it.
    if (!c.ok) {
      EXPECT_EQ(bad, c.bad) << c.text;
      continue;
    }
    std::vector<std::pair<std::string, int>> got;
    for (const AudioLoopbackItem &item : items) got.emplace_back(item.file, item.pause_ms);
    EXPECT_EQ(got, c.items) << c.text;
  }
}

// Reading files is the caller's part: these stand-ins make silence of any length.
int16_t *NoRead(const char *, int *, int *) { return nullptr; }
// NoRead never hands out samples, so there is nothing to release.
void NoRelease(int16_t *) {}
int NoWrite(const char *, const int16_t *, int, int) { return -1; }

TEST(LoopbackPort, AnInputOfMoreThanAnHourIsRefused) {
  mivra_test::TempDir dir;
  // Each pause is valid by itself; together they come to 3600001 milliseconds, one over the limit,
  // so it is the sum that Open refuses.
  dir.Write("input.list", "-pause:3600000\n-pause:1\n");
  AudioPorts ports = platform_loopback_audio_ports(dir.path().string(), AudioLoopbackFiles{NoRead, NoRelease, NoWrite});
  EXPECT_EQ(ports.input->Open(AudioPortFormat{8000, 16}, 800, 4), AUDIO_PORT_ERROR);
  EXPECT_NE(ports.input->LastErrorText().find("longer than an hour"), std::string::npos);
  // The same port is opened again after its failure, and it must read the list anew. Exactly one
  // hour is still accepted.
  dir.Write("input.list", "-pause:3600000\n");
  EXPECT_EQ(ports.input->Open(AudioPortFormat{8000, 16}, 800, 4), AUDIO_PORT_OK);
  // Playback that cannot write its file says so when the output closes.
  ASSERT_EQ(ports.output->Open(AudioPortFormat{8000, 16}, 800, 4), AUDIO_PORT_OK);
  int16_t samples[4] = {1, 2, 3, 4};
  AudioPortBuffer buffer;
  buffer.data = reinterpret_cast<char *>(samples);
  buffer.length = sizeof samples;
  // The loopback output takes the buffer and marks it done at once, with no polling. NoWrite's
  // failure therefore can't be seen here and is reported by Close.
  ASSERT_EQ(ports.output->Queue(&buffer), AUDIO_PORT_OK);
  EXPECT_TRUE(buffer.done);
  EXPECT_EQ(ports.output->Close(), AUDIO_PORT_ERROR);
  EXPECT_NE(ports.output->LastErrorText().find("cannot write the waveform file"), std::string::npos);
}

}  // namespace
