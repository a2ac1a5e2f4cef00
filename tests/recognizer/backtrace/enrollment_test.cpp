// The enrollment clash and consistency tests: pron parsing, the recorded frame scores, the
// alignment with its penalties, the decisions with their lines, and the one-utterance life of a
// test. Expected numbers are worked out in the comments.

#include "recognizer/backtrace/enrollment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/backtrace/backtrace.h"
#include "support/backtraces.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

// The pass as the tests see it.
class FakePass : public BacktraceHost {
 public:
  const char *WordOfNode(const NODE *) const override { return ""; }
  void AdoptPartialResultList(RESULT_LIST *list) override { ResultListFree(list); }
  int RejectWeight() const override { return reject_weight; }
  void SetRejectWeight(int weight) override { reject_weight = weight; }
  int WordTransitionWeight() const override { return wtw; }
  void RecordFrameScores(bool on) override { recording = on; }

  int reject_weight = 7;
  int wtw = 0;
  bool recording = false;
};

class Enrollment : public ::testing::Test {
 protected:
  void SetUp() override {
    set_message_level(4);
    Make({});
  }
  void Make(const ConfigRecords &extra) {
    bt_ = MakeBacktrace(&client_, extra);
    ASSERT_NE(bt_, nullptr);
    backtrace_set_host(bt_.get(), &pass_);
  }
  EnrollmentTestState *State() { return bt_->enroll_state; }
  bool Consistency(const std::vector<const char *> &prons) {
    return SetConsistencyProns(bt_.get(), prons.data(), static_cast<int>(prons.size())) == 1;
  }
  bool Clash(const std::vector<const char *> &prons) {
    return SetClashProns(bt_.get(), prons.data(), static_cast<int>(prons.size())) == 1;
  }
  // Frames 0 to 30: gpm1 scores 0 and gpm2 -10 at every frame.
  void FeedScores() {
    for (int t = 1; t <= 30; t += 2) {
      EnrollmentFrameScores(bt_.get(), "gpm1", 0, t, 0, t - 1);
      EnrollmentFrameScores(bt_.get(), "gpm2", -10, t, -10, t - 1);
    }
  }
  // A pause, then gpm1 to gpm4 over frames 5 to 24 (first 5, last 24, M = 19), then a pause.
  ListPtr FourModels(int word_score) {
    ListPtr list(ResultListNew());
    AddEntry(list.get(), 'w', "-pau-", 0, 4, -7);
    AddEntry(list.get(), 'w', "gpm1", 5, 9, word_score);
    AddEntry(list.get(), 'w', "gpm2", 10, 14, word_score);
    AddEntry(list.get(), 'w', "gpm3", 15, 19, word_score);
    AddEntry(list.get(), 'w', "gpm4", 20, 25, word_score);
    AddEntry(list.get(), 'w', "-pau-", 26, 30, -9);
    return list;
  }
  // One tested utterance over the list; the INFO lines of the test.
  std::vector<std::string> Utterance(RESULT_LIST *list) {
    backtrace_init_sentence(bt_.get());
    FeedScores();
    OutputCapture capture;
    EnrollmentEndSentence(bt_.get(), list);
    capture.Stop();
    return capture.ErrLines();
  }
  int ConsistencyStatus() {
    int value = -5;
    EXPECT_EQ(BacktraceGetConsistencyStatus(bt_.get(), &value), 1);
    return value;
  }
  int ClashStatus() {
    int value = -5;
    EXPECT_EQ(BacktraceGetClashStatus(bt_.get(), &value), 1);
    return value;
  }

  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  FakePass pass_;
  BacktracePtr bt_;
};

bool Has(const std::vector<std::string> &lines, const std::string &line) {
  for (const auto &l : lines)
    if (l == line) return true;
  return false;
}

TEST_F(Enrollment, ThirtyThreeConsistencyPronsKeepThirtyTwo) {
  std::vector<const char *> prons(33, "gpm1 gpm2");
  OutputCapture capture;
  ASSERT_TRUE(Consistency(prons));
  capture.Stop();
  EXPECT_EQ(State()->consistency_prons.size(), 32u);
  EXPECT_TRUE(Has(capture.ErrLines(), "INFO: CCTest: Too many consistency prons passed Only using first 32"))
      << capture.err();
  EXPECT_TRUE(Has(capture.ErrLines(), "INFO: CCTest: Setting 32 prons to consistency test against"));
  // Clash prons are not limited.
  std::vector<const char *> clash(40, "gpm3");
  ASSERT_TRUE(Clash(clash));
  EXPECT_EQ(State()->clash_prons.size(), 40u);
}

