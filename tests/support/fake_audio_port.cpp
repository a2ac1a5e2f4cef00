/*
 * Simulates a sound device in memory, with time that moves only when a test advances it.
 * Installing creates the one shared device and registers a factory, whose wave and mixer ports all
 * act on that device's public state. Callers queue buffers through the ports; advancing time fills
 * input buffers from the canned capture, drains output buffers into the played samples and marks
 * finished ones done. The ports hold plain pointers to the device, so they must not be used once
 * it is removed or replaced.
 */
#include "support/fake_audio_port.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace mivra_test {

namespace {

std::unique_ptr<FakeAudioDevice> g_device;

int BytesPerSample(const AudioPortFormat &format) { return format.bits_per_sample / 8; }

// One class serves both directions; the flag given at construction picks which half of the
// device's state each call touches.
class FakeWave : public WavePort {
 public:
  FakeWave(FakeAudioDevice *device, bool input) : device_(device), input_(input) {}

  // The attempt is logged before any check, so refused opens are listed too. A forced result wins
  // over a refused format, and that over the half-duplex rule; a failure leaves the open flag and
  // the current format unchanged.
  int Open(const AudioPortFormat &format, int, int) override {
    (input_ ? device_->input_opens : device_->output_opens).push_back(format);
    int forced = input_ ? device_->input_open_result : device_->output_open_result;
    if (forced != AUDIO_PORT_OK) return Fail(forced, device_->error_text);
    if (device_->refused_formats.count({format.sampling_rate, format.bits_per_sample})) {
      return Fail(AUDIO_PORT_BAD_FORMAT, "format refused");
    }
    bool other_open = input_ ? device_->output_open : device_->input_open;
    // In half-duplex mode the direction opened first keeps the device until it is closed.
    if (device_->half_duplex && other_open) return Fail(AUDIO_PORT_ALLOCATED, "allocated");
    (input_ ? device_->input_open : device_->output_open) = true;
    (input_ ? device_->input_format : device_->output_format) = format;
    return AUDIO_PORT_OK;
  }

  int Close() override {
    (input_ ? device_->input_open : device_->output_open) = false;
    if (input_) device_->recording = false;
    Drop();
    return AUDIO_PORT_OK;
  }

  int GetId(int *id) override {
    *id = input_ ? device_->input_id : device_->output_id;
    return AUDIO_PORT_OK;
  }

  std::string ProductName() override { return input_ ? device_->input_name : device_->output_name; }

  // Only the pointer is kept, so the buffer must stay alive until it is marked done. An output
  // entry also carries the byte offset played so far, starting at 0.
  int Queue(AudioPortBuffer *buffer) override {
    if (!(input_ ? device_->input_open : device_->output_open)) return Fail(AUDIO_PORT_ERROR, "not open");
    buffer->done = false;
    if (input_) {
      buffer->bytes_recorded = 0;
      device_->input_queue.push_back(buffer);
    } else {
      device_->output_queue.emplace_back(buffer, 0);
    }
    return AUDIO_PORT_OK;
  }

  int Start() override {
    // No data moves here. Input is filled only while this flag is set, whereas output plays as
    // soon as it is open.
    device_->recording = true;
    return AUDIO_PORT_OK;
  }

  int Reset() override {
    int forced = input_ ? device_->input_reset_result : device_->output_reset_result;
    // A forced failure returns before anything changes: queued buffers stay queued and recording
    // goes on.
    if (forced != AUDIO_PORT_OK) return Fail(forced, device_->error_text);
    if (input_) device_->recording = false;
    Drop();
    return AUDIO_PORT_OK;
  }

  void Poll() override {}

 private:
  // Hands every queued buffer back by marking it done, even if it is unfinished; an input buffer
  // keeps the byte count it had reached.
  void Drop() {
    if (input_) {
      for (AudioPortBuffer *b : device_->input_queue) b->done = true;
      device_->input_queue.clear();
    } else {
      for (auto &entry : device_->output_queue) entry.first->done = true;
      device_->output_queue.clear();
    }
  }

