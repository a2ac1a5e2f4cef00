// Confidence scoring over rejection records laid out from hand-made result lists and a small
// phone-posterior table.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "recognizer/confidence/confidence.h"
#include "recognizer/confidence/gp_posterior_source.h"
#include "recognizer/confidence/nbest_confidence.h"
#include "recognizer/nbest/nbest_sentence_end.h"
#include "recognizer/confidence/phone_loop.h"
#include "recognizer/confidence/rejection_records.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/ppr/ppr.h"
#include "recognizer/ppr/ppr_scratch.h"
#include "recognizer/results/result_posteriors.h"
#include "recognizer/results/result_segmentation.h"
#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "support/capture.h"
#include "support/config_records.h"
#include "support/result_lists.h"
#include "utilities/memory.h"

namespace {

using mivra_test::AddEntry;
using mivra_test::ListPtr;
using mivra_test::OutputCapture;

// A grammar processor with its rejection records and a phone-posterior object of two classes,
// "ah" and "-", whose tables hold the values the test sets.
class ConfidenceFixture : public ::testing::Test {
 protected:
  // Wires gp and ppr to each other by address. The records belong to the vector, while the method
  // string and the scratch are allocated here and released in TearDown.
  void SetUp() override {
    records.assign(kNumRejectionRecords, RejectionRecord{});
    gp.rejection_records = records.data();
    gp.num_rejection_records = kNumRejectionRecords;
    gp.confidence_flag = 1;
    gp.confidence_method = STRDUP(kDefaultConfidenceMethod);
    // The order of the names sets the class numbers, "ah" 0 and "-" 1, which the nodes below
    // repeat in engine_word.
    for (const char *name : {"ah", "-"}) {
      PprPhone phone;
      phone.name = name;
      table.AddPhone(phone);
    }
    ppr.table = &table;
    ppr.num_phones = table.Count();
    ppr.gp = &gp;
    // Sized by the number of phones, so the table has to be filled first; the last argument is the
    // number of states per phone.
    ppr.scratch = new PPRScratch(ppr.num_phones, kPprFrames, 3);
    gp.ppr = &ppr;
    nodes[0].engine_word = 0;  // "ah"
    nodes[1].engine_word = 1;  // "-"
  }
  void TearDown() override {
    delete ppr.scratch;
    FREE(gp.confidence_method);
    gp.rejection_records = nullptr;
  }
  // The current string is always a heap copy, so it is freed before being replaced and TearDown
  // can free whichever is left.
  void SetMethod(const char *method) {
    FREE(gp.confidence_method);
    gp.confidence_method = STRDUP(method);
  }
  // The score is the total over the span, not per frame. The node ties the entry to its class
  // through engine_word; a name starting with "-" gets the pause class.
  RESULT_ENTRY *Phone(RESULT_LIST *list, const char *name, int start, int end, int score) {
    RESULT_ENTRY *e = AddEntry(list, 'p', name, start, end, score);
    e->node = &nodes[name[0] == '-' ? 1 : 0];
    return e;
  }
  // On entry words is the capacity of confidences, on return the number written, so a test that
  // calls twice sets it again. The output of the last call stays in messages.
  int Compute(RESULT_LIST *list, int *words, int *confidences) {
    OutputCapture quiet;
    const int value = ComputeConfidence(&gp, list, words, confidences);
    quiet.Stop();
    messages = quiet.out() + quiet.err();
    return value;
  }