TEST_F(Enrollment, PronTextsParse) {
  Make({{"rec.EnrollOffset", "2"}});
  std::string longest, too_long;
  for (int i = 0; i < 99; ++i) longest += "gpm5 ";
  too_long = longest + "gpm5";
  const struct {
    std::string text;
    std::vector<int> models;
    std::string message;  // "" for none
  } cases[] = {
      {"gpm12 gpm3 gpm7", {10, 1, 5}, ""},
      {"x-gpm4+gpm2", {2, 0}, ""},
      {"gpmx gpm4", {2}, "NON-FATAL ERROR: SetConsistencyProns: ERROR: Non-gpm model found in consistency pron"},
      // Below the offset: refused, it would index before the lookup table.
      {"gpm1 gpm6", {4}, "NON-FATAL ERROR: SetConsistencyProns: ERROR: gpm1 is below the enroll offset 2 in consistency pron"},
      {"gpm99999999999 gpm3", {1}, "NON-FATAL ERROR: SetConsistencyProns: ERROR: Non-gpm model found in consistency pron"},
      {"gpm10002 gpm10001", {9999}, "NON-FATAL ERROR: SetConsistencyProns: ERROR: gpm10002 is beyond the 10000 models of the tests in consistency pron"},
      {longest, std::vector<int>(99, 3), ""},
      {too_long, {}, "NON-FATAL ERROR: SetConsistencyProns: Pronunciation string too long for C+C tests"},
      {"", {}, ""},
  };
  for (const auto &c : cases) {
    const char *text = c.text.c_str();
    OutputCapture capture;
    ASSERT_TRUE(Consistency({text}));
    capture.Stop();
    EXPECT_EQ(State()->consistency_prons.at(0), c.models) << c.text;
    if (c.message.empty())
      EXPECT_EQ(capture.err().find("NON-FATAL"), std::string::npos) << c.text << "\n" << capture.err();
    else
      EXPECT_TRUE(Has(capture.ErrLines(), c.message)) << c.text << "\n" << capture.err();
  }
  OutputCapture capture;
  ASSERT_TRUE(Clash({"gpmq"}));
  capture.Stop();
  EXPECT_TRUE(Has(capture.ErrLines(), "NON-FATAL ERROR: SetClashProns: ERROR: Non-gpm model found in clash pron"));
}

TEST_F(Enrollment, LookupColumnsInOrderOfFirstUse) {
  ASSERT_TRUE(Consistency({"gpm7 gpm3", "gpm3 gpm250"}));
  ASSERT_TRUE(Clash({"gpm9 gpm7"}));
  // Setting clash prons while the test waits keeps the consistency prons.
  EXPECT_EQ(State()->consistency_prons.size(), 2u);
  const auto &lookup = State()->lookup;
  ASSERT_EQ(lookup.size(), 251u);
  EXPECT_EQ(lookup[7], 0);
  EXPECT_EQ(lookup[3], 1);
  EXPECT_EQ(lookup[250], 2);
  EXPECT_EQ(lookup[9], 3);
  EXPECT_EQ(lookup[8], -1);
  EXPECT_EQ(State()->columns, 4);
  EXPECT_EQ(State()->prob[0][0], kEnrollRowZero);
  // Once the test ran, setting one kind clears the other.
  backtrace_init_sentence(bt_.get());
  ASSERT_TRUE(Clash({"gpm1"}));
  EXPECT_TRUE(State()->consistency_prons.empty());
}

TEST_F(Enrollment, TheTestRunsForOneUtteranceWithTheRejectWeightLowered) {
  ASSERT_TRUE(Consistency({"gpm1 gpm2"}));
  EXPECT_EQ(State()->state, 2);
  EXPECT_EQ(pass_.reject_weight, -200);
  EXPECT_TRUE(pass_.recording);
  ListPtr list = FourModels(-100);
  const auto lines = Utterance(list.get());
  // Through the tested utterance.
  EXPECT_EQ(State()->state, 1);
  EXPECT_EQ(pass_.reject_weight, -200);
  EXPECT_TRUE(Has(lines, "INFO: CCTest: CONSISTENCY STATUS = Good  (0)"));
  // The next start ends the test: the weight is back and no frame scores are taken.
  backtrace_init_sentence(bt_.get());
  EXPECT_EQ(State()->state, 0);
  EXPECT_EQ(pass_.reject_weight, 7);
  EXPECT_FALSE(pass_.recording);
  State()->prob[3][0] = 123;
  EnrollmentFrameScores(bt_.get(), "gpm1", 0, 3, 0, 2);
  EXPECT_EQ(State()->prob[3][0], 123);
  OutputCapture capture;
  EnrollmentEndSentence(bt_.get(), list.get());
  capture.Stop();
  EXPECT_EQ(capture.err(), "");
  // A weight the host sets while no test runs is left alone.
  pass_.reject_weight = 9;
  backtrace_init_sentence(bt_.get());
  EXPECT_EQ(pass_.reject_weight, 9);
}

