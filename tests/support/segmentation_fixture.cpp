/*
 * Builds small segmentations for tests through the engine's own append call, and reports a refused
 * segment as a test failure without stopping.
 */
#include "support/segmentation_fixture.h"

#include <gtest/gtest.h>

namespace mivra_test {

SegmentInfo *NewOneWordSegmentation() {
  SegmentInfo *info = SegmentInfoNew(10);
  // Frame ranges include both ends, so s2 starts at 3 after s1 ends at 2. A phone's score sums its
  // states': p1 has -100 + -200 = -300.
  struct Piece {
    const char *name;
    int type, start, end, probability, grammar_probability;
  } pieces[] = {
      {"s1", SEGMENT_TYPE_STATE, 0, 2, -100, 0}, {"s2", SEGMENT_TYPE_STATE, 3, 5, -200, 0},
      {"p1", SEGMENT_TYPE_PHONE, 0, 5, -300, 0}, {"s3", SEGMENT_TYPE_STATE, 6, 9, -400, 0},
      {"p2", SEGMENT_TYPE_PHONE, 6, 9, -400, 0}, {"w1", SEGMENT_TYPE_WORD, 0, 9, -1000, -200},
  };
  for (const Piece &p : pieces) {
    EXPECT_EQ(
        SegmentInfoAddSegment(info, p.name, 0, p.type, p.start, p.end, p.probability, p.grammar_probability, 0, 0), 0);
  }
  return info;
}

void AddWordSegment(SegmentInfo *info, const char *name, int start, int end, int probability, int grammar_probability) {
  EXPECT_EQ(SegmentInfoAddSegment(info, name, 0, SEGMENT_TYPE_WORD, start, end, probability, grammar_probability, 0, 0),
            0);
}

}  // namespace mivra_test