  GRAMMAR_PROCESSOR gp{};
  std::vector<RejectionRecord> records;
  PprPriorPhoneTable table;
  PPR ppr;
  NODE nodes[2] = {};
  std::string messages;
};

TEST(Sigmoid, CentredAndRefusesBetaZero) {
  EXPECT_DOUBLE_EQ(sigmoid(0.0, 20480.0), 0.0);
  // 1 / (1 + e^-1) - 0.5 = 0.2310586: the curve is shifted down so that 0 maps to 0 and its limits
  // are -0.5 and 0.5.
  EXPECT_NEAR(sigmoid(20480.0, 20480.0), 0.2310586, 1e-7);
  OutputCapture capture;
  EXPECT_EQ(sigmoid(5.0, 0.0), 0.0);
  capture.Stop();
  EXPECT_NE(capture.err().find("beta == 0.0!"), std::string::npos);
}

// One word of one phone; the phone scores `per_frame` more than the frames' log probability (0).
TEST_F(ConfidenceFixture, DefaultMethodMapsTheRawMean) {
  struct Case {
    int per_frame;  // score per frame beyond the log probability, ScaledLogProb
    // The mean is scaled by 1024 and mapped to 50 + 100 x sigmoid, then truncated. 20 a frame is
    // 20480, giving 50 + 23.1 = 73; -20 gives 50 - 23.1 = 26.9, so 26.
    int expected;
  } cases[] = {{0, 50}, {20, 73}, {-20, 26}};
  for (const Case &c : cases) {
    ListPtr list(ResultListNew());
    // A word's phones stand before the word in the list, here one phone over the same ten frames.
    Phone(list.get(), "ah", 0, 9, c.per_frame * 10);
    AddEntry(list.get(), 'w', "one", 0, 9, c.per_frame * 10);
    int words = 4, confidences[4] = {};
    EXPECT_EQ(Compute(list.get(), &words, confidences), c.expected) << c.per_frame;
    ASSERT_EQ(words, 1);
    EXPECT_EQ(confidences[0], c.expected);
  }
}

TEST_F(ConfidenceFixture, UnmappedMethodGivesTheRawMean) {
  SetMethod(kConfidenceNoRejHypUnmapped);
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 200);
  AddEntry(list.get(), 'w', "one", 0, 9, 200);
  int words = 4, confidences[4] = {};
  // 200 over ten frames is 20 a frame, and 20 x 1024 = 20480 comes back without the mapping.
  EXPECT_EQ(Compute(list.get(), &words, confidences), 20480);
  ASSERT_EQ(words, 1);
  EXPECT_EQ(confidences[0], 20480);
}

TEST_F(ConfidenceFixture, MeansFarBelowStayInRange) {
  ListPtr list(ResultListNew());
  // -200000000 a frame times 1024 is about -2 x 10^11, far outside an int. The mapped value
  // bottoms out at 0 and the unmapped one is held at INT_MIN.
  Phone(list.get(), "ah", 0, 9, -2000000000);
  AddEntry(list.get(), 'w', "one", 0, 9, -2000000000);
  int words = 4, confidences[4] = {};
  EXPECT_EQ(Compute(list.get(), &words, confidences), 0);
  SetMethod(kConfidenceNoRejHypUnmapped);
  words = 4;
  EXPECT_EQ(Compute(list.get(), &words, confidences), INT_MIN);
}

TEST_F(ConfidenceFixture, TotalAdjustmentShiftsTheMean) {
  // The phone itself scores 0, so the adjustment alone makes the mean 20480, which maps to 73. It
  // is added once to the mean, in the scaled unit.
  ppr.total_adjustment_for_confidence = 20480;
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 0);
  AddEntry(list.get(), 'w', "one", 0, 9, 0);
  int words = 4, confidences[4] = {};
  EXPECT_EQ(Compute(list.get(), &words, confidences), 73);
}

TEST_F(ConfidenceFixture, PosteriorMethodUsesItsOwnScale) {
  SetMethod(kConfidencePosterior);
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 200);  // 20 a frame
  AddEntry(list.get(), 'w', "one", 0, 9, 200);
  int words = 4, confidences[4] = {7, 7, 7, 7};
  // This method works in plain score per frame with a scale of 20, so 20 a frame gives sigmoid(20,
  // 20) and the same 73 as the default method.
  EXPECT_EQ(Compute(list.get(), &words, confidences), 73);
  // The word confidences and their number are left as they were.
  EXPECT_EQ(words, 4);
  EXPECT_EQ(confidences[0], 7);
}

TEST_F(ConfidenceFixture, UnknownMethodGivesZeroWithItsName) {
  SetMethod("foo");
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 200);
  AddEntry(list.get(), 'w', "one", 0, 9, 200);
  int words = 4, confidences[4] = {};
  // The list would score 73 under the default method, so the 0 comes from the method name alone.
  EXPECT_EQ(Compute(list.get(), &words, confidences), 0);
  EXPECT_NE(messages.find("Don't know how to use method foo to compute confidence scores"), std::string::npos);
}

