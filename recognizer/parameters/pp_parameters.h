#pragma once
// Run-time parameters of the phone processor: owner "obs" names go on to the observation
// object; every other name (the phone processor's own "pp" rows included) answers 47.

struct PHONE_PROCESSOR;

int PpSetIntParameter(PHONE_PROCESSOR *pp, const char *name, int value);
int PpSetFloatParameter(PHONE_PROCESSOR *pp, const char *name, float value);
int PpSetStringParameter(PHONE_PROCESSOR *pp, const char *name, const char *value);
int PpGetIntParameter(PHONE_PROCESSOR *pp, const char *name, int *value);
int PpGetFloatParameter(PHONE_PROCESSOR *pp, const char *name, float *value);
int PpGetStringParameter(PHONE_PROCESSOR *pp, const char *name, char *buffer, int size);
