#pragma once
// The recognizer's dispatch of run-time parameters to the pass and its engines, for the owners
// "obs", "pp", "nbest", "bt", "ppr", "gp", "pass1", "rec" and "rescore". Names no engine handles
// answer 47 (VOXIRA_IRRELEVANT_PARAMETER).

struct RECOGNIZER;

int RecognizerSetIntParameter(RECOGNIZER *recognizer, const char *name, int value);
int RecognizerSetFloatParameter(RECOGNIZER *recognizer, const char *name, float value);
int RecognizerSetStringParameter(RECOGNIZER *recognizer, const char *name, const char *value);
int RecognizerGetIntParameter(RECOGNIZER *recognizer, const char *name, int *value);
int RecognizerGetFloatParameter(RECOGNIZER *recognizer, const char *name, float *value);
int RecognizerGetStringParameter(RECOGNIZER *recognizer, const char *name, char *buffer, int size);
