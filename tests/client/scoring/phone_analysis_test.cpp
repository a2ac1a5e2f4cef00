/*
 * Checks the analysis of scored phones: the likelihood of the phone classes over a phone's frames,
 * the frame and phone posteriors, the records kept on segments and the printed report. Some tests
 * fill a PronScoring and a SegmentData by hand and call one stage; others send a small
 * segmentation through ScorePronunciation with the Analysis helper, which supplies the priors file
 * that defines the phone classes. Raw state scores are divided by 1024 on the way to the reported
 * values.
 */
#include "client/scoring/phone_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scoring/segment_data.h"
#include "scoring_fixture.h"
#include "support/capture.h"
#include "utilities/voxira_status.h"

namespace {

using namespace mivra_test;

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Three frames at this score sum to -3000000, still well inside int, and over 1024 that truncates
// to the -2929 which the golden report shows for class bb.
constexpr int kLow = -1000000;

// The three state scores of every frame and class of one phone.
using StateScores = std::vector<std::vector<std::vector<int>>>;  // [t][c][s]

// Stores the scores flat, by frame, then class, then state. The element count comes from the
// phone's own frame span, so scores needs as many frames as the phone covers. A failed ASSERT
// leaves this helper but not the calling test.
void SetScores(Segment *phone, const StateScores &scores, int index, const char *name) {
  const int classes = static_cast<int>(scores[0].size());
  ASSERT_EQ(SegmentAllocPPRElements(phone, classes), VOXIRA_OK);
  int e = 0;
  for (const auto &frame : scores)
    for (const auto &cls : frame)
      for (int v : cls) SegmentSetPPRElement(phone, e++, v);
  SegmentSetPPRName(phone, name);
  SegmentSetPPRIndex(phone, index);
}

// Class 0 climbs through its three states over three frames; every other class scores low.
StateScores Climb(int classes) {
  StateScores s(3, std::vector<std::vector<int>>(static_cast<std::size_t>(classes), std::vector<int>(3, kLow)));
  // State k is good in frame k alone, so the best path has to visit the three states in order.
  s[0][0][0] = -1024;
  s[1][0][1] = -2048;
  s[2][0][2] = -3072;
  return s;
}

// Runs the whole scoring pipeline and keeps its status and captured output. The files are declared
// first and so outlive the scoring object made from them.
struct Analysis {
  ScoringFiles files;
  ScoringPtr scoring;
  std::string out, err;
  int status = -1;

