#pragma once
// The audio object of one recognition client. It owns an audio layer (and through it the
// provider) and a client-side endpointer. Capture runs on a record thread that polls the provider
// every 5 ms and appends the samples, or only the speech when endpointing is on, to the client's
// record container; playback runs on a playback thread that writes a range of a container to the
// provider. Events go to the client's AudioEventSink.
//
// Threads and flags: the record and playback threads are started detached. Every flag that one
// thread writes and another reads is atomic; the record and playback mutexes keep the group resets
// at a start together. AUDIO_Close waits until both threads have finished with the object before
// it frees anything.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "audio/audio_format_types.h"
#include "audio/endpointer.h"
#include "utilities/memory.h"
#include "utilities/mutex.h"

class AudioContainer;
class AudioEventSink;
struct AudioCheck;
struct GenAudio;
struct VoxiraConfig;

constexpr int kAudioControlValid = 38752349;
constexpr int kAudioControlReadSamples = 32768;  // the read buffer, in samples
constexpr int kAudioLevelRing = 32;

class AudioControl : public AccountedObject {
 public:
  int16_t read_buffer[kAudioControlReadSamples];
  int read_size = 0;  // bytes
  std::atomic<int> recording{0};
  std::atomic<int> playing{0};
  std::atomic<int> abort_playback{0};
  std::atomic<int> stop_recording{0};
  Mutex playback_mutex;
  Mutex record_mutex;
  AudioEncoding encoding = AUDIO_ENCODING_UNKNOWN;
  int bytes_per_sample = 0;
  int bits_per_sample = 0;
  int sampling_rate = 0;
  float chunk_seconds = 0.1f;
  int chunk_size = 0;  // samples: one playback write
  int recording_descriptor = -1;
  int polling_interval = -1;
  int playback_start = 0;
  int playback_end = 0;
  AudioContainer *playback_container = nullptr;
  int number_of_buffers = 4;  // the playback level ring's modulus
  GenAudio *audio = nullptr;
  VoxiraConfig *config = nullptr;
  AudioContainer *record_container = nullptr;
  AudioEventSink *client = nullptr;
  AudioCheck *audio_check = nullptr;
  EpStruct *endpointer = nullptr;
  EpResult *ep_result = nullptr;
  std::atomic<int> ep_settings_changed{0};
  std::atomic<int> endpoint_mode{0};
  std::atomic<int> start_seen{0};
  std::atomic<int> end_seen{0};
  std::atomic<int> samples_read{0};
  std::atomic<int> validity{0};

  // Threads that may still touch the object; AUDIO_Close waits for none.
  std::mutex threads_mutex;
  std::condition_variable threads_done;
  int threads_running = 0;
};

int AudioControlIsValid(const AudioControl *audio);
// The object, or null with the status. The AudioCheck may be absent.
AudioControl *AUDIO_Initialize(VoxiraConfig *config, AudioContainer *record_container, AudioEventSink *client,
                               AudioCheck *audio_check, int *status);
int AUDIO_Close(AudioControl *audio);

// "audio." names go to the audio layer, "ep." names to the client endpointer, others answer 47.
// Every set of an "audio." or "ep." name marks the endpointer for renewal at the next start.
int AUDIO_SetIntParameter(AudioControl *audio, const char *name, int value);
int AUDIO_SetFloatParameter(AudioControl *audio, const char *name, float value);
int AUDIO_SetStringParameter(AudioControl *audio, const char *name, const char *value);
int AUDIO_GetIntParameter(AudioControl *audio, const char *name, int *value);
int AUDIO_GetFloatParameter(AudioControl *audio, const char *name, float *value);
int AUDIO_GetStringParameter(AudioControl *audio, const char *name, char *buffer, int size);
// AUDIO_GetIntParameter of "audio.InputVolume" without a lookup by name on each call.
int AUDIO_GetInputVolume(AudioControl *audio, int *value);

int AUDIO_NewAudioChannel(AudioControl *audio);
int AUDIO_GetNumSamplesRead(AudioControl *audio);
// One poll: the samples read (0 when none), -1 on failure.
int AUDIO_GetSpeechData(AudioControl *audio);
// Endpoints one chunk of the read buffer: 1, or 0 when the container refused samples.
int AUDIO_EndpointSamples(AudioControl *audio, const int16_t *samples, int count);
int AUDIO_StartRecording(AudioControl *audio, int endpoint);
int AUDIO_StopRecording(AudioControl *audio);
int AUDIO_KillPlayback(AudioControl *audio);
int AUDIO_Play(AudioControl *audio, AudioContainer *container, int start_sample, int end_sample);

// Thread bodies.
void record_thread(void *audio);
void playback_thread(void *audio);
