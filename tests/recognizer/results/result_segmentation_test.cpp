/*
 * Checks the conversion of a result list into the segmentation handed to clients. TwoWords()
 * builds a small list with states, phones and words, and ResultListToSegmentation turns it into a
 * SegmentInfo that the tests read back through its accessors. The same data is read both as a flat
 * sequence and as a tree of words, phones and states. Confidences set on the list beforehand must
 * come through, and a null, empty or invalid list must yield null and one error line.
 */
#include "recognizer/results/result_segmentation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "recognizer/results/result_list.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

struct InfoDeleter {
  void operator()(SegmentInfo *info) const { SegmentInfoDelete(info); }
};
using InfoPtr = std::unique_ptr<SegmentInfo, InfoDeleter>;

class ResultSegmentationTest : public ::testing::Test {
 protected:
  void SetUp() override { set_message_level(4); }
};

// "yes" (phone y of two states, phone eh of one) then "no" (one phone of one state), in the
// order a trace leaves them: states, then their phone, then the word.
ListPtr TwoWords() {
  ListPtr list(ResultListNew());
  AddEntry(list.get(), 's', "y-0", 0, 2, -30);
  AddEntry(list.get(), 's', "y-1", 3, 5, -31);
  // Scores add up from the bottom: the states give -30 - 31 = -61 for y, and with -40 for eh the
  // word gets -101. The extra last argument of a word entry is its grammar score.
  AddEntry(list.get(), 'p', "y", 0, 5, -61);
  AddEntry(list.get(), 's', "eh-0", 6, 9, -40);
  AddEntry(list.get(), 'p', "eh", 6, 9, -40);
  AddEntry(list.get(), 'w', "yes", 0, 9, -101, -7);
  AddEntry(list.get(), 's', "n-0", 10, 14, -20);
  AddEntry(list.get(), 'p', "n", 10, 14, -20);
  AddEntry(list.get(), 'w', "no", 10, 14, -20, -3);
  return list;
}

TEST_F(ResultSegmentationTest, EveryEntryBecomesASegmentOfItsKindInListOrder) {
  ListPtr list = TwoWords();
  InfoPtr info(ResultListToSegmentation(nullptr, list.get(), 0, 1));
  ASSERT_NE(info, nullptr);
  int count = 0;
  ASSERT_EQ(SegmentInfoNumSegments(info.get(), &count), 0);
  ASSERT_EQ(count, 9);
  // 3 is a state, 2 a phone and 1 a word, following the order of entries in TwoWords().
  const int kinds[] = {3, 3, 2, 3, 2, 1, 3, 2, 1};
  for (int i = 0; i < count; ++i) {
    Segment *segment = nullptr;
    ASSERT_EQ(SegmentInfoGetSegment(info.get(), i, &segment), 0);
    // None of the expected values is -1, so an accessor that writes nothing is caught.
    int type = -1, model = -1, start = -1, end = -1;
    SegmentGetType(segment, &type);
    SegmentGetModel(segment, &model);
    SegmentGetStart(segment, &start);
    SegmentGetEnd(segment, &end);
    const RESULT_ENTRY *entry = ResultListGetEntry(list.get(), i);
    EXPECT_EQ(type, kinds[i]) << i;
    EXPECT_EQ(model, 0) << i;
    EXPECT_EQ(start, entry->start_frame) << i;
    EXPECT_EQ(end, entry->end_frame) << i;
    char name[64];
    ASSERT_EQ(SegmentGetName(segment, name, sizeof name), 0);
    EXPECT_EQ(std::string(name), entry->name) << i;
  }
  // Complete: the tree reads words over phones over states.
  int words = 0, phones_in_yes = 0, states_in_y = 0;
  ASSERT_EQ(SegmentInfoGetNumWords(info.get(), &words), 0);
  EXPECT_EQ(words, 2);
  // Word and phone indexes count from 0 within their parent: word 0 is "yes", and its phone 0 is y
  // with the two states y-0 and y-1.
  ASSERT_EQ(SegmentInfoGetNumPhonesInWord(info.get(), 0, &phones_in_yes), 0);
  EXPECT_EQ(phones_in_yes, 2);
  ASSERT_EQ(SegmentInfoGetNumStatesInPhone(info.get(), 0, 0, &states_in_y), 0);
  EXPECT_EQ(states_in_y, 2);
  Segment *no = nullptr;
  ASSERT_EQ(SegmentInfoGetWordSegment(info.get(), 1, &no), 0);
  int probability = 0, grammar = 0;
  SegmentGetProb(no, &probability);
  SegmentGetGrammarProb(no, &grammar);
  // The grammar score of -3 is reported on its own and is not added to the -20.
  EXPECT_EQ(probability, -20);
  EXPECT_EQ(grammar, -3);
}

