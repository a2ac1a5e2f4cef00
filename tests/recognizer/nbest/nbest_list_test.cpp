/*
 * Checks the list of hypotheses kept for rescoring: its fixed capacity, the rescore value it
 * writes on adding, rounding, text and segment limits, and the printed form. Adding overwrites the
 * rescore, so a test that wants a value of its own sets it after the hypothesis is in the list.
 */
#include "recognizer/nbest/nbest_list.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture.h"

using namespace mivra_test;

TEST(NBestListTest, FullListStoresNothingButMarksTheRescore) {
  NBestList *list = NBestListCreate(1);
  NBestHypothesis *first = NBestHypothesisCreate(2);
  first->rescore = 5.0f;
  EXPECT_EQ(list->Add(first), 1);
  EXPECT_EQ(first->rescore, -900900900.0f);
  NBestHypothesis extra(2);
  extra.rescore = 7.0f;
  // The full list refuses the hypothesis but has already overwritten its 7.0. As it is not stored,
  // it can live on the stack.
  EXPECT_EQ(list->Add(&extra), 0);
  EXPECT_EQ(extra.rescore, -900900900.0f);
  EXPECT_EQ(NBestListCount(list), 1);
  EXPECT_EQ(list->hypothesis(1), nullptr);
  EXPECT_EQ(list->hypothesis(-1), nullptr);
  // An index outside the list gives a value different from the mark written on adding, so the two
  // cases can be told apart.
  EXPECT_EQ(NBestListGetRescore(list, 1), -987654321.0f);
  EXPECT_EQ(NBestListGetRescore(list, -1), -987654321.0f);
  NBestListDelete(list);
}

TEST(NBestListTest, RoundedRescore) {
  NBestList *list = NBestListCreate(3);
  const float values[] = {2.4f, 2.5f, -2.5f};
  // Halves go upwards, not away from zero: 2.5 gives 3 but -2.5 gives -2.
  const int rounded[] = {2, 3, -2};
  for (float value : values) {
    NBestHypothesis *h = NBestHypothesisCreate(1);
    NBestListAdd(list, h);
    h->rescore = value;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(NBestListGetRoundedRescore(list, i), rounded[i]) << values[i];
  NBestListDelete(list);
}

TEST(NBestListTest, TextIsCutAndSegmentsStopAtCapacity) {
  NBestHypothesis h(2);
  const std::string long_text(300, 'x');
  // Of the 555 characters only the first 255 are kept; the change from a to x shows that the cut
  // falls exactly there.
  NBestHypothesisSetText(&h, (std::string(255, 'a') + long_text).c_str());
  EXPECT_EQ(std::string(h.text()), std::string(255, 'a'));
  EXPECT_EQ(NBestHypothesisAddSegment(&h, NBestSegmentCreate("k")), 1);
  EXPECT_EQ(NBestHypothesisAddSegment(&h, NBestSegmentCreate("ao")), 1);
  EXPECT_EQ(NBestHypothesisAddSegment(&h, NBestSegmentCreate("l")), 0);
  EXPECT_EQ(h.count(), 2);
  EXPECT_STREQ(h.segment(1)->name(), "ao");
  const int weights[5] = {-1, -2, -3, -4, -5};
  h.segment(0)->SetWeights(weights, -9);
  // The integer weights are stored as floats, in the order given.
  EXPECT_EQ(h.segment(0)->transitions[3], -4.0f);
  EXPECT_EQ(h.segment(0)->exit_weight, -9.0f);
}

TEST(NBestListTest, PrintsTitleCountAndEachHypothesis) {
  NBestList list(2);
  auto *h = new NBestHypothesis(1);
  list.Add(h);
  h->SetText("call home");
  h->ac_prob = -120.0f;
  h->lm_prob = 0.0f;
  h->rescore = -98.5f;
  h->num_frames = 40;
  OutputCapture capture;
  list.Print("Rescored N-Best List");
  capture.Stop();
  EXPECT_EQ(capture.OutLines(), (std::vector<std::string>{"Rescored N-Best List (1)",
                                                          "Result 0: AcProb -120 LmProb 0 Rescore -98.5 NumFrames 40",
                                                          "\tcall home"}));
}
