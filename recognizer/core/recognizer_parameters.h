#pragma once
// Run-time parameters of the recognizer. The names the recognizer handles itself (the beam,
// partial results, confidence, enrollment settings, the verification requests, ...) run their
// handler; other names are passed on to the pass by owner ("obs", "pp", "nbest", "bt", "ppr",
// "gp", "pass1", "rescore"); the rest answer 47 (VOXIRA_IRRELEVANT_PARAMETER). Every operation
// first repeats the table checks of its kind.

struct RECOGNIZER;
struct VerificationRequests;

int RecognizerSetIntParameter(RECOGNIZER *recognizer, const char *name, int value);
int RecognizerSetFloatParameter(RECOGNIZER *recognizer, const char *name, float value);
int RecognizerSetStringParameter(RECOGNIZER *recognizer, const char *name, const char *value);
int RecognizerGetIntParameter(RECOGNIZER *recognizer, const char *name, int *value);
int RecognizerGetFloatParameter(RECOGNIZER *recognizer, const char *name, float *value);
int RecognizerGetStringParameter(RECOGNIZER *recognizer, const char *name, char *buffer, int size);

// Where the verification requests go; null (the start) for a recognizer object without a
// verifier. The table must outlive the recognizer or be replaced first.
void RecognizerSetVerificationRequests(RECOGNIZER *recognizer, const VerificationRequests *requests);
