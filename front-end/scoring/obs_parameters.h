#pragma once
// Run-time parameters of the observation object. None of its parameters is read or changed
// after creation: every name that passes the table checks answers 47
// (VOXIRA_IRRELEVANT_PARAMETER). The object is not consulted.

class Obs;

int ObsSetIntParameter(Obs *obs, const char *name, int value);
int ObsSetFloatParameter(Obs *obs, const char *name, float value);
int ObsSetStringParameter(Obs *obs, const char *name, const char *value);
int ObsGetIntParameter(Obs *obs, const char *name, int *value);
int ObsGetFloatParameter(Obs *obs, const char *name, float *value);
int ObsGetStringParameter(Obs *obs, const char *name, char *buffer, int size);