TEST_F(ConfidenceFixture, WordBeyondTheRecordsFails) {
  ListPtr list(ResultListNew());
  // The last frame that fits is 5998. A word ending at 5999 is refused, with confidence 0 and a
  // word count of 0.
  Phone(list.get(), "ah", 5990, 5999, 200);
  AddEntry(list.get(), 'w', "one", 5990, 5999, 200);
  int words = 4, confidences[4] = {};
  EXPECT_EQ(Compute(list.get(), &words, confidences), 0);
  EXPECT_EQ(words, 0);
  EXPECT_NE(messages.find("Number of frames required > 6000 allocated"), std::string::npos);
  // One frame earlier still fits.
  ListPtr fits(ResultListNew());
  Phone(fits.get(), "ah", 5988, 5998, 0);
  AddEntry(fits.get(), 'w', "one", 5988, 5998, 0);
  words = 4;
  EXPECT_EQ(Compute(fits.get(), &words, confidences), 50);
}

TEST_F(ConfidenceFixture, PhoneStartingBeyondTheRecordsIsLeftOut) {
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 200);
  AddEntry(list.get(), 'w', "one", 0, 9, 200);
  // Unlike a word that runs past the end, this phone does not fail the fill: the result is 0 and
  // the records of "one" are complete.
  Phone(list.get(), "ah", 7000, 7010, 200);
  int n = kNumRejectionRecords;
  OutputCapture quiet;
  EXPECT_EQ(FillRejectionStructure(&gp, list.get(), records.data(), &n), 0);
  EXPECT_EQ(records[0].status, kRejectWordStart);
  EXPECT_EQ(records[9].status, kRejectWordEnd);
  EXPECT_EQ(records[5].hypothesis_class, 0);
  // The phone's total is spread over its frames: 200 / 10 = 20.
  EXPECT_FLOAT_EQ(records[5].score_per_frame, 20.0f);
}

TEST_F(ConfidenceFixture, NonSpeechPhonesAddNothing) {
  // "one" is a pause phone (-50 a frame) and the speech phone (20 a frame); "sil" is only a
  // pause phone.
  ListPtr list(ResultListNew());
  Phone(list.get(), "-", 0, 9, -500);
  Phone(list.get(), "ah", 10, 19, 200);
  AddEntry(list.get(), 'w', "one", 0, 19, -300);
  Phone(list.get(), "-", 20, 29, -500);
  AddEntry(list.get(), 'w', "sil", 20, 29, -500);
  SetMethod(kConfidenceNoRejHypUnmapped);
  int words = 4, confidences[4] = {};
  // Only the ten frames of "ah" count, 20 x 1024 = 20480. With the pauses included the sum would
  // be -800 over 30 frames and the mean negative.
  EXPECT_EQ(Compute(list.get(), &words, confidences), 20480);
  ASSERT_EQ(words, 1) << "a word of non-speech phones gets no word confidence";
  EXPECT_EQ(confidences[0], 20480);
}

TEST_F(ConfidenceFixture, WordConfidencesStopAtTheCapacity) {
  ListPtr list(ResultListNew());
  for (int w = 0; w < 3; ++w) {
    Phone(list.get(), "ah", w * 10, w * 10 + 9, 0);
    AddEntry(list.get(), 'w', "one", w * 10, w * 10 + 9, 0);
  }
  // Room for two of the three words. The third gets no confidence, but the utterance value is
  // still computed and a message tells where the words stopped.
  int words = 2, confidences[2] = {};
  EXPECT_EQ(Compute(list.get(), &words, confidences), 50);
  EXPECT_EQ(words, 2);
  EXPECT_NE(messages.find("stopping at word 2"), std::string::npos);
}

