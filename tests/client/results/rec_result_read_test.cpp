// The readers of a recognition result: the order of their checks, bounded texts, word
// confidences, segmentation copies and a handle whose count runs past its records.

#include "client/results/rec_result_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/results/rec_result_copy.h"
#include "client/results/segment_info.h"
#include "support/capture.h"
#include "support/segmentation_fixture.h"
#include "utilities/voxira_status.h"

using mivra_test::NewOneWordSegmentation;
using mivra_test::OutputCapture;

namespace {

// Deletes without looking at the validity word, so a test that clears it has to set it back before
// the end of its scope.
struct ResultPtr {
  RecResult *r = RecResultNew();
  ~ResultPtr() { RecResultDelete(r); }
};

TEST(RecResultRead, ANewResultHasNoAnswers) {
  ResultPtr p;
  int value = -1;
  EXPECT_EQ(RecResultNumAnswers(p.r, &value), 0);
  EXPECT_EQ(value, 0);
  char buffer[64] = "x";
  // The buffer is emptied even though the call fails, so a caller that ignores the status does not
  // read old text.
  EXPECT_EQ(RecResultString(p.r, 0, buffer, sizeof buffer), VOXIRA_RECRESULT_EMPTY);
  EXPECT_STREQ(buffer, "");
  // Both statuses need at least one answer, unlike the answer count, which a new result reports as
  // 0.
  EXPECT_EQ(RecResultClashStatus(p.r, &value), VOXIRA_RECRESULT_EMPTY);
  EXPECT_EQ(RecResultConsistencyStatus(p.r, &value), VOXIRA_RECRESULT_EMPTY);
  EXPECT_EQ(RecResultTotalProbability(p.r, 0, &value), VOXIRA_RECRESULT_EMPTY);
  EXPECT_EQ(RecResultSize(), 32);
}

TEST(RecResultRead, FiguresOfAFilledResult) {
  ResultPtr p;
  ASSERT_EQ(RRInternalSetNumAnswers(p.r, 2), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetNumFrames(p.r, 120), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetConsistencyStatus(p.r, 7), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetClashStatus(p.r, -3), VOXIRA_OK);
  // Only answer 1 is filled. Answer 0 stays as it was made, for the check of an unfilled answer
  // further down.
  ASSERT_EQ(RRInternalSetRes(p.r, 1, "two", -900, 81, nullptr), VOXIRA_OK);
  const int confidences[] = {80, 60};
  ASSERT_EQ(RRInternalSetWordConfidence(p.r, 1, 2, confidences), VOXIRA_OK);
  // One row per reader: the status it returned, the value it delivered and the value expected.
  struct Figure {
    int status, value, expected;
    const char *what;
  };
  int a[8] = {};
  // Each row calls the reader first and then reads the slot it wrote. That order is guaranteed
  // because the items of a braced list are evaluated from left to right. Every row has its own
  // element of a, so a reader that writes nothing leaves a 0 that matches no expected value.
  Figure figures[] = {
      {RecResultNumAnswers(p.r, &a[0]), a[0], 2, "answers"},
      {RecResultNumFrames(p.r, &a[1]), a[1], 120, "frames"},
      {RecResultConsistencyStatus(p.r, &a[2]), a[2], 7, "consistency"},
      {RecResultClashStatus(p.r, &a[3]), a[3], -3, "clash"},
      {RecResultTotalProbability(p.r, 1, &a[4]), a[4], -900, "probability"},
      {RecResultOverallConfidence(p.r, 1, &a[5]), a[5], 81, "confidence"},
      {RecResultNumWords(p.r, 1, &a[6]), a[6], 2, "words"},
      {RecResultWordConfidence(p.r, 1, 1, &a[7]), a[7], 60, "word 1"},
  };
  for (const Figure &f : figures) {
    EXPECT_EQ(f.status, 0) << f.what;
    EXPECT_EQ(f.value, f.expected) << f.what;
  }
  char buffer[16];
  EXPECT_EQ(RecResultString(p.r, 1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "two");
  // An answer below the count that was never filled reads as an empty one.
  EXPECT_EQ(RecResultString(p.r, 0, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // With two answers, -1 and 2 are the nearest indices outside the range.
  for (int answer : {-1, 2}) {
    EXPECT_EQ(RecResultString(p.r, answer, buffer, sizeof buffer), VOXIRA_ARGUMENT_OUT_OF_RANGE) << answer;
    EXPECT_EQ(RecResultNumWords(p.r, answer, &a[0]), VOXIRA_ARGUMENT_OUT_OF_RANGE) << answer;
  }
  // A missing out-argument is refused after the checks of the handle and the answer.
  EXPECT_EQ(RecResultNumFrames(p.r, nullptr), VOXIRA_ERROR);
  EXPECT_EQ(RecResultWordConfidence(p.r, 1, 0, nullptr), VOXIRA_ERROR);
  // Two things are wrong here, answer 5 and the null pointer, and the status reported is the one
  // for the answer.
  EXPECT_EQ(RecResultTotalProbability(p.r, 5, nullptr), VOXIRA_ARGUMENT_OUT_OF_RANGE);
}

TEST(RecResultRead, TheLastPossibleAnswer) {
  ResultPtr p;
  ASSERT_EQ(RRInternalSetNumAnswers(p.r, 8192), VOXIRA_OK);
  // Index 8191 already has a record because the count was set first, so nothing needs to grow at
  // the upper limit.
  ASSERT_EQ(RRInternalSetRes(p.r, 8191, "last", 0, 0, nullptr), VOXIRA_OK);
  char buffer[8];
  EXPECT_EQ(RecResultString(p.r, 8191, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "last");
  EXPECT_EQ(RecResultString(p.r, 8192, buffer, sizeof buffer), VOXIRA_ARGUMENT_OUT_OF_RANGE);
}

TEST(RecResultRead, TextsAreBoundedByTheBuffer) {
  ResultPtr p;
  ASSERT_EQ(RRInternalSetNumAnswers(p.r, 3), VOXIRA_OK);
  const std::string long_text(1500, 'a');
  // The stored text is cut to 1023 characters, so reading it back takes a buffer of 1024 bytes.
  ASSERT_EQ(RRInternalSetRes(p.r, 0, long_text.c_str(), 0, 0, nullptr), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetRes(p.r, 1, "123456789", 0, 0, nullptr), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetRes(p.r, 2, "1234567890", 0, 0, nullptr), VOXIRA_OK);
  char big[1100];
  EXPECT_EQ(RecResultString(p.r, 0, big, sizeof big), 0);
  EXPECT_EQ(std::string(big), long_text.substr(0, 1023));
  // A size of 1023 leaves room for 1022 characters and the terminator, one too few. The text is
  // refused whole and not shortened.
  EXPECT_EQ(RecResultString(p.r, 0, big, 1023), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_STREQ(big, "");
  // Ten bytes are offered to the reader and four more lie behind them. The # filling shows which
  // bytes were written.
  char ten[10 + 4];
  std::memset(ten, '#', sizeof ten);
  // Nine characters and the terminator fill the ten bytes exactly.
  EXPECT_EQ(RecResultString(p.r, 1, ten, 10), 0);
  EXPECT_STREQ(ten, "123456789");
  std::memset(ten, '#', sizeof ten);
  // Ten characters would need eleven bytes. Only the first byte is set, to make the text empty,
  // and the next one is still a #.
  EXPECT_EQ(RecResultString(p.r, 2, ten, 10), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_EQ(ten[0], '\0');
  EXPECT_EQ(ten[1], '#');
  // The buffer is checked before the handle: nothing is written for a size below 1.
  for (int size : {0, -1}) {
    std::memset(ten, '#', sizeof ten);
    // The handle is null as well, yet the status is the one for the buffer, which proves the order
    // of the two checks.
    EXPECT_EQ(RecResultString(nullptr, 0, ten, size), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
    EXPECT_EQ(ten[0], '#');
  }
  EXPECT_EQ(RecResultString(p.r, 0, nullptr, 10), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
}

TEST(RecResultRead, WordConfidenceBounds) {
  ResultPtr p;
  ASSERT_EQ(RRInternalSetNumAnswers(p.r, 1), VOXIRA_OK);
  const int confidences[] = {90, 70, 50};
  ASSERT_EQ(RRInternalSetWordConfidence(p.r, 0, 3, confidences), VOXIRA_OK);
  // The record has room for 50 words and holds 3, which gives four ranges. Words 0 to 2 return
  // their value. Words 3 to 49 succeed with 0 and a warning. From 50 on the call fails with status
  // 1, a different warning and the value left alone. Negative words fail with status 36 and print
  // nothing.
  struct Case {
    int word, status, value;
    std::string warning;
  } cases[] = {
      {2, 0, 50, ""},
      {3, 0, 0,
       "WARNING: RecResultWordConfidence: The word index specified 3 >= num_words 3.Returning 0 as confidence "
       "score\n"},
      {49, 0, 0,
       "WARNING: RecResultWordConfidence: The word index specified 49 >= num_words 3.Returning 0 as "
       "confidence score\n"},
      {50, 1, -5, "WARNING: RecResultWordConfidence: The word index specified 50 >= max_words 50\n"},
      {-1, 36, -5, ""},
      {-2147483647 - 1, 36, -5, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    // The value -5 is no possible answer here, so it tells an untouched out-argument apart from
    // one that was set to 0.
    int value = -5;
    // A new capture for every case keeps the warnings of one word index out of the next
    // comparison.
    OutputCapture capture;
    EXPECT_EQ(RecResultWordConfidence(p.r, 0, c.word, &value), c.status);
    capture.Stop();
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(capture.err(), c.warning);
  }
}

TEST(RecResultRead, SegmentationIsCopiedIntoTheDestination) {
  ResultPtr p;
  ASSERT_EQ(RRInternalSetNumAnswers(p.r, 2), VOXIRA_OK);
  // The result owns this segmentation once it is set, but the test keeps the pointer to compare
  // with the copy and to change it later.
  SegmentInfo *held = NewOneWordSegmentation();
  ASSERT_EQ(SegmentInfoSetComplete(held), 0);
  ASSERT_EQ(RRInternalSetSegmentInfo(p.r, 0, held), VOXIRA_OK);
  SegmentInfo *destination = SegmentInfoNew(1);
  // Gives the destination a word of its own, which the copy has to replace rather than extend.
  mivra_test::AddWordSegment(destination, "old", 0, 1);
  ASSERT_EQ(RecResultSegmentInfo(p.r, 0, destination), VOXIRA_OK);
  int states = 0;
  EXPECT_EQ(SegmentInfoGetNumStates(destination, &states), 0);
  EXPECT_EQ(states, 3);
  Segment *ours = nullptr, *theirs = nullptr;
  ASSERT_EQ(SegmentInfoGetWordSegment(destination, 0, &ours), 0);
  ASSERT_EQ(SegmentInfoGetWordSegment(held, 0, &theirs), 0);
  // Different addresses show that the segments themselves were copied and not just the list that
  // refers to them.
  EXPECT_NE(ours, theirs);
  // An answer without segmentation leaves the destination cleared.
  EXPECT_EQ(RecResultSegmentInfo(p.r, 1, destination), VOXIRA_RECRESULT_EMPTY);
  int count = -1;
  EXPECT_EQ(SegmentInfoNumSegments(destination, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(RecResultSegmentInfo(p.r, 0, nullptr), VOXIRA_INVALID_OBJECT);
  // The index equals the count of 2, so it is refused before any segmentation is looked at.
  EXPECT_EQ(RecResultSegmentInfo(p.r, 2, destination), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  // A held segmentation that cannot be copied (made incomplete) is a failure, not an empty success.
  mivra_test::AddWordSegment(held, "late", 10, 11);
  OutputCapture capture;
  EXPECT_EQ(RecResultSegmentInfo(p.r, 0, destination), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: SegmentInfo::Copy: Can only copy full segmentations!\n");
  SegmentInfoDelete(destination);
}

// A fill that set the count and stopped before filling every answer: nothing reads past the
// records, and clear, copy and delete stay within them.
TEST(RecResultRead, ACountAboveTheRecordsIsRefused) {
  RecResult *r = RecResultNew();
  ASSERT_EQ(RRInternalSetRes(r, 0, "zero", 0, 0, nullptr), VOXIRA_OK);
  ASSERT_EQ(r->max_results, 1);
  // The field is written directly because RRInternalSetNumAnswers would add the missing records.
  // The result now claims five answers but has one.
  r->num_results = 5;
  char buffer[16];
  int value = 0;
  // Answer 3 is below the count of 5 but past the single record, so readers have to respect both
  // limits.
  EXPECT_EQ(RecResultString(r, 3, buffer, sizeof buffer), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(RecResultNumWords(r, 1, &value), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(RecResultString(r, 0, buffer, sizeof buffer), VOXIRA_OK);
  EXPECT_STREQ(buffer, "zero");
  RecResult *copy = RecResultNew();
  ASSERT_EQ(RecResultCopy(r, copy), VOXIRA_OK);
  EXPECT_EQ(RecResultNumAnswers(copy, &value), VOXIRA_OK);
  // The copy takes the smaller of the two figures, min(5, 1) = 1, and so its count matches its
  // records again.
  EXPECT_EQ(value, 1);
  EXPECT_EQ(RRInternalClear(r), VOXIRA_OK);
  // Clearing has set the count back to 0, so it is raised again to let delete meet the same
  // mismatch.
  r->num_results = 5;
  EXPECT_EQ(RecResultDelete(r), VOXIRA_OK);
  RecResultDelete(copy);
}

// A damaged handle (its validity word overwritten) is refused by every reader.
TEST(RecResultRead, EveryReaderRefusesADamagedOrMissingHandle) {
  ResultPtr p;
  // With one answer, index 0 is valid, so the refusals below can only be due to the handle.
  ASSERT_EQ(RRInternalSetNumAnswers(p.r, 1), VOXIRA_OK);
  SegmentInfo *destination = SegmentInfoNew(1);
  for (RecResult *r : {p.r, static_cast<RecResult *>(nullptr)}) {
    // The first round damages the real handle and the second passes null, so both take the same
    // path through all readers.
    if (r != nullptr) r->valid = 0;
    int value = 0;
    char buffer[8];
    EXPECT_EQ(RecResultNumAnswers(r, &value), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RecResultNumFrames(r, &value), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RecResultString(r, 0, buffer, sizeof buffer), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RecResultTotalProbability(r, 0, &value), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RecResultOverallConfidence(r, 0, &value), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RecResultNumWords(r, 0, &value), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RecResultWordConfidence(r, 0, 0, &value), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RecResultConsistencyStatus(r, &value), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RecResultClashStatus(r, &value), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RecResultSegmentInfo(r, 0, destination), VOXIRA_RECRESULT_INVALID);
  }
  // Restored because RecResultDelete, called by the destructor of ResultPtr, refuses a damaged
  // handle.
  p.r->valid = kRecResultValid;
  SegmentInfoDelete(destination);
}

}  // namespace