  explicit Analysis(const std::string &priors_text) {
    const std::string priors = files.Write("priors", priors_text);
    ConfigPtr rec = MakeConfig({{"rec.SegmentResults", "3"}, {"rec.pass1.gp.ppr_priors_file", priors.c_str()}});
    OutputCapture capture;
    int s = 0;
    scoring.reset(ScoringInitializeFile(files.config().c_str(), rec.get(), &s));
    capture.Stop();
    EXPECT_NE(scoring, nullptr) << capture.err();
  }
  void Score(SegmentInfo *segmentation, int words) {
    ResultPtr result(MakeResult("x", words));
    OutputCapture capture;
    status = ScorePronunciation(scoring.get(), result.get(), segmentation);
    // Text still in the stdio buffer would miss the capture.
    std::fflush(stdout);
    capture.Stop();
    out = capture.out();
    err = capture.err();
  }
  SegmentData *Record(int word, int phone = -1) {
    Segment *w = nullptr;
    SegmentInfoGetWordSegment(scoring->segmentation, word, &w);
    if (phone < 0) return static_cast<SegmentData *>(w->user_data);
    return static_cast<SegmentData *>((*w->children)[static_cast<std::size_t>(phone)]->user_data);
  }
};

const char kTwoPhones[] = "aa 0.5 x 0 0 0 0 0 0\nbb 0.5 x 0 0 0 0 0 0\n";

// One word "ab" of one phone of three frames (probability -900, posterior given) with the scores.
SegmentInfo *OnePhoneWord(const StateScores &scores, int index, int posterior = -292) {
  // The default posterior matches what the analysis works out for Climb(2) with priors of 0.5:
  // (-900 + 24) / 3 = -292, so no disagreement is reported.
  SegmentInfo *info = SegmentInfoNew(4);
  SegmentInfoAddSegment(info, "aa", 0, SEGMENT_TYPE_PHONE, 0, 2, -900, 0, 0, posterior);
  // The scores must be set before the word is added, while segments.back() is still the phone.
  SetScores(info->segments.back(), scores, index, "aa");
  SegmentInfoAddSegment(info, "ab", 0, SEGMENT_TYPE_WORD, 0, 2, -1000, -100, 0, 0);
  SegmentInfoSetComplete(info);
  return info;
}

TEST(PhoneAnalysis, ViterbiOfThreeFramesGivesTheHandComputedLikelihood) {
  for (int exit_score : {0, -1024}) {
    PronScoring scoring;
    scoring.num_phone_classes = 1;
    // Entry 5 is the exit from the third state, added once after the last frame: -6144 / 1024 is
    // -6, and -7168 / 1024 is -7.
    scoring.phones[0].transitions[5] = exit_score;
    // Called on its own, this stage gets its work matrices from the test, with a row for each of
    // the three frames. The test also frees them, and nothing may use work after that.
    for (IntMatrix *&m : scoring.work) m = IntMatrixNew(3, 1);
    scoring.work_rows = 3;
    SegmentData data(3, 1);
    const StateScores s = Climb(1);
    for (int t = 0; t < 3; ++t)
      for (int k = 0; k < 3; ++k) data.state_scores[k]->at(t, 0) = s[t][0][k];
    Segment phone("aa", 0, SEGMENT_TYPE_PHONE, 0, 2, 0, 0, 0, 0);
    EXPECT_EQ(ScoringComputePhoneLikelihoods(&scoring, &phone, &data), VOXIRA_OK);
    // M3(2) = -1024 - 2048 - 3072; (M3(2) + T3x) / 1024.
    EXPECT_EQ(data.likelihoods[0], exit_score == 0 ? -6 : -7);
    EXPECT_EQ(data.best_index[0], 0);
    EXPECT_EQ(data.best_index[1], -1);
    for (IntMatrix *m : scoring.work) IntMatrixFree(m);
  }
}

TEST(PhoneAnalysis, EqualLikelihoodsReportTheHigherIndexFirst) {
  PronScoring scoring;
  scoring.num_phone_classes = 3;
  for (IntMatrix *&m : scoring.work) m = IntMatrixNew(3, 3);
  scoring.work_rows = 3;
  SegmentData data(3, 3);
  // Classes 0 and 1 tie at -3000 / 1024, which truncates to -2; class 2 trails with -15000 / 1024,
  // or -14.
  for (int t = 0; t < 3; ++t)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) data.state_scores[k]->at(t, c) = c == 2 ? -5000 : -1000;
  Segment phone("aa", 0, SEGMENT_TYPE_PHONE, 0, 2, 0, 0, 0, 0);
  EXPECT_EQ(ScoringComputePhoneLikelihoods(&scoring, &phone, &data), VOXIRA_OK);
  EXPECT_EQ(data.likelihoods[0], data.likelihoods[1]);
  EXPECT_EQ(data.best_index[0], 1);
  EXPECT_EQ(data.best_index[1], 0);
  EXPECT_EQ(data.best_index[2], 2);
  for (IntMatrix *m : scoring.work) IntMatrixFree(m);
}

TEST(PhoneAnalysis, ElementCountMismatchWarnsAndFreesTheElements) {
  PronScoring scoring;
  SegmentData data(5, 40);
  Segment phone("aa", 0, SEGMENT_TYPE_PHONE, 0, 4, 0, 0, 0, 0);
  ASSERT_EQ(phone.AllocPPRElements(40), 1);
  ASSERT_EQ(phone.num_ppr_elements, 600);
  for (int e = 0; e < 600; ++e) phone.ppr_elements[e] = e;
  // The buffer keeps its 600 values and the count alone is lowered, so values 590 to 599 must be
  // ignored although they are there.
  phone.num_ppr_elements = 590;  // as a segment short of its last values
  OutputCapture capture;
  EXPECT_EQ(ScoringGetPhoneObservations(&scoring, &phone, &data), VOXIRA_OK);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "Number of PPR elements disagrees (600, 590)")) << capture.err();
  int count = -1;
  EXPECT_EQ(SegmentGetNumPPRElements(&phone, &count), VOXIRA_OK);
  EXPECT_EQ(count, 0);
  // The first call consumes the elements, which is why the second call below finds nothing to read
  // and fails.
  EXPECT_EQ(phone.ppr_elements, nullptr);
  // Frame 1, class 2, state 3 is element (1 x 40 + 2) x 3 + 2; values past 590 stay 0.
  EXPECT_EQ(data.state_scores[2]->at(1, 2), 128);
  // Frame 4, class 39, state index 1 is element (4 x 40 + 39) x 3 + 1 = 598, past the count.
  EXPECT_EQ(data.state_scores[1]->at(4, 39), 0);
  EXPECT_EQ(data.state_scores[0]->at(4, 36), 588);
  // Without elements the observations are refused.
  EXPECT_EQ(ScoringGetPhoneObservations(&scoring, &phone, &data), VOXIRA_ERROR);
}

