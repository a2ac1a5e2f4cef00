#pragma once
// The device-independent audio layer. AudioInitialize reads the "audio." settings of a
// configuration, hands the settings meant for the chosen provider to it as (name, value) pairs,
// opens it, applies input source, output destination and volumes, and gives a provider that
// endpoints or cancels echo itself the settings for that. Afterwards the layer keeps a recording
// state and a playback state over the provider, so that calls out of sequence answer 103
// (VOXIRA_OUT_OF_SEQUENCE_CALL) instead of reaching the device.
//
// The layer takes no lock: after a start, only one thread reads and only one writes.

#include "audio/audio_format_types.h"
#include "audio/audio_provider.h"

struct VoxiraConfig;

constexpr int kGenAudioTextSize = 1024;  // texts of up to 1023 characters

enum GenAudioPlaybackState {
  GEN_AUDIO_IDLE = 0,
  GEN_AUDIO_STARTED = 1,
  GEN_AUDIO_WRITING = 2,
  GEN_AUDIO_ALL_WRITTEN = 3,
};

struct GenAudio {
  AudioProvider *provider;
  char provider_name[kGenAudioTextSize];  // "native" unless "audio.Provider"; then what the provider says
  char device[kGenAudioTextSize];         // "audio.Device"; then the provider's, or "opaque"
  AudioFormat wanted_format;              // "audio.Format"; all 0 when absent
  char **provider_arguments;              // alternating names and values
  char input_source[kGenAudioTextSize];   // empty: the device keeps its own
  char output_destination[kGenAudioTextSize];
  int input_volume;   // -1: the device keeps its own
  int output_volume;
  int write_barge_in_waveforms;
  int debug;
  int continuous_update;  // -1 when the configuration has none
  int playback_state;
  int recording;
};

// A new layer with an open provider, or null with the status.
GenAudio *AudioInitialize(VoxiraConfig *config, int *status);
void AudioTerminate(GenAudio *audio);

int AudioStartRecording(GenAudio *audio, int *descriptor, int *polling_ms);
int AudioReadSamples(GenAudio *audio, void *buffer, int max_count, int sample_size, int *count);
int AudioStopRecording(GenAudio *audio);
int AudioStartPlayback(GenAudio *audio, int *descriptor, int *polling_ms);
int AudioWriteSamples(GenAudio *audio, const void *buffer, int max_count, int sample_size, int *count);
int AudioIndicateAllSamplesWritten(GenAudio *audio);
int AudioQueryPlaybackDone(GenAudio *audio, int *done);
int AudioKillPlayback(GenAudio *audio, int *total_written);

int AudioGetFormat(GenAudio *audio, AudioFormat *format);
// 0 even when the text does not fit; the buffer is then left as it was.
int AudioGetFormatString(GenAudio *audio, char *buffer, int size);
int AudioSetInputVolume(GenAudio *audio, int volume);
int AudioSetOutputVolume(GenAudio *audio, int volume);
int AudioGetInputVolume(GenAudio *audio, int *volume);
int AudioGetOutputVolume(GenAudio *audio, int *volume);
int AudioSetInputSource(GenAudio *audio, const char *source);
int AudioSetOutputDestination(GenAudio *audio, const char *destination);
int AudioGetInputSource(GenAudio *audio, char *buffer, int size);
int AudioGetOutputDestination(GenAudio *audio, char *buffer, int size);
int AudioGetDevice(GenAudio *audio, char *buffer, int size);
int AudioGetProviderName(GenAudio *audio, char *buffer, int size);
int AudioQuerySupportsTelephony(GenAudio *audio, int *supported);
int AudioQueryCallInProgress(GenAudio *audio, int *in_progress);
int AudioSetWriteBargeInWaveforms(GenAudio *audio, int value);
int AudioGetWriteBargeInWaveforms(GenAudio *audio, int *value);
int AudioGetDebug(GenAudio *audio, int *value);
int AudioGetContinuousUpdate(GenAudio *audio, int *value);
// 47: there is no monitor FIFO.
int AudioGetMonitorFIFO(GenAudio *audio, char *buffer, int size);
// Barge-in is not part of this layer: 33 (value 0).
int AudioGetBargeInSetting(GenAudio *audio, int *value);
int AudioSetBargeInSetting(GenAudio *audio, int value);

// Provider attributes for a name of three parts beginning with "audio": passed on when the middle
// part is the provider's name; otherwise 47 with an information message.
int _internal_AudioSetString_audio_X_X(GenAudio *audio, const char *name, const char *value);
int _internal_AudioGetString_audio_X_X(GenAudio *audio, const char *name, char *buffer, int size);

// The steps of AudioInitialize, for tests: the settings into the layer (messages under the
// caller's name), and the settings pushed to a provider that endpoints or cancels echo itself.
int AudioReadParameters(GenAudio *audio, VoxiraConfig *config, const char *caller);
int AudioEpSetParameters(GenAudio *audio, VoxiraConfig *config);
int AudioEcSetParameters(GenAudio *audio, VoxiraConfig *config);
