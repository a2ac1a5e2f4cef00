#pragma once
// The exception an interpretation reports: the first answer's NL result may fill the slot
// "exception" with a structure whose string features "status" (a status name without "VOXIRA_")
// and "explanation" say why the application could not act on the sentence.

struct RecResult;

// Status code out (or NULL), explanation buffer (or NULL) of `size` bytes. 46 for a buffer with a
// size below 1, 31/32 for the result, 52 when answer 0 has no NL result or no "exception" slot;
// a status name that is no status gives the code 152.
int RecResultException(const RecResult *result, int *status_code, char *explanation, int size);
