#pragma once
// Typed parameters of a client handle, routed by the name's prefix to the audio object and its
// endpointer ("audio.", "ep."), the signal-quality analyser ("audiocheck."), the configuration
// copy ("config.", "package."), the client's own settings ("client.") and the recognizer
// ("rec."; 37 without one). The owner's status is returned; 38 for a name of no module.

struct RecClient;

int RCSetIntParameter(RecClient *client, const char *name, int value);
int RCSetFloatParameter(RecClient *client, const char *name, float value);
int RCSetStringParameter(RecClient *client, const char *name, const char *value);
int RCGetIntParameter(RecClient *client, const char *name, int *value);
int RCGetFloatParameter(RecClient *client, const char *name, float *value);
int RCGetStringParameter(RecClient *client, const char *name, char *buffer, int size);
