#pragma once
// The client handle: one recognition client with its own configuration copy, recognizer, audio
// object, containers, result and callbacks. The handle is its audio object's event sink, so the
// audio threads reach the request handlers through it.
//
// Threads: requests run on detached workers that the handle counts; RCTerminate aborts a running
// request and waits until the count is 0. Flags that a worker polls are atomics; the state mutex
// keeps a request's claim (check busy, set busy) in one critical section. No client lock is held
// across a callback.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_events.h"
#include "client/handle/client_recognizer.h"
#include "utilities/memory.h"

class AudioContainer;
class AudioControl;
class ResourcePool;
struct Dictionary;
struct AudioCheck;
struct NLResult;
struct PronScoring;
struct RecResult;
struct SegmentInfo;
struct VoxiraConfig;

inline constexpr int kRecClientValid = 1234321;
inline constexpr const char *kRtRecAccount = "RTREC-ACCOUNT";
inline constexpr int kRtRecTextSize = 1024;
inline constexpr int kRtRecNumEvents = 7;

// The host's callback: user data, event id, value (an address for events 1 and 4).
typedef int (*RCCallbackFunction)(void *user_data, int event, intptr_t value);

struct RCCallback : AccountedObject {
  int event = 0;
  RCCallbackFunction function = nullptr;
  void *user_data = nullptr;
};

struct RecClient final : public AudioEventSink, public AccountedObject {
  RecClient() = default;
  ~RecClient() override = default;
  RecClient(const RecClient &) = delete;
  RecClient &operator=(const RecClient &) = delete;

  int StartOfSpeech(int event, const int samples[2]) override;
  int EndOfSpeech(int event, const int samples[2]) override;
  int AudioLevel(int level) override;
  int PlaybackDone() override;

  ResourcePool *pool = nullptr;
  std::unique_ptr<ClientRecognizer> recognizer;
  std::mutex recognizer_mutex;  // around every recognizer call, never across a callback
  VoxiraConfig *config = nullptr;
  AudioContainer *record_container = nullptr;
  AudioContainer *playback_container = nullptr;
  AudioControl *audio = nullptr;

  std::mutex state_mutex;
  std::atomic<int> busy{0};
  std::atomic<int> recording{0};
  std::atomic<int> record_only{0};
  std::atomic<int> stop_at_end_of_speech{0};
  std::string record_file_name;  // written under the state mutex while idle, read by the worker
  std::atomic<int> start_of_speech{0};
  std::atomic<int> end_of_speech{0};
  std::atomic<int> timed_out{0};
  std::atomic<int> timeout_samples{-1};
  std::atomic<int> abort{0};
  int sampling_rate = 0;
  int window_size = 0;
  int frame_advance = 0;
  int start_sample = 0;  // event 1 hands out its address
  std::atomic<int> end_sample{0};
  std::atomic<int> audio_level{0};
  RecResult *result = nullptr;
  SegmentInfo *segmentation = nullptr;
  // Read by the host's score queries and rewritten by the recognition thread: both hold the state
  // mutex while they use it.
  PronScoring *scoring = nullptr;
  std::string answer;
  int nl_defined = 0;
  NLResult *nl_result = nullptr;
  int debug_level = 4;
  std::atomic<int> endpointing{1};
  float chunk_seconds = 0.1f;
  int chunk_samples = 0;
  std::vector<int16_t> chunk;
  std::vector<std::string> grammars;
  std::string current_grammar;  // empty: none yet

  std::mutex callbacks_mutex;
  RCCallback *callbacks[kRtRecNumEvents] = {};

  // Session log and saved utterances. Host setters change these while workers read them: the
  // flags are atomics, the texts are read and written under the text mutex (copy, then use).
  std::atomic<int> write_waveforms{0};
  std::atomic<int> write_wav{1};
  std::atomic<int> write_sphere{1};
  std::atomic<int> session_log{0};
  std::atomic<int> record_directory_by_time{0};
  std::atomic<int> utterance_counter{0};
  std::mutex text_mutex;
  std::string record_directory;
  std::string record_file_pattern;
  std::string filename_recorded;  // the last saved path; empty when the last request saved none
  std::string log_file_name;      // empty until the first session header
  std::string session_date;
  std::string log_string;
  std::string log_message;
  std::mutex header_mutex;  // one session header at a time

  AudioCheck *audio_check = nullptr;
  Dictionary *fa_dictionary = nullptr;  // the forced-alignment dictionary, or none

  // Workers still running on this handle.
  std::mutex workers_mutex;
  std::condition_variable workers_done;
  int workers_running = 0;

  std::atomic<int> validity{0};
};

int rtRec_IsValid(const RecClient *client);
RecClient *RCInitialize(VoxiraConfig *config, int *status);
RecClient *rtRec_Initialize(VoxiraConfig *config, int *status);
// Frees whatever a handle holds, in shutdown order; every step copes with a part never built.
// No worker may run on it.
void RtRecFreeClient(RecClient *client);

ResourcePool *RtRecCreateResourcePool();
int RtRecDeleteResourcePool(ResourcePool *pool);
AudioCheck *RCGetAudioCheck(RecClient *client);
RecResult *RCGetRecResult(RecClient *client, int unused);

// Sampling rate, window and frame advance, and the recognition chunk (allocated), from the
// configuration: 0, or the status of the setting that failed.
int RtRecSettleGeometry(RecClient *client, VoxiraConfig *config);

// The top-level grammar names of every package of the chain; the getter's status on failure.
int build_grammar_list(RecClient *client, VoxiraConfig *config);

// Replaces the recognizer (tests run requests over a stand-in); the old one is deleted.
void RtRecInstallRecognizer(RecClient *client, std::unique_ptr<ClientRecognizer> recognizer);