TEST_F(Enrollment, ShortSpansScoreNotScored) {
  ASSERT_TRUE(Consistency({"gpm1 gpm2 gpm1 gpm2"}));
  FeedScores();
  const auto &pron = State()->consistency_prons[0];
  // F = 10 < 12.
  EXPECT_EQ(EnrollmentAlignmentScore(State(), pron.data(), 4, 0, 10, 5, 4, true), kEnrollNotScored);
  // F = 12: three frames per model; gpm1 twice at 0, gpm2 twice at -10 for three frames each.
  EXPECT_EQ(EnrollmentAlignmentScore(State(), pron.data(), 4, 0, 12, 0, 4, false), -60);
  const int unknown[] = {1, 5};
  OutputCapture capture;
  EXPECT_EQ(EnrollmentAlignmentScore(State(), unknown, 2, 0, 20, 0, 2, false), kEnrollNotScored);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"NON-FATAL ERROR: Enrollment: CC test lookup list corrupted."});
}

// Pron 0 (gpm1 gpm2) stays in gpm1, the better model, until three frames before the end: -30;
// its best state is in gpm1 at every frame (E = 0), so of the penalties only the length rule
// fires: L = 2 against 4 models, trunc(-10 x 4 x 5 / 2) = -100. Pron 1 (gpm2 gpm1) leaves gpm2
// after three frames (-30) and is best in its last model from frame 8 on: E = R = 17 of F = 19,
// so rule c adds: trunc(-100 - 19 x 5 / 2) = -147.
TEST_F(Enrollment, ConsistencyScoresPenaltiesAndDecision) {
  Make({{"rec.ConsistencyNorm", "5"}, {"rec.ConsistencyThreshold", "-1300"}});
  backtrace_set_host(bt_.get(), &pass_);
  ASSERT_TRUE(Consistency({"gpm1 gpm2", "gpm2 gpm1", ""}));
  ListPtr list = FourModels(-100);
  const auto lines = Utterance(list.get());
  EXPECT_EQ(State()->consistency_scores, (std::vector<int>{-130, -177, kEnrollEmptyPron}));
  // U = 4 x -100, M = 19: (-130 + 400) x 100 / 19 = 1421.05; (-177 + 400) x 100 / 19 = 1173.68.
  const std::vector<std::string> want = {
      "INFO: CCTest: CONSISTENCY SCORES (Original):",
      "INFO: CCTest: Utt prob -400 Num frames matched 19",
      "INFO: CCTest:     Consistency pron      0 Score     -130  Normalized  1421.05  (     5.26 )",
      "INFO: CCTest:     Consistency pron      1 Score     -177  Normalized  1173.68  (     5.26 )",
      "INFO: CCTest:     Consistency pron      2 Score  -999999  Normalized -5261047.50  (     5.26 )",
      "INFO: CCTest: CONSISTENCY STATUS = Bad  (6)",
  };
  EXPECT_EQ(lines, want);
  EXPECT_EQ(ConsistencyStatus(), 6);
  EXPECT_EQ(ClashStatus(), -1);
}

TEST_F(Enrollment, UtteranceScoreFromTheRecognisedModelsWithVersionOne) {
  Make({{"rec.CCTestVersion", "1"}, {"rec.EnrollCount", "5"}, {"rec.ClashThreshold", "20"}});
  backtrace_set_host(bt_.get(), &pass_);
  ASSERT_TRUE(Clash({"gpm1 gpm2"}));
  EXPECT_EQ(State()->columns, 5);
  EXPECT_EQ(State()->lookup, (std::vector<int>{0, 1, 2, 3, 4}));
  ListPtr list = FourModels(-100);
  // gpm3 and gpm4 were never scored: the recognised sequence scores -99999 per frame there, far
  // below the pron's -30, which therefore clashes.
  const auto lines = Utterance(list.get());
  EXPECT_EQ(ClashStatus(), 0);
  EXPECT_TRUE(Has(lines, "INFO: CCTest: CLASH STATUS = Clashed"));
}

