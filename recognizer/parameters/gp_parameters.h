#pragma once
// Run-time parameters of the grammar processor: "rec.pass1.gp.WTW", "rec.PruneRejects",
// "rec.BacktraceFinalsOnly", "rec.GrammarWeight" and "rec.ConfidenceMethod" through its
// accessors; owner "ppr" ints and floats go on to phone-posterior pruning; anything else
// answers 47.

struct GRAMMAR_PROCESSOR;

int GpSetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int value);
int GpSetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float value);
int GpSetStringParameter(GRAMMAR_PROCESSOR *gp, const char *name, const char *value);
int GpGetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int *value);
int GpGetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float *value);
int GpGetStringParameter(GRAMMAR_PROCESSOR *gp, const char *name, char *buffer, int size);