  FakeAudioDevice *device_;
  bool input_;
};

// Presents two destinations: 0 is the speakers with at most one wave source, the other holds the
// capture lines set by the test.
class FakeMixer : public MixerPort {
 public:
  explicit FakeMixer(FakeAudioDevice *device) : device_(device) {}
  int DeviceCount() override { return device_->has_mixer ? 1 : 0; }
  int Open() override { return device_->has_mixer ? AUDIO_PORT_OK : AUDIO_PORT_NO_DEVICE; }
  void Close() override {}
  int DestinationCount(int *count) override {
    *count = 2;
    return AUDIO_PORT_OK;
  }
  int GetDestination(int destination, AudioMixerLine *line) override {
    *line = AudioMixerLine{};
    if (destination == 0) {
      line->type = AUDIO_MIXER_DST_SPEAKERS;
      line->sources = device_->has_wave_out ? 1 : 0;
    } else {
      line->type = AUDIO_MIXER_DST_WAVEIN;
      line->sources = static_cast<int>(device_->capture_lines.size());
    }
    return AUDIO_PORT_OK;
  }
  int GetSource(int destination, int source, AudioMixerLine *line) override {
    *line = AudioMixerLine{};
    if (destination == 0) {
      line->type = AUDIO_MIXER_SRC_WAVEOUT;
      line->name = line->short_name = "Wave";
      line->controls = 1;
      return AUDIO_PORT_OK;
    }
    const FakeMixerLine &fake = device_->capture_lines.at(static_cast<std::size_t>(source));
    line->type = fake.type;
    line->name = fake.name;
    line->short_name = fake.short_name;
    line->controls = fake.controls;
    return AUDIO_PORT_OK;
  }
  int FindVolumeControl(int destination, int source, int *control) override {
    if (destination == 0) {
      *control = FakeAudioDevice::kWaveOutControl;
      return AUDIO_PORT_OK;
    }
    // A capture line's control number is simply its source index, which is also the key under
    // which its value is stored.
    if (!device_->capture_lines.at(static_cast<std::size_t>(source)).has_volume) return AUDIO_PORT_NO_DEVICE;
    *control = source;
    return AUDIO_PORT_OK;
  }
  int GetValue(int control, unsigned *value) override {
    // Calls are counted even when a forced result makes them fail.
    ++device_->mixer_gets;
    if (device_->mixer_get_result != AUDIO_PORT_OK) return device_->mixer_get_result;
    *value = device_->mixer_values[control];
    return AUDIO_PORT_OK;
  }
  int SetValue(int control, unsigned value) override {
    ++device_->mixer_sets;
    if (device_->mixer_set_result != AUDIO_PORT_OK) return device_->mixer_set_result;
    device_->mixer_values[control] = value;
    return AUDIO_PORT_OK;
  }

 private:
  FakeAudioDevice *device_;
};

// Needs an installed device, since it writes to it at once. A null device name is recorded as an
// empty string, and the loopback files are ignored.
AudioPorts FakeFactory(const char *device, const AudioLoopbackFiles &) {
  g_device->device = device != nullptr ? device : "";
  AudioPorts ports;
  ports.input = std::make_unique<FakeWave>(g_device.get(), true);
  ports.output = std::make_unique<FakeWave>(g_device.get(), false);
  ports.mixer = std::make_unique<FakeMixer>(g_device.get());
  ports.device = "fake";
  return ports;
}

}  // namespace

void FakeAudioDevice::Advance(int milliseconds) {
  if (recording && input_open) {
    // 20 ms at 8000 Hz are 160 samples. The division rounds down and the remainder is not carried
    // over: 1 ms at 11025 Hz gives 11 samples, so ten such steps give 110 where a single 10 ms
    // step also gives 110, but 40 ms gives 441 against 440.
    long long samples = static_cast<long long>(milliseconds) * input_format.sampling_rate / 1000;
    const int size = BytesPerSample(input_format);
    // With no buffer queued the loop ends and the capture position stays put, so no canned samples
    // are skipped.
    while (samples > 0 && !input_queue.empty()) {
      AudioPortBuffer *b = input_queue.front();
      while (samples > 0 && b->bytes_recorded + size <= b->length) {
        // Past the end of the canned samples the input is silence.
        int16_t value = capture_position < capture.size() ? capture[capture_position] : 0;
        ++capture_position;
        std::memcpy(b->data + b->bytes_recorded, &value, static_cast<std::size_t>(size));
        b->bytes_recorded += size;
        --samples;
      }
      // Done means that no whole sample fits any more: 321 bytes of 16-bit samples finish at 320.
      // A partly filled buffer stays in front for the next call.
      if (b->bytes_recorded + size > b->length) {
        b->done = true;
        input_queue.erase(input_queue.begin());
      }
    }
  }
  if (output_open) {
    long long samples = static_cast<long long>(milliseconds) * output_format.sampling_rate / 1000;
    const int size = BytesPerSample(output_format);
    while (samples > 0 && !output_queue.empty()) {
      // These are references into the queue's front entry, so the offset survives between calls,
      // and neither may be used after the erase below.
      auto &[b, offset] = output_queue.front();
      while (samples > 0 && offset + size <= b->length) {
        int16_t value = 0;
        std::memcpy(&value, b->data + offset, static_cast<std::size_t>(size));
        played.push_back(value);
        offset += size;
        --samples;
      }
      if (offset + size > b->length) {
        b->done = true;
        output_queue.erase(output_queue.begin());
      }
    }
  }
}

int FakeAudioDevice::QueuedInput() const { return static_cast<int>(input_queue.size()); }
int FakeAudioDevice::QueuedOutput() const { return static_cast<int>(output_queue.size()); }

FakeAudioDevice &InstallFakeAudio() {
  // Any earlier device is destroyed here, and references to it become invalid.
  g_device = std::make_unique<FakeAudioDevice>();
  platform_set_audio_port_factory(FakeFactory);
  return *g_device;
}

void RemoveFakeAudio() {
  // The factory goes first, so that no port can be created over a device that is gone.
  platform_set_audio_port_factory(nullptr);
  g_device.reset();
}

}  // namespace mivra_test
