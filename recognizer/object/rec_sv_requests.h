#pragma once
// The speaker-verification requests of the recognizer object: setting a "rec.sv" parameter
// enrols, loads, starts, ends or replays; getting one reads the verification result.

struct RecObject;

// Each handles the names of its value type and returns their status; kNotVerificationRequest for
// any other name.
inline constexpr int kNotVerificationRequest = -1;
int RecSvSetString(RecObject *object, const char *name, const char *value);
int RecSvSetInt(RecObject *object, const char *name, int value);
int RecSvSetFloat(RecObject *object, const char *name, float value);
int RecSvGetInt(RecObject *object, const char *name, int *value);
int RecSvGetFloat(RecObject *object, const char *name, float *value);
int RecSvGetString(RecObject *object, const char *name, char *buffer, int size);
