#pragma once
// Periodic partial results: every `period` frames (on the two-frame step grid) the best tag of the
// frame is traced into the partial-result list installed in the backtrace, and the caller is told
// whether the words changed.

struct BACKTRACE;
struct BacktraceTag;
struct RESULT_LIST;

// A period below 0 removes the list (0 returned); otherwise list and period are installed. A
// period of 1 frame cannot follow the step grid and is installed as 2, with a warning.
int ResultListSetPartial(BACKTRACE *bt, RESULT_LIST *list, int period);
// *changed is 1 only for a new, non-empty answer that differs from the one before.
int generate_partial_results(BACKTRACE *bt, int frame, BacktraceTag *best_tag, int *changed);
