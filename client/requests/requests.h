#pragma once
// Requests of a client handle: live and file recognition and recording, each on a worker of its
// own that ends with one final event (4 for recognition, 6 for recording).

#include <cstdint>

#include "client/handle/rec_client.h"

int RCRecognize(RecClient *client, const char *grammar, float timeout_seconds);
int RCStartRecognizing(RecClient *client, const char *grammar);
int RCStopRecognizing(RecClient *client);
int RCRecognizeFile(RecClient *client, const char *grammar, const char *file_list, int unused);
int RCAbort(RecClient *client);
int RCRecord(RecClient *client, const char *file_name);
int RCStartRecording(RecClient *client, const char *file_name);
int RCStopRecording(RecClient *client);

// Checks and claims the handle in one critical section, so that two host threads cannot both
// start a request: false, with the busy message under `name`, when a request runs.
bool RtRecClaimHandle(RecClient *client, const char *name);
// Gives the claim back and clears the recording flags.
void RtRecReleaseHandle(RecClient *client);

// 1 when the request's grammar is set (or kept), 0 when it is refused.
int rtRec_SetGrammar(RecClient *client, const char *grammar);
void RtRecResetState(RecClient *client);
// Samples of a time-out in seconds at a rate: -1 (none) below one sample or for NaN, clamped to
// the int range above it.
int RtRecTimeoutSamples(double seconds, int sampling_rate);

// Worker bodies.
void RtRecRecognitionThread(RecClient *client);
void start_recording_thread(RecClient *client);
