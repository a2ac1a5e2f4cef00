/*
 * Stores and reads the settings that live in the client handle itself, choosing the field by an
 * exact match of the whole name and returning VOXIRA_ERROR for a name it doesn't know. Some
 * settings have effects beyond their field, such as starting the session log, passing on the debug
 * level or loading a scoring object. Texts are guarded by text_mutex, the scoring pointer and the
 * start sample by state_mutex. Pointers and buffer sizes are not checked here, so callers must
 * have done that.
 */
#include "client/parameters/client_settings.h"

#include <cstring>
#include <mutex>
#include <string>

#include "client/handle/rec_client.h"
#include "client/saving/record_pattern.h"
#include "client/scoring/pron_scoring.h"
#include "client/session-log/session_log.h"
#include "recognizer/object/rec_object.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// One less than the text size, which leaves room for the terminator.
constexpr size_t kMaxText = kRtRecTextSize - 1;

// The whole name must match: a prefix test would take "client.WriteWaveformsWAV" for
// "client.WriteWaveforms".
bool Is(const char *name, const char *setting) { return std::strcmp(name, setting) == 0; }

void CopyOut(const std::string &text, char *buffer, int size) {
  // Cuts the text to size - 1 characters without telling the caller: "record" with size 4 gives
  // min(6, 3) = 3, so "rec" and the terminator. Size must be at least 1, since 0 would turn into a
  // huge unsigned limit.
  size_t length = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// Called when one file format has just been switched off, with the flag of the other one. It only
// warns; the new value stays in force.
void WarnIfNothingWritten(int other_flag) {
  if (other_flag == 0) report_warning("RCSetIntParameter", "Not writing either WAV or SPHERE files!  Are you sure?\n");
}

int SetRecordDirectory(RecClient *client, const char *value) {
  // Refused before anything is changed, so a directory that is too long leaves the old one, the
  // counter and the log as they were.
  if (std::strlen(value) > kMaxText) {
    report_nonfatal_error("RCSetStringParameter", "Record directory is longer than %d characters!\n",
                          static_cast<int>(kMaxText));
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  {
    // The inner block ends the lock before the session header is written, so text_mutex is not
    // held across that call.
    std::lock_guard<std::mutex> lock(client->text_mutex);
    client->record_directory = value;
  }
  // Utterances are counted anew for each directory that is set, even if it is the same one again.
  client->utterance_counter = 0;
  client->session_log = 1;
  RtRecWriteSessionHeader(client);
  return VOXIRA_OK;
}

int SetRecordFilename(RecClient *client, const char *value) {
  std::string pattern = RecordPatternFromValue(value);
  // The tests apply to the pattern derived from the value, not to the raw value, and a failure
  // keeps the former pattern.
  if (pattern.size() > kMaxText || !RecordPatternIsSafe(pattern.c_str())) {
    // Saved names must stay plain names inside the record directory.
    report_nonfatal_error("RCSetStringParameter",
                          "Record file name '%s' must be a plain file name with at most one number!\n", value);
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  {
    std::lock_guard<std::mutex> lock(client->text_mutex);
    client->record_file_pattern = pattern;
  }
  RtRecSwitchSessionLogOn(client);
  return VOXIRA_OK;
}

}  // namespace

int RtRecSetClientInt(RecClient *client, const char *name, int value) {
  if (Is(name, "client.WriteWaveforms")) {
    // Reduced to 0 or 1, so 7 reads back as 1; the settings below keep the number as given.
    client->write_waveforms = value != 0 ? 1 : 0;
    RtRecSwitchSessionLogOn(client);
  } else if (Is(name, "client.WriteWaveformsWAV")) {
    client->write_wav = value;
    if (value == 0) WarnIfNothingWritten(client->write_sphere);
  } else if (Is(name, "client.WriteWaveformsWV1")) {
    client->write_sphere = value;
    if (value == 0) WarnIfNothingWritten(client->write_wav);
  } else if (Is(name, "client.RecordDirectoryByTime")) {
    client->record_directory_by_time = value;
  } else if (Is(name, "client.DebugLevel")) {
    client->debug_level = value;
    // The level is also handed to the message code and the recognizer code; neither call receives
    // the handle.
    set_message_level(value);
    RecSetDebugLevel(value);
  } else {
    // Also reached for the start sample, end sample and volume, which can be read but not set.
    return VOXIRA_ERROR;
  }
  return VOXIRA_OK;
}

int RtRecGetClientInt(RecClient *client, const char *name, int *value) {
  if (Is(name, "client.WriteWaveforms")) {
    *value = client->write_waveforms;
    RtRecSwitchSessionLogOn(client);
  } else if (Is(name, "client.WriteWaveformsWAV")) {
    *value = client->write_wav;
  } else if (Is(name, "client.WriteWaveformsWV1")) {
    *value = client->write_sphere;
  } else if (Is(name, "client.RecordDirectoryByTime")) {
    *value = client->record_directory_by_time;
  } else if (Is(name, "client.DebugLevel")) {
    *value = client->debug_level;
  } else if (Is(name, "client.StartSample")) {
    std::lock_guard<std::mutex> lock(client->state_mutex);
    *value = client->start_sample;
  } else if (Is(name, "client.EndSample")) {
    *value = client->end_sample;
  } else if (Is(name, "client.Volume")) {
    *value = client->audio_level;
  } else {
    return VOXIRA_ERROR;
  }
  return VOXIRA_OK;
}

int RtRecSetClientString(RecClient *client, const char *name, const char *value) {
  if (Is(name, "client.RecordDirectory")) return SetRecordDirectory(client, value);
  if (Is(name, "client.RecordFilename")) return SetRecordFilename(client, value);
  if (Is(name, "client.LogString") || Is(name, "client.LogMessage")) {
    // Longer texts are cut to the limit here, whereas directory and file name are refused.
    std::string text(value, strnlen(value, kMaxText));
    std::string log_string, log_message;
    {
      // Both texts are copied under the lock, so the log line is written from a matching pair
      // after the lock is released.
      std::lock_guard<std::mutex> lock(client->text_mutex);
      (Is(name, "client.LogString") ? client->log_string : client->log_message) = text;
      log_string = client->log_string;
      log_message = client->log_message;
    }
    // The log string serves as the label of later messages: "Turn" followed by the message "start"
    // logs "Turn:", spaces and "start". Setting the label alone writes no line here.
    if (Is(name, "client.LogMessage"))
      RtRecLog(client, "%s:             %s\n", log_string.c_str(), log_message.c_str());
    return VOXIRA_OK;
  }
  if (Is(name, "client.ScoringConfigFile")) {
    if (!client->recognizer) return VOXIRA_NO_PACKAGE;
    int status = VOXIRA_OK;
    // Loading happens outside state_mutex; only the exchange of the pointers needs the lock.
    PronScoring *scoring = ScoringInitializeFile(value, client->config, &status);
    PronScoring *previous = nullptr;
    {
      // Setting the file again replaces (and frees) the object loaded before.
      std::lock_guard<std::mutex> lock(client->state_mutex);
      previous = client->scoring;
      client->scoring = scoring;
    }
    ScoringFree(previous);
    // Looked at only after the exchange, so a failed load does not bring the former object back.
    if (status != VOXIRA_OK) {
      report_nonfatal_error("rtRec_Initialize", "Couldn't allocate or initialize Scoring!\n");
      return status;
    }
    return VOXIRA_OK;
  }
  return VOXIRA_ERROR;
}

int RtRecGetClientString(RecClient *client, const char *name, char *buffer, int size) {
  // Done before text_mutex is taken, so the lock covers only the choice and copying of the text.
  RtRecSwitchSessionLogOn(client);
  std::lock_guard<std::mutex> lock(client->text_mutex);
  if (Is(name, "client.RecordDirectory"))
    CopyOut(client->record_directory, buffer, size);
  else if (Is(name, "client.RecordFilename"))
    CopyOut(client->record_file_pattern.empty() ? kDefaultRecordPattern : client->record_file_pattern, buffer, size);
  else if (Is(name, "client.FilenameRecorded"))
    CopyOut(client->filename_recorded, buffer, size);
  else
    return VOXIRA_ERROR;
  return VOXIRA_OK;
}