TEST_F(ConfidenceFixture, WindowIncrementCountsEveryOtherFrame) {
  // Frames with an even frame number (odd index) score 20, the others -1000: with the step 2
  // only the first are read.
  ppr.window_increment = 2;
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 0);
  AddEntry(list.get(), 'w', "one", 0, 9, 0);
  int n = kNumRejectionRecords;
  OutputCapture quiet;
  // n goes in as the number of records available and comes back as the number filled.
  ASSERT_EQ(FillRejectionStructure(&gp, list.get(), records.data(), &n), 0);
  EXPECT_EQ(n, 10);
  // The phone scores 0 a frame, so a frame is worth 0 minus this log probability: 20 at odd
  // indexes and -1000 at even ones.
  for (int f = 0; f < n; ++f) records[f].frame_log_prob = (f % 2 == 1) ? -20.0f : 1000.0f;
  int words = 4, confidences[4] = {};
  EXPECT_EQ(CalcUttMeanPosteriorProbNoRejHyp(records.data(), n, &words, confidences, 2), 20480);
  // With step 1 both kinds count: (5 x 20 - 5 x 1000) / 10 = -490 a frame.
  EXPECT_LT(CalcUttMeanPosteriorProbNoRejHyp(records.data(), n, &words, confidences, 1), 0);
}

TEST_F(ConfidenceFixture, UnrecognisedStatusGivesZero) {
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 200);
  AddEntry(list.get(), 'w', "one", 0, 9, 200);
  int n = kNumRejectionRecords;
  OutputCapture capture;
  ASSERT_EQ(FillRejectionStructure(&gp, list.get(), records.data(), &n), 0);
  // Damages one record after a good fill. A status outside the known ones gives up the whole
  // utterance instead of skipping the frame.
  records[4].status = 9;
  int words = 4, confidences[4] = {};
  EXPECT_EQ(CalcUttMeanPosteriorProbNoRejHyp(records.data(), n, &words, confidences, 1), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Status 9 for frame 4 not recognized"), std::string::npos);
}

TEST_F(ConfidenceFixture, EmptyListAndMissingData) {
  ListPtr empty(ResultListNew());
  int n = kNumRejectionRecords;
  {
    OutputCapture quiet;
    // An empty list is an error with a code of its own, not a fill of zero frames.
    EXPECT_EQ(FillRejectionStructure(&gp, empty.get(), records.data(), &n), 32);
  }
  int words = 4, confidences[4] = {};
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 200);
  AddEntry(list.get(), 'w', "one", 0, 9, 200);
  gp.ppr = nullptr;
  EXPECT_EQ(Compute(list.get(), &words, confidences), 0);
  EXPECT_EQ(words, 0);
  EXPECT_NE(messages.find("ppr structure was not allocated."), std::string::npos);
  // Restored first, so that the next call gets past the ppr check and meets the missing records.
  gp.ppr = &ppr;
  gp.rejection_records = nullptr;
  words = 4;
  EXPECT_EQ(Compute(list.get(), &words, confidences), 0);
  EXPECT_NE(messages.find("reject_record was not allocated during initialization"), std::string::npos);
  gp.rejection_records = records.data();
}

TEST_F(ConfidenceFixture, PprLikelihoodRanges) {
  // Frame first, then class, as in the calls below.
  ppr.scratch->BestState(3, 1) = -123456;
  OutputCapture capture;
  // A class of -1 means there is no phone to look up: it gets the floor value without a message.
  // The index and frame errors further down return the same floor but are reported.
  EXPECT_EQ(RejectGetPprLikelihood(&gp, 3, -1), -500000000);
  capture.Stop();
  EXPECT_EQ(capture.err(), "") << "class -1 is silent";
  EXPECT_EQ(capture.out(), "");
  EXPECT_EQ(RejectGetPprLikelihood(&gp, 3, 1), -123456);
  OutputCapture errors;
  EXPECT_EQ(RejectGetPprLikelihood(&gp, 3, 2), -500000000);
  // Frames run from 0 to 5999, so 6000 is the first one outside.
  EXPECT_EQ(RejectGetPprLikelihood(&gp, 6000, 1), -500000000);
  errors.Stop();
  EXPECT_NE(errors.err().find("Index 2 out of range"), std::string::npos);
  EXPECT_NE(errors.err().find("Frame 6000 >= ppr->num_frame_allocated 6000"), std::string::npos);
}

