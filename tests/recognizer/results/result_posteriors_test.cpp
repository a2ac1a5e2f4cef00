/*
 * Checks how posteriors and confidences are filled into the entries of a result list.
 * ScriptedSource answers from maps set up by the test and records which segments were asked about.
 * FillResultListWithPosteriors takes each entry's score, subtracts the log probabilities of its
 * frames and divides by their number, while the confidence comes from the source by first and last
 * frame. The remaining tests cover the disabled flag, a null source and refused lists.
 */
#include "recognizer/results/result_posteriors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "recognizer/results/posterior_source.h"
#include "recognizer/results/result_list.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

// Frame log probabilities and segment confidences given by the test.
class ScriptedSource : public PosteriorSource {
 public:
  std::map<int, int> frames;
  std::map<std::pair<int, int>, int> segments;
  // Mutable because the query that records into it is const.
  mutable std::vector<std::pair<int, int>> asked;

  // A frame absent from the map returns false and leaves the value untouched, which stands for a
  // frame without a log probability.
  bool FrameLogProb(int frame, int *value) const override {
    auto it = frames.find(frame);
    if (it == frames.end()) return false;
    *value = it->second;
    return true;
  }
  bool SegmentConfidence(int first, int last, int *confidence) const override {
    asked.emplace_back(first, last);
    auto it = segments.find({first, last});
    if (it == segments.end()) return false;
    *confidence = it->second;
    return true;
  }
};

class ResultPosteriorsTest : public ::testing::Test {
 protected:
  void SetUp() override { set_message_level(4); }
};

TEST_F(ResultPosteriorsTest, MeanScoreBeyondTheFramesOwn) {
  ScriptedSource source;
  source.frames = {{0, 4}, {1, 5}, {2, 6}, {3, -7}, {5, 9}};
  source.segments = {{{0, 2}, 81}};
  ListPtr list(ResultListNew());
  RESULT_ENTRY *three = AddEntry(list.get(), 'w', "call", 0, 2, 30);
  // Frame 4 has no log probability and counts 0: (-20 - (-7 + 0 + 9)) / 3 = -7.33, truncated.
  RESULT_ENTRY *gap = AddEntry(list.get(), 'w', "home", 3, 5, -20);
  // A word ending where the tag before it ends covers no frame.
  RESULT_ENTRY *none = AddEntry(list.get(), 'w', "oh", 6, 5, -4);
  ASSERT_EQ(FillResultListWithPosteriors(&source, list.get(), 1), 1);
  // (30 - (4 + 5 + 6)) / 3 = 5.
  EXPECT_EQ(three->posterior, 5);
  EXPECT_EQ(three->confidence, 81);
  EXPECT_EQ(gap->posterior, -7);
  // No confidence is scripted for frames 3 to 5, so the entry gets 0.
  EXPECT_EQ(gap->confidence, 0);
  // With start 6 and end 5 the frame count is 0, so the posterior is 0 rather than a quotient. The
  // source is still asked for the confidence of (6, 5).
  EXPECT_EQ(none->posterior, 0);
  EXPECT_EQ(source.asked, (std::vector<std::pair<int, int>>{{0, 2}, {3, 5}, {6, 5}}));
}

TEST_F(ResultPosteriorsTest, OffOrWithoutASource) {
  ScriptedSource source;
  source.frames = {{0, 4}, {1, 5}, {2, 6}};
  source.segments = {{{0, 2}, 81}};
  ListPtr list(ResultListNew());
  RESULT_ENTRY *entry = AddEntry(list.get(), 'w', "call", 0, 2, 31);
  // Stale values show that switching the feature off clears both fields instead of leaving them,
  // and does so without asking the source.
  entry->posterior = 9;
  entry->confidence = 9;
  ASSERT_EQ(FillResultListWithPosteriors(&source, list.get(), 0), 1);
  EXPECT_EQ(entry->posterior, 0);
  EXPECT_EQ(entry->confidence, 0);
  EXPECT_TRUE(source.asked.empty());

  ASSERT_EQ(FillResultListWithPosteriors(nullptr, list.get(), 1), 1);
  // Without a source every frame counts 0, leaving the plain mean score: 31 / 3 = 10.33, truncated
  // to 10.
  EXPECT_EQ(entry->posterior, 10);
  EXPECT_EQ(entry->confidence, 0);
}

TEST_F(ResultPosteriorsTest, RefusedLists) {
  ListPtr empty(ResultListNew());
  // Value-initialised, so its validity mark is zero, unlike that of a list from ResultListNew. It
  // must be refused for that before its lack of entries matters, as the separate messages show.
  RESULT_LIST invalid{};
  OutputCapture capture;
  EXPECT_EQ(FillResultListWithPosteriors(nullptr, nullptr, 1), 0);
  EXPECT_EQ(FillResultListWithPosteriors(nullptr, &invalid, 1), 0);
  EXPECT_EQ(FillResultListWithPosteriors(nullptr, empty.get(), 1), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: FillResultListWithPosteriors: No input RESULT_LIST!",
                                    "NON-FATAL ERROR: FillResultListWithPosteriors: Invalid input RESULT_LIST!",
                                    "NON-FATAL ERROR: FillResultListWithPosteriors: Input RESULT_LIST is empty!",
                                }));
}

}  // namespace
