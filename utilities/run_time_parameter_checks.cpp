/*
 * Guards run-time parameter access by chaining two parameter-table checks: first whether the name
 * may be set or read at all, then whether the value or type fits. The second runs only if the
 * first gives 0, so a refused name hides a bad value.
 */
#include "utilities/run_time_parameter_checks.h"

#include "utilities/parameter_table.h"

int CheckRunTimeSetInt(const char *name, int value) {
  int status = IsSettableAtRunTime(name);
  return status != 0 ? status : CheckIntParameterValue(name, value);
}

int CheckRunTimeSetFloat(const char *name, float value) {
  int status = IsSettableAtRunTime(name);
  return status != 0 ? status : CheckFloatParameterValue(name, value);
}

int CheckRunTimeSetString(const char *name, const char *value) {
  int status = IsSettableAtRunTime(name);
  return status != 0 ? status : CheckStringParameterValue(name, value);
}

int CheckRunTimeGetInt(const char *name) {
  int status = IsGettableAtRunTime(name);
  // Boolean parameters are read through this integer path as well.
  return status != 0 ? status : CheckParameterIsIntOrBool(name);
}

int CheckRunTimeGetFloat(const char *name) {
  int status = IsGettableAtRunTime(name);
  return status != 0 ? status : CheckParameterIsFloat(name);
}

int CheckRunTimeGetString(const char *name) {
  int status = IsGettableAtRunTime(name);
  return status != 0 ? status : CheckParameterIsString(name);
}
