/*
 * Reads and writes a backtrace's integer and float n-best settings by name, and finds four of its
 * enrollment fields. The int and float functions first run the table checks for their type through
 * OwnerAfterChecks, then turn the name into a setting number with nbest_setting and pass that
 * number to the backtrace. The owner code is fetched but does not steer anything at this level:
 * the name alone decides. BacktraceEnrollmentSetting stands apart, as it runs no checks and
 * returns a pointer into the object.
 */
#include "recognizer/parameters/backtrace_parameters.h"

#include <cstring>

#include "recognizer/backtrace/backtrace_nbest_settings.h"
#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/parameters/owner_route.h"
#include "utilities/run_time_parameter_checks.h"

namespace {

// The n-best setting of a name of the given kind (float or int), or -1.
int nbest_setting(const char *name, int is_float) {
  // Number 0 is a valid setting, so -1 stands for none. The kinds are compared with ==, so
  // BacktraceNBestSettingIsFloat has to give exactly 0 or 1; a float setting asked for as an int
  // ends as -1.
  const int setting = BacktraceNBestSettingOf(name);
  return setting >= 0 && BacktraceNBestSettingIsFloat(setting) == is_float ? setting : -1;
}

}  // namespace

int BacktraceSetIntParameter(BACKTRACE *bt, const char *name, int value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetInt(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  const int setting = nbest_setting(name, 0);
  return setting >= 0 ? BacktraceSetNBestInt(bt, setting, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int BacktraceSetFloatParameter(BACKTRACE *bt, const char *name, float value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetFloat(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  const int setting = nbest_setting(name, 1);
  return setting >= 0 ? BacktraceSetNBestFloat(bt, setting, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

// No string is held at this level, so even a name that passes the checks ends as
// VOXIRA_IRRELEVANT_PARAMETER.
int BacktraceSetStringParameter(BACKTRACE *, const char *name, const char *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetString(name, value), name, &owner);
  return status != VOXIRA_OK ? status : VOXIRA_IRRELEVANT_PARAMETER;
}

int BacktraceGetIntParameter(BACKTRACE *bt, const char *name, int *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetInt(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  const int setting = nbest_setting(name, 0);
  return setting >= 0 ? BacktraceGetNBestInt(bt, setting, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int BacktraceGetFloatParameter(BACKTRACE *bt, const char *name, float *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetFloat(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  const int setting = nbest_setting(name, 1);
  return setting >= 0 ? BacktraceGetNBestFloat(bt, setting, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int BacktraceGetStringParameter(BACKTRACE *, const char *name, char *, int) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetString(name), name, &owner);
  return status != VOXIRA_OK ? status : VOXIRA_IRRELEVANT_PARAMETER;
}

// The result points into bt and is valid only as long as bt is. Writing through it bypasses the
// table checks. With a non-null bt, name must be non-null too, because strcmp reads it.
int *BacktraceEnrollmentSetting(BACKTRACE *bt, const char *name) {
  if (bt == nullptr) return nullptr;
  if (std::strcmp(name, "rec.CCTestVersion") == 0) return &bt->cc_test_version;
  if (std::strcmp(name, "rec.ConsistencyThreshold") == 0) return &bt->consistency_threshold;
  if (std::strcmp(name, "rec.ConsistencyNorm") == 0) return &bt->consistency_norm;
  if (std::strcmp(name, "rec.ClashThreshold") == 0) return &bt->clash_threshold;
  return nullptr;
}
