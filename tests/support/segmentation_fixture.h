#pragma once
// Segmentations built as the engine builds them: states, then their phone, then the word.

#include "client/results/segment_info.h"

namespace mivra_test {

// States s1 (0-2), s2 (3-5), phone p1 (0-5), state s3 (6-9), phone p2 (6-9), word w1 (0-9); the word
// has probability -1000 and grammar probability -200. Not yet complete.
SegmentInfo *NewOneWordSegmentation();
// Appends a word segment with the given frames and scores.
void AddWordSegment(SegmentInfo *info, const char *name, int start, int end, int probability = 0,
                    int grammar_probability = 0);

}  // namespace mivra_test