TEST_F(ConfidenceFixture, SegmentConfidence) {
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 200);
  AddEntry(list.get(), 'w', "one", 0, 9, 200);
  Phone(list.get(), "ah", 10, 19, -200);
  AddEntry(list.get(), 'w', "two", 10, 19, -200);
  int n = kNumRejectionRecords;
  {
    OutputCapture quiet;
    // The segment call reads the records, so they have to be filled before it; it takes a frame
    // range instead of a result list.
    ASSERT_EQ(FillRejectionStructure(&gp, list.get(), records.data(), &n), 0);
  }
  int confidence = -1;
  EXPECT_EQ(ComputeConfidenceSegment(&gp, 0, 9, &confidence), 0);
  EXPECT_EQ(confidence, 73);
  EXPECT_EQ(ComputeConfidenceSegment(&gp, 10, 19, &confidence), 0);
  // The second word has -20 a frame, and 50 - 23.1 is truncated to 26. The two segments do not
  // influence each other.
  EXPECT_EQ(confidence, 26);
  OutputCapture capture;
  // A range outside the records returns 1 and also overwrites the confidence with 0, so the 26
  // from before does not survive.
  EXPECT_EQ(ComputeConfidenceSegment(&gp, 0, 6000, &confidence), 1);
  capture.Stop();
  EXPECT_EQ(confidence, 0);
  EXPECT_NE(capture.err().find("Input frame out of range.  Setting confidence to 0."), std::string::npos);
}

TEST_F(ConfidenceFixture, EntryPosteriorFromFrameLogProbabilities) {
  // Log probabilities are stored in units of 1024, so frames 0 to 2 read back as 4, 5 and 6.
  for (int f = 0; f < 3; ++f) ASSERT_EQ(GpFillRejectionLogP_O(&gp, f, (4 + f) * 1024), 0);
  int value = 0;
  ASSERT_EQ(GpGetFrameLogProb(&gp, 1, &value), 0);
  EXPECT_EQ(value, 5);
  ListPtr list(ResultListNew());
  AddEntry(list.get(), 'w', "one", 0, 2, 30);
  const GpPosteriorSource source(&gp);
  OutputCapture quiet;
  ASSERT_EQ(FillResultListWithPosteriors(&source, list.get(), 1), 1);
  // The score of 30 over three frames is 10 a frame; less the mean log probability, (4 + 5 + 6) /
  // 3 = 5, that leaves 5.
  EXPECT_EQ(ResultListGetEntry(list.get(), 0)->posterior, 5);
  EXPECT_EQ(GpFillRejectionLogP_O(&gp, 6000, 0), 1);
  EXPECT_EQ(GpGetFrameLogProb(&gp, -1, &value), 1);
}

TEST_F(ConfidenceFixture, PhoneSegmentsCarryTheStateScoresOfEveryClass) {
  // The values spell out their position: frame 3, class 1, state 2 holds -312, so a wrong order of
  // copying shows up at once.
  for (int f = 2; f <= 3; ++f)
    for (int k = 0; k < 2; ++k)
      for (int s = 0; s < 3; ++s) ppr.scratch->State(s, f, k) = -(f * 100 + k * 10 + s);
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 2, 3, -20);
  AddEntry(list.get(), 'w', "one", 2, 3, -20);
  // With flags 1 the segments carry no state scores; 3 asks for them as well.
  for (int flags : {1, 3}) {
    SCOPED_TRACE(flags);
    OutputCapture quiet;
    SegmentInfo *info = ResultListToSegmentation(&gp, list.get(), 1, flags);
    ASSERT_NE(info, nullptr);
    Segment *phone = nullptr;
    ASSERT_EQ(SegmentInfoGetSegment(info, 0, &phone), 0);
    if (flags == 1) {
      EXPECT_EQ(phone->num_ppr_elements, 0);
    } else {
      EXPECT_STREQ(phone->ppr_name, "ah");
      EXPECT_EQ(phone->ppr_index, 0);
      // Two frames x two classes x three states. Frames are outermost and states innermost, and
      // the classes include those the phone is not.
      ASSERT_EQ(phone->num_ppr_elements, 12);
      int i = 0;
      for (int f = 2; f <= 3; ++f)
        for (int k = 0; k < 2; ++k)
          for (int s = 0; s < 3; ++s) EXPECT_EQ(phone->ppr_elements[i++], -(f * 100 + k * 10 + s));
    }
    Segment *word = nullptr;
    ASSERT_EQ(SegmentInfoGetSegment(info, 1, &word), 0);
    EXPECT_EQ(word->num_ppr_elements, 0) << "only phones carry them";
    // The caller owns the segmentation and frees it, once per round here.
    SegmentInfoDelete(info);
  }
}

