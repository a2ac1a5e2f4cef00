#pragma once
// A host's own copy of a recognition result, which survives the next recognition.

#include "client/results/rec_result.h"

// Replaces the destination's answers by copies of the source's (texts, scores, word confidences,
// segmentations, statistics); the destination's answer array grows to exactly the source's
// count. 31 when either handle is not valid, 1 when the array cannot grow, else 0. Copying a
// result onto itself changes nothing.
int RecResultCopy(const RecResult *source, RecResult *destination);
