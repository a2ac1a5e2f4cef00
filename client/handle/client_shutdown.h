#pragma once
// Closing a client handle.

struct RecClient;

// 1 for an invalid handle or when called from one of the handle's own callbacks; else aborts a
// running request, waits for its worker and frees the handle: 0.
int RCTerminate(RecClient *client);