TEST_F(ResultSegmentationTest, CarriesTheListsConfidenceAndWordConfidences) {
  ListPtr list = TwoWords();
  ResultListSetConfidence(list.get(), 70);
  // One value per word, in word order. The list's own confidence of 70 is set separately and is
  // not derived from these, whose mean would also be 70.
  const int values[] = {80, 60};
  ASSERT_TRUE(ResultListSetWordConfidences(list.get(), 2, values));
  InfoPtr info(ResultListToSegmentation(nullptr, list.get(), 1, 1));
  ASSERT_NE(info, nullptr);
  int confidence = 0, count = 0, first = 0, second = 0;
  ASSERT_EQ(SegmentInfoGetConfidence(info.get(), &confidence), 0);
  EXPECT_EQ(confidence, 70);
  ASSERT_EQ(SegmentInfoGetConfidenceNumWords(info.get(), &count), 0);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(SegmentInfoGetWordConfidence(info.get(), 0, &first), 0);
  ASSERT_EQ(SegmentInfoGetWordConfidence(info.get(), 1, &second), 0);
  EXPECT_EQ(first, 80);
  EXPECT_EQ(second, 60);
}

TEST_F(ResultSegmentationTest, NoWordConfidencesGiveNone) {
  ListPtr list = TwoWords();
  InfoPtr info(ResultListToSegmentation(nullptr, list.get(), 0, 1));
  ASSERT_NE(info, nullptr);
  int count = -1;
  ASSERT_EQ(SegmentInfoGetConfidenceNumWords(info.get(), &count), 0);
  // Having no word confidences is not an error: the query succeeds and gives a count of 0, even
  // though the list holds two words.
  EXPECT_EQ(count, 0);
}

TEST_F(ResultSegmentationTest, MissingInvalidAndEmptyListsGiveNoSegmentation) {
  {
    OutputCapture capture;
    EXPECT_EQ(ResultListToSegmentation(nullptr, nullptr, 0, 1), nullptr);
    capture.Stop();
    // The whole captured text is compared, newline included, so an additional message would fail
    // the test too.
    EXPECT_EQ(capture.err(),
              "NON-FATAL ERROR: ResultListToSegmentation: No input RESULT_LIST, returning NULL Segmentation!\n");
  }
  {
    ListPtr empty(ResultListNew());
    OutputCapture capture;
    EXPECT_EQ(ResultListToSegmentation(nullptr, empty.get(), 0, 1), nullptr);
    capture.Stop();
    EXPECT_EQ(capture.err(),
              "NON-FATAL ERROR: ResultListToSegmentation: Input RESULT_LIST is empty, returning NULL Segmentation!\n");
  }
  {
    ListPtr damaged = TwoWords();
    // The mark is saved and put back before the block ends, so that the list's deleter meets an
    // intact list.
    const int validity = damaged->valid;
    damaged->valid = 0;
    OutputCapture capture;
    EXPECT_EQ(ResultListToSegmentation(nullptr, damaged.get(), 0, 1), nullptr);
    capture.Stop();
    damaged->valid = validity;
    EXPECT_EQ(capture.err(),
              "NON-FATAL ERROR: ResultListToSegmentation: Invalid input RESULT_LIST, returning NULL Segmentation!\n");
  }
}

}  // namespace
