/*
 * Checks when a backtrace refreshes its partial result list and when it reports the words as
 * changed. The fixture starts a sentence on a backtrace, and each test installs partial_ with a
 * period. Updates are then driven either through backtrace_end_frame, one frame after another, or
 * by calling generate_partial_results with a chosen frame and tag. The list remembers the tag
 * traced last, so the outcome of a call depends on the ones before it.
 */
#include "recognizer/results/partial_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/backtrace/backtrace.h"
#include "recognizer/results/result_list.h"
#include "support/backtraces.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

class PartialResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_message_level(4);
    bt_ = MakeBacktrace(&client_);
    ASSERT_NE(bt_, nullptr);
    // The host is set before the sentence begins and before any test adds a word.
    backtrace_set_host(bt_.get(), &words_);
    ASSERT_EQ(backtrace_init_sentence(bt_.get()), 1);
  }

  // A new best tag whose words differ from every earlier one.
  BacktraceTag *NewWord(int frame) {
    return add_backtrace(bt_.get(), get_backtrace_initial_tag(bt_.get()), frame,
                         words_.Word("word" + std::to_string(frame)), 'w', -frame, 0, -1);
  }

  // The frames from 0 to last at which the end of the frame reported a change.
  std::vector<int> ChangedFrames(int last) {
    std::vector<int> changed_at;
    for (int frame = 0; frame <= last; ++frame) {
      // Starts outside 0 and 1, so a call that leaves it unwritten fails the check below.
      int changed = -1;
      EXPECT_EQ(backtrace_end_frame(bt_.get(), frame, NewWord(frame), &changed), 1);
      if (changed == 1) changed_at.push_back(frame);
      EXPECT_TRUE(changed == 0 || changed == 1);
    }
    return changed_at;
  }

  // Members are destroyed in reverse order, so bt_ goes before the words, the client and the pool
  // it was built on. Keep this order when adding members.
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  WordTable words_;
  BacktracePtr bt_;
  ListPtr partial_{ResultListNew()};
};

TEST_F(PartialResultsTest, OnlyOnThePeriodsGrid) {
  EXPECT_EQ(ResultListSetPartial(bt_.get(), partial_.get(), 20), 1);
  // Updates come on each multiple of 20 and on the frame after it, but not on frames 0 and 1.
  // Between those frames the list keeps its content, so after frame 85 it still holds the word of
  // frame 81.
  EXPECT_EQ(ChangedFrames(85), (std::vector<int>{20, 21, 40, 41, 60, 61, 80, 81}));
  EXPECT_STREQ(ResultListGetAnswerString(partial_.get()), "word81");
}

TEST_F(PartialResultsTest, SameWordsAreNoChange) {
  ResultListSetPartial(bt_.get(), partial_.get(), 20);
  BacktraceTag *initial = get_backtrace_initial_tag(bt_.get());
  NODE *call = words_.Word("call");
  int changed = -1;
  BacktraceTag *first = add_backtrace(bt_.get(), initial, 9, call, 'w', -9, 0, -1);
  EXPECT_EQ(generate_partial_results(bt_.get(), 20, first, &changed), 1);
  EXPECT_EQ(changed, 1);
  // A different tag for the same word, ending later. The list is retraced, so its tag and end
  // frame move on to 19, yet changed stays 0 because only the words are compared.
  BacktraceTag *again = add_backtrace(bt_.get(), initial, 19, call, 'w', -19, 0, -1);
  EXPECT_EQ(generate_partial_results(bt_.get(), 21, again, &changed), 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(partial_->tag, again);
  EXPECT_EQ(ResultListGetEntry(partial_.get(), 0)->end_frame, 19);
  // Nothing to do for the tag traced last.
  EXPECT_EQ(generate_partial_results(bt_.get(), 40, again, &changed), 1);
  EXPECT_EQ(changed, 0);
  // A trace that gives no words is no change either.
  EXPECT_EQ(generate_partial_results(bt_.get(), 41, initial, &changed), 1);
  EXPECT_EQ(changed, 0);
}

TEST_F(PartialResultsTest, AMissingTagIsReported) {
  ResultListSetPartial(bt_.get(), partial_.get(), 20);
  int changed = -1;
  // A successful update comes first, so the failure below happens with a list already filled. The
  // failing call still writes changed as 0.
  EXPECT_EQ(generate_partial_results(bt_.get(), 20, NewWord(3), &changed), 1);
  OutputCapture capture;
  EXPECT_EQ(generate_partial_results(bt_.get(), 40, nullptr, &changed), 0);
  capture.Stop();
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"NON-FATAL ERROR: generate_partial_results: Got bad tag 0 on frame 40!"});
}

TEST_F(PartialResultsTest, AOneFramePeriodMeansEveryStep) {
  OutputCapture capture;
  EXPECT_EQ(ResultListSetPartial(bt_.get(), partial_.get(), 1), 1);
  capture.Stop();
  // A period of 1 is raised to 2 with a warning. As each period covers its multiple and the next
  // frame, 2 and 3, then 4 and 5, and so on, every frame from 2 is updated.
  EXPECT_EQ(bt_->partial_period, 2);
  ASSERT_EQ(capture.ErrLines().size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(capture.ErrLines()[0].rfind("WARNING: ResultListSetPartial: ", 0), 0u);
  EXPECT_EQ(ChangedFrames(6), (std::vector<int>{2, 3, 4, 5, 6}));
}

TEST_F(PartialResultsTest, InstallingAndRemoving) {
  EXPECT_EQ(ResultListSetPartial(bt_.get(), partial_.get(), 0), 1);
  EXPECT_EQ(bt_->partial_list, partial_.get());
  // Period 0 is off.
  EXPECT_TRUE(ChangedFrames(45).empty());
  EXPECT_EQ(ResultListSetPartial(bt_.get(), partial_.get(), 20), 1);
  // A negative period is refused and also removes the list installed just before, resetting the
  // period, so no later frame reports a change.
  EXPECT_EQ(ResultListSetPartial(bt_.get(), partial_.get(), -1), 0);
  EXPECT_EQ(bt_->partial_list, nullptr);
  EXPECT_EQ(bt_->partial_period, 0);
  EXPECT_TRUE(ChangedFrames(45).empty());
}

}  // namespace