TEST(PhoneAnalysis, FramePosteriorsAreNormalisedAndTheirMeansSumToOne) {
  PronScoring scoring;
  scoring.num_phone_classes = 2;
  scoring.phones[0].log_prior = scoring.phones[1].log_prior = LogOfProbability(0.5);
  SegmentData data(4, 2);
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 3; ++k) {
      // Class 0's first state is its best in each frame. Class 1 ties with it in frames 0 and 1
      // and falls behind in frames 2 and 3, which puts class 0's arithmetic mean ahead.
      data.state_scores[k]->at(t, 0) = -2000 - 100 * k;
      data.state_scores[k]->at(t, 1) = t < 2 ? -2000 : -9000;
    }
  Segment phone("aa", 0, SEGMENT_TYPE_PHONE, 0, 3, 0, 0, 0, 0);
  OutputCapture capture;
  EXPECT_EQ(ScoringComputeFrameLogProb(&scoring, &phone, &data), VOXIRA_OK);
  EXPECT_EQ(ScoringComputePhoneProbabilities(&phone, &data), VOXIRA_OK);
  capture.Stop();
  EXPECT_FALSE(Contains(capture.err(), "Arithmatic probability")) << capture.err();
  for (int t = 0; t < 4; ++t) EXPECT_NEAR(data.frame_posteriors->at(t, 0) + data.frame_posteriors->at(t, 1), 1.0, 1e-6);
  // Equal scores in frames 0 and 1 share the frame evenly.
  EXPECT_NEAR(data.frame_posteriors->at(0, 0), 0.5, 1e-3);
  EXPECT_NEAR(data.arithmetic[0] + data.arithmetic[1], 1.0, 1e-6);
  EXPECT_NEAR(data.geometric[0] + data.geometric[1], 1.0, 1e-6);
  EXPECT_GT(data.arithmetic[0], data.arithmetic[1]);
  // Each frame's log probability is the log-sum of the classes' best state plus prior, over 1024.
  int sum = 0;
  for (int t = 0; t < 4; ++t) sum += data.frame_log_probs[static_cast<std::size_t>(t)];
  EXPECT_EQ(data.p_yt, sum);
  EXPECT_EQ(data.frame_log_probs[0], static_cast<int>(LogAdd(-2000 + LogOfProbability(0.5), -2000 + LogOfProbability(0.5)) / 1024.0));

  // Means that do not sum to one are reported.
  data.frame_posteriors->at(0, 0) = 3.0f;
  // Raising one posterior from 0.5 to 3 adds 2.5 / 4 = 0.625 to the sum of the means, hence 1.625.
  OutputCapture again;
  ScoringComputePhoneProbabilities(&phone, &data);
  again.Stop();
  EXPECT_TRUE(Contains(again.err(), "Arithmatic probability for segment aa = 1.625000, not 1!")) << again.err();
}

