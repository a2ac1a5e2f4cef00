/*
 * Sets and reads the parameters of a running endpointer by name. Each entry point runs the same
 * sequence: required pointers, the endpointer's validity, the table checks for the name and its
 * type, then the handler for that key. The first check that fails decides the result, so a handler
 * runs only after the earlier ones have passed. A name that passes the checks but has no handler
 * here ends in NotActedOn.
 */
#include "audio/endpointer_parameters.h"

#include <cstring>

#include "audio/audio_parameters.h"
#include "audio/endpointer.h"
#include "utilities/messages.h"
#include "utilities/parameter_table.h"
#include "utilities/voxira_status.h"

namespace {

// The null test comes first, so EpIsValid is never called with a null pointer.
bool Valid(EpStruct *ep) {
  if (ep != nullptr && EpIsValid(ep)) return true;
  report_nonfatal_error("EpGet/SetParameter", "Invalid EP struct (%p)\n", static_cast<void *>(ep));
  return false;
}

// Callers use the pointers unguarded afterwards, so they rely on report_fatal_error not returning.
void Require(bool condition, const char *function) {
  if (!condition) report_fatal_error(function, "Missing name or out pointer.\n");
}

// One row serves both directions, so a float key added to the table becomes settable and readable
// together.
struct FloatSetting {
  const char *name;
  int (*set)(EpStruct *, float);
  int (*get)(EpStruct *, float *);
};
constexpr FloatSetting kFloatSettings[] = {
    {"ep.StartSeconds", _internal_EpSetFloat_ep_StartSeconds, _internal_EpGetFloat_ep_StartSeconds},
    {"ep.EndSeconds", _internal_EpSetFloat_ep_EndSeconds, _internal_EpGetFloat_ep_EndSeconds},
    {"ep.AdditionalStartSilence", _internal_EpSetFloat_ep_AdditionalStartSilence,
     _internal_EpGetFloat_ep_AdditionalStartSilence},
    {"ep.AdditionalEndSilence", _internal_EpSetFloat_ep_AdditionalEndSilence,
     _internal_EpGetFloat_ep_AdditionalEndSilence},
};

}  // namespace

int EpSetIntParameter(EpStruct *ep, const char *name, int value) {
  Require(name != nullptr, "EpSetIntParameter");
  if (!Valid(ep)) return VOXIRA_INVALID_OBJECT;
  int status = CheckRunTimeSet(name, CheckIntParameterValue(name, value));
  if (status != VOXIRA_OK) return status;
  if (std::strcmp(name, "ep.ThresholdSnr") == 0) return _internal_EpSetInt_ep_ThresholdSnr(ep, value);
  return NotActedOn(name);
}

int EpSetFloatParameter(EpStruct *ep, const char *name, float value) {
  Require(name != nullptr, "EpSetFloatParameter");
  if (!Valid(ep)) return VOXIRA_INVALID_OBJECT;
  int status = CheckRunTimeSet(name, CheckFloatParameterValue(name, value));
  if (status != VOXIRA_OK) return status;
  // Names must match exactly, including case. For example, "ep.EndSeconds" with 0.5 passes over
  // the first row, matches the second and returns what _internal_EpSetFloat_ep_EndSeconds answers.
  for (const FloatSetting &setting : kFloatSettings) {
    if (std::strcmp(name, setting.name) == 0) return setting.set(ep, value);
  }
  return NotActedOn(name);
}

// No string key has a handler, so even a name and value that pass the checks change nothing in the
// endpointer.
int EpSetStringParameter(EpStruct *ep, const char *name, const char *value) {
  Require(name != nullptr && value != nullptr, "EpSetStringParameter");
  if (!Valid(ep)) return VOXIRA_INVALID_OBJECT;
  int status = CheckRunTimeSet(name, CheckStringParameterValue(name, value));
  if (status != VOXIRA_OK) return status;
  return NotActedOn(name);
}

int EpGetIntParameter(EpStruct *ep, const char *name, int *value) {
  Require(name != nullptr && value != nullptr, "EpGetIntParameter");
  if (!Valid(ep)) return VOXIRA_INVALID_OBJECT;
  // The check gets only the name, so when it fails *value keeps what the caller had in it.
  int status = CheckRunTimeGet(name, CheckParameterIsIntOrBool(name));
  if (status != VOXIRA_OK) return status;
  if (std::strcmp(name, "ep.ThresholdSnr") == 0) return _internal_EpGetInt_ep_ThresholdSnr(ep, value);
  return NotActedOn(name);
}

int EpGetFloatParameter(EpStruct *ep, const char *name, float *value) {
  Require(name != nullptr && value != nullptr, "EpGetFloatParameter");
  if (!Valid(ep)) return VOXIRA_INVALID_OBJECT;
  int status = CheckRunTimeGet(name, CheckParameterIsFloat(name));
  if (status != VOXIRA_OK) return status;
  for (const FloatSetting &setting : kFloatSettings) {
    if (std::strcmp(name, setting.name) == 0) return setting.get(ep, value);
  }
  return NotActedOn(name);
}

// The size is unnamed because nothing is ever written to the buffer.
int EpGetStringParameter(EpStruct *ep, const char *name, char *buffer, int) {
  Require(name != nullptr && buffer != nullptr, "EpGetStringParameter");
  if (!Valid(ep)) return VOXIRA_INVALID_OBJECT;
  int status = CheckRunTimeGet(name, CheckParameterIsString(name));
  if (status != VOXIRA_OK) return status;
  return NotActedOn(name);
}