TEST_F(ConfidenceFixture, NBestAnswersGetTheirListsConfidences) {
  ListPtr list(ResultListNew());
  Phone(list.get(), "ah", 0, 9, 200);
  AddEntry(list.get(), 'w', "one", 0, 9, 200);
  Phone(list.get(), "ah", 10, 19, 0);
  AddEntry(list.get(), 'w', "two", 10, 19, 0);
  NBestSentenceAnswer answer;
  OutputCapture quiet;
  GpFillNBestConfidence(&gp, list.get(), &answer);
  // Frame means of 20 and 0 average to 10, and 10 x 1024 / 20480 = 0.5, so the result is 50 +
  // 12.2, truncated to 62. The words alone give 73 and 50.
  EXPECT_EQ(answer.confidence, 62);  // raw mean 10240
  EXPECT_EQ(answer.word_confidences, (std::vector<int>{73, 50}));
}

TEST(GpInitializeConfidence, NeedsPhonesAndTheSwitchAndGivesAnswersTheirArrays) {
  GRAMMAR_PROCESSOR gp{};
  auto on = mivra_test::MakeConfig({{"rec.GenConfidence", "TRUE"}});
  auto off = mivra_test::MakeConfig({{"rec.GenConfidence", "FALSE"}});
  {
    OutputCapture capture;
    // Confidence is switched on here, so the missing phone backtrace is the only reason for the
    // 96.
    EXPECT_EQ(GpInitializeConfidence(&gp, on.get()), 96);
    capture.Stop();
    EXPECT_NE(capture.err().find("rec.pass1.bt.Phones should be TRUE when rec.GenConfidence is TRUE"), std::string::npos);
  }
  gp.phone_backtrace = 1;
  {
    OutputCapture capture;
    EXPECT_EQ(GpInitializeConfidence(&gp, off.get()), 96);
    capture.Stop();
    EXPECT_NE(capture.err().find("rec.GenConfidence should be TRUE"), std::string::npos);
  }
  gp.do_nbest = 1;
  gp.nbest_capacity = 3;
  // Zeroed memory, so the word confidence pointers start as null and the checks below show that
  // the call allocated them.
  gp.nbest = static_cast<GpNBestEntry *>(CALLOC(3, sizeof(GpNBestEntry), GRAMMAR_PROCESSOR_ACCOUNT));
  OutputCapture quiet;
  ASSERT_EQ(GpInitializeConfidence(&gp, on.get()), 0);
  EXPECT_EQ(gp.num_rejection_records, 6000);
  ASSERT_NE(gp.rejection_records, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(gp.nbest[i].word_confidences, nullptr);
    EXPECT_EQ(gp.nbest[i].word_confidence_capacity, 50);
  }
  // A value in the last slot of the old array shows that growing keeps the contents to their end.
  gp.nbest[1].word_confidences[49] = 7;
  EXPECT_EQ(GpExtend(&gp, 1, 80), 1);
  EXPECT_EQ(gp.nbest[1].word_confidence_capacity, 80);
  EXPECT_EQ(gp.nbest[1].word_confidences[49], 7);
  EXPECT_EQ(GpExtend(&gp, 5, 80), 0) << "no such answer";
  // No fixture cleans up here. The inner arrays go before the array that holds their pointers.
  for (int i = 0; i < 3; ++i) FREE(gp.nbest[i].word_confidences);
  FREE(gp.nbest);
  FREE(gp.rejection_records);
}

