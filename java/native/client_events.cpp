/*
 * Turns engine events into calls on the process's listener, with the client's id travelling as the
 * callback's user data. Address values become table ids first, and a per-thread mark names the
 * client while its event is delivered.
 */
#include "java/native/client_events.h"

#include "java/native/event_listener.h"

namespace trovik {
namespace {

thread_local HandleTable::Id t_delivering = 0;

}  // namespace

void *ClientUserData(HandleTable::Id client) {
  return reinterpret_cast<void *>(static_cast<std::intptr_t>(client));
}

jint EventValueForJava(HandleTable::Id client, int event, std::intptr_t value) {
  void *address = reinterpret_cast<void *>(value);
  switch (event) {
    case 1:
      return Handles().BorrowFromLive(address, HandleKind::kStartSample, client);
    case 4:
      return Handles().BorrowFromLive(address, HandleKind::kRecResult, client);
    default:
      return static_cast<jint>(value);
  }
}

bool DeliveringEventOf(HandleTable::Id client) { return client != 0 && t_delivering == client; }

int RecClientCallback(void *user_data, int event, std::intptr_t value) {
  const auto client = static_cast<HandleTable::Id>(reinterpret_cast<std::intptr_t>(user_data));
  // Saved and put back, not zeroed, so that a callback nested within another on this thread leaves
  // the outer client marked.
  const HandleTable::Id outer = t_delivering;
  t_delivering = client;
  Listener().Deliver(event, EventValueForJava(client, event, value));
  t_delivering = outer;
  return 0;
}

}  // namespace trovik
