#pragma once
// Reading and changing "ep." parameters of a running endpointer, with the same table checks as
// the audio layer's parameters; an endpointer without its validity mark answers 33.

struct EpStruct;

int EpSetIntParameter(EpStruct *ep, const char *name, int value);
int EpSetFloatParameter(EpStruct *ep, const char *name, float value);
int EpSetStringParameter(EpStruct *ep, const char *name, const char *value);
int EpGetIntParameter(EpStruct *ep, const char *name, int *value);
int EpGetFloatParameter(EpStruct *ep, const char *name, float *value);
int EpGetStringParameter(EpStruct *ep, const char *name, char *buffer, int size);
