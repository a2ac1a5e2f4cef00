#pragma once
// The bridge's callback for the engine's events, and the ints that manageEvent receives for
// their values. Events 1 (the address of the client's stored start sample) and 4 (the client's
// RecResult) carry addresses: Java gets ids for them that the client's id owns, so they are
// retired with it; the other values are ints already.

#include <jni.h>

#include <cstdint>

#include "java/native/handle_table.h"

namespace trovik {

// The user data registered with the callback: the client's id.
void *ClientUserData(HandleTable::Id client);

// The value of an event as Java sees it. 0 for an address when the client is no longer live
// (it is being terminated) or no id could be had.
jint EventValueForJava(HandleTable::Id client, int event, std::intptr_t value);

// Whether this thread is delivering an event of this client right now (a client refuses to
// terminate from its own callbacks).
bool DeliveringEventOf(HandleTable::Id client);

// Registered with every client: turns the value and hands the event to the process's listener.
int RecClientCallback(void *user_data, int event, std::intptr_t value);

}  // namespace trovik
