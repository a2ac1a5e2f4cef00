#pragma once
// The interface every audio provider implements. Each operation has a default that answers 60
// (VOXIRA_NOT_IMPLEMENTED), so a provider implements only what it supports. Apart from the
// provider handle and its table of built-in providers, which know the providers by name.

#include "audio/audio_format_types.h"
#include "utilities/memory.h"

class AudioProviderInfo;
// Deletes an instance through its virtual destructor.
typedef void (*AudioProviderDestroyFunction)(AudioProviderInfo *provider);

class AudioProviderInfo : public AccountedObject {
 public:
  AudioProviderInfo();
  virtual ~AudioProviderInfo();
  AudioProviderInfo(const AudioProviderInfo &) = delete;
  AudioProviderInfo &operator=(const AudioProviderInfo &) = delete;

  // The argument list holds alternating parameter names and values and may be null.
  virtual int Init(const char *device, const AudioFormat *format, char **arguments);
  virtual int SetInputVolume(int volume);
  virtual int GetInputVolume(int *volume);
  virtual int SetOutputVolume(int volume);
  virtual int GetOutputVolume(int *volume);
  virtual int SetInputSource(const char *source);
  virtual int GetInputSource(char *buffer, int size);
  virtual int SetOutputDestination(const char *destination);
  virtual int GetOutputDestination(char *buffer, int size);
  virtual int SetAttribute(const char *name, const char *value);
  virtual int GetAttribute(const char *name, char *buffer, int size);
  virtual int GetDevice(char *buffer, int size);
  virtual int GetFormat(AudioFormat *format);
  virtual int StartRecording(int *descriptor, int *polling_ms);
  virtual int ReadSamples(void *buffer, int max_count, int sample_size, int *count);
  virtual int StopRecording();
  virtual int StartPlayback(int *descriptor, int *polling_ms);
  virtual int WriteSamples(const void *buffer, int max_count, int sample_size, int *count);
  virtual int IndicateAllSamplesWritten();
  virtual int QueryPlaybackDone(int *done);
  virtual int KillPlayback(int *total_written);
  virtual int QuerySupportsTelephony(int *supported);
  virtual int QueryCallInProgress(int *in_progress);
  virtual int TelephonyValue();
  virtual int QuerySupportsEndpointing(int *supported);
  virtual int EndpointingValue();
  virtual int QuerySupportsEchoCancellation(int *supported);
  virtual int EchoCancellationValue();
  // The provider's formats and their number; null (count 0) when it has no list.
  virtual const AudioFormat *GetSupportedFormats(int *count);

  AudioProviderDestroyFunction destroy = nullptr;
};
