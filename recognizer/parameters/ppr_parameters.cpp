#include "recognizer/parameters/ppr_parameters.h"

#include "utilities/run_time_parameter_checks.h"
#include "utilities/voxira_status.h"

namespace {
int without_ppr_object(int check_status) {
  return check_status != VOXIRA_OK ? check_status : VOXIRA_IRRELEVANT_PARAMETER;
}
}  // namespace

int PprSetIntParameter(GRAMMAR_PROCESSOR *, const char *name, int value) {
  return without_ppr_object(CheckRunTimeSetInt(name, value));
}
int PprSetFloatParameter(GRAMMAR_PROCESSOR *, const char *name, float value) {
  return without_ppr_object(CheckRunTimeSetFloat(name, value));
}
int PprGetIntParameter(GRAMMAR_PROCESSOR *, const char *name, int *) {
  return without_ppr_object(CheckRunTimeGetInt(name));
}
int PprGetFloatParameter(GRAMMAR_PROCESSOR *, const char *name, float *) {
  return without_ppr_object(CheckRunTimeGetFloat(name));
}
