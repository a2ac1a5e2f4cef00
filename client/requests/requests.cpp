/*
 * Starts and stops requests on a client handle. A start claims the handle, sets the grammar or
 * file name, clears what the last request left, starts the recording or loads the file list, and
 * hands over to a worker thread. A failure after the claim gives the handle back; once a worker
 * runs, it clears busy itself before its final event. The stop calls only halt the audio, and an
 * abort is only raised here: in both cases the worker ends the request later.
 */
#include "client/requests/requests.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "audio/audio_check.h"
#include "audio/audio_control.h"
#include "client/handle/client_thread.h"
#include "client/requests/file_list.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kBusy = "Already recording or recognizing (ignored)!\n";

const char *StatusText(int status) { return VoxiraStatusMessage(static_cast<VoxiraStatus>(status)); }

}  // namespace

bool RtRecClaimHandle(RecClient *client, const char *name) {
  std::lock_guard<std::mutex> lock(client->state_mutex);
  // Either flag refuses the claim. Busy stays set after a stop has cleared recording, until the
  // worker is finished, so no new request can slip into that gap.
  if (client->busy || client->recording) {
    report_nonfatal_error(name, kBusy);
    return false;
  }
  client->busy = 1;
  return true;
}

// For the paths on which no worker was started, so nobody else would clear busy.
void RtRecReleaseHandle(RecClient *client) {
  std::lock_guard<std::mutex> lock(client->state_mutex);
  client->busy = 0;
  client->recording = 0;
  client->record_only = 0;
}

namespace {

bool Claim(RecClient *client, const char *name) { return RtRecClaimHandle(client, name); }
void Release(RecClient *client) { RtRecReleaseHandle(client); }

// With endpoint 1 the end of speech stops the recording; with 0 the host has to. record_only picks
// the worker body and with it the final event, 6 instead of 4.
struct LiveKind {
  int endpoint;
  int record_only;
};

// The common road of the four live requests once the handle is claimed.
int StartLive(RecClient *client, const char *name, LiveKind kind) {
  int status = AUDIO_StartRecording(client->audio, kind.endpoint);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(name, "Couldn't start recording because '%s'\n", StatusText(status));
    Release(client);
    return VOXIRA_AUDIO_ERROR;
  }
  {
    // Set before the worker starts, because its polls read endpointing for the time-out, and
    // stop_at_end_of_speech together with recording for the end of speech.
    std::lock_guard<std::mutex> lock(client->state_mutex);
    client->endpointing = kind.endpoint;
    client->recording = 1;
    client->record_only = kind.record_only;
    client->stop_at_end_of_speech = kind.endpoint;
  }
  if (ClientStartWorker(client, kind.record_only ? &start_recording_thread : &RtRecRecognitionThread)) return VOXIRA_OK;
  report_nonfatal_error(name, "Couldn't start recognition thread!\n");
  // Nobody would consume the recording.
  AUDIO_StopRecording(client->audio);
  Release(client);
  return VOXIRA_ERROR;
}

int StartRecognition(RecClient *client, const char *name, const char *grammar, int endpoint, const double *timeout) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  if (!client->recognizer) return VOXIRA_NO_PACKAGE;
  if (!Claim(client, name)) return VOXIRA_ERROR;
  // The grammar changes only after the claim, so a call refused as busy leaves the running
  // request's grammar alone.
  if (rtRec_SetGrammar(client, grammar) == 0) {
    report_nonfatal_error(name, "Error setting grammar!\n");
    Release(client);
    return VOXIRA_ERROR;
  }
  RtRecResetState(client);
  if (timeout != nullptr) client->timeout_samples = RtRecTimeoutSamples(*timeout, client->sampling_rate);
  return StartLive(client, name, LiveKind{endpoint, 0});
}

int StartRecording(RecClient *client, const char *name, const char *file_name, int endpoint) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  if (file_name == nullptr) {
    report_nonfatal_error(name, "No input filename!\n");
    return VOXIRA_ERROR;
  }
  // A longer name would be cut into another path.
  if (std::strlen(file_name) > static_cast<size_t>(kRtRecTextSize - 1)) {
    report_nonfatal_error(name, "Filename too long!\n");
    return VOXIRA_ERROR;
  }
  if (!Claim(client, name)) return VOXIRA_ERROR;
  {
    std::lock_guard<std::mutex> lock(client->state_mutex);
    // The previous recording's worker takes its copy of the name in the same locked block that
    // clears busy. A name written after the claim therefore cannot redirect that worker's save.
    client->record_file_name = file_name;
  }
  RtRecResetState(client);
  return StartLive(client, name, LiveKind{endpoint, 1});
}

// Clears the recording flag when it is set: false when nothing records. The audio object is
// stopped afterwards, outside the lock, since its record thread takes the lock for its events.
bool TakeRecording(RecClient *client, bool record_only_too) {
  // Test and clear are one locked step, as in the worker's own stop at the end of speech, so only
  // one of two competing stops goes on to halt the audio.
  std::lock_guard<std::mutex> lock(client->state_mutex);
  if (!client->recording) return false;
  client->recording = 0;
  if (record_only_too) client->record_only = 0;
  return true;
}

}  // namespace

