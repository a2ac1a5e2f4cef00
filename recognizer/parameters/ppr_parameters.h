#pragma once
// Run-time parameters of phone-posterior pruning (owner "ppr"), ints and floats, set on the
// grammar processor's PPR object. Without one (or for a name it does not hold) a name that
// passes the table checks answers 47 (VOXIRA_IRRELEVANT_PARAMETER); getting "rec.PPR" then gives 0.

struct GRAMMAR_PROCESSOR;

int PprSetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int value);
int PprSetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float value);
int PprGetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int *value);
int PprGetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float *value);
