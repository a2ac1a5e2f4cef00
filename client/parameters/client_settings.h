#pragma once
// The "client." settings of a handle: waveform saving, the session log and the last request's
// speech samples and level. Statuses: 0, 1 for a name that is not a setting of that kind.

struct RecClient;

int RtRecSetClientInt(RecClient *client, const char *name, int value);
int RtRecGetClientInt(RecClient *client, const char *name, int *value);
int RtRecSetClientString(RecClient *client, const char *name, const char *value);
// Copies the text into the buffer, cut to size - 1 characters.
int RtRecGetClientString(RecClient *client, const char *name, char *buffer, int size);
