// One segment: its fields and getters, the copy, the phone-posterior elements and the short name.

#include "client/results/segment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "support/capture.h"

using mivra_test::OutputCapture;

namespace {

// Checks a single segment: the values passed to its constructor, the duration derived from its
// frames, its name, its phone-posterior elements, its copy and its child list. The Segment
// functions used here return 0 on success and 1 on refusal, but AddChild and AddChildren return 1
// when they have added something. A validity word guards the object, so tests overwrite it to
// provoke refusals and restore it afterwards, because both the next call and the destructor look
// at it. Here one table runs getters of the same signature through a good call, a null segment, a
// null result pointer and a damaged segment.
TEST(Segment, GettersHandOutTheFields) {
  Segment segment("ah", 4, SEGMENT_TYPE_PHONE, 12, 57, -900, -100, 50, 7);
  struct Field {
    int (*get)(const Segment *, int *);
    int expected;
    const char *what;
  } fields[] = {
      {SegmentGetModel, 4, "model"},
      {SegmentGetType, 2, "type"},
      {SegmentGetStart, 12, "start"},
      {SegmentGetEnd, 57, "end"},
      {SegmentGetDuration, 46, "duration"},
      {SegmentGetProb, -900, "prob"},
      {SegmentGetGrammarProb, -100, "grammar"},
      {SegmentGetConfidence, 50, "confidence"},
      {SegmentGetPosterior, 7, "posterior"},
      {SegmentTypeIsPhone, 1, "is phone"},
      {SegmentTypeIsWord, 0, "is word"},
      {SegmentTypeIsState, 0, "is state"},
  };
  for (const Field &f : fields) {
    int value = -77;
    EXPECT_EQ(f.get(&segment, &value), 0) << f.what;
    EXPECT_EQ(value, f.expected) << f.what;
    value = -77;
    EXPECT_EQ(f.get(nullptr, &value), 1) << f.what;
    EXPECT_EQ(f.get(&segment, nullptr), 1) << f.what;
    segment.validity = 0;
    EXPECT_EQ(f.get(&segment, &value), 1) << f.what;
    segment.validity = kSegmentValid;
    // A refused segment getter leaves the result alone, unlike the segmentation getters, which set
    // it to 0.
    EXPECT_EQ(value, -77) << f.what;
  }
  EXPECT_EQ(segment.ppr_index, -1);
  EXPECT_STREQ(segment.ppr_name, "");
  // No value means that a child list was never made, which is a different state from a list that
  // is empty.
  EXPECT_EQ(segment.children, std::nullopt);
}

// The duration is end - start + 1 and may be negative: 0 - 9 + 1 = -8. From INT_MIN to INT_MAX it
// would be 4294967296, which is held at INT_MAX, and the reverse case is held at INT_MIN.
TEST(Segment, DurationOfExtremeFramesStaysWithinTheIntRange) {
  struct Case {
    int start, end, duration;
  } cases[] = {{0, 9, 10}, {5, 5, 1}, {9, 0, -8}, {INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MIN, INT_MIN}};
  for (const Case &c : cases) {
    Segment segment("x", 0, SEGMENT_TYPE_WORD, c.start, c.end, 0, 0, 0, 0);
    EXPECT_EQ(segment.duration, c.duration) << c.start << " " << c.end;
  }
}

TEST(Segment, NameIsCutToTheBufferAndASizeBelowOneWritesNothing) {
  Segment segment("hello", 0, SEGMENT_TYPE_WORD, 0, 1, 0, 0, 0, 0);
  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  // A size of 3 leaves room for two characters and the terminator. The z at index 3 shows that
  // nothing is written past the given size, and a cut name still counts as success.
  EXPECT_EQ(SegmentGetName(&segment, buffer, 3), 0);
  EXPECT_STREQ(buffer, "he");
  EXPECT_EQ(buffer[3], 'z');
  for (int size : {0, -1, INT_MIN}) {
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(SegmentGetName(&segment, buffer, size), 1) << size;
    EXPECT_EQ(buffer[0], 'z') << size;
  }
  EXPECT_EQ(SegmentGetName(&segment, nullptr, 8), 1);
  // A null name is accepted and read back as an empty one.
  Segment unnamed(nullptr, 0, SEGMENT_TYPE_WORD, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(SegmentGetName(&unnamed, buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
}

// Frames 0 to 9 make 10 frames, so 40 classes need 10 * 40 * 3 = 1200 elements, with valid indices
// 0 to 1199. Elements that were never set read 0.
TEST(Segment, PhonePosteriorElementsCoverDurationTimesClassesTimesThree) {
  Segment phone("ah", 0, SEGMENT_TYPE_PHONE, 0, 9, 0, 0, 0, 0);
  ASSERT_EQ(SegmentAllocPPRElements(&phone, 40), 0);
  int count = 0;
  EXPECT_EQ(SegmentGetNumPPRElements(&phone, &count), 0);
  EXPECT_EQ(count, 1200);
  EXPECT_EQ(phone.classes_per_frame, 40);
  EXPECT_EQ(SegmentSetPPRElement(&phone, 1199, 5), 0);
  EXPECT_EQ(phone.ppr_elements[1199], 5);
  EXPECT_EQ(phone.ppr_elements[0], 0);
  EXPECT_EQ(SegmentSetPPRElement(&phone, 1200, 5), 1);
  EXPECT_EQ(SegmentSetPPRElement(&phone, -1, 5), 1);
  // Asking again replaces the elements.
  ASSERT_EQ(SegmentAllocPPRElements(&phone, 1), 0);
  // One class needs 10 * 1 * 3 = 30 elements, so the earlier value at index 1199 is gone with its
  // array.
  EXPECT_EQ(phone.num_ppr_elements, 30);
  EXPECT_EQ(phone.ppr_elements[29], 0);
  // No classes need no array.
  ASSERT_EQ(SegmentAllocPPRElements(&phone, 0), 0);
  // Zero classes count as success but leave a null pointer, so even index 0 is refused afterwards.
  EXPECT_EQ(phone.ppr_elements, nullptr);
  EXPECT_EQ(SegmentSetPPRElement(&phone, 0, 5), 1);
}

// Frames 5 to 4 give a duration of 0. A million frames with 1000 classes need 3000000000 elements,
// more than the 2147483647 an int can hold. In the extreme case the product even exceeds a signed
// 64-bit integer, so the limit has to be checked without relying on the finished product.
TEST(Segment, PhonePosteriorElementsAreRefusedWhereTheyCannotBeIndexed) {
  struct Case {
    int start, end, classes;
    const char *what;
  } cases[] = {
      {5, 4, 3, "no frames"},
      {0, 9, -1, "negative classes"},
      {0, 999999, 1000, "more than an int indexes"},
      {INT_MIN, INT_MAX, INT_MAX, "extreme"},
  };
  for (const Case &c : cases) {
    Segment phone("ah", 0, SEGMENT_TYPE_PHONE, c.start, c.end, 0, 0, 0, 0);
    EXPECT_EQ(SegmentAllocPPRElements(&phone, c.classes), 1) << c.what;
    EXPECT_EQ(phone.ppr_elements, nullptr) << c.what;
    EXPECT_EQ(phone.num_ppr_elements, 0) << c.what;
  }
}

TEST(Segment, ShortPhoneNameKeepsTenCharacters) {
  Segment phone("ah", 0, SEGMENT_TYPE_PHONE, 0, 9, 0, 0, 0, 0);
  ASSERT_EQ(SegmentSetPPRName(&phone, "abcdefghijklmno"), 0);
  // The fifteen characters are cut to ten without an error, so two longer names with the same
  // first ten become equal.
  EXPECT_STREQ(phone.ppr_name, "abcdefghij");
  ASSERT_EQ(SegmentSetPPRIndex(&phone, 17), 0);
  EXPECT_EQ(phone.ppr_index, 17);
  // While the segment is damaged each setter refuses, and the name and index set earlier must
  // survive.
  phone.validity = 0;
  EXPECT_EQ(SegmentSetPPRName(&phone, "x"), 1);
  EXPECT_EQ(SegmentSetPPRIndex(&phone, 3), 1);
  EXPECT_EQ(SegmentAllocPPRElements(&phone, 3), 1);
  phone.validity = kSegmentValid;
  EXPECT_STREQ(phone.ppr_name, "abcdefghij");
  EXPECT_EQ(phone.ppr_index, 17);
}

TEST(Segment, CopyTakesScoresAndElementsButNoLinksOrUserData) {
  Segment phone("ah", 3, SEGMENT_TYPE_PHONE, 2, 3, -9, -1, 40, 6);
  Segment state("s", 0, SEGMENT_TYPE_STATE, 2, 3, 0, 0, 0, 0);
  ASSERT_EQ(phone.AddChild(&state), 1);
  // The parent only needs to be some non-null pointer, so that the null in the copy shows the link
  // was dropped.
  phone.parent = &state;
  int tag = 0;
  phone.user_data = &tag;
  ASSERT_EQ(SegmentAllocPPRElements(&phone, 2), 0);
  // Two frames with two classes need 2 * 2 * 3 = 12 elements, so 11 is the last index and shows
  // that the copy reaches the end of the array.
  ASSERT_EQ(SegmentSetPPRElement(&phone, 11, 99), 0);
  ASSERT_EQ(SegmentSetPPRName(&phone, "ah_1"), 0);
  ASSERT_EQ(SegmentSetPPRIndex(&phone, 4), 0);
  Segment copy(phone);
  EXPECT_TRUE(Segment::IsValid(&copy));
  EXPECT_EQ(copy.name, "ah");
  EXPECT_EQ(copy.model, 3);
  EXPECT_EQ(copy.duration, 2);
  EXPECT_EQ(copy.confidence, 40);
  EXPECT_EQ(copy.posterior, 6);
  EXPECT_EQ(copy.num_ppr_elements, 12);
  // The copy has an array of its own, so changing or freeing one segment's elements does not
  // affect the other's.
  ASSERT_NE(copy.ppr_elements, phone.ppr_elements);
  EXPECT_EQ(copy.ppr_elements[11], 99);
  EXPECT_STREQ(copy.ppr_name, "ah_1");
  EXPECT_EQ(copy.ppr_index, 4);
  EXPECT_EQ(copy.children, std::nullopt);
  EXPECT_EQ(copy.parent, nullptr);
  EXPECT_EQ(copy.user_data, nullptr);
}

TEST(Segment, CopyOfADamagedSegmentIsNotUsable) {
  Segment source("x", 0, SEGMENT_TYPE_WORD, 0, 1, 0, 0, 0, 0);
  source.validity = 0;
  OutputCapture capture;
  {
    // The inner block ends the copy's life while the capture is still running, so the destructor's
    // message is part of the expected text.
    Segment copy(source);
    EXPECT_FALSE(Segment::IsValid(&copy));
    int value = 0;
    EXPECT_EQ(SegmentGetStart(&copy, &value), 1);
  }
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: Segment::Segment: Invalid source segment object for copy constructor\n"
            "NON-FATAL ERROR: Segment::~Segment: Invalid object\n");
  // The source is restored before its own destructor runs, which would otherwise report it too.
  source.validity = kSegmentValid;
}

TEST(Segment, AddChildrenOfAMissingOrEmptyListStillMakesTheList) {
  Segment phone("p", 0, SEGMENT_TYPE_PHONE, 0, 1, 0, 0, 0, 0);
  // A null list adds nothing and returns 0, yet afterwards the segment has an empty child list
  // instead of none.
  EXPECT_EQ(phone.AddChildren(nullptr), 0);
  ASSERT_TRUE(phone.children.has_value());
  EXPECT_EQ(phone.NumChildren(), 0);
  Segment a("a", 0, SEGMENT_TYPE_STATE, 0, 0, 0, 0, 0, 0), b("b", 0, SEGMENT_TYPE_STATE, 1, 1, 0, 0, 0, 0);
  std::vector<Segment *> list{&a, &b};
  // The result is 1 for two segments, so it tells that something was added and not how many.
  EXPECT_EQ(phone.AddChildren(&list), 1);
  EXPECT_EQ(phone.NumChildren(), 2);
  EXPECT_EQ(phone.GetChild(1), &b);
}

}  // namespace
