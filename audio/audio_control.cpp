// The client audio object: opening and closing, the parameter routers, starting and stopping.
// The record and playback threads are in audio_control_threads.cpp.

#include "audio/audio_control.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "audio/audio_container.h"
#include "audio/audio_events.h"
#include "audio/audio_format.h"
#include "audio/audio_parameters.h"
#include "audio/audio_provider_native.h"
#include "audio/endpointer_parameters.h"
#include "audio/gen_audio.h"
#include "platform/threads.h"
#include "utilities/c_locale.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/status.h"

namespace {

// Both the audio object and its endpointer result are allocated under this account.
constexpr const char *kAccount = "AUDIO-PROVIDER ACCOUNT";
// How long closing waits for the threads; a thread stuck longer keeps the object (it is not freed).
constexpr auto kCloseWait = std::chrono::seconds(10);

// Case-sensitive. A name shorter than the prefix differs at its terminating zero, so it simply
// does not match.
bool Prefix(const char *name, const char *prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// The sampling rate of the configuration: "rec.SamplingRate", else the rate of "audio.Format".
int ReadSamplingRate(VoxiraConfig *config, int *rate) {
  static const char *const fn = "AUDIO_Initialize";
  // Presence alone decides: if "rec.SamplingRate" exists but cannot be read, its error is returned
  // and "audio.Format" is not tried as a substitute.
  if (VoxiraConfigParameterExists(config, "rec.SamplingRate")) {
    int status = VoxiraConfigGetIntParameter(config, "rec.SamplingRate", rate);
    if (status != VOXIRA_OK) report_nonfatal_error(fn, "Error getting sampling rate from package!\n");
    return status;
  }
  if (VoxiraConfigParameterExists(config, "audio.Format")) {
    char text[1000];
    // Failures on this path, in reading or in converting the text, come back as the one "rate not
    // specified" status, whatever the cause was.
    if (VoxiraConfigGetStringParameter(config, "audio.Format", text, sizeof text) != VOXIRA_OK) {
      report_nonfatal_error(fn, "Can't get sampling rate from audio.Format!\n");
      return VOXIRA_SAMPLING_RATE_NOT_SPECIFIED;
    }
    AudioFormat format{0, 0, 0};
    if (AudioFormatSetFromString(&format, text) == 0) {
      report_nonfatal_error(fn, "Can't convert audio.Format string to AudioFormat!\n");
      return VOXIRA_SAMPLING_RATE_NOT_SPECIFIED;
    }
    *rate = format.sampling_rate;
    return VOXIRA_OK;
  }
  report_nonfatal_error(fn, "Can't get sampling rate from rec.SamplingRate or audio.Format!\n");
  return VOXIRA_SAMPLING_RATE_NOT_SPECIFIED;
}

// The length of one chunk in seconds, 0.1 when the parameter is absent. A value that is present
// but unreadable is an error and makes AUDIO_Initialize fail, unlike the number of buffers below,
// which falls back to a usable value.
int ReadChunkSeconds(VoxiraConfig *config, float *seconds) {
  static const char *const fn = "AUDIO_Initialize";
  *seconds = 0.1f;
  if (!VoxiraConfigParameterExists(config, "audio.native.InputChunkSeconds")) return VOXIRA_OK;
  char text[100];
  int status = VoxiraConfigGetStringParameter(config, "audio.native.InputChunkSeconds", text, sizeof text);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(fn, "Error getting InputChunkSeconds from package because '%s'!\n", VoxiraStatusMessage(status));
    return status;
  }
  if (!ScanFloatC(text, seconds)) {
    report_nonfatal_error(fn, "Error scanning InputChunkSeconds!\n");
    return VOXIRA_VALUE_MUST_BE_FLOAT;
  }
  return VOXIRA_OK;
}

// The playback level ring is indexed modulo this count: it must be 1 to 32. The native provider
// holds the same setting to 4 to 32, so that is the range here too.
int ReadNumberOfBuffers(VoxiraConfig *config) {
  static const char *const fn = "AUDIO_Initialize";
  // The lower limit doubles as the default, and is also what remains when the setting cannot be
  // read or scanned. No path here fails the initialization.
  int number = kNativeMinBuffers;
  if (!VoxiraConfigParameterExists(config, "audio.native.NumberOfAudioBuffers")) return number;
  char text[100];
  if (VoxiraConfigGetStringParameter(config, "audio.native.NumberOfAudioBuffers", text, sizeof text) != VOXIRA_OK) {
    report_nonfatal_error(fn, "Error getting audio.native.NumberOfAudioBuffers!\n");
    return number;
  }
  int scanned = 0;
  if (!ScanIntC(text, &scanned)) {
    report_nonfatal_error(fn, "Error scanning audio.native.NumberOfAudioBuffers from %s!\n", text);
    return number;
  }
  // A number outside the range moves to the nearer limit with a warning: 2 becomes 4 and 64
  // becomes 32.
  if (scanned < kNativeMinBuffers || scanned > kNativeMaxBuffers) {
    int held = scanned < kNativeMinBuffers ? kNativeMinBuffers : kNativeMaxBuffers;
    report_warning(fn, "audio.native.NumberOfAudioBuffers %d is outside %d to %d; using %d.\n", scanned,
                   kNativeMinBuffers, kNativeMaxBuffers, held);
    scanned = held;
  }
  return scanned;
}

// Takes apart a complete or half-built object, so AUDIO_Initialize can call it from any stage
// after the allocation. The configuration, record container, client and audio check are not
// released: the object only borrows them, and they have to outlive it.
void FreeObject(AudioControl *audio) {
  if (audio->audio != nullptr) AudioTerminate(audio->audio);
  audio->audio = nullptr;
  if (audio->endpointer != nullptr) EpFree(audio->endpointer);
  FREE(audio->ep_result);
  delete audio;
}

}  // namespace

