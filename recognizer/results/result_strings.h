#pragma once
// The text of a result list's words: the plain form for logs and n-best lines, and the pretty
// form kept as the list's answer string.

struct BACKTRACE;
struct RESULT_LIST;

// The words in order, one blank apart; pauses skipped when asked, each word followed by
// " (end frame)" when asked. Words that do not fit are left out with a warning. Returns buffer.
char *convert_results_to_string(BACKTRACE *bt, RESULT_LIST *list, char *buffer, int size, int skip_pauses,
                                int with_frames);
// Pauses skipped, no frames.
char *convert_results_to_string(BACKTRACE *bt, RESULT_LIST *list, char *buffer, int size);

// The non-pause words one blank apart; 1 when all fitted, 0 when the text was cut (it then ends
// in "..." filling the buffer) or the list is empty.
int convert_results_to_pretty_string(BACKTRACE *bt, RESULT_LIST *list, char *buffer, int size);

// Writes the pretty form into the list's own buffer, doubling it until the text fits.
void ResultListMakeAnswerString(RESULT_LIST *list);
