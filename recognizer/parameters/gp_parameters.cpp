/*
 * Handles the named parameters that the grammar processor keeps itself and forwards the rest to
 * phone-posterior pruning. Each call runs the table checks for its type, then looks for the name
 * among its own parameters, and only then considers the owner code. Integers are found in a table
 * of accessor pairs, while the single float and the single string are compared directly. Strings
 * have no onward route.
 */
#include "recognizer/parameters/gp_parameters.h"

#include <cstring>

#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/parameters/owner_route.h"
#include "recognizer/parameters/ppr_parameters.h"
#include "utilities/run_time_parameter_checks.h"

// The accessors store values as given: the table checks above them have bounded the value.

namespace {

// One integer parameter with both of its accessors, so that the setter and the getter below share
// one list of names. A new integer parameter needs just a new row in kIntAccessors.
struct IntAccessors {
  const char *name;
  int (*set)(GRAMMAR_PROCESSOR *, int);
  int (*get)(GRAMMAR_PROCESSOR *, int *);
};

constexpr IntAccessors kIntAccessors[] = {
    {"rec.pass1.gp.WTW", GpSetWordTransitionWeight, GpGetWordTransitionWeight},
    {"rec.PruneRejects", GpSetPruneRejects, GpGetPruneRejects},
    {"rec.BacktraceFinalsOnly", GpSetUseOnlyFinalHyps, GpGetUseOnlyFinalHyps},
};

constexpr const char *kGrammarWeight = "rec.GrammarWeight";
constexpr const char *kConfidenceMethod = "rec.ConfidenceMethod";

// The entry returned lives in the constant table and needs no release. Null tells the caller to go
// on to the owner test.
const IntAccessors *int_accessors_of(const char *name) {
  for (const IntAccessors &entry : kIntAccessors)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

}  // namespace

int GpSetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetInt(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  // The own table comes before the owner test, so a name listed there is handled here whatever
  // owner the parameter table gives it.
  if (const IntAccessors *entry = int_accessors_of(name)) return entry->set(gp, value);
  return owner == PARAM_OWNER_PPR ? PprSetIntParameter(gp, name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int GpSetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetFloat(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  // The weight is compared only in the float functions: asked for as an int, the same name is not
  // found in kIntAccessors and falls through to the owner test.
  if (std::strcmp(name, kGrammarWeight) == 0) return GpSetGrammarWeight(gp, value);
  return owner == PARAM_OWNER_PPR ? PprSetFloatParameter(gp, name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int GpSetStringParameter(GRAMMAR_PROCESSOR *gp, const char *name, const char *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeSetString(name, value), name, &owner);
  if (status != VOXIRA_OK) return status;
  // A string with owner "ppr" is not forwarded, since phone-posterior pruning has only int and
  // float functions.
  if (std::strcmp(name, kConfidenceMethod) == 0) return GpSetConfidenceMethod(gp, value);
  return VOXIRA_IRRELEVANT_PARAMETER;
}

int GpGetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetInt(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  if (const IntAccessors *entry = int_accessors_of(name)) return entry->get(gp, value);
  return owner == PARAM_OWNER_PPR ? PprGetIntParameter(gp, name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int GpGetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float *value) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetFloat(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  if (std::strcmp(name, kGrammarWeight) == 0) return GpGetGrammarWeightParameter(gp, value);
  // The pruning side gets the whole grammar processor, not its pruning object, and repeats the
  // table checks itself.
  return owner == PARAM_OWNER_PPR ? PprGetFloatParameter(gp, name, value) : VOXIRA_IRRELEVANT_PARAMETER;
}

int GpGetStringParameter(GRAMMAR_PROCESSOR *gp, const char *name, char *buffer, int size) {
  int owner;
  int status = OwnerAfterChecks(CheckRunTimeGetString(name), name, &owner);
  if (status != VOXIRA_OK) return status;
  if (std::strcmp(name, kConfidenceMethod) == 0) return GpGetConfidenceMethod(gp, buffer, size);
  return VOXIRA_IRRELEVANT_PARAMETER;
}
