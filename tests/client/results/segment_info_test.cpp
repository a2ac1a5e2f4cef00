// Segmentations: the tree built from the list, the counts and top-level values, the refusals of an
// incomplete or damaged segmentation, copy, clear and the word confidences.

#include "client/results/segment_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/capture.h"
#include "support/segmentation_fixture.h"

using mivra_test::AddWordSegment;
using mivra_test::NewOneWordSegmentation;
using mivra_test::OutputCapture;

namespace {

// Fills a segmentation through its C-style functions and checks the status (0 for success, 1 for
// refusal), the values written through out-pointers and the exact error text. Segments go into a
// flat list with states before their phone and phones before their word. SegmentInfoSetComplete
// then links them into a tree, and a later addition undoes that until it is called again. InfoPtr
// frees each heap segmentation through SegmentInfoDelete, which refuses a damaged object, so a
// test that overwrites a validity word must restore it before the owner goes.
struct InfoDeleter {
  void operator()(SegmentInfo *info) const { SegmentInfoDelete(info); }
};
using InfoPtr = std::unique_ptr<SegmentInfo, InfoDeleter>;

// The buffer is read only when SegmentGetName returned 0, since a refused call may leave it
// uninitialised. The fallback text then makes a name comparison fail clearly. Names longer than 63
// characters would come back cut.
std::string NameOf(const Segment *segment) {
  char name[64];
  return SegmentGetName(segment, name, sizeof name) == 0 ? name : "<none>";
}

// The list holds s1, s2 and p1, then s3 and p2, then w1. Each phone takes the states before it and
// the word takes both phones, so the 3 states split as 2 and 1. The duration counts both end
// frames: 9 - 0 + 1 = 10.
TEST(SegmentInfo, CompletionBuildsTheTreeFromTheList) {
  InfoPtr info(NewOneWordSegmentation());
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  // These getters share one signature, so a single loop can check them, and the text in the last
  // field tells which one failed.
  struct Figure {
    int (*get)(const SegmentInfo *, int *);
    int expected;
    const char *what;
  } figures[] = {
      {SegmentInfoGetNumWords, 1, "words"},       {SegmentInfoGetNumPhones, 2, "phones"},
      {SegmentInfoGetNumStates, 3, "states"},     {SegmentInfoGetStartFrame, 0, "start"},
      {SegmentInfoGetEndFrame, 9, "end"},         {SegmentInfoGetDuration, 10, "duration"},
      {SegmentInfoGetProbability, -1000, "prob"}, {SegmentInfoGetGrammarProbability, -200, "grammar"},
      {SegmentInfoHasWords, 1, "has words"},      {SegmentInfoHasStates, 1, "has states"},
  };
  for (const Figure &f : figures) {
    // No expected figure is -77, so a getter that returns 0 without writing its result is caught.
    int value = -77;
    EXPECT_EQ(f.get(info.get(), &value), 0) << f.what;
    EXPECT_EQ(value, f.expected) << f.what;
  }
  int count = -1;
  EXPECT_EQ(SegmentInfoGetNumPhonesInWord(info.get(), 0, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(SegmentInfoGetNumStatesInPhone(info.get(), 0, 0, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(SegmentInfoGetNumStatesInPhone(info.get(), 0, 1, &count), 0);
  EXPECT_EQ(count, 1);

  Segment *s2 = nullptr, *listed = nullptr, *p1 = nullptr, *w1 = nullptr;
  EXPECT_EQ(SegmentInfoGetStateSegmentInPhone(info.get(), 0, 0, 1, &s2), 0);
  EXPECT_EQ(SegmentInfoGetSegment(info.get(), 1, &listed), 0);
  // The tree and the list hand out the same object, not copies: list index 1 is state 1 of phone 0
  // in word 0.
  EXPECT_EQ(s2, listed);
  EXPECT_EQ(NameOf(s2), "s2");
  EXPECT_EQ(SegmentInfoGetPhoneSegmentInWord(info.get(), 0, 0, &p1), 0);
  EXPECT_EQ(SegmentInfoGetWordSegment(info.get(), 0, &w1), 0);
  EXPECT_EQ(NameOf(p1), "p1");
  // Parent links lead from state to phone to word and end there, because a word has a null parent.
  EXPECT_EQ(s2->parent, p1);
  EXPECT_EQ(p1->parent, w1);
  EXPECT_EQ(w1->parent, nullptr);
  // The word comes after its phones and states, so it has the last of the six indices. SegmentAt
  // answers null on either side of 0 to 5.
  EXPECT_EQ(info->SegmentAt(5), w1);
  EXPECT_EQ(info->SegmentAt(6), nullptr);
  EXPECT_EQ(info->SegmentAt(-1), nullptr);
}

// A phone belongs to the word that follows it in the list, so p3, added after w1, finds no owner.
// The totals are taken over the whole list, 2 + 1 phones and 3 + 1 states, while w1 keeps its 2
// phones.
TEST(SegmentInfo, APhoneAfterTheLastWordIsCountedButOutsideTheTree) {
  InfoPtr info(NewOneWordSegmentation());
  // The state goes in before its phone, in the same child-first order as the rest of the list.
  ASSERT_EQ(SegmentInfoAddSegment(info.get(), "s4", 0, SEGMENT_TYPE_STATE, 10, 11, 0, 0, 0, 0), 0);
  ASSERT_EQ(SegmentInfoAddSegment(info.get(), "p3", 0, SEGMENT_TYPE_PHONE, 10, 11, 0, 0, 0, 0), 0);
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  int phones = 0, states = 0, in_word = 0, end = 0;
  EXPECT_EQ(SegmentInfoGetNumPhones(info.get(), &phones), 0);
  EXPECT_EQ(SegmentInfoGetNumStates(info.get(), &states), 0);
  EXPECT_EQ(SegmentInfoGetNumPhonesInWord(info.get(), 0, &in_word), 0);
  EXPECT_EQ(SegmentInfoGetEndFrame(info.get(), &end), 0);
  EXPECT_EQ(phones, 3);
  EXPECT_EQ(states, 4);
  EXPECT_EQ(in_word, 2);
  EXPECT_EQ(end, 11);  // the last segment of the list
  // The six fixture segments use indices 0 to 5 and s4 takes 6, so index 7 is p3.
  EXPECT_EQ(info->SegmentAt(7)->parent, nullptr);
}

TEST(SegmentInfo, WithoutAWordItCannotBeCompleted) {
  InfoPtr info(SegmentInfoNew(4));
  ASSERT_EQ(SegmentInfoAddSegment(info.get(), "s1", 0, SEGMENT_TYPE_STATE, 0, 2, 0, 0, 0, 0), 0);
  ASSERT_EQ(SegmentInfoAddSegment(info.get(), "p1", 0, SEGMENT_TYPE_PHONE, 0, 2, 0, 0, 0, 0), 0);
  OutputCapture capture;
  EXPECT_EQ(SegmentInfoSetComplete(info.get()), 1);
  // Both start at 5 so that the zero written by a refusing getter can be seen.
  int value = 5, count = 5;
  Segment *word = nullptr;
  EXPECT_EQ(SegmentInfoGetStartFrame(info.get(), &value), 1);
  EXPECT_EQ(SegmentInfoGetNumWords(info.get(), &count), 1);
  EXPECT_EQ(SegmentInfoGetWordSegment(info.get(), 0, &word), 1);
  capture.Stop();
  EXPECT_EQ(value, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(word, nullptr);
  // Completion and GetWordSegment report their failures, while the start frame and word count
  // getters refuse without a message. The second number in the brackets is the count of words, not
  // the last valid index, so [0, 0] means that no index is valid.
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: SegmentInfo::ConnectSegments: Didn't find any words in result list!\n"
            "NON-FATAL ERROR: SegmentInfo::GetWordSegment: Word index 0 out of range [0, 0]!\n");
}

// An empty list fails completion without a message, unlike a list that has states and phones but
// no word. Counting the segments still succeeds, because that reads the list and not the tree.
TEST(SegmentInfo, AnEmptyOneFailsQuietlyAndCountsNoSegments) {
  InfoPtr info(SegmentInfoNew(0));
  OutputCapture capture;
  EXPECT_EQ(SegmentInfoSetComplete(info.get()), 1);
  capture.Stop();
  EXPECT_EQ(capture.err(), "");
  int count = -1;
  EXPECT_EQ(SegmentInfoNumSegments(info.get(), &count), 0);
  EXPECT_EQ(count, 0);
}

TEST(SegmentInfo, AnAdditionUndoesCompletionUntilCompletedAgain) {
  InfoPtr info(NewOneWordSegmentation());
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  AddWordSegment(info.get(), "w2", 10, 14, -500, -50);
  // A refusal writes 0, which is also the true start frame here, so only the status tells the two
  // apart.
  int start = 7;
  EXPECT_EQ(SegmentInfoGetStartFrame(info.get(), &start), 1);
  EXPECT_EQ(start, 0);
  int count = 0;
  EXPECT_EQ(SegmentInfoNumSegments(info.get(), &count), 0);  // the list is read while incomplete too
  EXPECT_EQ(count, 7);
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  // Completing again counts afresh.
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  // The figures cover both words: the probability is -1000 + -500 = -1500 and the duration is 14 -
  // 0 + 1 = 15. The phone count is still 2 after three completions, so each one starts its counts
  // from zero instead of adding to the old ones.
  int words = 0, phones = 0, probability = 0, duration = 0;
  EXPECT_EQ(SegmentInfoGetNumWords(info.get(), &words), 0);
  EXPECT_EQ(SegmentInfoGetNumPhones(info.get(), &phones), 0);
  EXPECT_EQ(SegmentInfoGetProbability(info.get(), &probability), 0);
  EXPECT_EQ(SegmentInfoGetDuration(info.get(), &duration), 0);
  EXPECT_EQ(words, 2);
  EXPECT_EQ(phones, 2);
  EXPECT_EQ(probability, -1500);
  EXPECT_EQ(duration, 15);
  // Nothing stands between w1 and w2 in the list, so w2 has no phones. That is a successful answer
  // of 0, not a refusal, and the -1 shows that it was written.
  int phones_in_w2 = -1;
  EXPECT_EQ(SegmentInfoGetNumPhonesInWord(info.get(), 1, &phones_in_w2), 0);
  EXPECT_EQ(phones_in_w2, 0);
}

TEST(SegmentInfo, RangeMessagesNameTheIndexAndTheCount) {
  InfoPtr info(SegmentInfoNew(4));
  AddWordSegment(info.get(), "one", 0, 4);
  // Added between the two words, the phone goes to "two" and leaves "one" without any. It has no
  // states, which the state lookup below relies on.
  ASSERT_EQ(SegmentInfoAddSegment(info.get(), "p", 0, SEGMENT_TYPE_PHONE, 5, 9, 0, 0, 0, 0), 0);
  AddWordSegment(info.get(), "two", 5, 9);
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  // The address serves only as a value that is not null. It is never dereferenced, and the first
  // failed lookup has to overwrite it.
  Segment *segment = reinterpret_cast<Segment *>(&info);  // must be reset to null
  int count = 9;
  OutputCapture capture;
  EXPECT_EQ(SegmentInfoGetWordSegment(info.get(), 3, &segment), 1);
  EXPECT_EQ(segment, nullptr);
  EXPECT_EQ(SegmentInfoGetWordSegment(info.get(), -1, &segment), 1);
  // Word 1 has one phone, so index 1 is the first one past the end and the message gives the range
  // as [0, 1].
  EXPECT_EQ(SegmentInfoGetPhoneSegmentInWord(info.get(), 1, 1, &segment), 1);
  EXPECT_EQ(segment, nullptr);
  EXPECT_EQ(SegmentInfoGetStateSegmentInPhone(info.get(), 1, 0, 0, &segment), 1);
  EXPECT_EQ(segment, nullptr);
  // The phone count looks up its word through GetWordSegment, so a bad word index is reported
  // under that name, as the last expected message shows.
  EXPECT_EQ(SegmentInfoGetNumPhonesInWord(info.get(), 2, &count), 1);
  EXPECT_EQ(count, 0);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: SegmentInfo::GetWordSegment: Word index 3 out of range [0, 2]!\n"
            "NON-FATAL ERROR: SegmentInfo::GetWordSegment: Word index -1 out of range [0, 2]!\n"
            "NON-FATAL ERROR: SegmentInfo::GetPhoneSegmentInWord: Word 1 Phone index 1 out of range [0, 1]!\n"
            "NON-FATAL ERROR: SegmentInfo::GetStateSegmentInPhone: Word 1 phone 0:  State index 0 out of range "
            "[0, 0]!\n"
            "NON-FATAL ERROR: SegmentInfo::GetWordSegment: Word index 2 out of range [0, 2]!\n");
}

// The first phone takes the state before it, so nothing is left for the second one, which still
// gets a child list, though an empty one. The state gets no list at all.
TEST(SegmentInfo, ChildListsExistOnlyWhereTheConnectionMadeThem) {
  InfoPtr info(SegmentInfoNew(4));
  ASSERT_EQ(SegmentInfoAddSegment(info.get(), "s", 0, SEGMENT_TYPE_STATE, 0, 1, 0, 0, 0, 0), 0);
  ASSERT_EQ(SegmentInfoAddSegment(info.get(), "p", 0, SEGMENT_TYPE_PHONE, 0, 1, 0, 0, 0, 0), 0);
  ASSERT_EQ(SegmentInfoAddSegment(info.get(), "q", 0, SEGMENT_TYPE_PHONE, 2, 3, 0, 0, 0, 0), 0);
  AddWordSegment(info.get(), "w", 0, 3);
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  // The list order is s, p, q, w, so index 2 is the phone without states.
  const Segment *state = info->SegmentAt(0), *bare_phone = info->SegmentAt(2);
  OutputCapture capture;
  EXPECT_EQ(state->GetChild(0), nullptr);
  EXPECT_EQ(bare_phone->GetChild(0), nullptr);
  capture.Stop();
  // The two messages tell a missing list from an empty one: the state was never given a list,
  // while the phone has a list of length 0 and index 0 falls outside it.
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: Segment::GetChild: Segments haven't been connected yet!\n"
            "NON-FATAL ERROR: Segment::GetChild: Input index 0 out of range [0, 0]\n");
  EXPECT_EQ(info->SegmentAt(1)->GetChild(0), state);
}

// Kind 7 is neither state, phone nor word. Completion still succeeds because the list has a word,
// and the segment is reported twice, once while linking and once while computing the top-level
// values.
TEST(SegmentInfo, UnknownKindsStayOutsideTheTreeWithAMessage) {
  InfoPtr info(SegmentInfoNew(4));
  ASSERT_EQ(SegmentInfoAddSegment(info.get(), "odd", 0, 7, 0, 1, 0, 0, 0, 0), 0);
  AddWordSegment(info.get(), "w", 0, 3);
  OutputCapture capture;
  EXPECT_EQ(SegmentInfoSetComplete(info.get()), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: SegmentInfo::ConnectSegments: Unknown backtrace type for result segment 0!\n"
            "WARNING: SegmentInfo::ComputeTopLevel: Segment 0 has invalid type!\n");
  int words = 0;
  EXPECT_EQ(SegmentInfoGetNumWords(info.get(), &words), 0);
  EXPECT_EQ(words, 1);
}

// The source posterior of 33 must reach neither copy: the existing destination keeps its 11 and
// the newly made one starts at 0.
TEST(SegmentInfo, CopyNeedsACompleteSourceAndKeepsItsOwnPosterior) {
  InfoPtr source(NewOneWordSegmentation());
  InfoPtr destination(SegmentInfoNew(1));
  ASSERT_EQ(SegmentInfoSetPosterior(destination.get(), 11), 0);
  {
    // An incomplete source and a null source are both refused, each with its own message.
    OutputCapture capture;
    EXPECT_EQ(SegmentInfoCopy(destination.get(), source.get()), 1);
    EXPECT_EQ(SegmentInfoCopy(destination.get(), nullptr), 1);
    capture.Stop();
    EXPECT_EQ(capture.err(),
              "NON-FATAL ERROR: SegmentInfo::Copy: Can only copy full segmentations!\n"
              "NON-FATAL ERROR: SegmentInfo::Copy: Invalid input\n");
  }
  ASSERT_EQ(SegmentInfoSetComplete(source.get()), 0);
  ASSERT_EQ(SegmentInfoSetConfidence(source.get(), 70), 0);
  ASSERT_EQ(SegmentInfoSetPosterior(source.get(), 33), 0);
  // The number of word confidences is independent of the number of words: two are stored here for
  // a segmentation of one word.
  ASSERT_EQ(SegmentInfoSetConfidenceNumWords(source.get(), 2), 0);
  ASSERT_EQ(SegmentInfoSetWordConfidence(source.get(), 0, 80), 0);
  ASSERT_EQ(SegmentInfoSetWordConfidence(source.get(), 1, 60), 0);
  ASSERT_EQ(SegmentInfoCopy(destination.get(), source.get()), 0);
  InfoPtr made(SegmentInfoNewCopy(source.get()));
  ASSERT_NE(made, nullptr);
  // With the source gone, a copy that still shared its segments or confidence array would be
  // reading freed memory below.
  source.reset();  // the copies own everything they read

  // Copying into an existing object and making a new one must give the same contents, so both go
  // through the same checks. The state count also shows that a copy is complete, with its own
  // tree.
  for (const SegmentInfo *copy :
       {static_cast<const SegmentInfo *>(destination.get()), static_cast<const SegmentInfo *>(made.get())}) {
    int confidence = 0, num = 0, first = 0, second = 0, states = 0;
    EXPECT_EQ(SegmentInfoGetConfidence(copy, &confidence), 0);
    EXPECT_EQ(SegmentInfoGetConfidenceNumWords(copy, &num), 0);
    EXPECT_EQ(SegmentInfoGetWordConfidence(copy, 0, &first), 0);
    EXPECT_EQ(SegmentInfoGetWordConfidence(copy, 1, &second), 0);
    EXPECT_EQ(SegmentInfoGetNumStatesInPhone(copy, 0, 0, &states), 0);
    EXPECT_EQ(confidence, 70);
    EXPECT_EQ(num, 2);
    EXPECT_EQ(first, 80);
    EXPECT_EQ(second, 60);
    EXPECT_EQ(states, 2);
  }
  int posterior = -1;
  EXPECT_EQ(SegmentInfoGetPosterior(destination.get(), &posterior), 0);
  EXPECT_EQ(posterior, 11);
  EXPECT_EQ(SegmentInfoGetPosterior(made.get(), &posterior), 0);
  EXPECT_EQ(posterior, 0);
  // Copying onto itself changes nothing.
  EXPECT_EQ(SegmentInfoCopy(made.get(), made.get()), 0);
  // A copy that emptied its destination first would lose its own source here, so the word must
  // still be counted afterwards.
  int words = 0;
  EXPECT_EQ(SegmentInfoGetNumWords(made.get(), &words), 0);
  EXPECT_EQ(words, 1);
}

// The source is complete, so the copy gets past that check and fails on the segment itself. The
// destination is left incomplete, and its word count is refused and set to 0.
TEST(SegmentInfo, ADamagedSegmentStopsTheCopy) {
  InfoPtr source(NewOneWordSegmentation());
  ASSERT_EQ(SegmentInfoSetComplete(source.get()), 0);
  InfoPtr destination(SegmentInfoNew(1));
  source->segments[1]->validity = 0;
  OutputCapture capture;
  EXPECT_EQ(SegmentInfoCopy(destination.get(), source.get()), 1);
  capture.Stop();
  // The segment is made valid again before the source is freed, because the Segment destructor
  // reports an invalid object.
  source->segments[1]->validity = kSegmentValid;
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: SegmentInfo::Copy: Error getting input segment 1\n");
  int words = 7;
  EXPECT_EQ(SegmentInfoGetNumWords(destination.get(), &words), 1);
  EXPECT_EQ(words, 0);
}

// A null or damaged source gives no object at all, while an incomplete one gives a valid but empty
// segmentation. A caller therefore can't take a non-null result as proof that the copy succeeded.
TEST(SegmentInfo, NewCopyOfAMissingOrDamagedOrIncompleteSource) {
  EXPECT_EQ(SegmentInfoNewCopy(nullptr), nullptr);
  SegmentInfo damaged(1);
  damaged.validity = 0;
  EXPECT_EQ(SegmentInfoNewCopy(&damaged), nullptr);
  damaged.validity = kSegmentInfoValid;
  InfoPtr incomplete(NewOneWordSegmentation());
  // The capture starts after the null and damaged cases, so this test does not check whether those
  // print anything.
  OutputCapture capture;
  InfoPtr copy(SegmentInfoNewCopy(incomplete.get()));
  capture.Stop();
  ASSERT_NE(copy, nullptr);
  // 0 is the answer for a valid object here.
  EXPECT_EQ(SegmentInfoIsValid(copy.get()), 0);
  int count = -1;
  EXPECT_EQ(SegmentInfoNumSegments(copy.get(), &count), 0);
  EXPECT_EQ(count, 0);
  // The copy reports the cause first, then the constructor that called it adds its own message.
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: SegmentInfo::Copy: Can only copy full segmentations!\n"
            "NON-FATAL ERROR: SegmentInfo::SegmentInfo: Error copying input SegmentInfo!\n");
}

TEST(SegmentInfo, ClearKeepsOnlyThePosterior) {
  InfoPtr info(NewOneWordSegmentation());
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  ASSERT_EQ(SegmentInfoSetConfidence(info.get(), 70), 0);
  ASSERT_EQ(SegmentInfoSetPosterior(info.get(), 9), 0);
  // This gives the segmentation a confidence array, so that the null pointer checked below shows
  // that clearing dropped it.
  ASSERT_EQ(SegmentInfoSetConfidenceNumWords(info.get(), 1), 0);
  ASSERT_EQ(SegmentInfoClear(info.get()), 0);
  int count = -1;
  EXPECT_EQ(SegmentInfoNumSegments(info.get(), &count), 0);
  EXPECT_EQ(count, 0);
  // The fields are read directly, so these checks don't depend on what a getter answers for a
  // segmentation that is no longer complete.
  EXPECT_EQ(info->confidence, 0);
  EXPECT_EQ(info->num_word_confidences, 0);
  EXPECT_EQ(info->word_confidences, nullptr);
  EXPECT_EQ(info->posterior, 9);
  EXPECT_EQ(info->complete, 0);
}

TEST(SegmentInfo, WordConfidences) {
  InfoPtr info(SegmentInfoNew(2));
  AddWordSegment(info.get(), "w", 0, 3);
  int value = 5;
  // Set before completion, read only after.
  ASSERT_EQ(SegmentInfoSetConfidenceNumWords(info.get(), 3), 0);
  // Index 2 is the last of three entries although there is only one word: the index is checked
  // against the confidence count, not the word count.
  ASSERT_EQ(SegmentInfoSetWordConfidence(info.get(), 2, 44), 0);
  EXPECT_EQ(SegmentInfoGetWordConfidence(info.get(), 2, &value), 1);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  EXPECT_EQ(SegmentInfoGetWordConfidence(info.get(), 2, &value), 0);
  EXPECT_EQ(value, 44);
  // These are the nearest indices outside 0 to 2. Setter and getter both refuse them, and the
  // getter also sets its result to 0.
  for (int index : {-1, 3}) {
    SCOPED_TRACE(index);
    value = 5;
    EXPECT_EQ(SegmentInfoSetWordConfidence(info.get(), index, 1), 1);
    EXPECT_EQ(SegmentInfoGetWordConfidence(info.get(), index, &value), 1);
    EXPECT_EQ(value, 0);
  }
  // A new count gives a new, zeroed array; 0 leaves none.
  ASSERT_EQ(SegmentInfoSetConfidenceNumWords(info.get(), 2), 0);
  EXPECT_EQ(SegmentInfoGetWordConfidence(info.get(), 1, &value), 0);
  EXPECT_EQ(value, 0);
  // A count of 0 returns 1 like a refusal, yet it still takes effect: the earlier array of two is
  // gone and the count reads 0.
  EXPECT_EQ(SegmentInfoSetConfidenceNumWords(info.get(), 0), 1);
  int count = 8;
  EXPECT_EQ(SegmentInfoGetConfidenceNumWords(info.get(), &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SegmentInfoSetWordConfidence(info.get(), 0, 1), 1);
  EXPECT_EQ(SegmentInfoSetConfidenceNumWords(info.get(), -5), 1);
  // The largest int is refused as a count and leaves the count at 0, so no index can be used
  // afterwards.
  EXPECT_EQ(SegmentInfoSetConfidenceNumWords(info.get(), 2147483647), 1);
  EXPECT_EQ(SegmentInfoGetConfidenceNumWords(info.get(), &count), 0);
  EXPECT_EQ(count, 0);
}

// The result is a status, not a truth value: 0 means valid and 1 means null or damaged. Code that
// reads it as a boolean gets the opposite answer.
TEST(SegmentInfo, ValidityTestAnswersZeroForAValidObject) {
  InfoPtr info(SegmentInfoNew(1));
  EXPECT_EQ(SegmentInfoIsValid(info.get()), 0);
  EXPECT_EQ(SegmentInfoIsValid(nullptr), 1);
  info->validity = 0;
  EXPECT_EQ(SegmentInfoIsValid(info.get()), 1);
  // InfoPtr deletes the object at the end of the test, and SegmentInfoDelete refuses it unless the
  // validity word is back.
  info->validity = kSegmentInfoValid;
}

// A damaged segmentation (its validity word overwritten) is refused by every operation and left
// as it was.
TEST(SegmentInfo, EveryOperationRefusesADamagedOrMissingSegmentation) {
  // The segmentation is completed first, so the refusals below come from the damaged validity word
  // and not from missing completion.
  InfoPtr whole(NewOneWordSegmentation());
  ASSERT_EQ(SegmentInfoSetComplete(whole.get()), 0);
  // The first pass uses the damaged object and the second a null pointer. The damage stays in
  // place through both.
  for (SegmentInfo *info : {whole.get(), static_cast<SegmentInfo *>(nullptr)}) {
    if (info != nullptr) info->validity = 0x5a5a5a5a;
    int value = 3;
    Segment *segment = nullptr;
    EXPECT_EQ(SegmentInfoClear(info), 1);
    // In the first pass this copies an object onto itself, which succeeds for a valid one, so
    // validity has to be checked before that shortcut. In the second pass the destination is null
    // and the source is still damaged.
    EXPECT_EQ(SegmentInfoCopy(info, whole.get()), 1);
    EXPECT_EQ(SegmentInfoAddSegment(info, "x", 0, 1, 0, 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(SegmentInfoAddSegmentSegment(info, nullptr), 1);
    EXPECT_EQ(SegmentInfoSetComplete(info), 1);
    EXPECT_EQ(SegmentInfoNumSegments(info, &value), 1);
    EXPECT_EQ(SegmentInfoGetSegment(info, 0, &segment), 1);
    EXPECT_EQ(segment, nullptr);
    EXPECT_EQ(SegmentInfoGetStartFrame(info, &value), 1);
    EXPECT_EQ(SegmentInfoGetNumWords(info, &value), 1);
    EXPECT_EQ(SegmentInfoSetConfidence(info, 1), 1);
    EXPECT_EQ(SegmentInfoSetPosterior(info, 1), 1);
    EXPECT_EQ(SegmentInfoSetConfidenceNumWords(info, 2), 1);
    EXPECT_EQ(SegmentInfoSetWordConfidence(info, 0, 1), 1);
    EXPECT_EQ(SegmentInfoGetWordSegment(info, 0, &segment), 1);
    EXPECT_EQ(SegmentInfoGetStateSegmentInPhone(info, 0, 0, 0, &segment), 1);
    EXPECT_EQ(SegmentInfoPrint(info, stdout), 1);
    EXPECT_EQ(SegmentInfoPrintOldStyle(info, stdout), 1);
    // A refused delete must not free anything, because the object is used again after the loop and
    // is still owned by its InfoPtr.
    EXPECT_EQ(SegmentInfoDelete(info), 1);
  }
  whole->validity = kSegmentInfoValid;
  int words = 0;
  // The count is still 1, so neither the refused clear nor the refused additions changed the
  // object.
  EXPECT_EQ(SegmentInfoGetNumWords(whole.get(), &words), 0);
  EXPECT_EQ(words, 1);
  // Missing out-pointers are refused too.
  EXPECT_EQ(SegmentInfoGetStartFrame(whole.get(), nullptr), 1);
  EXPECT_EQ(SegmentInfoHasPhones(whole.get(), nullptr), 1);
  EXPECT_EQ(SegmentInfoGetWordSegment(whole.get(), 0, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetNumStatesInPhone(whole.get(), 0, 0, nullptr), 1);
  EXPECT_EQ(SegmentInfoPrint(whole.get(), nullptr), 1);
}

// AddSegmentSegment stores a copy, so its argument may live on the stack. AddSegmentPointer stores
// the very pointer it is given.
TEST(SegmentInfo, AddedSegmentsAreCopiesOrHandedOver) {
  InfoPtr info(SegmentInfoNew(2));
  Segment original("w", 0, SEGMENT_TYPE_WORD, 0, 4, -10, -1, 5, 6);
  ASSERT_EQ(SegmentInfoAddSegmentSegment(info.get(), &original), 0);
  // The segment comes from SegmentNew and the test never deletes it, since the segmentation keeps
  // this pointer from the next call on.
  Segment *handed = SegmentNew("v", 0, SEGMENT_TYPE_WORD, 5, 9, 0, 0, 0, 0);
  ASSERT_EQ(SegmentInfoAddSegmentPointer(info.get(), handed), 0);
  EXPECT_EQ(SegmentInfoAddSegmentPointer(info.get(), nullptr), 1);
  original.validity = 0;
  EXPECT_EQ(SegmentInfoAddSegmentSegment(info.get(), &original), 1);
  // The original has to be valid again before it goes out of scope, or its destructor would print
  // an error.
  original.validity = kSegmentValid;
  ASSERT_EQ(SegmentInfoSetComplete(info.get()), 0);
  Segment *first = nullptr, *second = nullptr;
  ASSERT_EQ(SegmentInfoGetWordSegment(info.get(), 0, &first), 0);
  ASSERT_EQ(SegmentInfoGetWordSegment(info.get(), 1, &second), 0);
  // A different address with the same confidence shows that the first word is a copy, while the
  // second is the handed-over object itself.
  EXPECT_NE(first, &original);
  EXPECT_EQ(first->confidence, 5);
  EXPECT_EQ(second, handed);
}

}  // namespace
