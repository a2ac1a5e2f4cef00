/*
 * Forwards parameters of the observation object that the phone processor holds. Each of the six
 * functions runs the table checks for its type, asks for the owner of the name and calls the
 * matching observation function only for PARAM_OWNER_OBS. The phone processor keeps no parameter
 * of its own here, so every other owner is turned away.
 */
#include "recognizer/parameters/pp_parameters.h"

#include "front-end/scoring/obs_parameters.h"
#include "recognizer/parameters/owner_route.h"
#include "recognizer/phone/phone_processor.h"
#include "utilities/run_time_parameter_checks.h"

int PpSetIntParameter(PHONE_PROCESSOR *pp, const char *name, int value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetInt(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  // PpGetObs is evaluated only on the "obs" branch, so for other owners pp is not touched at all.
  return owner == PARAM_OWNER_OBS ? ObsSetIntParameter(PpGetObs(pp), name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int PpSetFloatParameter(PHONE_PROCESSOR *pp, const char *name, float value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetFloat(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsSetFloatParameter(PpGetObs(pp), name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int PpSetStringParameter(PHONE_PROCESSOR *pp, const char *name, const char *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetString(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsSetStringParameter(PpGetObs(pp), name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

// When the checks fail or the owner is another one, *value stays as the caller left it; the status
// has to be tested before the value is used.
int PpGetIntParameter(PHONE_PROCESSOR *pp, const char *name, int *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetInt(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsGetIntParameter(PpGetObs(pp), name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int PpGetFloatParameter(PHONE_PROCESSOR *pp, const char *name, float *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetFloat(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  return owner == PARAM_OWNER_OBS ? ObsGetFloatParameter(PpGetObs(pp), name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int PpGetStringParameter(PHONE_PROCESSOR *pp, const char *name, char *buffer, int size) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetString(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  // The owner test comes after the status test because a failed check leaves owner at
  // PARAM_OWNER_NOT_IN_TABLE, and the caller should get the check's own status.
  return owner == PARAM_OWNER_OBS ? ObsGetStringParameter(PpGetObs(pp), name, buffer, size)
                                  : VOXIRA_IRRELEVANT_PARAMETER;
}