TEST(RejectionRecords, NamesAreCutToTheirFields) {
  RejectionRecord r{};
  RejectionCopyName(r.hypothesis_phone, kHypothesisNameSize, "a-very-long-phone-name");
  // 13 characters are kept, with the field's last byte left for the terminator. The other field
  // keeps 9.
  EXPECT_EQ(std::string(r.hypothesis_phone), "a-very-long-p");
  RejectionCopyName(r.rejection_phone, kRejectionNameSize, "0123456789abc");
  EXPECT_EQ(std::string(r.rejection_phone), "012345678");
  EXPECT_EQ(r.hypothesis_class, 0) << "the next field is untouched";
}

// ---- The phone loop against every state path of a tiny loop.

struct TinyLoop : PhoneLoopData {
  // A phone loop whose scores come from a flat table. frames has to be set before State is called,
  // because it is part of the index.
  int frames = 0;
  std::vector<std::int32_t> table;  // (s, t, k)
  std::int32_t State(int s, int t, int k) const override {
    // State is the outermost index, then frame, then class: with 6 frames and 2 classes, (2, 3, 1)
    // is at (2 x 6 + 3) x 2 + 1 = 31.
    return table[(static_cast<std::size_t>(s) * frames + t) * num_classes + k];
  }
};

// The best path found by full search. ties counts further paths with the same best score and
// restarts at 0 when a better one appears.
struct Brute {
  std::int32_t best = INT_MIN;
  std::vector<int> classes, states;
  int ties = 0;
};

// Every path: start in state 0 of any class, stay or move one state on, leave state 2 into state
// 0 of any class, and end by leaving state 2 at the last frame.
void Enumerate(const TinyLoop &d, int t, int k, int s, std::int64_t score, std::vector<int> &ks, std::vector<int> &ss,
               Brute *out) {
  // ks and ss hold the path down to this frame and are shared by the whole recursion; the pops at
  // the end undo this push for the caller.
  ks.push_back(k), ss.push_back(s);
  score += d.State(s, t, k) + d.frame_weight[k];
  if (t == d.frames - 1) {
    if (s == 2) {
      // A class has six weights: for state s, 2s is staying and 2s + 1 is moving on, so 5 is the
      // exit from state 2. A path that ends in another state is dropped.
      const std::int64_t total = score + d.weights[k * 6 + 5];
      if (total > out->best) out->best = static_cast<std::int32_t>(total), out->classes = ks, out->states = ss, out->ties = 0;
      else if (total == out->best) ++out->ties;
    }
  } else {
    Enumerate(d, t + 1, k, s, score + d.weights[k * 6 + 2 * s], ks, ss, out);
    if (s < 2) Enumerate(d, t + 1, k, s + 1, score + d.weights[k * 6 + 2 * s + 1], ks, ss, out);
    // The exit weight is that of the class being left. Entering class j costs nothing beyond its
    // own frame weight, and j may be the same class again.
    if (s == 2)
      for (int j = 0; j < d.num_classes; ++j) Enumerate(d, t + 1, j, 0, score + d.weights[k * 6 + 5], ks, ss, out);
  }
  ks.pop_back(), ss.pop_back();
}

