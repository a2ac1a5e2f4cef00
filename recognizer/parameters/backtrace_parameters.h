#pragma once
// Run-time parameters of the backtrace: the seven "rec.pass1.bt.NBest..." settings of its
// n-best data (47 for a backtrace without it); every other name answers 47.

struct BACKTRACE;

int BacktraceSetIntParameter(BACKTRACE *bt, const char *name, int value);
int BacktraceSetFloatParameter(BACKTRACE *bt, const char *name, float value);
int BacktraceSetStringParameter(BACKTRACE *bt, const char *name, const char *value);
int BacktraceGetIntParameter(BACKTRACE *bt, const char *name, int *value);
int BacktraceGetFloatParameter(BACKTRACE *bt, const char *name, float *value);
int BacktraceGetStringParameter(BACKTRACE *bt, const char *name, char *buffer, int size);

// The backtrace field behind an enrollment setting ("rec.CCTestVersion",
// "rec.ConsistencyThreshold", "rec.ConsistencyNorm", "rec.ClashThreshold"); null for other names.
int *BacktraceEnrollmentSetting(BACKTRACE *bt, const char *name);