TEST(PhoneAnalysis, ReportOfAScoredPhoneMatchesTheGoldenText) {
  Analysis a(kTwoPhones);
  ASSERT_NE(a.scoring, nullptr);
  SegmentationPtr segmentation(OnePhoneWord(Climb(2), 0));
  a.Score(segmentation.get(), 1);
  ASSERT_EQ(a.status, VOXIRA_OK) << a.err;
  EXPECT_FALSE(Contains(a.err, "CD Posteriors disagree")) << a.err;
  const SegmentData *phone = a.Record(0, 0);
  ASSERT_NE(phone, nullptr);
  // Frame log probabilities trunc((o + log 0.5) / 1024): -7, -8, -9.
  EXPECT_EQ(phone->p_yt, -24);
  EXPECT_EQ(phone->p_cd, -900);
  EXPECT_FLOAT_EQ(phone->cd_posterior, -292.0f);
  // Class 0 is the phone's own class; its posterior is (P(CI) - P(Yt)) / frames = (-6 + 24) / 3 =
  // 6.
  EXPECT_EQ(phone->p_ci, -6);
  EXPECT_FLOAT_EQ(phone->ci_posterior, 6.0f);
  EXPECT_FLOAT_EQ(phone->cd_score, 1.0f);
  EXPECT_FLOAT_EQ(phone->ci_score, 5.0f);
  const SegmentData *word = a.Record(0);
  // The word adds up its phones' values, so this is the phone's -900 and not the word's own -1000.
  EXPECT_EQ(word->p_cd, -900);
  EXPECT_EQ(word->p_yt, -24);
  EXPECT_FLOAT_EQ(word->ci_posterior, 6.0f);
  EXPECT_FLOAT_EQ(word->cd_score, 1.0f);
  // The pipeline prints other lines before the report. substr throws if the word line is missing,
  // as find then gives npos.
  const std::string report = a.out.substr(a.out.find("w:   ab"));
  // The values -333, -33 and -300 are -1000, -100 and -900 over three frames, truncated. Rank 3
  // has no class, hence the empty name and the floor value.
  EXPECT_EQ(report,
            "w:   ab 1 0 2 3 -1000 -333 -100 -33 -900 -300 [0] {0} UD\n"
            "     P(CD)=-900 P(CI)=-6 P(Yt)=-24 CDpost=-292.00 CIpost=6.00, CDscore=1.00, GRADE=1.00\n"
            "p:      aa 0 0 2 3 -900 -300 0 0 -900 -300 [-292] {0} UD\n"
            "        aa 0 (nf=3,np=2) Geom=1.00 Arith=1.00\n"
            "        P(CD)=-900 P(CI)=-6 P(Yt)=-24 CDpost=-292.00 CIpost=6.00 CIlike=-6, CDscore=1.00\n"
            "           Best1=  aa(   -6)   Geom=1.00  Arith=1.00\n"
            "           Best2=  bb(-2929)   Geom=0.00  Arith=0.00\n"
            "           Best3=    (-500000000)   Geom=0.00  Arith=0.00\n");
}

TEST(PhoneAnalysis, TiedClassesReportTheHigherIndexAsBestOne) {
  Analysis a(kTwoPhones);
  ASSERT_NE(a.scoring, nullptr);
  StateScores s = Climb(2);
  for (auto &frame : s) frame[1] = frame[0];
  SegmentationPtr segmentation(OnePhoneWord(s, 0, -293));
  a.Score(segmentation.get(), 1);
  ASSERT_EQ(a.status, VOXIRA_OK) << a.err;
  EXPECT_TRUE(Contains(a.out, "           Best1=  bb(   -6)   Geom=0.50  Arith=0.50\n")) << a.out;
  EXPECT_TRUE(Contains(a.out, "           Best2=  aa(   -6)   Geom=0.50  Arith=0.50\n")) << a.out;
  EXPECT_FALSE(Contains(a.err, "Arithmatic probability")) << a.err;
  // Two classes share each frame: the frame totals gain log 2, P(Yt) = -1 - 2 - 3, (-900 + 6) / 3.
  EXPECT_EQ(a.Record(0, 0)->p_yt, -6);
  EXPECT_TRUE(Contains(a.err, "CD Posteriors disagree for segment 0 aa: want -293, is -298 [really -298.000000]"))
      << a.err;
}

TEST(PhoneAnalysis, SkippedPhonesLeaveTheirWordWithZeroSums) {
  Analysis a(kTwoPhones);
  ASSERT_NE(a.scoring, nullptr);
  SegmentInfo *info = SegmentInfoNew(4);
  SegmentInfoAddSegment(info, "x1", 0, SEGMENT_TYPE_PHONE, 0, 2, -900, 0, 0, -5);
  // An index must lie in [0, 2) here: -1 falls below it and x2's index 2 is the first value above.
  SetScores(info->segments.back(), Climb(2), -1, "x1");
  SegmentInfoAddSegment(info, "x2", 0, SEGMENT_TYPE_PHONE, 3, 5, -900, 0, 0, -5);
  SetScores(info->segments.back(), Climb(2), 2, "x2");  // beyond the two classes
  SegmentInfoAddSegment(info, "xx", 0, SEGMENT_TYPE_WORD, 0, 5, -1800, 0, 0, 0);
  SegmentInfoSetComplete(info);
  SegmentationPtr segmentation(info);
  a.Score(segmentation.get(), 1);
  ASSERT_EQ(a.status, VOXIRA_OK) << a.err;
  EXPECT_TRUE(Contains(a.err, "Phone index for 'x1' is bad (-1)")) << a.err;
  EXPECT_TRUE(Contains(a.err, "Phone index for 'x2' is bad (2)")) << a.err;
  const SegmentData *word = a.Record(0);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->p_cd, 0);
  EXPECT_EQ(word->p_ci, 0);
  EXPECT_EQ(word->p_yt, 0);
  EXPECT_EQ(word->cd_posterior, 0.0f);
  // The grade still is 2.00 because it comes from the phones' posterior of -5, which does not
  // depend on the skipped analysis.
  EXPECT_TRUE(Contains(a.out, "     P(CD)=0 P(CI)=0 P(Yt)=0 CDpost=0.00 CIpost=0.00, CDscore=0.00, GRADE=2.00\n")) << a.out;
}

