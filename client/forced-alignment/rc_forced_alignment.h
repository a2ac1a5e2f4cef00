#pragma once
// The handle's forced-alignment operations: loading the handle's dictionary and installing the
// word grammar of a sentence in its recognizer. Both refuse a NULL or invalid handle with 1.

struct RecClient;

// 0; or 8 after a message, the handle's dictionary unchanged.
int RCLoadForcedAlignmentDictionary(RecClient *client, const char *path);
// 0 when installed; 37 without recognizer; 1 when it fails or a request is running.
int RCSetupForcedAlignmentForSentence(RecClient *client, const char *grammar_name, const char *sentence);
