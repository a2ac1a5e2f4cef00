// The result handle as the engine fills it: growth of the answer array, bounds, text cut-off,
// word-confidence room, ownership of segmentations and statistics, and the invalid handle.

#include "client/results/rec_result.h"

#include <gtest/gtest.h>

#include <string>

#include "client/results/segment_info.h"
#include "front-end/models/gauss_stats.h"
#include "support/capture.h"
#include "utilities/voxira_status.h"

using mivra_test::OutputCapture;

namespace {

// Owns one new result for the length of a test. The destructor skips a handle whose validity word
// is cleared, so a test that damages the handle must restore it or the result is never freed.
struct ResultPtr {
  RecResult *r = RecResultNew();
  ~ResultPtr() {
    if (RRIsValid(r)) RecResultDelete(r);
  }
};

TEST(RecResultFill, NewResultIsEmptyWithOneInitialisedRecord) {
  ResultPtr p;
  ASSERT_NE(p.r, nullptr);
  EXPECT_EQ(p.r->max_results, 1);
  EXPECT_EQ(p.r->num_results, 0);
  EXPECT_EQ(p.r->gauss_stats, nullptr);
  const RRSingleResult &record = p.r->results[0];
  EXPECT_STREQ(record.result_string, "");
  EXPECT_EQ(record.max_words, 50);
  EXPECT_EQ(record.num_words, 0);
  // All 50 places are checked although num_words is 0, because the whole array has to start out as
  // zeros.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(record.word_conf[i], 0) << i;
  // The answer count decides, not the number of records: record 0 exists, yet with num_results at
  // 0 there is no answer to read.
  EXPECT_EQ(RRCheckAnswerIndex(p.r, 0), VOXIRA_RECRESULT_EMPTY);
}

TEST(RecResultFill, SetResGrowsInStepsOfTenAndRefusesIndicesOutOfRange) {
  ResultPtr p;
  // The array starts at 1 record and grows by ten until index 25 fits: 11, 21, 31.
  ASSERT_EQ(RRInternalSetRes(p.r, 25, "twenty-five", -7, 60, nullptr), VOXIRA_OK);
  EXPECT_EQ(p.r->max_results, 31);
  EXPECT_STREQ(p.r->results[25].result_string, "twenty-five");
  EXPECT_EQ(p.r->results[25].total_prob, -7);
  EXPECT_EQ(p.r->results[25].overall_confidence, 60);
  // Records added by growth are empty ones.
  EXPECT_EQ(p.r->results[30].max_words, 50);
  EXPECT_EQ(p.r->results[30].segment_info, nullptr);
  // Valid indices run from 0 to 8191, so the values tried are one below the range, the first one
  // above it and one far above.
  for (int answer : {-1, 8192, 100000}) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(RRInternalSetRes(p.r, answer, "x", 0, 0, nullptr), VOXIRA_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(RRInternalSetWordConfidence(p.r, answer, 0, nullptr), VOXIRA_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(RRInternalSetSegmentInfo(p.r, answer, nullptr), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  }
  // A refused index must not have grown the array on the way.
  EXPECT_EQ(p.r->max_results, 31);
}

TEST(RecResultFill, AnswerCountIsBoundedAndAlwaysBackedByRecords) {
  ResultPtr p;
  EXPECT_EQ(RRInternalSetNumAnswers(p.r, -1), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  // The largest count is 8192, one more than the largest index. After either refusal the count
  // stays at 0.
  EXPECT_EQ(RRInternalSetNumAnswers(p.r, 8193), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(p.r->num_results, 0);
  // A fill that stops after setting the count must not leave readers past the array.
  ASSERT_EQ(RRInternalSetNumAnswers(p.r, 3), VOXIRA_OK);
  EXPECT_EQ(p.r->num_results, 3);
  EXPECT_GE(p.r->max_results, 3);
  EXPECT_STREQ(p.r->results[2].result_string, "");
  EXPECT_EQ(RRCheckAnswerIndex(p.r, 2), VOXIRA_OK);
  EXPECT_EQ(RRCheckAnswerIndex(p.r, 3), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(RRCheckAnswerIndex(p.r, -1), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  // Setting the count grows the array to exactly the number asked for, not in the steps of ten
  // that filling by index uses.
  ASSERT_EQ(RRInternalSetNumAnswers(p.r, 8192), VOXIRA_OK);
  EXPECT_EQ(p.r->max_results, 8192);
  EXPECT_EQ(RRInternalSetNumFrames(p.r, -1), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  // Zero frames is a valid figure; only negative ones are refused.
  EXPECT_EQ(RRInternalSetNumFrames(p.r, 0), VOXIRA_OK);
}

TEST(RecResultFill, TextIsCutTo1023Characters) {
  ResultPtr p;
  std::string text(1500, 'a');
  // Index 1022 holds the 1023rd character, the last one kept. A cut made one character too early
  // would lose the z.
  text[1022] = 'z';
  ASSERT_EQ(RRInternalSetRes(p.r, 0, text.c_str(), 0, 0, nullptr), VOXIRA_OK);
  EXPECT_EQ(std::string(p.r->results[0].result_string), text.substr(0, 1023));
  // A null text is stored as an empty one and replaces the long text from before.
  ASSERT_EQ(RRInternalSetRes(p.r, 0, nullptr, 0, 0, nullptr), VOXIRA_OK);
  EXPECT_STREQ(p.r->results[0].result_string, "");
}

TEST(RecResultFill, WordConfidencesGrowTheirArrayAndZeroCountKeepsIt) {
  ResultPtr p;
  int values[120];
  // Values run from 1 to 120, so none equals the zero a new record holds and an element that was
  // not copied shows up.
  for (int i = 0; i < 120; ++i) values[i] = i + 1;
  // 120 words exceed the initial room of 50, and the array grows to exactly 120.
  ASSERT_EQ(RRInternalSetWordConfidence(p.r, 0, 120, values), VOXIRA_OK);
  // The reference stays good through the rest of the test because the later calls also address
  // answer 0 and never enlarge the array of records.
  const RRSingleResult &record = p.r->results[0];
  EXPECT_EQ(record.max_words, 120);
  EXPECT_EQ(record.num_words, 120);
  EXPECT_EQ(record.word_conf[0], 1);
  EXPECT_EQ(record.word_conf[119], 120);
  // With a count of 0 the values pointer may be null. Only num_words changes; the room and the old
  // values stay in place, so readers must go by num_words.
  ASSERT_EQ(RRInternalSetWordConfidence(p.r, 0, 0, nullptr), VOXIRA_OK);
  EXPECT_EQ(record.num_words, 0);
  EXPECT_EQ(record.max_words, 120);
  EXPECT_EQ(record.word_conf[119], 120);
  // values + 10 starts at 11, so the three words are 11, 12 and 13.
  ASSERT_EQ(RRInternalSetWordConfidence(p.r, 0, 3, values + 10), VOXIRA_OK);
  EXPECT_EQ(record.num_words, 3);
  EXPECT_EQ(record.word_conf[2], 13);
}

TEST(RecResultFill, SegmentationsAreOwnedReplacedAndInvalidOnesRefused) {
  ResultPtr p;
  // Segmentations set successfully belong to the result from then on, so the test never deletes
  // them itself.
  auto *first = new SegmentInfo(10);
  SegmentInfoAddSegment(first, "one", 0, SEGMENT_TYPE_WORD, 0, 9, 0, 0, 0, 0);
  ASSERT_EQ(RRInternalSetSegmentInfo(p.r, 0, first), VOXIRA_OK);
  EXPECT_EQ(p.r->results[0].segment_info, first);
  // Replacing frees the first one (the leak checker watches this test).
  auto *second = new SegmentInfo(10);
  ASSERT_EQ(RRInternalSetSegmentInfo(p.r, 0, second), VOXIRA_OK);
  EXPECT_EQ(p.r->results[0].segment_info, second);
  // This one lives on the stack, which works only because a refused segmentation is not taken
  // over. The result would otherwise try to delete it.
  SegmentInfo damaged(1);
  damaged.validity = 0;
  {
    OutputCapture capture;
    EXPECT_EQ(RRInternalSetSegmentInfo(p.r, 0, &damaged), VOXIRA_INVALID_OBJECT);
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: RRInternalSetSegmentInfo: Invalid input!\n");
  }
  // The refusal still empties the slot, so the segmentation held before is lost although the call
  // failed. The pointer named second must not be used after this.
  EXPECT_EQ(p.r->results[0].segment_info, nullptr);
  // A segmentation set beyond the answers is still released with the result.
  ASSERT_EQ(RRInternalSetSegmentInfo(p.r, 4, new SegmentInfo(10)), VOXIRA_OK);
  EXPECT_EQ(p.r->max_results, 11);
}

TEST(RecResultFill, ClearEmptiesAnswersButKeepsFiguresAndStatuses) {
  ResultPtr p;
  ASSERT_EQ(RRInternalSetRes(p.r, 0, "yes", -100, 70, nullptr), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetRes(p.r, 1, "no", -200, 30, nullptr), VOXIRA_OK);
  int conf[2] = {70, 71};
  ASSERT_EQ(RRInternalSetWordConfidence(p.r, 0, 2, conf), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetSegmentInfo(p.r, 1, new SegmentInfo(10)), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetNumAnswers(p.r, 2), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetNumFrames(p.r, 42), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetConsistencyStatus(p.r, 1), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetClashStatus(p.r, -1), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetGaussStats(p.r, new GaussStats(-5.0f, 10)), VOXIRA_OK);
  ASSERT_EQ(RRInternalClear(p.r), VOXIRA_OK);
  EXPECT_EQ(p.r->num_results, 0);
  EXPECT_EQ(p.r->gauss_stats, nullptr);
  EXPECT_STREQ(p.r->results[0].result_string, "");
  EXPECT_STREQ(p.r->results[1].result_string, "");
  EXPECT_EQ(p.r->results[1].segment_info, nullptr);
  // Probability, confidence and word count stay stored after a clear. The count of 0 is what keeps
  // readers from them, so code that refills a result has to set these figures anew.
  EXPECT_EQ(p.r->results[0].total_prob, -100);
  EXPECT_EQ(p.r->results[0].overall_confidence, 70);
  EXPECT_EQ(p.r->results[0].num_words, 2);
  EXPECT_EQ(p.r->num_frames, 42);
  EXPECT_EQ(p.r->consistency_status, 1);
  EXPECT_EQ(p.r->clash_status, -1);
}

TEST(RecResultFill, StatisticsAreReplacedAndPrinted) {
  ResultPtr p;
  ASSERT_EQ(RRInternalSetGaussStats(p.r, new GaussStats(-10.0f, 5)), VOXIRA_OK);
  // The first statistics are released by this call, and only the second may appear in the print.
  ASSERT_EQ(RRInternalSetGaussStats(p.r, new GaussStats(-20.0f, 4)), VOXIRA_OK);
  std::FILE *stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  RRPrintGaussStats(p.r, stream);
  std::rewind(stream);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "GAUSS: -20\n");
  std::fclose(stream);
  // Null is accepted and means that the result has no statistics.
  ASSERT_EQ(RRInternalSetGaussStats(p.r, nullptr), VOXIRA_OK);
  EXPECT_EQ(p.r->gauss_stats, nullptr);
}

TEST(RecResultFill, EveryOperationRefusesAnInvalidHandle) {
  ResultPtr p;
  // Only the validity word is changed. The rest of the result stays intact, so the handle can be
  // made usable again at the end.
  p.r->valid = 0;
  EXPECT_EQ(RRIsValid(p.r), 0);
  EXPECT_EQ(RRIsValid(nullptr), 0);
  // The same refusals must hold for a damaged handle and for none at all. The other arguments are
  // acceptable ones, so the status can only come from the handle.
  for (RecResult *r : {p.r, static_cast<RecResult *>(nullptr)}) {
    EXPECT_EQ(RRCheckAnswerIndex(r, 0), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RRInternalClear(r), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RRInternalSetNumAnswers(r, 1), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RRInternalSetNumFrames(r, 1), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RRInternalSetConsistencyStatus(r, 1), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RRInternalSetClashStatus(r, 1), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RRInternalSetRes(r, 0, "x", 0, 0, nullptr), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RRInternalSetWordConfidence(r, 0, 0, nullptr), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RRInternalSetSegmentInfo(r, 0, nullptr), VOXIRA_RECRESULT_INVALID);
    EXPECT_EQ(RRInternalSetGaussStats(r, nullptr), VOXIRA_RECRESULT_INVALID);
    // Delete refuses too and frees nothing, which is why p.r may still be used after the loop.
    EXPECT_EQ(RecResultDelete(r), VOXIRA_RECRESULT_INVALID);
  }
  OutputCapture capture;
  // This function answers 1 for success and 0 for failure, the reverse of the VOXIRA_OK convention
  // of the calls above.
  EXPECT_EQ(IncreaseMaxResults(p.r, 5), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: IncreaseMaxResults: Bad RecResult structure.\n");
  EXPECT_EQ(p.r->max_results, 1);
  // Without this the destructor of ResultPtr would pass over the result and leak it.
  p.r->valid = kRecResultValid;
}

TEST(RecResultFill, DeletedResultIsNoLongerValid) {
  // A plain pointer is used because the destructor of ResultPtr would read the validity word of a
  // result already deleted. Answer 3 is filled without setting a count, so its segmentation has to
  // be found among the records.
  RecResult *r = RecResultNew();
  ASSERT_EQ(RRInternalSetRes(r, 3, "a", 0, 0, nullptr), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetSegmentInfo(r, 3, new SegmentInfo(10)), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetGaussStats(r, new GaussStats(-1.0f, 1)), VOXIRA_OK);
  EXPECT_EQ(RecResultDelete(r), VOXIRA_OK);
}

TEST(RecResultFill, GrowthNeverShrinks) {
  ResultPtr p;
  ASSERT_EQ(IncreaseMaxResults(p.r, 12), 1);
  EXPECT_EQ(p.r->max_results, 12);
  // Asking for fewer records than there are counts as success and changes nothing.
  ASSERT_EQ(IncreaseMaxResults(p.r, 4), 1);
  EXPECT_EQ(p.r->max_results, 12);
}

}  // namespace
