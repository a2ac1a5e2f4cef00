/*
 * Closes a handle in a fixed order: bad callers are refused, the worker is stopped and waited for,
 * the session end is written and the handle is freed.
 */
#include "client/handle/client_shutdown.h"

#include <cstdio>

#include "client/handle/client_thread.h"
#include "client/handle/rec_client.h"
#include "client/session-log/session_log.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

int RCTerminate(RecClient *client) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  // A callback runs on the worker that shutdown would wait for.
  if (ClientThreadInCallbackOf(client)) {
    report_nonfatal_error("RCTerminate", "Can't terminate a client from its own callback!\n");
    return VOXIRA_ERROR;
  }
  ClientAbortAndWait(client);
  // This still reads the handle, so it must come before RtRecFreeClient.
  RtRecWriteSessionEnd(client);
  report_memory_accounting();
  RtRecFreeClient(client);
  std::printf("RCTerminate:  Terminated recognizer!\n");
  std::fflush(stdout);
  return VOXIRA_OK;
}
