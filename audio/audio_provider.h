#pragma once
// Audio providers: the device drivers of the audio side. Every provider derives from
// AudioProviderInfo, whose operations all have defaults that answer 60 (VOXIRA_NOT_IMPLEMENTED),
// so a provider implements only what it supports. Callers hold an AudioProvider handle and call
// the plain functions below, which check their arguments and forward to the object. Providers are
// found by exact name in a table of built-in providers: "native" and "null".
//
// Neither the handle nor a provider takes a lock: after a start only one thread reads, and only
// one writes, and the two directions never run at once.

#include "audio/audio_provider_info.h"

// A loader makes the provider of its own name: 97 with no object for any other name, 2 when the
// object cannot be allocated, 0 with a new object.
typedef int (*AudioProviderLoader)(AudioProviderInfo **provider, const char *name);

struct AudioProviderTableEntry {
  const char *name;
  AudioProviderLoader loader;
};
// The built-in providers, in search order, ended by an empty pair.
extern const AudioProviderTableEntry AudioProviderTable[];

// Tests put a provider of their own in front of the table: while set, the override loader is
// asked first for every name, and the table is searched when it answers 97.
void AudioProviderSetLoaderOverride(AudioProviderLoader loader);

// The handle: an owned copy of the provider's name and the provider object.
struct AudioProvider {
  char *name;
  AudioProviderInfo *object;
};

// Missing handles, out pointers and buffers are fatal (programming errors of the caller). Values
// that a configuration can reach, a volume outside 0 to 255 or a count, sample size or buffer
// size below 1, are refused with a non-fatal error and 46 (VOXIRA_VALUE_NOT_ALLOWABLE).
AudioProvider *AudioProviderInitialize(const char *provider_name, const char *device, const AudioFormat *wanted,
                                       char **arguments, int *status);
void AudioProviderTerminate(AudioProvider *provider);

int AudioProviderSetInputVolume(AudioProvider *provider, int volume);
int AudioProviderGetInputVolume(AudioProvider *provider, int *volume);
int AudioProviderSetOutputVolume(AudioProvider *provider, int volume);
int AudioProviderGetOutputVolume(AudioProvider *provider, int *volume);
int AudioProviderSetInputSource(AudioProvider *provider, const char *source);
int AudioProviderGetInputSource(AudioProvider *provider, char *buffer, int size);
int AudioProviderSetOutputDestination(AudioProvider *provider, const char *destination);
int AudioProviderGetOutputDestination(AudioProvider *provider, char *buffer, int size);
int AudioProviderSetAttribute(AudioProvider *provider, const char *name, const char *value);
int AudioProviderGetAttribute(AudioProvider *provider, const char *name, char *buffer, int size);
// 21 (VOXIRA_OUTPUT_BUFFER_TOO_SMALL) with an empty text when the name and its terminator do not fit.
int AudioProviderGetName(AudioProvider *provider, char *buffer, int size);
int AudioProviderGetDevice(AudioProvider *provider, char *buffer, int size);
int AudioProviderGetFormat(AudioProvider *provider, AudioFormat *format);
int AudioProviderStartRecording(AudioProvider *provider, int *descriptor, int *polling_ms);
int AudioProviderReadSamples(AudioProvider *provider, void *buffer, int max_count, int sample_size, int *count);
int AudioProviderStopRecording(AudioProvider *provider);
int AudioProviderStartPlayback(AudioProvider *provider, int *descriptor, int *polling_ms);
int AudioProviderWriteSamples(AudioProvider *provider, const void *buffer, int max_count, int sample_size,
                              int *count);
int AudioProviderIndicateAllSamplesWritten(AudioProvider *provider);
int AudioProviderQueryPlaybackDone(AudioProvider *provider, int *done);
int AudioProviderKillPlayback(AudioProvider *provider, int *total_written);
// The three capability queries answer the matching value operation only when the query
// succeeds and reports support.
int AudioProviderQuerySupportsTelephony(AudioProvider *provider, int *supported);
int AudioProviderQuerySupportsEndpointing(AudioProvider *provider, int *supported);
int AudioProviderQuerySupportsEchoCancellation(AudioProvider *provider, int *supported);
int AudioProviderQueryCallInProgress(AudioProvider *provider, int *in_progress);