// Half a second at 8000 Hz gives 4000 samples; 0.0001 s gives 0.8, which truncates to 0 and so
// means no time-out.
int RtRecTimeoutSamples(double seconds, int sampling_rate) {
  double samples = std::trunc(static_cast<double>(sampling_rate) * seconds);
  // Written as a negation because comparisons with NaN are false: `samples < 1.0` would let NaN
  // through to the cast.
  if (!(samples >= 1.0)) return -1;
  // The clamp must come before the cast, since converting an out-of-range double to int is
  // undefined. 300000 s at 8000 Hz is 2.4 billion samples, above INT_MAX.
  if (samples > static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(samples);
}

// NULL keeps the current grammar or, when there is none, takes the package's first. A host's name
// must begin with '.', and a refused one leaves the current grammar unchanged. The name is not
// compared with the package's list here.
int rtRec_SetGrammar(RecClient *client, const char *grammar) {
  constexpr const char *kName = "rtRec_SetGrammar";
  if (!rtRec_IsValid(client)) return 0;
  std::string chosen;
  if (grammar == nullptr) {
    if (!client->current_grammar.empty()) {
      report_info(kName, "Using current grammar '%s'\n", client->current_grammar.c_str());
      return 1;
    }
    if (client->grammars.empty()) {
      report_nonfatal_error(kName, "No grammar in the package!\n");
      return 0;
    }
    chosen = client->grammars.front();
    report_info(kName, "Using first grammar in package, '%s'\n", chosen.c_str());
  } else if (grammar[0] == '\0') {
    report_nonfatal_error(kName, "Empty input grammar!\n");
    return 0;
  } else if (grammar[0] != '.') {
    report_nonfatal_error(kName, "Input grammar '%s' is not a top-level grammar!\n", grammar);
    return 0;
  } else {
    chosen = grammar;
  }
  client->current_grammar = chosen;
  report_info(kName, "Set grammar = '%s'\n", chosen.c_str());
  return 1;
}

void RtRecResetState(RecClient *client) {
  // Must be down before the worker starts: it tests the flag in its first poll, and a leftover
  // abort would end the new request at once.
  client->abort = 0;
  std::lock_guard<std::mutex> lock(client->state_mutex);
  client->timed_out = 0;
  client->start_of_speech = 0;
  client->end_of_speech = 0;
  client->start_sample = 0;
  client->end_sample = 0;
  if (client->audio_check != nullptr) AudioCheckReset(client->audio_check);
}

// Ends by itself at the end of speech, or with "<timeout>" once more samples than the time-out
// allows are read before speech starts.
int RCRecognize(RecClient *client, const char *grammar, float timeout_seconds) {
  double timeout = timeout_seconds;
  return StartRecognition(client, "RCRecognize", grammar, 1, &timeout);
}

// Endpoint 0 turns off both the time-out and the stop at the end of speech, so the host ends the
// request with RCStopRecognizing or RCAbort.
int RCStartRecognizing(RecClient *client, const char *grammar) {
  return StartRecognition(client, "RCStartRecognizing", grammar, 0, nullptr);
}

// Returns before the answer exists: the worker still decodes the samples left in the container and
// then fires event 4.
int RCStopRecognizing(RecClient *client) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  if (!client->recognizer) return VOXIRA_NO_PACKAGE;
  if (!TakeRecording(client, false)) {
    report_nonfatal_error("RCStopRecognizing", "Not recording (ignored)!\n");
    return VOXIRA_ERROR;
  }
  int status = AUDIO_StopRecording(client->audio);
  if (status == VOXIRA_OK) return VOXIRA_OK;
  report_nonfatal_error("RCStopRecognizing", "Problem halting recording because '%s'\n", StatusText(status));
  return VOXIRA_AUDIO_ERROR;
}

int RCRecognizeFile(RecClient *client, const char *grammar, const char *file_list, int) {
  constexpr const char *kName = "RCRecognizeFile";
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  if (!client->recognizer) return VOXIRA_NO_PACKAGE;
  if (!Claim(client, kName)) return VOXIRA_ERROR;
  if (rtRec_SetGrammar(client, grammar) == 0) {
    report_nonfatal_error(kName, "Error setting grammar!\n");
    Release(client);
    return VOXIRA_ERROR;
  }
  RtRecResetState(client);
  int samples = 0;
  // The whole list is loaded on the caller's thread, so the worker starts with a complete
  // container.
  if (RtRec_ReadFileToFIFO(client, file_list, 0, &samples) == 0 || samples == 0) {
    // Nothing to recognise: no worker, no event.
    if (samples == 0) report_nonfatal_error(kName, "No samples to recognize!\n");
    Release(client);
    return VOXIRA_ERROR;
  }
  {
    std::lock_guard<std::mutex> lock(client->state_mutex);
    // With both at 0 the worker neither applies a time-out nor tries to stop the audio device.
    client->endpointing = 0;
    client->recording = 0;
  }
  if (ClientStartWorker(client, &RtRecRecognitionThread)) return VOXIRA_OK;
  report_nonfatal_error(kName, "Couldn't start recognition thread!\n");
  Release(client);
  return VOXIRA_ERROR;
}

// The worker calls this too when a time-out passes, having set timed_out first so that the answer
// reads "<timeout>" and not "<aborted>".
int RCAbort(RecClient *client) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  ClientRaiseAbort(client);
  return VOXIRA_OK;
}

int RCRecord(RecClient *client, const char *file_name) { return StartRecording(client, "RCRecord", file_name, 1); }

int RCStartRecording(RecClient *client, const char *file_name) {
  return StartRecording(client, "RCStartRecording", file_name, 0);
}

int RCStopRecording(RecClient *client) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  if (!TakeRecording(client, true)) {
    report_nonfatal_error("RCStopRecording", "Not recording (ignored)!\n");
    return VOXIRA_ERROR;
  }
  int status = AUDIO_StopRecording(client->audio);
  // A failed halt is reported but not returned, unlike in RCStopRecognizing.
  if (status != VOXIRA_OK)
    report_nonfatal_error("RCStopRecording", "Problem halting recording because '%s'\n", StatusText(status));
  return VOXIRA_OK;
}
