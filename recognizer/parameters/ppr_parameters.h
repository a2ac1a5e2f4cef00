#pragma once
// Run-time parameters of phone-posterior pruning (owner "ppr"), ints and floats. The grammar
// processor holds no phone-posterior pruning object, so every name that passes the table checks
// answers 47 (VOXIRA_IRRELEVANT_PARAMETER).

struct GRAMMAR_PROCESSOR;

int PprSetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int value);
int PprSetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float value);
int PprGetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int *value);
int PprGetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float *value);
