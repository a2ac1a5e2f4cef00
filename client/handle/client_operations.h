#pragma once
// The handle's smaller operations: its grammars, run-time word grammars, text interpretation and
// the audio channel.

struct NLResult;
struct RecClient;
struct WordGrammarInfoList;

int RCGetNumGrammars(RecClient *client, int *count);
// Copies the index-th grammar name, cut to size - 1 characters; 1 for a NULL buffer, a size
// below 1, an invalid handle or an index outside the list.
int RCGetGrammar(RecClient *client, char *buffer, int size, int index);
// The three setters change grammars a running search walks: refused with 1 while a request runs.
int RCSetWordGrammar(RecClient *client, WordGrammarInfoList *list, const char *label);
int RCSetConsistencyPronsGrammar(RecClient *client, WordGrammarInfoList *list);
int RCSetClashPronsGrammar(RecClient *client, WordGrammarInfoList *list);
int RCInterpret(RecClient *client, const char *sentence, const char *grammar, NLResult *result);
int RCNewAudioChannel(RecClient *client);