TEST(PhoneAnalysis, WithoutPhoneClassesTheAnalysisFails) {
  ScoringFiles files;
  // No priors file is configured, so creation succeeds with no phone classes and the failure shows
  // up when a sentence is scored.
  ConfigPtr rec = MakeConfig({{"rec.SegmentResults", "3"}});
  int status = -1;
  OutputCapture quiet;
  ScoringPtr scoring(ScoringInitializeFile(files.config().c_str(), rec.get(), &status));
  quiet.Stop();
  ASSERT_NE(scoring, nullptr);
  SegmentationPtr segmentation(OnePhoneWord(Climb(2), 0));
  ResultPtr result(MakeResult("ab", 1));
  OutputCapture capture;
  EXPECT_EQ(ScorePronunciation(scoring.get(), result.get(), segmentation.get()), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "No phone classes")) << capture.err();
  EXPECT_TRUE(Contains(capture.err(), "Couldn't process segments because")) << capture.err();
  // The grades before the analysis stay readable.
  float grade = 0;
  EXPECT_EQ(ScoringGetWordScore(scoring.get(), 0, &grade), VOXIRA_OK);
  EXPECT_FLOAT_EQ(grade, 1.0f);
}

TEST(PhoneAnalysis, ShortPhonesGetTheFloorAndWorkMatricesOnlyGrow) {
  Analysis a(kTwoPhones);
  ASSERT_NE(a.scoring, nullptr);
  // Builds one word from phones of the given durations, laid end to end with inclusive last
  // frames. State scores are equal throughout, so duration decides the outcome.
  auto make = [](std::vector<int> durations) {
    SegmentInfo *info = SegmentInfoNew(8);
    int frame = 0;
    for (int d : durations) {
      SegmentInfoAddSegment(info, "aa", 0, SEGMENT_TYPE_PHONE, frame, frame + d - 1, -100 * d, 0, 0, 0);
      StateScores s(static_cast<std::size_t>(d), std::vector<std::vector<int>>(2, std::vector<int>(3, -3000)));
      SetScores(info->segments.back(), s, 1, "aa");
      frame += d;
    }
    SegmentInfoAddSegment(info, "w", 0, SEGMENT_TYPE_WORD, 0, frame - 1, -100 * frame, 0, 0, 0);
    SegmentInfoSetComplete(info);
    return info;
  };
  SegmentationPtr one(make({1}));
  a.Score(one.get(), 1);
  ASSERT_EQ(a.status, VOXIRA_OK) << a.err;
  // The work matrices get two rows even for a single frame.
  EXPECT_EQ(a.scoring->work_rows, 2);
  // One frame cannot pass through three states, so the class keeps the floor.
  EXPECT_EQ(a.Record(0, 0)->likelihoods[1], kScoringNoScore / 1024);
  SegmentationPtr four(make({2, 4}));
  a.Score(four.get(), 1);
  ASSERT_EQ(a.status, VOXIRA_OK) << a.err;
  // Rows follow the longest phone, here 4, and not the 6 frames of the word.
  EXPECT_EQ(a.scoring->work_rows, 4);
  const IntMatrix *kept = a.scoring->work[0];
  SegmentationPtr three(make({3}));
  a.Score(three.get(), 1);
  ASSERT_EQ(a.status, VOXIRA_OK) << a.err;
  EXPECT_EQ(a.scoring->work_rows, 4);
  EXPECT_EQ(a.scoring->work[0], kept);
  EXPECT_NE(a.Record(0, 0)->likelihoods[1], kScoringNoScore / 1024);
}

}  // namespace
