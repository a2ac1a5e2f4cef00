#pragma once
// The provider named "native": mono PCM capture and playback through the platform's audio port
// (a real device, or the file loopback), with a ring of buffers in each direction whose done
// flags are polled, and microphone and playback volumes through mixer 0. Nothing blocks and the
// provider starts no thread: the callers' polls drive it. How long each direction stays open is a
// port behaviour; a driver that cannot hold both directions open is found and handled.

#include <string>

#include "audio/audio_provider_info.h"
#include "audio/native_arguments.h"
#include "platform/audio_port.h"

constexpr int kNativeProviderValid = 38752349;

class AudioProviderInfoNative : public AudioProviderInfo {
 public:
  AudioProviderInfoNative();
  ~AudioProviderInfoNative() override;

  int Init(const char *device, const AudioFormat *format, char **arguments) override;
  int SetInputVolume(int volume) override;
  int GetInputVolume(int *volume) override;
  int SetOutputVolume(int volume) override;
  int GetOutputVolume(int *volume) override;
  int SetInputSource(const char *source) override;
  int GetInputSource(char *buffer, int size) override;
  int SetOutputDestination(const char *destination) override;
  int GetOutputDestination(char *buffer, int size) override;
  int SetAttribute(const char *name, const char *value) override;
  int GetAttribute(const char *name, char *buffer, int size) override;
  int GetDevice(char *buffer, int size) override;
  int GetFormat(AudioFormat *format) override;
  int StartRecording(int *descriptor, int *polling_ms) override;
  int ReadSamples(void *buffer, int max_count, int sample_size, int *count) override;
  int StopRecording() override;
  int StartPlayback(int *descriptor, int *polling_ms) override;
  int WriteSamples(const void *buffer, int max_count, int sample_size, int *count) override;
  int IndicateAllSamplesWritten() override;
  int QueryPlaybackDone(int *done) override;
  int KillPlayback(int *total_written) override;
  const AudioFormat *GetSupportedFormats(int *count) override;

  // Read by tests and diagnostics.
  int buffer_size() const { return buffer_size_; }
  int number_of_buffers() const { return num_buffers_; }
  int chunk_ms() const { return chunk_ms_; }
  int input_behavior() const { return input_behavior_; }
  int output_behavior() const { return output_behavior_; }
  bool half_duplex() const { return half_duplex_; }
  bool input_open() const { return input_open_; }
  bool output_open() const { return output_open_; }
  const std::string &microphone() const { return microphone_; }
  // The mixer control chosen for the microphone, -1 when none.
  int microphone_control() const { return mic_control_found_ ? mic_control_ : -1; }
  const std::string &port_device() const { return port_device_; }

 private:
  bool Valid(const char *function, const char *message);
  int ParseArguments(char **arguments);
  int TestDevice();
  int ForceHalfDuplex();
  int OpenInputDevice();
  int OpenOutputDevice();
  int CloseInputDevice();
  int InternalCloseInputDevice();
  int CloseOutputDevice();
  int ForceCloseOutputDevice();
  int WaveOutClose(const char *function);
  int AllocateWaveBuffers();
  void FreeWaveBuffers();
  int ReturnBufferToInputQueue();
  int MixerInit(const char *microphone);
  int MixerInitInput(const char *microphone);
  int MixerInitOutput();
  int ApplyOutputDestination();
  void PortFailure(const char *function, const char *message, WavePort *port);
  int BufferFrames() const;

  int validity_ = kNativeProviderValid;
  bool recording_ = false;
  bool writing_ = false;
  bool draining_ = false;
  bool input_open_ = false;
  bool output_open_ = false;
  int input_id_ = -1;
  int output_id_ = -1;
  AudioFormat current_{0, 0, 0};
  AudioPortFormat input_format_{0, 0};
  AudioPortFormat output_format_{0, 0};
  int num_buffers_ = kNativeMinBuffers;
  AudioPortBuffer input_buffers_[kNativeMaxBuffers];
  AudioPortBuffer output_buffers_[kNativeMaxBuffers];
  int allocated_buffers_ = 0;   // buffers that have data blocks
  int allocated_size_ = 0;      // bytes of each data block
  int queued_ = 0;
  int input_index_ = 0;
  int input_position_ = 0;  // bytes read from the current input buffer
  int input_left_ = 0;      // bytes left in it
  int output_index_ = 0;
  int buffer_size_ = 0;
  int chunk_ms_ = 100;
  char *device_name_ = nullptr;
  int input_behavior_ = NATIVE_OPEN_ON_DEMAND;
  int output_behavior_ = NATIVE_OPEN_ON_DEMAND;
  bool half_duplex_ = false;
  int total_written_ = 0;
  int saved_input_volume_ = -1;
  int saved_output_volume_ = -1;
  int input_volume_ = 64;
  int output_volume_ = 64;
  int last_output_volume_ = 0;
  int input_source_ = 1;
  int output_destination_ = 1;
  std::string microphone_ = "mic";
  bool mixer_open_ = false;
  bool mic_control_found_ = false;
  bool out_control_found_ = false;
  int mic_control_ = -1;
  int out_control_ = -1;
  int control_input_volume_ = 1;
  int control_output_volume_ = 1;
  int degrade_gracefully_ = 1;
  int input_source_error_ = 0;
  int output_source_error_ = 0;
  int input_volume_error_ = 0;
  int output_volume_error_ = 0;
  bool initialized_ = false;
  AudioPorts ports_;
  std::string port_device_;
};

int AudioProviderNativeLoader(AudioProviderInfo **provider, const char *name);

