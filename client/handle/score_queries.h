#pragma once
// Pronunciation-score queries about the last scored utterance of a handle. Each tests its output
// first ("Missing output variable!"), sets it to 0, then needs a valid handle holding a scoring
// object ("Not performing scoring!", 1); "client.ScoringConfigFile" loads one. A query waits while
// the recognition thread scores.

struct RecClient;

int RCGetSentenceScore(RecClient *client, float *score);
int RCGetSentenceDuration(RecClient *client, int *frames);
int RCGetNumWordsInSentence(RecClient *client, int *count);
int RCGetWordScore(RecClient *client, int word, float *score);
int RCGetPhraseScore(RecClient *client, int first_word, int last_word, float *score);
int RCGetWordDuration(RecClient *client, int word, int *frames);
int RCGetWordStart(RecClient *client, int word, int *frame);
int RCGetWordEnd(RecClient *client, int word, int *frame);
