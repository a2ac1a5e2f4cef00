/*
 * Turns a non-zero status into one readable INFO line, so callers can pass any status untested.
 */
#include "utilities/call_failure.h"

#include "utilities/messages.h"
#include "utilities/status.h"

void report_call_failure(const char *function, const char *callee, int status) {
  if (status == 0) return;
  report_info(function, "%s() failed because %s.\n", callee != nullptr ? callee : "(null)",
              VoxiraStatusMessage(status));
}
