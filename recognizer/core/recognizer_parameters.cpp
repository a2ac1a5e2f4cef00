#include "recognizer/core/recognizer_parameters.h"

#include "utilities/voxira_status.h"

// No engine parameter is routed yet: the routing table belongs with the engines it reaches.
int RecognizerSetIntParameter(RECOGNIZER *, const char *, int) { return VOXIRA_IRRELEVANT_PARAMETER; }
int RecognizerSetFloatParameter(RECOGNIZER *, const char *, float) { return VOXIRA_IRRELEVANT_PARAMETER; }
int RecognizerSetStringParameter(RECOGNIZER *, const char *, const char *) { return VOXIRA_IRRELEVANT_PARAMETER; }
int RecognizerGetIntParameter(RECOGNIZER *, const char *, int *) { return VOXIRA_IRRELEVANT_PARAMETER; }
int RecognizerGetFloatParameter(RECOGNIZER *, const char *, float *) { return VOXIRA_IRRELEVANT_PARAMETER; }
int RecognizerGetStringParameter(RECOGNIZER *, const char *, char *, int) { return VOXIRA_IRRELEVANT_PARAMETER; }
