#pragma once
// Reading and changing "audio." parameters of a running audio layer. Every function first checks
// the name against the table of known parameters (may it be set, or read, at run time; is the
// value of the row's type and range), then acts on its own names; any other name of the table
// answers 47 (VOXIRA_IRRELEVANT_PARAMETER), a name outside the table 39.

struct GenAudio;

int AudioSetIntParameter(GenAudio *audio, const char *name, int value);
int AudioSetFloatParameter(GenAudio *audio, const char *name, float value);
int AudioSetStringParameter(GenAudio *audio, const char *name, const char *value);
int AudioGetIntParameter(GenAudio *audio, const char *name, int *value);
int AudioGetFloatParameter(GenAudio *audio, const char *name, float *value);
int AudioGetStringParameter(GenAudio *audio, const char *name, char *buffer, int size);
// AudioGetIntParameter of "audio.InputVolume", its name looked up in the table only once.
int AudioGetInputVolumeParameter(GenAudio *audio, int *value);

// The checks that every run-time setter and getter makes first: 0 or the table's status.
int CheckRunTimeSet(const char *name, int check_value_status);
int CheckRunTimeGet(const char *name, int check_type_status);
// For a name none of the functions acts on: 39 outside the table, else 47.
int NotActedOn(const char *name);
