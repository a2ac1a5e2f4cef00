#pragma once
// The INFO line that tells which call failed and with what status. Apart from the message channel,
// which knows nothing of status names, so that the status table may report through it.

// An INFO line "<callee>() failed because <status name>.\n" when the status is not 0.
void report_call_failure(const char *function, const char *callee, int status);
