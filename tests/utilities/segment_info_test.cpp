// The word segmentation of an answer as its readers see it: statuses for missing, damaged and
// out-of-range requests, bounded name copies and segments that outlive later additions.

#include "utilities/segment_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/capture.h"

using mivra_test::OutputCapture;

namespace {

TEST(SegmentInfo, CountsWordsAndRefusesMissingOrDamagedOnes) {
  SegmentInfo empty, two, damaged;
  two.AddWord("hello", 3, 9);
  two.AddWord("-pau-", 9, 12);
  damaged.AddWord("hello", 0, 1);
  // Readers check this mark before using the contents, so the stored word no longer counts.
  damaged.valid = 0;
  struct Case {
    const char *what;
    const SegmentInfo *info;
    int status;
    int count;
  } cases[] = {{"missing", nullptr, 1, 0}, {"no words", &empty, 1, 0}, {"damaged", &damaged, 1, 0}, {"two", &two, 0, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value no answer can have, so the check shows that a failed call writes 0 rather
    // than leaving the variable alone.
    int count = -7;
    EXPECT_EQ(SegmentInfoGetNumWords(c.info, &count), c.status);
    EXPECT_EQ(count, c.count);
  }
  EXPECT_EQ(SegmentInfoGetNumWords(&two, nullptr), 1);
}

TEST(SegmentInfo, WordLookupReportsIndexOutOfRange) {
  SegmentInfo info;
  info.AddWord("one", 0, 4);
  info.AddWord("two", 4, 8);
  for (int index : {-1, 2, 1000}) {
    SCOPED_TRACE(index);
    // Starts as a real segment, to prove that a failed lookup nulls the output instead of leaving
    // a stale pointer.
    const Segment *segment = info.words[0].get();
    OutputCapture capture;
    EXPECT_EQ(SegmentInfoGetWordSegment(&info, index, &segment), 1);
    capture.Stop();
    EXPECT_EQ(segment, nullptr);
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: SegmentInfo::GetWordSegment: Word index " + std::to_string(index) +
                                 " out of range [0, 2]!\n");
  }
  const Segment *segment = nullptr;
  ASSERT_EQ(SegmentInfoGetWordSegment(&info, 1, &segment), 0);
  int start = -1, end = -1;
  char name[16];
  EXPECT_EQ(SegmentGetStart(segment, &start), 0);
  EXPECT_EQ(SegmentGetEnd(segment, &end), 0);
  EXPECT_EQ(SegmentGetName(segment, name, sizeof name), 0);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 8);
  EXPECT_STREQ(name, "two");

  SegmentInfo damaged;
  damaged.AddWord("one", 0, 4);
  damaged.valid = 12;
  segment = info.words[0].get();
  OutputCapture quiet;
  EXPECT_EQ(SegmentInfoGetWordSegment(&damaged, 0, &segment), 1);
  quiet.Stop();
  EXPECT_EQ(segment, nullptr);
  // Index 0 would be in range; the damaged mark is refused first, and without a message.
  EXPECT_EQ(quiet.err(), "");
}

TEST(SegmentInfo, SegmentGettersRefuseMissingOrDamagedSegments) {
  Segment damaged("word", 1, 2);
  damaged.valid = 0;
  for (const Segment *segment : {static_cast<const Segment *>(nullptr), static_cast<const Segment *>(&damaged)}) {
    // Unlike the lookups above, the segment getters leave their outputs untouched on failure, so
    // 77 and "keep" must survive.
    int frame = 77;
    char name[8] = "keep";
    EXPECT_EQ(SegmentGetStart(segment, &frame), 1);
    EXPECT_EQ(SegmentGetEnd(segment, &frame), 1);
    EXPECT_EQ(frame, 77);
    EXPECT_EQ(SegmentGetName(segment, name, sizeof name), 1);
    EXPECT_STREQ(name, "keep");
  }
  Segment ok("word", 1, 2);
  EXPECT_EQ(SegmentGetStart(&ok, nullptr), 1);
  EXPECT_EQ(SegmentGetName(&ok, nullptr, 8), 1);
}

TEST(SegmentInfo, NameCopiesAreBounded) {
  Segment segment("-pau-long-name", 0, 1);
  struct Case {
    int size;
    // The size includes the terminator: 5 leaves room for the four characters of "-pau", and 15 is
    // just enough for the 14 characters of the whole name.
    const char *expected;
  } cases[] = {{1, ""}, {5, "-pau"}, {15, "-pau-long-name"}, {64, "-pau-long-name"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(SegmentGetName(&segment, buffer, c.size), 0);
    EXPECT_STREQ(buffer, c.expected);
    // Only bytes from the given size onward must be untouched; what lies between the terminator
    // and that size is left open.
    for (std::size_t i = static_cast<std::size_t>(c.size); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << i;
  }
  char untouched[4] = {'#', '#', '#', '#'};
  // Size 0 succeeds but writes nothing, not even a terminator, so the caller cannot read the
  // buffer as a string.
  EXPECT_EQ(SegmentGetName(&segment, untouched, 0), 0);
  EXPECT_EQ(untouched[0], '#');
  // A null name is accepted and reads back as an empty string.
  Segment unnamed(nullptr, 0, 1);
  char buffer[4] = "xyz";
  EXPECT_EQ(SegmentGetName(&unnamed, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(SegmentInfo, SegmentsStayValidWhileWordsAreAdded) {
  SegmentInfo info;
  info.AddWord("first", 0, 3);
  const Segment *first = nullptr;
  ASSERT_EQ(SegmentInfoGetWordSegment(&info, 0, &first), 0);
  // Forces the word list to grow repeatedly. Each segment is held through its own pointer, so
  // growth moves the pointers and not the segments; stored by value, they would move and first
  // would dangle.
  for (int i = 1; i < 200; ++i) info.AddWord("more", i * 3, i * 3 + 3);
  int start = -1, count = 0;
  EXPECT_EQ(SegmentGetStart(first, &start), 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(SegmentInfoGetNumWords(&info, &count), 0);
  EXPECT_EQ(count, 200);
}

}  // namespace
