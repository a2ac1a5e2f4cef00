#pragma once
// A sound device for tests of the native audio provider: a manual clock, scripted capture,
// injected faults and a mixer with named lines. InstallFakeAudio puts it behind the platform's
// port factory, so every native provider opened afterwards uses it.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_port.h"

namespace mivra_test {

struct FakeMixerLine {
  int type = AUDIO_MIXER_SRC_MICROPHONE;
  std::string name;
  std::string short_name;
  int controls = 1;
  bool has_volume = true;
};

struct FakeAudioDevice {
  // ---- What the device does ----
  std::vector<int16_t> capture;  // recorded in order; silence once it runs out
  std::set<std::pair<int, int>> refused_formats;  // (rate, bits) that an open refuses as a bad format
  bool half_duplex = false;  // opening a direction while the other is open answers "allocated"
  int input_open_result = AUDIO_PORT_OK;  // forced result of every input (output) open
  int output_open_result = AUDIO_PORT_OK;
  int input_reset_result = AUDIO_PORT_OK;
  int output_reset_result = AUDIO_PORT_OK;
  std::string error_text = "the fake device failed";
  std::string input_name = "Fake Input";
  std::string output_name = "Fake Input";
  int input_id = 0;
  int output_id = 0;
  bool has_mixer = true;
  std::vector<FakeMixerLine> capture_lines{{AUDIO_MIXER_SRC_MICROPHONE, "Mic", "Mic", 1, true}};
  bool has_wave_out = true;
  int mixer_set_result = AUDIO_PORT_OK;
  int mixer_get_result = AUDIO_PORT_OK;

  // ---- What was done to it ----
  std::vector<AudioPortFormat> input_opens;  // formats of every input (output) open tried
  std::vector<AudioPortFormat> output_opens;
  bool input_open = false;
  bool output_open = false;
  bool recording = false;
  std::vector<int16_t> played;
  std::map<int, unsigned> mixer_values;  // control id -> value; wave-out is kWaveOutControl
  int mixer_gets = 0;
  int mixer_sets = 0;
  std::string device;  // the device name the factory was asked for

  static constexpr int kWaveOutControl = 100;

  // Moves the clock on: capture fills, and playback plays, the given time's worth of samples.
  void Advance(int milliseconds);
  // Buffers the device holds now.
  int QueuedInput() const;
  int QueuedOutput() const;

  // ---- Internal to the fake ports ----
  AudioPortFormat input_format{0, 0};
  AudioPortFormat output_format{0, 0};
  std::vector<AudioPortBuffer *> input_queue;
  std::vector<std::pair<AudioPortBuffer *, int>> output_queue;  // buffer and bytes played
  std::size_t capture_position = 0;
};

// Installs a fresh device behind the port factory and returns it; it lives until the next
// install or RemoveFakeAudio.
FakeAudioDevice &InstallFakeAudio();
void RemoveFakeAudio();

}  // namespace mivra_test
