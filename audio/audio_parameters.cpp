/*
 * Routes a named parameter of a running audio layer to the function that sets or reads it. Each
 * setter and getter stops on missing pointers, takes one combined status from the parameter table,
 * then compares the name with the ones it serves; the string pair also passes on three-part
 * "audio.*.*" names. What is left over goes to NotActedOn, which asks the table once more to
 * choose between two refusals. The only state kept is one cached check result for the input
 * volume.
 */
#include "audio/audio_parameters.h"

#include <cstring>

#include "audio/gen_audio.h"
#include "utilities/messages.h"
#include "utilities/parameter_table.h"
#include "utilities/voxira_status.h"

namespace {

// The callers use the pointers right after this without testing them again, so they rely on
// report_fatal_error not coming back.
void Require(bool condition, const char *function) {
  if (!condition) report_fatal_error(function, "Missing audio layer, name or out pointer.\n");
}

// "audio.*.*": three parts, the first "audio".
bool IsProviderAttribute(const char *name) {
  // Only the shape is tested: "audio.a.b" passes, while "audio.Format" has two parts and fails, so
  // this cannot catch the two-part names that are compared one by one.
  DottedName dotted(name);
  return dotted.IsValid() && dotted.NumComponents() == 3 && dotted.Component(0) == "audio";
}

bool Is(const char *name, const char *wanted) { return std::strcmp(name, wanted) == 0; }

}  // namespace

// The value check has already run as an argument when this is called, but its result counts only
// if the name may be set. A name that is fixed at run time and also given a bad value therefore
// reports the run-time status.
int CheckRunTimeSet(const char *name, int check_value_status) {
  int status = IsSettableAtRunTime(name);
  return status != VOXIRA_OK ? status : check_value_status;
}

int CheckRunTimeGet(const char *name, int check_type_status) {
  int status = IsGettableAtRunTime(name);
  return status != VOXIRA_OK ? status : check_type_status;
}

int NotActedOn(const char *name) {
  return GetParameterOwner(name, nullptr) == VOXIRA_OK ? VOXIRA_IRRELEVANT_PARAMETER : VOXIRA_UNKNOWN_PARAMETER;
}

int AudioSetIntParameter(GenAudio *audio, const char *name, int value) {
  Require(audio != nullptr && name != nullptr, "AudioSetIntParameter");
  int status = CheckRunTimeSet(name, CheckIntParameterValue(name, value));
  if (status != VOXIRA_OK) return status;
  if (Is(name, "client.KillPlaybackOnBargeIn")) return VOXIRA_INVALID_OBJECT;
  if (Is(name, "audio.InputVolume")) return AudioSetInputVolume(audio, value);
  if (Is(name, "audio.OutputVolume")) return AudioSetOutputVolume(audio, value);
  if (Is(name, "audio.WriteBargeInWaveforms")) return AudioSetWriteBargeInWaveforms(audio, value);
  return NotActedOn(name);
}

int AudioSetFloatParameter(GenAudio *audio, const char *name, float value) {
  Require(audio != nullptr && name != nullptr, "AudioSetFloatParameter");
  int status = CheckRunTimeSet(name, CheckFloatParameterValue(name, value));
  if (status != VOXIRA_OK) return status;
  // No float name is served: a name that passes the checks still ends here with a refusal, and the
  // audio layer is left alone.
  return NotActedOn(name);
}

int AudioSetStringParameter(GenAudio *audio, const char *name, const char *value) {
  Require(audio != nullptr && name != nullptr && value != nullptr, "AudioSetStringParameter");
  int status = CheckRunTimeSet(name, CheckStringParameterValue(name, value));
  if (status != VOXIRA_OK) return status;
  if (Is(name, "audio.InputSource")) return AudioSetInputSource(audio, value);
  if (Is(name, "audio.OutputDest")) return AudioSetOutputDestination(audio, value);
  // The table has been asked already, so a three-part name it refuses never gets this far.
  if (IsProviderAttribute(name)) return _internal_AudioSetString_audio_X_X(audio, name, value);
  return NotActedOn(name);
}

int AudioGetIntParameter(GenAudio *audio, const char *name, int *value) {
  Require(audio != nullptr && name != nullptr && value != nullptr, "AudioGetIntParameter");
  int status = CheckRunTimeGet(name, CheckParameterIsIntOrBool(name));
  if (status != VOXIRA_OK) return status;
  // These names answer with a defined 0 beside the error; when a check fails or NotActedOn
  // answers, *value keeps what the caller had in it.
  if (Is(name, "client.AllowBargeIn") || Is(name, "client.KillPlaybackOnBargeIn") ||
      Is(name, "client.UseNativeDTMFDetector")) {
    *value = 0;
    return VOXIRA_INVALID_OBJECT;
  }
  if (Is(name, "audio.SupportsTelephony")) return AudioQuerySupportsTelephony(audio, value);
  if (Is(name, "audio.InputVolume")) return AudioGetInputVolume(audio, value);
  if (Is(name, "audio.OutputVolume")) return AudioGetOutputVolume(audio, value);
  if (Is(name, "audio.WriteBargeInWaveforms")) return AudioGetWriteBargeInWaveforms(audio, value);
  if (Is(name, "audio.Debug")) return AudioGetDebug(audio, value);
  if (Is(name, "audio.ContinuousUpdate")) return AudioGetContinuousUpdate(audio, value);
  if (Is(name, "audio.CallInProgress")) return AudioQueryCallInProgress(audio, value);
  return NotActedOn(name);
}

int AudioGetInputVolumeParameter(GenAudio *audio, int *value) {
  constexpr const char *kName = "audio.InputVolume";
  Require(audio != nullptr && value != nullptr, "AudioGetInputVolumeParameter");
  // The table is fixed, so the checks of the name have one answer for the process.
  static const int checked = CheckRunTimeGet(kName, CheckParameterIsIntOrBool(kName));
  // The static is initialised once, even with several threads at the first call, and a refusal is
  // kept just like a success.
  if (checked != VOXIRA_OK) return checked;
  return AudioGetInputVolume(audio, value);
}

int AudioGetFloatParameter(GenAudio *audio, const char *name, float *value) {
  Require(audio != nullptr && name != nullptr && value != nullptr, "AudioGetFloatParameter");
  int status = CheckRunTimeGet(name, CheckParameterIsFloat(name));
  if (status != VOXIRA_OK) return status;
  return NotActedOn(name);
}

int AudioGetStringParameter(GenAudio *audio, const char *name, char *buffer, int size) {
  Require(audio != nullptr && name != nullptr && buffer != nullptr, "AudioGetStringParameter");
  int status = CheckRunTimeGet(name, CheckParameterIsString(name));
  if (status != VOXIRA_OK) return status;
  if (Is(name, "audio.Provider")) return AudioGetProviderName(audio, buffer, size);
  if (Is(name, "audio.Device")) return AudioGetDevice(audio, buffer, size);
  if (Is(name, "audio.Format")) return AudioGetFormatString(audio, buffer, size);
  if (Is(name, "audio.InputSource")) return AudioGetInputSource(audio, buffer, size);
  if (Is(name, "audio.OutputDest")) return AudioGetOutputDestination(audio, buffer, size);
  if (Is(name, "audio.MonitorFIFO")) return AudioGetMonitorFIFO(audio, buffer, size);
  if (IsProviderAttribute(name)) return _internal_AudioGetString_audio_X_X(audio, name, buffer, size);
  return NotActedOn(name);
}
