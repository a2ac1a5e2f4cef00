#pragma once
// The provider named "null": no device. Silence in at once, every write taken at once, playback
// always done, every setting accepted. Its format is always 8000 Hz 8-bit mu-law, whatever was
// negotiated, so a caller that needs 16-bit linear samples refuses it.

#include "audio/audio_provider_info.h"

class AudioProviderInfoNull : public AudioProviderInfo {
 public:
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
};

int AudioProviderNullLoader(AudioProviderInfo **provider, const char *name);
