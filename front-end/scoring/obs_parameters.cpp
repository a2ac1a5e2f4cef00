/*
 * Answers run-time parameter calls on the observation object with a status that is never
 * VOXIRA_OK. Each call runs the table check for its type and direction, then a shared helper turns
 * a pass into the irrelevant-parameter status. The getters leave their output arguments unwritten.
 */
#include "front-end/scoring/obs_parameters.h"

#include "utilities/parameter_table.h"
#include "utilities/run_time_parameter_checks.h"
#include "utilities/voxira_status.h"

namespace {

// A failed check is returned first, then a failed owner lookup, so neither is hidden behind the
// irrelevant status.
int irrelevant_after(int check_status, const char *name) {
  if (check_status != VOXIRA_OK) return check_status;
  const int status = GetParameterOwner(name, nullptr);
  return status != VOXIRA_OK ? status : VOXIRA_IRRELEVANT_PARAMETER;
}

}  // namespace

int ObsSetIntParameter(Obs *, const char *name, int value) {
  return irrelevant_after(CheckRunTimeSetInt(name, value), name);
}
int ObsSetFloatParameter(Obs *, const char *name, float value) {
  return irrelevant_after(CheckRunTimeSetFloat(name, value), name);
}
int ObsSetStringParameter(Obs *, const char *name, const char *value) {
  return irrelevant_after(CheckRunTimeSetString(name, value), name);
}
int ObsGetIntParameter(Obs *, const char *name, int *) { return irrelevant_after(CheckRunTimeGetInt(name), name); }
int ObsGetFloatParameter(Obs *, const char *name, float *) {
  return irrelevant_after(CheckRunTimeGetFloat(name), name);
}
int ObsGetStringParameter(Obs *, const char *name, char *, int) {
  return irrelevant_after(CheckRunTimeGetString(name), name);
}
