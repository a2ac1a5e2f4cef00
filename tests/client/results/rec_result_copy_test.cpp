// Copies of recognition results: every answer with its own segmentation and word confidences,
// statistics, growth to the source's count, and refusals.

#include "client/results/rec_result_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/results/rec_result_read.h"
#include "client/results/segment_info.h"
#include "front-end/models/gauss_stats.h"
#include "support/segmentation_fixture.h"
#include "utilities/voxira_status.h"

using mivra_test::NewOneWordSegmentation;

namespace {

// Three answers, each with a complete segmentation and word confidences; answer 1 holds 120.
RecResult *ThreeAnswers() {
  // Callers own the returned result. Segmentations and statistics set below pass to it, so
  // deleting the result is the only clean-up needed.
  RecResult *r = RecResultNew();
  // The count is set before any answer is filled, which makes exactly three records. Filling
  // answer 2 of a new result first would grow the array in steps of ten, from 1 to 11, and the
  // checks for a max_results of 3 would fail.
  EXPECT_EQ(RRInternalSetNumAnswers(r, 3), VOXIRA_OK);
  EXPECT_EQ(RRInternalSetNumFrames(r, 40), VOXIRA_OK);
  EXPECT_EQ(RRInternalSetClashStatus(r, 2), VOXIRA_OK);
  EXPECT_EQ(RRInternalSetConsistencyStatus(r, 3), VOXIRA_OK);
  for (int i = 0; i < 3; ++i) {
    std::string text = "answer " + std::to_string(i);
    EXPECT_EQ(RRInternalSetRes(r, i, text.c_str(), -100 * i, 10 * i, nullptr), VOXIRA_OK);
    // A new record has room for 50 words, so the 120 of answer 1 force its array to grow, here and
    // again in the copy.
    std::vector<int> confidences(i == 1 ? 120 : 2);
    // Each answer's values start at its own index: answer 0 holds 0 and 1, answer 1 holds 1 to
    // 120, answer 2 holds 2 and 3. Confidences copied to the wrong answer would therefore show.
    for (std::size_t w = 0; w < confidences.size(); ++w) confidences[w] = static_cast<int>(w) + i;
    EXPECT_EQ(RRInternalSetWordConfidence(r, i, static_cast<int>(confidences.size()), confidences.data()), VOXIRA_OK);
    SegmentInfo *info = NewOneWordSegmentation();
    // This second word ends at frame 10, 11 or 12 depending on the answer, so the end frame later
    // tells which segmentation was copied.
    mivra_test::AddWordSegment(info, text.c_str(), 10, 10 + i);
    // Completion comes after the last word, because adding a word makes a segmentation incomplete
    // again and incomplete ones cannot be copied.
    EXPECT_EQ(SegmentInfoSetComplete(info), 0);
    EXPECT_EQ(RRInternalSetSegmentInfo(r, i, info), VOXIRA_OK);
  }
  auto *stats = new GaussStats(-50.0f, 40);
  EXPECT_EQ(RRInternalSetGaussStats(r, stats), VOXIRA_OK);
  return r;
}

TEST(RecResultCopy, CopiesEveryAnswerIndependently) {
  RecResult *source = ThreeAnswers();
  RecResult *copy = RecResultNew();
  // These pointers are saved before the copy, so that a copy which merely moved the source's
  // segmentations across would be caught as well as one that shared them.
  std::vector<const SegmentInfo *> source_segmentations;
  for (int i = 0; i < 3; ++i) source_segmentations.push_back(source->results[i].segment_info);
  ASSERT_EQ(RecResultCopy(source, copy), VOXIRA_OK);
  // The new copy started with one record and had to grow to the source's three.
  EXPECT_EQ(copy->max_results, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(copy->results[i].segment_info, nullptr);
    EXPECT_NE(copy->results[i].segment_info, source_segmentations[static_cast<std::size_t>(i)]);
  }
  ASSERT_NE(copy->gauss_stats, nullptr);
  EXPECT_NE(copy->gauss_stats, source->gauss_stats);
  // The source's confidences are read out now because the source is deleted before the copy is
  // examined.
  std::vector<std::vector<int>> source_words(3);
  for (int i = 0; i < 3; ++i) {
    int n = 0;
    ASSERT_EQ(RecResultNumWords(source, i, &n), VOXIRA_OK);
    for (int w = 0; w < n; ++w) {
      int value = 0;
      ASSERT_EQ(RecResultWordConfidence(source, i, w, &value), VOXIRA_OK);
      source_words[static_cast<std::size_t>(i)].push_back(value);
    }
  }
  // From here on only the copy is alive. Any text, array, segmentation or statistics still shared
  // with the source would now be freed memory.
  RecResultDelete(source);

  int value = 0;
  EXPECT_EQ(RecResultNumFrames(copy, &value), VOXIRA_OK);
  EXPECT_EQ(value, 40);
  EXPECT_EQ(RecResultClashStatus(copy, &value), VOXIRA_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(RecResultConsistencyStatus(copy, &value), VOXIRA_OK);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(copy->gauss_stats->frames, 40);
  EXPECT_EQ(copy->results[1].max_words, 120);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    char text[32];
    ASSERT_EQ(RecResultString(copy, i, text, sizeof text), VOXIRA_OK);
    EXPECT_EQ(std::string(text), "answer " + std::to_string(i));
    EXPECT_EQ(RecResultTotalProbability(copy, i, &value), VOXIRA_OK);
    EXPECT_EQ(value, -100 * i);
    std::vector<int> words;
    int n = 0;
    ASSERT_EQ(RecResultNumWords(copy, i, &n), VOXIRA_OK);
    for (int w = 0; w < n; ++w) {
      ASSERT_EQ(RecResultWordConfidence(copy, i, w, &value), VOXIRA_OK);
      words.push_back(value);
    }
    EXPECT_EQ(words, source_words[static_cast<std::size_t>(i)]);
    // The reader copies into a segmentation the caller supplies, so each round makes its own and
    // deletes it.
    SegmentInfo *read = SegmentInfoNew(1);
    ASSERT_EQ(RecResultSegmentInfo(copy, i, read), VOXIRA_OK);
    int words_in_segmentation = 0, end = 0;
    EXPECT_EQ(SegmentInfoGetNumWords(read, &words_in_segmentation), 0);
    EXPECT_EQ(SegmentInfoGetEndFrame(read, &end), 0);
    EXPECT_EQ(words_in_segmentation, 2);
    EXPECT_EQ(end, 10 + i);
    SegmentInfoDelete(read);
  }
  RecResultDelete(copy);
}

TEST(RecResultCopy, ReplacesWhatTheDestinationHeld) {
  // The destination starts with more of everything than the source has: three answers,
  // segmentations and statistics. Whatever the copy fails to remove stays visible.
  RecResult *destination = ThreeAnswers();
  RecResult *source = RecResultNew();
  ASSERT_EQ(RRInternalSetNumAnswers(source, 1), VOXIRA_OK);
  ASSERT_EQ(RRInternalSetRes(source, 0, "only", 1, 2, nullptr), VOXIRA_OK);
  ASSERT_EQ(RecResultCopy(source, destination), VOXIRA_OK);
  int count = 0;
  EXPECT_EQ(RecResultNumAnswers(destination, &count), VOXIRA_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(destination->max_results, 3);  // never shrinks
  EXPECT_EQ(destination->gauss_stats, nullptr);
  EXPECT_EQ(destination->results[0].segment_info, nullptr);
  SegmentInfo *read = SegmentInfoNew(1);
  // Answer 0 lies below the count of 1, so this status comes from the missing segmentation and not
  // from a result without answers.
  EXPECT_EQ(RecResultSegmentInfo(destination, 0, read), VOXIRA_RECRESULT_EMPTY);
  SegmentInfoDelete(read);
  RecResultDelete(source);
  RecResultDelete(destination);
}

TEST(RecResultCopy, RefusesDamagedHandlesAndKeepsASelfCopy) {
  RecResult *r = ThreeAnswers();
  RecResult *other = RecResultNew();
  EXPECT_EQ(RecResultCopy(nullptr, other), VOXIRA_RECRESULT_INVALID);
  EXPECT_EQ(RecResultCopy(r, nullptr), VOXIRA_RECRESULT_INVALID);
  // Clearing the validity word of one handle lets it be tried both as destination and as source.
  other->valid = 0;
  EXPECT_EQ(RecResultCopy(r, other), VOXIRA_RECRESULT_INVALID);
  EXPECT_EQ(RecResultCopy(other, r), VOXIRA_RECRESULT_INVALID);
  // The validity word is put back because RecResultDelete refuses an invalid handle and would
  // leave it unfreed.
  other->valid = kRecResultValid;
  // Copying onto itself must not first empty the destination, since that would empty the source
  // too. The three answers and the last segmentation have to survive.
  ASSERT_EQ(RecResultCopy(r, r), VOXIRA_OK);
  int count = 0;
  EXPECT_EQ(RecResultNumAnswers(r, &count), VOXIRA_OK);
  EXPECT_EQ(count, 3);
  EXPECT_NE(r->results[2].segment_info, nullptr);
  RecResultDelete(other);
  RecResultDelete(r);
}

}  // namespace
