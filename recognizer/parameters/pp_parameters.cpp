#include "recognizer/parameters/pp_parameters.h"

#include "front-end/scoring/obs_parameters.h"
#include "recognizer/parameters/owner_route.h"
#include "utilities/run_time_parameter_checks.h"

// The observation level answers every name without reading its object, so the phone
// processor's observation object is not looked up here.

int PpSetIntParameter(PHONE_PROCESSOR *, const char *name, int value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetInt(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsSetIntParameter(nullptr, name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int PpSetFloatParameter(PHONE_PROCESSOR *, const char *name, float value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetFloat(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsSetFloatParameter(nullptr, name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int PpSetStringParameter(PHONE_PROCESSOR *, const char *name, const char *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetString(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsSetStringParameter(nullptr, name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int PpGetIntParameter(PHONE_PROCESSOR *, const char *name, int *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetInt(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsGetIntParameter(nullptr, name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int PpGetFloatParameter(PHONE_PROCESSOR *, const char *name, float *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetFloat(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsGetFloatParameter(nullptr, name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int PpGetStringParameter(PHONE_PROCESSOR *, const char *name, char *buffer, int size) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetString(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsGetStringParameter(nullptr, name, buffer, size)
                                  : VOXIRA_IRRELEVANT_PARAMETER;
}
