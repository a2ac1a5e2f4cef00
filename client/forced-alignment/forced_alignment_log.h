#pragma once
// The forced-alignment entries of a handle's session log ("LOGFILE.txt" in the record
// directory); nothing is written while the log is off.

struct RecClient;

void LogForcedAlignmentSetup(RecClient *client, const char *sentence, const char *grammar_name, bool failed);
// The dictionary file copied into the log under the label "Forced Alignment Dictionary".
void LogForcedAlignmentDictionary(RecClient *client, const char *path);
