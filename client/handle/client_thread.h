#pragma once
// The handle's worker threads and event delivery. Workers are detached but counted per handle, so
// that shutdown can wait for them; callbacks are called with no client lock held, and the thread
// that runs one remembers whose it is.

#include <cstdint>

struct RecClient;

typedef void (*ClientWorkerBody)(RecClient *client);

// Starts the body on a detached worker counted by the handle: true when it started. The body's
// last act must be ClientWorkerDone.
bool ClientStartWorker(RecClient *client, ClientWorkerBody body);
void ClientWorkerDone(RecClient *client);

// Calls the event's callback (when registered with a function) with the value; 0.
int ClientFireEvent(RecClient *client, int event, intptr_t value);
// True on a thread that is inside one of this handle's callbacks.
bool ClientThreadInCallbackOf(const RecClient *client);

// Stops recording, kills playback and raises the abort flag that the running request polls.
void ClientRaiseAbort(RecClient *client);
// Raises the abort when a worker runs and waits until none does.
void ClientAbortAndWait(RecClient *client);