TEST_F(Enrollment, ClashDecisions) {
  for (const int threshold : {0, 50}) {
    SCOPED_TRACE(threshold);
    Make({{"rec.ClashThreshold", std::to_string(threshold).c_str()}});
    backtrace_set_host(bt_.get(), &pass_);
    // -30, -30 and 0 against U = 0 (the word scores are 0): differences -30, -30, 0.
    ASSERT_TRUE(Clash({"gpm1 gpm2", "gpm2 gpm1", "gpm1"}));
    ListPtr list = FourModels(0);
    const auto lines = Utterance(list.get());
    EXPECT_EQ(State()->clash_scores, (std::vector<int>{-30, -30, 0}));
    if (threshold == 0) {
      EXPECT_EQ(ClashStatus(), -1);
      EXPECT_TRUE(Has(lines, "INFO: CCTest:     Clash pron      0 Score      -30  Difference      -30   OK   (rounded to 0)"));
      EXPECT_TRUE(Has(lines, "INFO: CCTest:     Clash pron      2 Score        0  Difference        0   OK"));
      EXPECT_TRUE(Has(lines, "INFO: CCTest: CLASH STATUS = OK"));
    } else {
      // All clash; the highest score wins, the first of equal ones before it.
      EXPECT_EQ(ClashStatus(), 2);
      EXPECT_TRUE(Has(lines, "INFO: CCTest: Utt prob        0 Num frames matched       19  Threshold       50"));
      EXPECT_TRUE(Has(lines, "INFO: CCTest:     Clash pron      1 Score      -30  Difference      -30   Clashed"));
      EXPECT_TRUE(Has(lines, "INFO: CCTest: CLASH STATUS = Clashed"));
    }
    EXPECT_EQ(ConsistencyStatus(), 0);
  }
}

TEST_F(Enrollment, PausesOnlyOrNoFramesGiveNoStatuses) {
  Make({{"rec.ClashThreshold", "1000000"}, {"rec.ConsistencyThreshold", "-1000000"}});
  backtrace_set_host(bt_.get(), &pass_);
  ASSERT_TRUE(Consistency({"gpm1"}));
  ASSERT_TRUE(Clash({"gpm1"}));
  ListPtr pauses(ResultListNew());
  AddEntry(pauses.get(), 'w', "-pau-", 0, 10, -5);
  AddEntry(pauses.get(), 'w', "x-pau", 11, 20, -5);
  auto lines = Utterance(pauses.get());
  EXPECT_TRUE(Has(lines, "INFO: BacktraceEnroll: No enrollment models found")) << lines.size();
  EXPECT_EQ(ConsistencyStatus(), 0);
  EXPECT_EQ(ClashStatus(), -1);
  // One model over frames 5 to 5: M = 0, nothing to normalise by.
  ASSERT_TRUE(Consistency({"gpm1"}));
  ASSERT_TRUE(Clash({"gpm1"}));
  ListPtr one(ResultListNew());
  AddEntry(one.get(), 'w', "gpm1", 5, 6, -5);
  lines = Utterance(one.get());
  EXPECT_TRUE(Has(lines, "INFO: CCTest: No frames matched (5 to 5): no consistency or clash decision"));
  EXPECT_EQ(ConsistencyStatus(), 0);
  EXPECT_EQ(ClashStatus(), -1);
  ListPtr empty(ResultListNew());
  int first = 0, last = 0, utterance = 0, pause = 0, weights = 0;
  int models[4];
  OutputCapture capture;
  EXPECT_EQ(BtProcessEnrollResult(bt_.get(), empty.get(), &first, &last, &utterance, &pause, &weights, models, 4), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"INFO: BtProcessEnrollResult: No WORD_BACKTRACE entries"});
}

