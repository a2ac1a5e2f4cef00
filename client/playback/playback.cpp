/*
 * Starts playback of a sample range on the handle's audio object, taken from the record container
 * for the last utterance or from the playback container for a list of files. The public variants
 * convert frames or seconds to samples and meet in two internal functions, which check the handle,
 * refuse while the client is busy or recording, and turn a failure into a message and a status. A
 * file list must be read into the playback container before it is played, so that path also
 * refuses while a playback is running.
 */
#include "client/playback/playback.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "audio/audio_control.h"
#include "client/handle/rec_client.h"
#include "client/requests/file_list.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kBusy = "Already recording or recognizing (ignored)!\n";

const char *StatusText(int status) { return VoxiraStatusMessage(static_cast<VoxiraStatus>(status)); }

// Both flags are read under one hold of state_mutex, which ends on return. The message is reported
// with the mutex still held, so nothing reached from there may lock state_mutex again: std::mutex
// is not recursive.
bool Busy(RecClient *client, const char *name) {
  std::lock_guard<std::mutex> lock(client->state_mutex);
  if (client->busy || client->recording) {
    report_nonfatal_error(name, kBusy);
    return true;
  }
  return false;
}

// The product is formed in double and truncated: 1.5 seconds at 8000 Hz gives sample 12000.
// Negative times stay negative.
int Seconds(RecClient *client, float seconds) {
  return RtRecClampSample(static_cast<double>(seconds) * client->sampling_rate);
}

}  // namespace

int RtRecClampSample(double value) {
  // NaN compares false with both limits, so without this test it would reach the cast, where the
  // conversion is undefined.
  if (std::isnan(value)) return 0;
  // Converting a double outside the int range is undefined in C++, so the limits are answered
  // before the cast: 3e9 gives INT_MAX.
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);  // truncated toward 0
}

int RCPlayLastUtterance_internal(RecClient *client, int first_sample, int last_sample) {
  constexpr const char *kName = "RCPlayLastUtterance_internal";
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  // Comes after the handle check because Busy locks a mutex inside the handle.
  if (Busy(client, kName)) return VOXIRA_ERROR;
  int status = AUDIO_Play(client->audio, client->record_container, first_sample, last_sample);
  if (status != VOXIRA_OK) report_nonfatal_error(kName, "Couldn't play utterance because '%s'\n", StatusText(status));
  return status;
}

int RCPlayFile_internal(RecClient *client, const char *file_list, int first_sample, int last_sample) {
  constexpr const char *kName = "RCPlayFile_internal";
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  if (Busy(client, kName)) return VOXIRA_ERROR;
  // A playback still running reads the playback container: it is not emptied under it.
  if (client->audio->playing.load()) {
    // The list has not been read yet and may still be null, which %s cannot take.
    report_nonfatal_error(kName, "Couldn't play file(s) %s because '%s'\n", file_list != nullptr ? file_list : "",
                          StatusText(VOXIRA_AUDIO_DEVICE_BUSY));
    return VOXIRA_AUDIO_DEVICE_BUSY;
  }
  // A result of 0 ends the call before the audio object is asked to play; no message is added
  // here.
  if (RtRec_ReadFileToFIFO(client, file_list, 1) == 0) return VOXIRA_ERROR;
  int status = AUDIO_Play(client->audio, client->playback_container, first_sample, last_sample);
  if (status != VOXIRA_OK)
    report_nonfatal_error(kName, "Couldn't play file(s) %s because '%s'\n", file_list, StatusText(status));
  return status;
}

int RCPlayLastUtterance(RecClient *client) { return RCPlayLastUtterance_internal(client, 0, 0); }

int RCPlayLastUtteranceSample(RecClient *client, int first_sample, int last_sample) {
  return RCPlayLastUtterance_internal(client, first_sample, last_sample);
}

int RCPlayLastUtteranceFrame(RecClient *client, int first_frame, int last_frame) {
  // Checked here as well as in the internal function, because the fields below are read first.
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  const int64_t advance = client->frame_advance;
  // The range runs from the start of the first frame to the middle of the last one's overlap. With
  // an advance of 80 and a window of 200, centre is 60, so frames 10 to 20 give samples 800 to
  // 1660.
  const int64_t centre = (static_cast<int64_t>(client->window_size) - advance) / 2;
  return RCPlayLastUtterance_internal(client, RtRecClampSample(static_cast<double>(first_frame * advance)),
                                      RtRecClampSample(static_cast<double>(centre + last_frame * advance)));
}

int RCPlayLastUtteranceTime(RecClient *client, float start_seconds, float end_seconds) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  return RCPlayLastUtterance_internal(client, Seconds(client, start_seconds), Seconds(client, end_seconds));
}

int RCPlayFile(RecClient *client, const char *file_list) { return RCPlayFile_internal(client, file_list, 0, 0); }

int RCPlayFileSample(RecClient *client, const char *file_list, int first_sample, int last_sample) {
  return RCPlayFile_internal(client, file_list, first_sample, last_sample);
}

int RCPlayFileFrame(RecClient *client, const char *file_list, int first_frame, int last_frame) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  // Files are framed at a fixed 100 frames a second, two frames in.
  const int64_t per_frame = client->sampling_rate / 100;
  return RCPlayFile_internal(client, file_list,
                             RtRecClampSample(static_cast<double>((static_cast<int64_t>(first_frame) - 2) * per_frame)),
                             RtRecClampSample(static_cast<double>((static_cast<int64_t>(last_frame) - 2) * per_frame)));
}

int RCPlayFileTime(RecClient *client, const char *file_list, float start_seconds, float end_seconds) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  return RCPlayFile_internal(client, file_list, Seconds(client, start_seconds), Seconds(client, end_seconds));
}

// Does not look at busy or recording, so a stop reaches the audio object in either state.
int RCKillPlayback(RecClient *client) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  int status = AUDIO_KillPlayback(client->audio);
  if (status != VOXIRA_OK) {
    report_nonfatal_error("RCKillPlayback", "Couldn't stop playback because '%s'\n", StatusText(status));
    return status;
  }
  return VOXIRA_OK;
}