// Reads the tag atomically. It is set only at the end of AUDIO_Initialize, so a half-built object
// does not pass.
int AudioControlIsValid(const AudioControl *audio) {
  return audio != nullptr && audio->validity.load() == kAudioControlValid ? 1 : 0;
}

// Builds the object in stages: settings first, then the device, the check of its format, the
// endpointer and its result. A stage that fails puts its reason in status, frees what exists so
// far and returns null. On success the caller owns the object and ends it with AUDIO_Close.
AudioControl *AUDIO_Initialize(VoxiraConfig *config, AudioContainer *record_container, AudioEventSink *client,
                               AudioCheck *audio_check, int *status) {
  static const char *const fn = "AUDIO_Initialize";
  if (status == nullptr) report_fatal_error(fn, "No status pointer.\n");
  if (config == nullptr || record_container == nullptr || client == nullptr) {
    report_nonfatal_error(fn, config == nullptr             ? "Missing input VoxiraConfig!\n"
                              : record_container == nullptr ? "Missing input AudioContainer!\n"
                                                            : "Missing input RecClient!\n");
    *status = VOXIRA_AUDIO_ERROR;
    return nullptr;
  }
  int rate = 0;
  // The settings are read before anything is allocated, so these early returns have nothing to
  // free.
  int result = ReadSamplingRate(config, &rate);
  if (result != VOXIRA_OK) {
    *status = result;
    return nullptr;
  }
  float chunk_seconds = 0.1f;
  result = ReadChunkSeconds(config, &chunk_seconds);
  if (result != VOXIRA_OK) {
    *status = result;
    return nullptr;
  }

  auto *audio = new (kAccount) AudioControl;
  audio->config = config;
  audio->record_container = record_container;
  audio->client = client;
  audio->audio_check = audio_check;
  audio->sampling_rate = rate;
  audio->chunk_seconds = chunk_seconds;
  // One playback write goes through the read buffer: the chunk must fit it, and hold a sample.
  long long chunk = static_cast<long long>(static_cast<double>(rate) * static_cast<double>(chunk_seconds));
  // At 16000 samples per second and 0.1 s the chunk is 1600 samples. A zero or negative duration
  // gives less than 1 and is raised to 1, while an overlong one is cut to the size of the read
  // buffer.
  if (chunk < 1 || chunk > kAudioControlReadSamples) {
    long long held = chunk < 1 ? 1 : kAudioControlReadSamples;
    report_warning(fn, "Chunk size %lld is outside 1 to %d samples; using %lld.\n", chunk, kAudioControlReadSamples,
                   held);
    chunk = held;
  }
  audio->chunk_size = static_cast<int>(chunk);
  audio->number_of_buffers = ReadNumberOfBuffers(config);

  const char *stars = "****************************************";
  std::fflush(stderr);
  std::printf("%s\n", stars);
  std::printf("AUDIO_Initialize:  Sampling rate = %d, chunk size = %d, NumBuffers = %d\n", audio->sampling_rate,
              audio->chunk_size, audio->number_of_buffers);
  std::printf("%s\n", stars);
  std::fflush(stdout);

  // From here on the object holds an open device, so the failure paths below go through
  // FreeObject, which also shuts that device down.
  audio->audio = AudioInitialize(config, &result);
  if (audio->audio == nullptr) {
    report_nonfatal_error(fn, "Unable to initialize the audio device because \"%s\"\n", VoxiraStatusMessage(result));
    FreeObject(audio);
    *status = result;
    return nullptr;
  }
  AudioFormat format{0, 0, 0};
  // The device is asked what it really opened with, as that may differ from the request. The sizes
  // set below assume 16-bit linear samples, and the endpointer is created for the configured rate,
  // so a mismatch has to end here.
  result = AudioGetFormat(audio->audio, &format);
  if (result != VOXIRA_OK) {
    report_nonfatal_error(fn, "Unable to get audio format because '%s'\n", VoxiraStatusMessage(result));
    FreeObject(audio);
    *status = result;
    return nullptr;
  }
  // The tests are chained, so just the first mismatch is reported; each of them leads to the same
  // status.
  bool usable = true;
  if (format.encoding != AUDIO_ENCODING_LINEAR) {
    report_nonfatal_error(fn, "Audio encoding must be linear!\n");
    usable = false;
  } else if (format.bits_per_sample != 16) {
    report_nonfatal_error(fn, "Audio bits per sample must be 16, found %d!\n", format.bits_per_sample);
    usable = false;
  } else if (format.sampling_rate != rate) {
    report_nonfatal_error(fn, "Audio sampling rate opened at %d, wanted %d!\n", format.sampling_rate, rate);
    usable = false;
  }
  if (!usable) {
    FreeObject(audio);
    *status = VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED;
    return nullptr;
  }
  audio->bits_per_sample = 16;
  audio->encoding = AUDIO_ENCODING_LINEAR;
  audio->bytes_per_sample = 2;
  // In bytes, two for each sample of the read buffer, whereas chunk_size counts samples.
  audio->read_size = kAudioControlReadSamples * 2;

  audio->endpointer = EpInitialize(config, rate);
  if (audio->endpointer == nullptr) {
    report_nonfatal_error(fn, "Couldn't initialize an Endpointer object!\n");
    FreeObject(audio);
    *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  report_info(fn, "Endpointer configuration = %s\n", EpPrintConfiguration(audio->endpointer));
  audio->ep_result = static_cast<EpResult *>(CALLOC(1, sizeof(EpResult), kAccount));
  if (audio->ep_result == nullptr) {
    report_nonfatal_error(fn, "Couldn't initialize an Endpointer result!\n");
    FreeObject(audio);
    *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  // Raised so that the first AUDIO_StartRecording prepares the endpointer for a new channel even
  // if no parameter is ever set.
  audio->ep_settings_changed = 1;
  // Set last: from now on the other functions accept the object.
  audio->validity = kAudioControlValid;
  *status = VOXIRA_OK;
  return audio;
}

// Asks a running recording or playback to stop, waits for the threads to count themselves out and
// only then frees. A failed stop request does not prevent the freeing; its status is returned
// afterwards. The pointer must not be used again, whatever this returns.
int AUDIO_Close(AudioControl *audio) {
  static const char *const fn = "AUDIO_Close";
  if (!AudioControlIsValid(audio)) return VOXIRA_INVALID_OBJECT;
  int kept = VOXIRA_OK;
  // The stop calls only raise a flag and return at once, which is why the wait further down is
  // still needed.
  if (audio->recording.load()) {
    int status = AUDIO_StopRecording(audio);
    if (status != VOXIRA_OK) {
      report_nonfatal_error(fn, "Error in AUDIO_StopRecording because '%s'\n", VoxiraStatusMessage(status));
      kept = status;
    }
  }
  if (audio->playing.load()) {
    int status = AUDIO_KillPlayback(audio);
    if (status != VOXIRA_OK) {
      report_nonfatal_error(fn, "Error in AUDIO_KillPlayback because '%s'\n", VoxiraStatusMessage(status));
      kept = status;
    }
  }
  // Nothing is freed while a thread can still touch the object.
  {
    std::unique_lock<std::mutex> lock(audio->threads_mutex);
    // The condition is tested before the first wait, so threads that have already ended cost no
    // time. Waiting releases the mutex, which lets a finishing thread lower the count.
    if (!audio->threads_done.wait_for(lock, kCloseWait, [audio] { return audio->threads_running == 0; })) {
      report_nonfatal_error(fn, "An audio thread does not end; the audio object is kept.\n");
      // The memory stays allocated for the stuck thread, but with the tag cleared the functions
      // that check it turn new calls away.
      audio->validity = 0;
      return VOXIRA_AUDIO_ERROR;
    }
  }
  // The mutex was released at the end of the block above; it belongs to the object and may not be
  // locked when it is destroyed.
  audio->validity = 0;
  FreeObject(audio);
  std::printf("AUDIO_Close: Terminated audio!\n");
  std::fflush(stdout);
  return kept;
}

// ---- Parameters ---------------------------------------------------------------------------------

namespace {

// Routes a set: "audio." to the layer, "ep." to the endpointer, anything else 47.
template <typename AudioSet, typename EpSet>
int RouteSet(AudioControl *audio, const char *name, AudioSet audio_set, EpSet ep_set) {
  // The caller passes one action for each destination and the prefix picks which of them runs.
  // Only null pointers are refused here; the validity tag is not checked.
  if (audio == nullptr || name == nullptr) return VOXIRA_INVALID_OBJECT;
  if (Prefix(name, "audio.")) {
    // Raised before the setter runs, so even a refused value makes the next recording start a new
    // endpointer channel. Audio settings count as well as endpointer settings.
    audio->ep_settings_changed = 1;
    return audio_set(audio->audio);
  }
  if (Prefix(name, "ep.")) {
    audio->ep_settings_changed = 1;
    return ep_set(audio->endpointer);
  }
  return VOXIRA_IRRELEVANT_PARAMETER;
}

// Works like RouteSet but leaves ep_settings_changed alone, because reading a value gives the
// endpointer no reason to start over.
template <typename AudioGet, typename EpGet>
int RouteGet(AudioControl *audio, const char *name, AudioGet audio_get, EpGet ep_get) {
  if (audio == nullptr || name == nullptr) return VOXIRA_INVALID_OBJECT;
  if (Prefix(name, "audio.")) return audio_get(audio->audio);
  if (Prefix(name, "ep.")) return ep_get(audio->endpointer);
  return VOXIRA_IRRELEVANT_PARAMETER;
}

}  // namespace

// The name is passed on whole, prefix included, so the layer and the endpointer see "audio." or
// "ep." in front. The float and string versions do the same.
int AUDIO_SetIntParameter(AudioControl *audio, const char *name, int value) {
  return RouteSet(
      audio, name, [&](GenAudio *layer) { return AudioSetIntParameter(layer, name, value); },
      [&](EpStruct *ep) { return EpSetIntParameter(ep, name, value); });
}

int AUDIO_SetFloatParameter(AudioControl *audio, const char *name, float value) {
  return RouteSet(
      audio, name, [&](GenAudio *layer) { return AudioSetFloatParameter(layer, name, value); },
      [&](EpStruct *ep) { return EpSetFloatParameter(ep, name, value); });
}

int AUDIO_SetStringParameter(AudioControl *audio, const char *name, const char *value) {
  return RouteSet(
      audio, name, [&](GenAudio *layer) { return AudioSetStringParameter(layer, name, value); },
      [&](EpStruct *ep) { return EpSetStringParameter(ep, name, value); });
}

// The value pointer is passed through unchecked, and the status is that of whichever destination
// the prefix picked.
int AUDIO_GetIntParameter(AudioControl *audio, const char *name, int *value) {
  return RouteGet(
      audio, name, [&](GenAudio *layer) { return AudioGetIntParameter(layer, name, value); },
      [&](EpStruct *ep) { return EpGetIntParameter(ep, name, value); });
}

// Goes straight to the audio layer without a parameter name, so the prefix routing does not apply.
int AUDIO_GetInputVolume(AudioControl *audio, int *value) {
  if (audio == nullptr) return VOXIRA_INVALID_OBJECT;
  return AudioGetInputVolumeParameter(audio->audio, value);
}

int AUDIO_GetFloatParameter(AudioControl *audio, const char *name, float *value) {
  return RouteGet(
      audio, name, [&](GenAudio *layer) { return AudioGetFloatParameter(layer, name, value); },
      [&](EpStruct *ep) { return EpGetFloatParameter(ep, name, value); });
}

// The buffer size goes along unchanged, so the destination decides how a text that is too long is
// handled.
int AUDIO_GetStringParameter(AudioControl *audio, const char *name, char *buffer, int size) {
  return RouteGet(
      audio, name, [&](GenAudio *layer) { return AudioGetStringParameter(layer, name, buffer, size); },
      [&](EpStruct *ep) { return EpGetStringParameter(ep, name, buffer, size); });
}

// Tells the endpointer directly, independent of ep_settings_changed: the flag stays as it is, and
// if it is up, the next recording starts a new channel again.
int AUDIO_NewAudioChannel(AudioControl *audio) {
  return audio != nullptr ? EpNewAudioChannel(audio->endpointer) : 0;
}

// Set to 0 by AUDIO_StartRecording, so between recordings it still shows the last one. The load is
// atomic and needs no lock.
int AUDIO_GetNumSamplesRead(AudioControl *audio) { return audio != nullptr ? audio->samples_read.load() : 0; }

// ---- Starting and stopping ----------------------------------------------------------------------

namespace {

// Counts a thread in before it starts; the thread counts itself out as its very last step.
bool StartThread(AudioControl *audio, ThreadFunction body) {
  {
    // Counting first matters: AUDIO_Close could otherwise find 0 while the new thread is already
    // using the object. The block releases the mutex before the thread is created, and std::mutex
    // cannot be locked a second time by its holder, as the failure path below would do.
    std::lock_guard<std::mutex> lock(audio->threads_mutex);
    ++audio->threads_running;
  }
  if (create_thread(body, audio)) return true;
  std::lock_guard<std::mutex> lock(audio->threads_mutex);
  // No thread exists to count itself out, so the count is taken back here, and a close that is
  // already waiting is woken to test it again.
  --audio->threads_running;
  audio->threads_done.notify_all();
  return false;
}

}  // namespace

// Refuses while anything is recorded or played, empties the container, resets the endpointer and
// the shared flags, starts the device and finally the thread. The order matters: whatever the
// thread may read is in place before it exists. VOXIRA_OK means that recording has begun, not that
// it has finished.
int AUDIO_StartRecording(AudioControl *audio, int endpoint) {
  static const char *const fn = "AUDIO_StartRecording";
  if (!AudioControlIsValid(audio)) return VOXIRA_INVALID_OBJECT;
  if (audio->recording.load()) {
    report_warning(fn, "Already recording, Ignoring!\n");
    return VOXIRA_AUDIO_DEVICE_BUSY;
  }
  if (audio->playing.load()) {
    report_warning(fn, "Already playing, Ignoring!\n");
    return VOXIRA_AUDIO_DEVICE_BUSY;
  }
  // A raised flag means that the container is still in use by a producer, and clearing it would
  // wipe those samples. If the flag cannot be read, it is taken as down and the start goes on.
  int filling = 0;
  if (!AudioContainer_GetFilling(audio->record_container, &filling)) {
    report_warning(fn, "AudioContainer_GetFilling error!\n");
    filling = 0;
  }
  if (filling) {
    report_warning(fn, "AudioContainer not ready, Ignoring!\n");
    return VOXIRA_AUDIO_DEVICE_BUSY;
  }
  // Unfinished playback at the device only gives a warning, as does a failed query; neither stops
  // the recording from starting.
  int done = 0;
  int status = AudioQueryPlaybackDone(audio->audio, &done);
  if (status != VOXIRA_OK) {
    report_warning(fn, "AudioQueryPlaybackDone() failed because \"%s\"\n", VoxiraStatusMessage(status));
  } else if (!done) {
    report_warning(fn, "Playback isn't done!\n");
  }
  if (!AudioContainer_ClearForWrite(audio->record_container)) {
    report_nonfatal_error(fn, "Problem clearing data AudioContainer\n");
    return VOXIRA_ERROR;
  }
  // The exchange reads and lowers the flag in one atomic step, so a parameter set at the same
  // moment is either seen now or kept for the next recording. A new channel is started only after
  // such a change, a new utterance every time.
  if (audio->ep_settings_changed.exchange(0)) EpNewAudioChannel(audio->endpointer);
  EpNewUtterance(audio->endpointer);
  audio->samples_read = 0;
  {
    // Wipes what the previous recording left behind; a stop request still standing would otherwise
    // apply to the new one.
    MutexLock lock(&audio->record_mutex);
    audio->endpoint_mode = endpoint;
    audio->start_seen = 0;
    audio->end_seen = 0;
    audio->stop_recording = 0;
  }
  int descriptor = -1, polling = -1;
  status = AudioStartRecording(audio->audio, &descriptor, &polling);
  // Stored before the status is checked; both remain -1 unless the layer filled them in.
  audio->recording_descriptor = descriptor;
  audio->polling_interval = polling;
  if (status != VOXIRA_OK) {
    report_nonfatal_error(fn, "AudioStartRecording() failed because \"%s\"\n", VoxiraStatusMessage(status));
    return status;
  }
  // Raised only once the device has started, so a failed start does not leave the container marked
  // as filling, and before the thread exists, so a reader does not take the empty container for a
  // finished recording.
  if (!AudioContainer_SetFilling(audio->record_container, 1)) report_warning(fn, "AudioContainer_SetFilling error!\n");
  {
    MutexLock lock(&audio->record_mutex);
    // Raised before the thread is created, so that the thread finds it set from its first step.
    audio->recording = 1;
  }
  if (!StartThread(audio, record_thread)) {
    report_nonfatal_error(fn, "Couldn't start recording thread!\n");
    // Undoes the steps above in reverse: the device stops, the container is released for the next
    // attempt and the recording flag goes down. Without this, later starts would be refused as
    // busy.
    AudioStopRecording(audio->audio);
    AudioContainer_SetFilling(audio->record_container, 0);
    MutexLock lock(&audio->record_mutex);
    audio->recording = 0;
    return VOXIRA_ERROR;
  }
  return VOXIRA_OK;
}

// Only asks: the record thread has to notice the flag, so recording may still be going on when
// this returns. Calling it with nothing being recorded is reported but still gives VOXIRA_OK.
int AUDIO_StopRecording(AudioControl *audio) {
  if (!AudioControlIsValid(audio)) return VOXIRA_INVALID_OBJECT;
  if (!audio->recording.load()) {
    report_nonfatal_error("AUDIO_StopRecording", "Not recording, Ignoring!\n");
    return VOXIRA_OK;
  }
  MutexLock lock(&audio->record_mutex);
  audio->stop_recording = 1;
  return VOXIRA_OK;
}

// The counterpart of AUDIO_StopRecording for playback: it raises abort_playback under the playback
// mutex and does not wait for the thread.
int AUDIO_KillPlayback(AudioControl *audio) {
  if (!AudioControlIsValid(audio)) return VOXIRA_INVALID_OBJECT;
  if (!audio->playing.load()) {
    report_warning("AUDIO_KillPlayback", "Not playing, ignored!\n");
    return VOXIRA_OK;
  }
  MutexLock lock(&audio->playback_mutex);
  audio->abort_playback = 1;
  return VOXIRA_OK;
}

// Plays part of a container on a thread of its own. Sample positions out of range are corrected
// rather than refused, so that 0 <= start < end <= count holds when the device starts. Passing 0
// for both plays the whole container.
int AUDIO_Play(AudioControl *audio, AudioContainer *container, int start_sample, int end_sample) {
  static const char *const fn = "AUDIO_Play";
  if (!AudioControlIsValid(audio)) return VOXIRA_INVALID_OBJECT;
  if (!AudioContainerIsValid(container)) {
    report_nonfatal_error(fn, "Invalid input AudioContainer!\n");
    return VOXIRA_INVALID_OBJECT;
  }
  if (audio->playing.load()) {
    report_warning(fn, "Already playing, do a KillPlayback first!\n");
    return VOXIRA_AUDIO_DEVICE_BUSY;
  }
  if (audio->recording.load()) {
    report_warning(fn, "Already recording, Can't play yet!\n");
    return VOXIRA_AUDIO_DEVICE_BUSY;
  }
  // Only the pointer is kept, so the container has to stay alive until the playback has ended.
  audio->playback_container = container;
  // Lowered before the thread starts, so that an abort meant for an earlier playback does not cut
  // this one short.
  audio->abort_playback = 0;
  int count = 0;
  if (!AudioContainer_GetNumSamples(container, &count)) {
    report_nonfatal_error(fn, "Error getting number of samples in AudioContainer!\n");
    return VOXIRA_INVALID_OBJECT;
  }
  // At least one sample is needed, since the corrections below rely on 0 being a legal start.
  if (count < 1) {
    report_nonfatal_error(fn, "No samples in AudioContainer!\n");
    return VOXIRA_PLAYBACK_FAILED;
  }
  if (start_sample < 0) start_sample = 0;
  // With 1000 samples, a start of 1200 goes back to 0, the beginning, and not to the last sample.
  if (start_sample >= count) {
    report_warning(fn, "Start sample past end of speech, setting to 0!\n");
    start_sample = 0;
  }
  // An end below 1 stands for the end of the recording and gives no warning.
  if (end_sample < 1) end_sample = count;
  if (end_sample > count) {
    report_warning(fn, "End sample past end of speech, setting to end!\n");
    end_sample = count;
  }
  // Tested last, against the corrected values: with 1000 samples, start 800 and end 500, the end
  // becomes 1000 and the last 200 samples are played.
  if (end_sample <= start_sample) {
    report_warning(fn, "End sample before start, setting to end!\n");
    end_sample = count;
  }
  // Stored before the thread is created, so it finds its limits ready.
  audio->playback_start = start_sample;
  audio->playback_end = end_sample;
  int descriptor = -1, polling = -1;
  int status = AudioStartPlayback(audio->audio, &descriptor, &polling);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(fn, "AudioStartPlayback() failed because \"%s\"\n", VoxiraStatusMessage(status));
    return status;
  }
  // Set only after the device has started, so the error return above leaves the object free for
  // another attempt.
  audio->playing = 1;
  if (!StartThread(audio, playback_thread)) {
    report_nonfatal_error(fn, "Couldn't start playback thread!\n");
    // The device is already running without a thread to feed it, so it is stopped here; the total
    // it reports is not used.
    int total = 0;
    AudioKillPlayback(audio->audio, &total);
    audio->playing = 0;
    return VOXIRA_ERROR;
  }
  return VOXIRA_OK;
}