TEST_F(Enrollment, ProcessEnrollResultReadsTheModels) {
  pass_.wtw = -5;
  const struct {
    int version;
    std::vector<int> models;
  } cases[] = {{0, {3, 4, 9}}, {2, {3, 0, 4, 9}}};
  for (const auto &c : cases) {
    bt_->cc_test_version = c.version;
    ListPtr list(ResultListNew());
    AddEntry(list.get(), 'w', "-pau-", 0, 3, -1);
    AddEntry(list.get(), 'w', "gpm3", 4, 9, -10);
    AddEntry(list.get(), 'w', "-pau-", 10, 11, -2);
    AddEntry(list.get(), 'p', "ph", 10, 11, -1000);
    AddEntry(list.get(), 'w', "gpm4", 12, 15, -20);
    AddEntry(list.get(), 'w', "hello", 16, 17, -40);
    AddEntry(list.get(), 'w', "gpm9", 18, 20, -30);
    AddEntry(list.get(), 'w', "-pau-", 21, 25, -4);
    AddEntry(list.get(), 'w', "-pau-", 26, 29, -8);
    int first = 0, last = 0, utterance = 0, pause = 0, weights = 0;
    int models[400];
    OutputCapture capture;
    const int n = BtProcessEnrollResult(bt_.get(), list.get(), &first, &last, &utterance, &pause, &weights, models, 400);
    capture.Stop();
    ASSERT_EQ(n, static_cast<int>(c.models.size()));
    EXPECT_EQ(std::vector<int>(models, models + n), c.models);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 19);
    // Three gpm words: (3 - 1) x -5.
    EXPECT_EQ(weights, -10);
    EXPECT_EQ(utterance, -10 - 2 - 20 - 40 - 30 + 10);
    EXPECT_EQ(pause, -1 - 4 - 8);
    EXPECT_TRUE(Has(capture.ErrLines(), "INFO: BacktraceEnroll: Model not gpm model hello"));
  }
  ListPtr many(ResultListNew());
  for (int i = 0; i < 5; ++i) AddEntry(many.get(), 'w', "gpm1", i, i, 0);
  int first = 0, last = 0, utterance = 0, pause = 0, weights = 0;
  int models[4];
  OutputCapture capture;
  EXPECT_EQ(BtProcessEnrollResult(bt_.get(), many.get(), &first, &last, &utterance, &pause, &weights, models, 4), 0);
  capture.Stop();
  EXPECT_TRUE(Has(capture.ErrLines(), "INFO: BacktraceEnroll: Too many gpm models for clash and consistency tests (Max = 4)."));
}

TEST_F(Enrollment, FrameTableGrowsUntilTheFrameFits) {
  Make({{"rec.EnrollOffset", "10"}});
  backtrace_set_host(bt_.get(), &pass_);
  ASSERT_TRUE(Consistency({"gpm11 gpm12"}));
  backtrace_init_sentence(bt_.get());
  OutputCapture capture;
  EnrollmentFrameScores(bt_.get(), "gpm12", -3, 1701, -4, 1700);
  // Not tested, or below the offset: ignored.
  EnrollmentFrameScores(bt_.get(), "gpm13", -5, 1701, -5, 1700);
  EnrollmentFrameScores(bt_.get(), "gpm3", -5, 1701, -5, 1700);
  EnrollmentFrameScores(bt_.get(), "xpm11", -5, 1701, -5, 1700);
  // Numbers past the integer range, which strtoll clamps to its extremes.
  EnrollmentFrameScores(bt_.get(), "gpm-99999999999999999999999", -5, 1701, -5, 1700);
  EnrollmentFrameScores(bt_.get(), "gpm99999999999999999999999", -5, 1701, -5, 1700);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"INFO: CCTest: Resized prob table to 2000 frames"});
  EnrollmentTestState *s = State();
  EXPECT_EQ(s->last_frame, 1701);
  EXPECT_EQ(s->prob[1701][1], -3);
  EXPECT_EQ(s->prob[1700][1], -4);
  EXPECT_EQ(s->prob[1701][0], kEnrollNotScored);
  EXPECT_EQ(s->prob[1][1], kEnrollNotScored);
  EXPECT_EQ(s->prob[0][1], kEnrollRowZero);
}

TEST_F(Enrollment, ManyModelsWidenTheRows) {
  std::string pron;
  for (int m = 0; m < 99; ++m) pron += "gpm" + std::to_string(m) + " ";
  std::string more;
  for (int m = 99; m < 120; ++m) more += "gpm" + std::to_string(m) + " ";
  OutputCapture capture;
  ASSERT_TRUE(Consistency({pron.c_str(), more.c_str()}));
  capture.Stop();
  EXPECT_EQ(State()->columns, 120);
  EXPECT_TRUE(Has(capture.ErrLines(), "INFO: CCTest: Resized prob table to 121 models"));
  EXPECT_EQ(State()->prob[499].size(), 121u);
}

TEST_F(Enrollment, WithoutAStateTheStatusesAreNeutral) {
  EXPECT_EQ(ConsistencyStatus(), 0);
  EXPECT_EQ(ClashStatus(), -1);
  OutputCapture capture;
  EXPECT_EQ(SetConsistencyProns(bt_.get(), nullptr, 2), 0);
  capture.Stop();
  EXPECT_EQ(bt_->enroll_state, nullptr);
}

}  // namespace
