#pragma once
// Run-time parameters of a pass, passed on by owner: "obs" and "pp" to the phone processor,
// "nbest" and "bt" to the backtrace, "ppr" and "gp" to the grammar processor; every other
// owner ("pass1" and "rescore" included) answers 47.

struct PASS;

int PassSetIntParameter(PASS *pass, const char *name, int value);
int PassSetFloatParameter(PASS *pass, const char *name, float value);
int PassSetStringParameter(PASS *pass, const char *name, const char *value);
int PassGetIntParameter(PASS *pass, const char *name, int *value);
int PassGetFloatParameter(PASS *pass, const char *name, float *value);
int PassGetStringParameter(PASS *pass, const char *name, char *buffer, int size);