TEST(PhoneLoop, MatchesBruteForceOverAllStatePaths) {
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    // Unsigned arithmetic wraps by definition, so the fixed seed gives the same trials on every
    // platform.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % 20000) - 10000;
  };
  for (int trial = 0; trial < 20; ++trial) {
    TinyLoop d;
    d.num_classes = 2;
    // A phone takes at least three frames, so six leave room for one phone or two in a row, while
    // the search stays small.
    d.frames = 6;
    d.names = {"aa", "bb"};
    // Transition weights come out between -4999 and 0, so they only ever cost.
    for (int i = 0; i < 12; ++i) d.weights.push_back(-(next() + 10000) / 4);
    d.frame_weight = {next() / 8, next() / 8};
    for (int i = 0; i < 3 * 6 * 2; ++i) d.table.push_back(next() * 7 + i);
    Brute brute;
    std::vector<int> ks, ss;
    for (int k = 0; k < 2; ++k) Enumerate(d, 0, k, 0, 0, ks, ss, &brute);
    // With a tie, the decoder could rightly return another path than the search, and the
    // comparisons of classes and states would mean nothing.
    ASSERT_EQ(brute.ties, 0) << "scores without ties";
    const PhoneLoopPath path = PhoneLoopDecode(d, 6);
    EXPECT_EQ(path.score, brute.best) << trial;
    EXPECT_EQ(path.classes, brute.classes) << trial;
    EXPECT_EQ(path.states, brute.states) << trial;
    // The records take the path's names and state likelihoods.
    std::vector<RejectionRecord> records(6);
    PhoneLoopFillRecords(d, path, records.data(), 6);
    for (int t = 0; t < 6; ++t) {
      EXPECT_EQ(std::string(records[t].rejection_phone), d.names[brute.classes[t]]);
      // The division truncates toward zero, on both sides of the comparison alike.
      EXPECT_EQ(records[t].rejection_likelihood, d.State(brute.states[t], t, brute.classes[t]) / 1024);
    }
    // The means over records of this path: the posterior method and the rank mean.
    for (int t = 0; t < 6; ++t) {
      records[t].status = t == 0 ? kRejectWordStart : t == 5 ? kRejectWordEnd : kRejectInside;
      // The hypothesis is class "aa" at every frame, whatever path the loop took, so the ranks
      // below are those of class 0.
      RejectionCopyName(records[t].hypothesis_phone, kHypothesisNameSize, "#[aa]#");
      records[t].score_per_frame = static_cast<float>(d.State(0, t, 0) / 1024);
    }
    double sum = 0;
    for (int t = 0; t < 6; ++t) sum += records[t].score_per_frame;
    // The frame log probabilities are still 0, so the mean is that of score_per_frame alone, with
    // the posterior method's scale of 20.
    EXPECT_EQ(CalcUttMeanPosteriorProb(records.data(), 6), static_cast<int>(50 + 100 * sigmoid(sum / 6, 20)));
    RankHypPhone(d, records.data(), 6);
    double logs = 0;
    for (int t = 0; t < 6; ++t) {
      const std::int32_t a = std::max({d.State(0, t, 0), d.State(1, t, 0), d.State(2, t, 0)}) / 1024;
      const std::int32_t b = std::max({d.State(0, t, 1), d.State(1, t, 1), d.State(2, t, 1)}) / 1024;
      // Classes are ranked by their best state after the division by 1024, and an equal score does
      // not push the hypothesis down.
      const int rank = a >= b ? 1 : 2;
      EXPECT_EQ(records[t].hypothesis_rank, rank);
      logs += std::log(rank);
    }
    // The rank mean is geometric. With rank 2 at three of the six frames it is the square root of
    // 2, and 100 - 7.07 is truncated to 92.
    EXPECT_EQ(CalcUttMeanRank(records.data(), 6), static_cast<int>(100 - 5 * std::exp(logs / 6)));
  }
}

TEST(PhoneLoop, ExitTiesGoToTheHighestClass) {
  TinyLoop d;
  d.num_classes = 2;
  // Three frames leave one way through the states, 0, 1, 2, so only the class is open, and with
  // zero weights and scores both classes tie.
  d.frames = 3;
  d.names = {"aa", "bb"};
  d.weights.assign(12, 0);
  d.frame_weight = {0, 0};
  d.table.assign(3 * 3 * 2, 0);
  const PhoneLoopPath path = PhoneLoopDecode(d, 3);
  EXPECT_EQ(path.classes.back(), 1);
}

TEST(RankMean, NoCountedFrameGivesZero) {
  std::vector<RejectionRecord> records(3);
  for (auto &r : records) {
    RejectionCopyName(r.hypothesis_phone, kHypothesisNameSize, "-");
    RejectionCopyName(r.rejection_phone, kRejectionNameSize, "#[-]#");
  }
  // With no frame to average, the result is a plain 0, not the 95 that rank 1 throughout would
  // give.
  EXPECT_EQ(CalcUttMeanRank(records.data(), 3), 0);
}

}  // namespace
