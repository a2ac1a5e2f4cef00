/*
 * Checks the handle and the pointers, then tests the start of the name against one module prefix
 * after another and hands the full name, prefix included, to the owner that matches. Setters log
 * the name and value before the routing, so a setting that is then refused still appears in the
 * log; getters log nothing here. Calls for the recognizer run under its mutex through one helper,
 * while the other branches take no lock at this level. Except for the signal-quality analyser, the
 * owner's status goes back unchanged.
 */
#include "client/parameters/client_parameters.h"

#include <cstring>
#include <mutex>

#include "audio/audio_check.h"
#include "audio/audio_control.h"
#include "client/handle/rec_client.h"
#include "client/parameters/client_settings.h"
#include "client/session-log/session_log.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// Compares only as many characters as the prefix has, and case matters. The dot is part of the
// prefix: "audiocheck.X" differs from "audio." at the sixth character, 'c' against '.', so the two
// modules can't be confused whichever is tested first. A name shorter than the prefix fails at its
// terminator.
bool Begins(const char *name, const char *prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// Both prefixes lead to the same audio object, which can still tell them apart because the name is
// passed on uncut.
bool IsAudio(const char *name) { return Begins(name, "audio.") || Begins(name, "ep."); }
bool IsConfig(const char *name) { return Begins(name, "config.") || Begins(name, "package."); }

// Returns the status as well as reporting, so a caller can end its chain of tests with a single
// return.
int Unknown(const char *function, const char *name) {
  report_nonfatal_error(function, "Unknown module for parameter '%s'\n", name);
  return VOXIRA_UNKNOWN_MODULE;
}

// Runs a recognizer operation under the handle's recognizer mutex; 37 without a recognizer.
template <typename Call>
int WithRecognizer(RecClient *client, Call call) {
  // Taken before the pointer is tested, so code that replaces the recognizer under this mutex
  // can't do so between the test and the call. It stays held until the call returns; since
  // std::mutex is not recursive, the call must not reach another "rec." parameter of the same
  // handle.
  std::lock_guard<std::mutex> lock(client->recognizer_mutex);
  if (!client->recognizer) return VOXIRA_NO_PACKAGE;
  return call(*client->recognizer);
}

}  // namespace

int RCSetIntParameter(RecClient *client, const char *name, int value) {
  // Has to come first, because the log call and every branch below use the handle or the name.
  if (!rtRec_IsValid(client) || name == nullptr) return VOXIRA_ERROR;
  RtRecLog(client, "RCSetIntParameter:     %s = %d\n", name, value);
  if (Begins(name, "audio.")) return AUDIO_SetIntParameter(client->audio, name, value);
  if (Begins(name, "audiocheck.")) {
    // No status is taken from the analyser, so the caller gets VOXIRA_OK for any name that starts
    // with "audiocheck.".
    AudioCheckSetIntParameter(client->audio_check, name, value);
    return VOXIRA_OK;
  }
  if (Begins(name, "config.")) return VoxiraConfigSetIntParameter(client->config, name, value);
  if (Begins(name, "client.")) return RtRecSetClientInt(client, name, value);
  if (Begins(name, "ep.")) return AUDIO_SetIntParameter(client->audio, name, value);
  if (Begins(name, "package.")) return VoxiraConfigSetIntParameter(client->config, name, value);
  if (Begins(name, "rec."))
    return WithRecognizer(client, [&](ClientRecognizer &r) { return r.SetIntParameter(name, value); });
  return Unknown("SetIntParameter", name);
}

int RCSetFloatParameter(RecClient *client, const char *name, float value) {
  if (!rtRec_IsValid(client) || name == nullptr) return VOXIRA_ERROR;
  // The cast spells out the promotion to double that a float undergoes in a variable argument
  // list, which is what %f expects.
  RtRecLog(client, "RCSetFloatParameter:   %s = %f\n", name, static_cast<double>(value));
  if (Begins(name, "audio.")) return AUDIO_SetFloatParameter(client->audio, name, value);
  if (Begins(name, "audiocheck.")) {
    AudioCheckSetFloatParameter(client->audio_check, name, value);
    return VOXIRA_OK;
  }
  // There are no float settings in this module. The prefix is known, though, so the answer is
  // VOXIRA_ERROR and not the unknown-module status.
  if (Begins(name, "client.")) return VOXIRA_ERROR;
  if (IsConfig(name)) return VoxiraConfigSetFloatParameter(client->config, name, value);
  if (Begins(name, "ep.")) return AUDIO_SetFloatParameter(client->audio, name, value);
  if (Begins(name, "rec."))
    return WithRecognizer(client, [&](ClientRecognizer &r) { return r.SetFloatParameter(name, value); });
  return Unknown("SetFloatParameter", name);
}

