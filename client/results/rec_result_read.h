#pragma once
// The readers of a recognition result. Each checks the handle first (31), then the answer it names
// (32 without answers, 36 outside them), then its out-arguments (1 for a missing one), and hands
// out copies: the result keeps what it holds.

#include "client/results/rec_result.h"

// The byte size of the handle as hosts were told it (eight 32-bit words); not the size of this
// build's handle, which nothing outside the library depends on.
struct NLResult;

int RecResultSize();
int RecResultNumAnswers(const RecResult *result, int *count);
int RecResultNumFrames(const RecResult *result, int *frames);
// 21 (nothing written) for a missing buffer or a size below 1; otherwise the buffer is emptied
// first, and 21 again when the text and its terminator do not fit.
int RecResultString(const RecResult *result, int answer, char *buffer, int size);
int RecResultTotalProbability(const RecResult *result, int answer, int *value);
int RecResultOverallConfidence(const RecResult *result, int answer, int *value);
int RecResultNumWords(const RecResult *result, int answer, int *count);
// A word at or past the array's room: a warning and 1; past the confidences held: a warning, 0
// and the value 0; a negative word: 36.
int RecResultWordConfidence(const RecResult *result, int answer, int word, int *value);
// Both need an answer, so an empty result gives 32.
int RecResultConsistencyStatus(const RecResult *result, int *value);
int RecResultClashStatus(const RecResult *result, int *value);
// Clears the destination and copies the answer's segmentation into it: 33 for a missing or
// damaged destination, 32 when the answer has none, 1 when the copy fails.
int RecResultSegmentInfo(const RecResult *result, int answer, SegmentInfo *destination);
// Empties the destination's interpretations, then copies in the answer's NL result when it has
// one (the active interpretation kept). The answer's status; 33 for a null destination.
int RecResultNLResult(const RecResult *result, int answer, NLResult *destination);
