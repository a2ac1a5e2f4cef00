/*
 * Checks the quick n-best search, which works on phone tags and completes answers by walking back
 * from the final hypotheses to the initial tag through the grammar's links. The tests build a
 * grammar and matching tags, search, and compare words and scores; the first also turns answers
 * into result lists and segments. The others cover the reject given when no final hypothesis is
 * usable and the limit on iterations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nbest_fixture.h"
#include "recognizer/nbest/nbest_list.h"
#include "recognizer/nbest/nbest_results.h"
#include "recognizer/results/result_list.h"
#include "support/capture.h"

using namespace mivra_test;

namespace {

// A grammar whose link node stands for a null node elsewhere (as a dynamic grammar's entry).
class LinkedGrammar : public TestGrammar {
 public:
  // Only the one link node leads anywhere, and the caller's extra value passes through unchanged.
  // With a null target the link is a dead end, which the test uses later to break the grammar.
  bool Resolve(const NBestGrammarPlace &place, NBestGrammarPlace *out) const override {
    if (place.node != link || target == nullptr) return false;
    *out = {target, array(), place.extra};
    return true;
  }
  const NODE *link = nullptr;
  const NODE *target = nullptr;
};

struct Found {
  std::string words;
  int score;
  bool operator==(const Found &) const = default;
};

// gtest finds this operator through the argument's namespace and prints a mismatch as "call home
// -200" instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Found &f) { return out << f.words << " " << f.score; }

class NBestQuickSearchTest : public NBestFixture {
 protected:
  // Does what Start does, but for a grammar local to the test instead of the fixture's own.
  void Install(TestGrammar *g, const ConfigRecords &records = {}) {
    ConfigPtr config = BacktraceConfig(records);
    bt_.reset(backtrace_initialize(&client_, nullptr, config.get()));
    ASSERT_NE(bt_, nullptr);
    ASSERT_EQ(BacktraceNBestAllocate(bt_.get(), config.get(), g, kNBestQuick), 1);
    ASSERT_EQ(backtrace_init_sentence(bt_.get()), 1);
  }

  // finals and scores run in parallel, one score for each final hypothesis. count goes in as the
  // number wanted and comes back as the number found, which bounds the reading of open.
  std::vector<Found> Search(std::vector<BacktraceTag *> finals, std::vector<int> scores, int wanted = 10) {
    std::vector<int> grammar_scores(finals.size(), 0);
    int count = wanted;
    EXPECT_EQ(backtrace_evaluate_nbest(bt_.get(), finals.data(), scores.data(), grammar_scores.data(),
                                       static_cast<int>(finals.size()), -5000, &count),
              1);
    std::vector<Found> found;
    for (int i = 0; i < count; ++i) found.push_back({Words(*Data()->open[i]), Data()->open[i]->score});
    return found;
  }
};


TEST_F(NBestQuickSearchTest, DistinctAnswersInScoreOrderThroughPauseNullAndLink) {
  LinkedGrammar g;
  // 0 initial, k ao = "call", a pause, a link to the null node 8, hh ow = "home", hh m = "hum".
  const int initial = g.Add("NULL", NODE_NULL);
  // A word's text sits on its last phone, and the phones before it are named "NULL". The path k,
  // ao therefore reads as "call".
  const int k = g.Add("NULL", NODE_WORD_INITIAL);
  const int ao = g.Add("call", NODE_WORD_FINAL);
  const int pau = g.Add("-pau-", NODE_PAUSE | NODE_WORD_INITIAL | NODE_WORD_FINAL);
  const int hh = g.Add("NULL", NODE_WORD_INITIAL);
  const int ow = g.Add("home", NODE_WORD_FINAL);
  const int final = g.Add("NULL", NODE_NULL);
  const int link = g.Add("NULL", NODE_LINK);
  const int entry = g.Add("NULL", NODE_NULL);
  const int m = g.Add("hum", NODE_WORD_FINAL);
  g.Link(initial, k);
  g.Link(k, ao);
  g.Link(ao, pau);
  // From ao there are two ways to hh: over the pause, or over the link, which resolves to the null
  // node entry and goes on from there.
  g.Link(ao, link);
  g.Link(pau, hh);
  g.Link(entry, hh);
  g.Link(hh, ow);
  g.Link(hh, m);
  g.Link(ow, final);
  g.Link(m, final);
  g.initial = initial;
  g.final = final;
  g.link = g.Node(link);
  g.target = g.Node(entry);
  Install(&g);
  // The fixture's Tag takes its nodes from grammar_, so tags over g need a helper of their own.
  auto tag = [&](BacktraceTag *previous, int frame, int node, int score) {
    return add_backtrace(bt_.get(), previous, frame, g.Node(node), 'p', score, 0, -1);
  };
  // Scores are running totals from the start of the utterance, so a phone's own score is the
  // difference from the previous tag: ow has -200 + 150 = -50.
  BacktraceTag *tk = tag(Initial(), 3, k, -30);
  BacktraceTag *tao = tag(tk, 8, ao, -80);
  BacktraceTag *thh = tag(tao, 15, hh, -150);
  BacktraceTag *tow = tag(thh, 20, ow, -200);
  // Never passed as a final hypothesis. The search has to find it by itself, as another tag that
  // ends at frame 20 and can reach the final node.
  BacktraceTag *tm = tag(thh, 20, m, -230);
  BacktraceTag *tpau = tag(tao, 12, pau, -125);
  BacktraceTag *thh2 = tag(tpau, 15, hh, -160);
  BacktraceTag *tow2 = tag(thh2, 20, ow, -210);
  (void)tm;
  // tow2 also reads "call home" once its pause is stepped over, so it is dropped in favour of the
  // better -200, and "call hum" comes second.
  EXPECT_EQ(Search({tow, tow2}, {-200, -210}), (std::vector<Found>{{"call home", -200}, {"call hum", -230}}));

  // The result list of the best answer: words over their phones, spans from the phone tags.
  ListPtr list(ResultListNew());
  NBestHypothesis hypothesis(200);
  ASSERT_EQ(backtrace_results_nbest(bt_.get(), 0, list.get(), &hypothesis), 1);
  EXPECT_STREQ(ResultListGetAnswerString(list.get()), "call home");
  // The four segments are k, ao, hh and ow. End frames are inclusive, so ow starts at 16, one
  // after hh ends at 15.
  ASSERT_EQ(hypothesis.count(), 4);
  EXPECT_EQ(hypothesis.segment(0)->start_frame, 0);
  EXPECT_EQ(hypothesis.segment(0)->end_frame, 3);
  EXPECT_EQ(hypothesis.segment(3)->start_frame, 16);
  EXPECT_EQ(hypothesis.segment(3)->end_frame, 20);
  EXPECT_EQ(hypothesis.segment(3)->score, -50.0f);
  EXPECT_EQ(hypothesis.segment(3)->word_transition_weight, -7.0f);
  EXPECT_EQ(hypothesis.segment(0)->word_transition_weight, 0.0f);
  // Frames count from 0, so a last frame of 20 makes 21 frames.
  EXPECT_EQ(hypothesis.num_frames, 21);
  EXPECT_EQ(hypothesis.ac_prob, -200.0f);

  // Through the pause: the answer steps over it, its results and segments keep it.
  EXPECT_EQ(Search({tow2}, {-210}), (std::vector<Found>{{"call home", -210}}));
  NBestHypothesis paused(200);
  ASSERT_EQ(backtrace_results_nbest(bt_.get(), 0, list.get(), &paused), 1);
  // The pause is now a segment between ao and hh. Its score is -125 + 80 = -45, and hh is measured
  // from the pause: -160 + 125 = -35.
  ASSERT_EQ(paused.count(), 5);
  EXPECT_EQ(paused.segment(2)->start_frame, 9);
  EXPECT_EQ(paused.segment(2)->end_frame, 12);
  EXPECT_EQ(paused.segment(2)->score, -45.0f);
  EXPECT_EQ(paused.segment(3)->start_frame, 13);
  EXPECT_EQ(paused.segment(3)->score, -35.0f);
  // The last entry starts at 9, where the pause begins, and not at 13, where hh does.
  EXPECT_EQ(ResultListGetEntry(list.get(), ResultListGetNumEntries(list.get()) - 1)->start_frame, 9);

  // Without the link the grammar no longer joins "call" to "home" but through the pause, which
  // the quick search steps over: the best previous tag is reported as not connected.
  g.target = nullptr;
  OutputCapture capture;
  Search({tow}, {-200});
  capture.Stop();
  EXPECT_NE((capture.err() + capture.out()).find("Couldn't connect best previous tag!"), std::string::npos);
}

TEST_F(NBestQuickSearchTest, NoAnswerGivesOneRejectSpanningTheUtterance) {
  ASSERT_NE(Start(kNBestQuick), nullptr);
  grammar_.frames = 57;
  OutputCapture capture;
  // A null final hypothesis and the bare initial tag both yield no answer. The reject takes -321,
  // the better of the two scores.
  EXPECT_EQ(Search({nullptr, Initial()}, {-321, -400}), (std::vector<Found>{{"@reject@", -321}}));
  capture.Stop();
  ListPtr list(ResultListNew());
  ASSERT_EQ(backtrace_results_nbest(bt_.get(), 0, list.get(), nullptr), 1);
  ASSERT_EQ(ResultListGetNumEntries(list.get()), 1);
  const RESULT_ENTRY *entry = ResultListGetEntry(list.get(), 0);
  EXPECT_STREQ(entry->name, "@reject@");
  EXPECT_EQ(entry->kind, 'w');
  EXPECT_EQ(entry->start_frame, 0);
  // End frame and duration both equal the grammar's frame count.
  EXPECT_EQ(entry->end_frame, 57);
  EXPECT_EQ(entry->duration, 57);
  EXPECT_EQ(entry->score, -321);
  EXPECT_EQ(ResultListGetTotalScore(list.get()), -321);
}

TEST_F(NBestQuickSearchTest, IterationCapHolds) {
  // A chain of n phones of one looping node takes n iterations to complete.
  for (int n : {kNBestMaxQuickIterations, kNBestMaxQuickIterations + 1}) {
    TestGrammar g;
    const int start = g.Add("NULL", NODE_NULL);
    const int x = g.Add("x", NODE_WORD_INITIAL | NODE_WORD_FINAL);
    const int end = g.Add("NULL", NODE_NULL);
    g.Link(start, x);
    // The loop lets x follow itself, and as x both starts and ends a word, each phone is a whole
    // word.
    g.Link(x, x);
    g.Link(x, end);
    g.initial = start;
    g.final = end;
    Install(&g, {{"rec.pass1.bt.InitialSize", "12000"}});
    BacktraceTag *t = Initial();
    // Tag i ends at frame i with a total of -(i + 1), so the last one has -n, the same as the
    // final score passed to the search.
    for (int i = 0; i < n; ++i) t = add_backtrace(bt_.get(), t, i, g.Node(x), 'p', -(i + 1), 0, -1);
    const std::vector<Found> found = Search({t}, {-n});
    // Beyond the limit the search still succeeds but returns an empty list, without the reject
    // that unusable final hypotheses get.
    EXPECT_EQ(found.size(), n == kNBestMaxQuickIterations ? 1u : 0u) << n;
  }
}

}  // namespace