int RCSetStringParameter(RecClient *client, const char *name, const char *value) {
  // A null value is refused before it can reach the %s of the log line; an empty string passes and
  // is left to the owner to judge.
  if (!rtRec_IsValid(client) || name == nullptr || value == nullptr) return VOXIRA_ERROR;
  RtRecLog(client, "RCSetStringParameter:  %s = %s\n", name, value);
  if (IsAudio(name)) return AUDIO_SetStringParameter(client->audio, name, value);
  if (Begins(name, "config.")) return VoxiraConfigSetStringParameter(client->config, name, value);
  if (Begins(name, "client.")) return RtRecSetClientString(client, name, value);
  if (Begins(name, "package.")) return VoxiraConfigSetStringParameter(client->config, name, value);
  if (Begins(name, "rec."))
    return WithRecognizer(client, [&](ClientRecognizer &r) { return r.SetStringParameter(name, value); });
  return Unknown("SetStringParameter", name);
}

int RCGetIntParameter(RecClient *client, const char *name, int *value) {
  // When this check or the prefix tests fail, *value keeps what the caller had in it, so the
  // status must be looked at before the value.
  if (!rtRec_IsValid(client) || name == nullptr || value == nullptr) return VOXIRA_ERROR;
  if (Begins(name, "audio.")) return AUDIO_GetIntParameter(client->audio, name, value);
  if (Begins(name, "audiocheck.")) {
    AudioCheckGetIntParameter(client->audio_check, name, value);
    return VOXIRA_OK;
  }
  if (Begins(name, "client.")) return RtRecGetClientInt(client, name, value);
  if (IsConfig(name)) return VoxiraConfigGetIntParameter(client->config, name, value);
  if (Begins(name, "ep.")) return AUDIO_GetIntParameter(client->audio, name, value);
  if (Begins(name, "rec."))
    return WithRecognizer(client, [&](ClientRecognizer &r) { return r.GetIntParameter(name, value); });
  return VOXIRA_UNKNOWN_MODULE;
}

int RCGetFloatParameter(RecClient *client, const char *name, float *value) {
  if (!rtRec_IsValid(client) || name == nullptr || value == nullptr) return VOXIRA_ERROR;
  if (Begins(name, "audio.")) return AUDIO_GetFloatParameter(client->audio, name, value);
  if (Begins(name, "audiocheck.")) {
    AudioCheckGetFloatParameter(client->audio_check, name, value);
    return VOXIRA_OK;
  }
  if (Begins(name, "client.")) return VOXIRA_ERROR;
  if (IsConfig(name)) return VoxiraConfigGetFloatParameter(client->config, name, value);
  if (Begins(name, "ep.")) return AUDIO_GetFloatParameter(client->audio, name, value);
  if (Begins(name, "rec."))
    return WithRecognizer(client, [&](ClientRecognizer &r) { return r.GetFloatParameter(name, value); });
  return Unknown("GetFloatParameter", name);
}

int RCGetStringParameter(RecClient *client, const char *name, char *buffer, int size) {
  // A size below 1 leaves no room for the terminator, and the copy of client texts computes size -
  // 1 without checking again. With size 1 those texts come back as an empty string.
  if (!rtRec_IsValid(client) || name == nullptr || buffer == nullptr || size < 1) return VOXIRA_ERROR;
  if (IsAudio(name)) return AUDIO_GetStringParameter(client->audio, name, buffer, size);
  if (Begins(name, "config.")) return VoxiraConfigGetStringParameter(client->config, name, buffer, size);
  if (Begins(name, "client.")) return RtRecGetClientString(client, name, buffer, size);
  if (Begins(name, "package.")) return VoxiraConfigGetStringParameter(client->config, name, buffer, size);
  if (Begins(name, "rec."))
    return WithRecognizer(client, [&](ClientRecognizer &r) { return r.GetStringParameter(name, buffer, size); });
  return Unknown("GetStringParameter", name);
}
