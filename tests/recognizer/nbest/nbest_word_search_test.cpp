/*
 * Checks the normal n-best search, which works on word tags. From each final hypothesis it goes
 * back through the words and also tries other tags that end on the same node and frame, which
 * gives further answers with other histories. The tests compare words and scores after pruning,
 * duplicate removal and the limit on answers, and check the result lists made from an answer. Tag
 * scores are running totals, so a word's own score is the difference from the tag before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nbest_fixture.h"
#include "recognizer/backtrace/backtrace_nbest_settings.h"
#include "recognizer/nbest/nbest_results.h"
#include "recognizer/results/result_list.h"
#include "support/capture.h"

using namespace mivra_test;

namespace {

struct Found {
  std::string words;
  int score;
  bool operator==(const Found &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Found &f) { return out << f.words << " " << f.score; }

class NBestWordSearchTest : public NBestFixture {
 protected:
  // Takes the final hypotheses and their scores in parallel. count goes in as the number wanted
  // and must come back equal to the number of answers left in open.
  std::vector<Found> Search(std::vector<BacktraceTag *> finals, std::vector<int> scores, int wanted = 10) {
    std::vector<int> grammar_scores(finals.size(), 0);
    int count = wanted;
    EXPECT_EQ(backtrace_evaluate_nbest(bt_.get(), finals.data(), scores.data(), grammar_scores.data(),
                                       static_cast<int>(finals.size()), -5000, &count),
              1);
    std::vector<Found> found;
    for (NBestAnswer *answer : Data()->open) found.push_back({Words(*answer), answer->score});
    EXPECT_EQ(count, static_cast<int>(found.size()));
    return found;
  }
};

// initial - oh(5) - c1 call(12) - home(30), and c2 call(12) straight from the initial tag.
TEST_F(NBestWordSearchTest, EarliestWordTakesItsOtherHistories) {
  ASSERT_NE(Start(kNBestNormal), nullptr);
  const int oh = grammar_.Add("oh", 0), call = grammar_.Add("call", 0), home = grammar_.Add("home", 0);
  BacktraceTag *o = Tag(Initial(), 5, oh, 'w', -60, -2);
  BacktraceTag *c1 = Tag(o, 12, call, 'w', -200, -5);
  BacktraceTag *c2 = Tag(Initial(), 12, call, 'w', -230, -4);
  // Both tags end on the same node and frame, but their histories differ, so the backtrace keeps
  // them apart.
  ASSERT_NE(c2, c1);
  BacktraceTag *h = Tag(c1, 30, home, 'w', -400, -9);
  // The final score is 10 below the home tag. Swapping c1 for c2 gives -230 for "call", then -200
  // for "home" and -10 at the end: -440.
  EXPECT_EQ(Search({h}, {-410}), (std::vector<Found>{{"oh call home", -410}, {"call home", -440}}));

  // The answers as result lists: frames, score differences and the final offset on the last word.
  ListPtr list(ResultListNew());
  // Index 1 asks for the second answer, "call home".
  ASSERT_EQ(backtrace_results_nbest(bt_.get(), 1, list.get(), nullptr), 1);
  ASSERT_EQ(ResultListGetNumEntries(list.get()), 2);
  const RESULT_ENTRY *first = ResultListGetEntry(list.get(), 0);
  const RESULT_ENTRY *last = ResultListGetEntry(list.get(), 1);
  EXPECT_STREQ(first->name, "call");
  EXPECT_EQ(first->start_frame, 0);
  EXPECT_EQ(first->end_frame, 12);
  EXPECT_EQ(first->score, -230);
  EXPECT_STREQ(last->name, "home");
  EXPECT_EQ(last->start_frame, 13);
  // Each word is measured from its own history; the final offsets go to the last word.
  EXPECT_EQ(last->score, -400 + 200 - 10);
  // -9 + 5 is the word's own grammar score. The remaining 9 is the final offset, from the tag's -9
  // to the final grammar score of 0 that Search passes.
  EXPECT_EQ(last->grammar_score, -9 + 5 + 9);
  EXPECT_EQ(ResultListGetTotalScore(list.get()), -440);
  EXPECT_STREQ(ResultListGetAnswerString(list.get()), "call home");

  OutputCapture capture;
  EXPECT_EQ(backtrace_results_nbest(bt_.get(), -1, list.get(), nullptr), 0);
  EXPECT_EQ(backtrace_results_nbest(bt_.get(), 2, list.get(), nullptr), 0);
  // Where backtrace_results_nbest refuses a bad index, GetNBestAnswer reports it and returns the
  // nearest answer, the first for -1 and the last for 2.
  EXPECT_EQ(GetNBestAnswer(Data()->open, -1), Data()->open.front());
  EXPECT_EQ(GetNBestAnswer(Data()->open, 2), Data()->open.back());
  capture.Stop();
  // Compares the whole error output, so the order of the messages counts and any further one fails
  // the test.
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{
                "NON-FATAL ERROR: backtrace_results_nbest: Requested hypothesis -1 out of range [0, 2)!",
                "NON-FATAL ERROR: backtrace_results_nbest: Requested hypothesis 2 out of range [0, 2)!",
                "NON-FATAL ERROR: GetNBestAnswer: Answer index out of range (-1 < 0)",
                "NON-FATAL ERROR: GetNBestAnswer: Answer index out of range (2 >= 2)"}));
}

// "call -pau- home" (h1) and "call home" (h2) end on the same home node at the same frame.
class PauseDuplicates : public NBestWordSearchTest {
 protected:
  // Can be called repeatedly in one test: each Start makes a new backtrace, and the words are
  // added again as new nodes, so no tags carry over.
  std::vector<Found> Run(const char *pauses, const char *duplicates) {
    Start(kNBestNormal, {{"rec.pass1.bt.NBestRemovePauseDuplicates", pauses},
                         {"rec.pass1.bt.NBestRemoveDuplicates", duplicates}});
    const int call = grammar_.Add("call", 0), pau = grammar_.Add("-pau-", 0), home = grammar_.Add("home", 0);
    BacktraceTag *c = Tag(Initial(), 10, call, 'w', -100);
    BacktraceTag *p = Tag(c, 15, pau, 'w', -150);
    BacktraceTag *h1 = Tag(p, 30, home, 'w', -300);
    // Shares the history c with h1 but skips the pause, at a cost of 10.
    BacktraceTag *h2 = Tag(c, 30, home, 'w', -310);
    return Search({h1, h2}, {-300, -310});
  }
};

TEST_F(PauseDuplicates, KeptUnlessPauseDuplicatesAreRemoved) {
  // Removing duplicates alone keeps both answers, because the pause counts as a word and makes
  // them differ.
  EXPECT_EQ(Run("FALSE", "TRUE"), (std::vector<Found>{{"call -pau- home", -300}, {"call home", -310}}));
  EXPECT_EQ(Run("FALSE", "FALSE"), (std::vector<Found>{{"call -pau- home", -300}, {"call home", -310}}));
  // With pauses ignored both read "call home", and only the better one, at -300, stays.
  EXPECT_EQ(Run("TRUE", "TRUE"), (std::vector<Found>{{"call -pau- home", -300}}));
}

TEST_F(NBestWordSearchTest, PruningAndTheAnswersWanted) {
  // Five two-word answers 100 apart (final hypotheses of one history would be merged): a threshold
  // of 250 keeps three, wanting two keeps two.
  Start(kNBestNormal, {{"rec.pass1.bt.NBestUseRecognizerPruning", "FALSE"},
                       {"rec.pass1.bt.NBestPruningThreshold", "250"}});
  std::vector<BacktraceTag *> finals;
  std::vector<int> scores;
  for (int i = 0; i < 5; ++i) {
    // Each answer has a first word on a node of its own, so no tag offers another final hypothesis
    // a second history.
    BacktraceTag *before = Tag(Initial(), 10, grammar_.Add("a" + std::to_string(i), 0), 'w', -50);
    finals.push_back(Tag(before, 20, grammar_.Add("w" + std::to_string(i), 0), 'w', -100 * (i + 1)));
    scores.push_back(-100 * (i + 1));
  }
  // The best score is -100, so the limit lies at -350: -300 stays and -400 goes.
  EXPECT_EQ(Search(finals, scores), (std::vector<Found>{{"a0 w0", -100}, {"a1 w1", -200}, {"a2 w2", -300}}));
  // Searching the same tags again is allowed. The number wanted now cuts the list before the
  // threshold does.
  EXPECT_EQ(Search(finals, scores, 2), (std::vector<Found>{{"a0 w0", -100}, {"a1 w1", -200}}));
  // Without pruning every answer stays; ties in score are ordered by their words.
  ASSERT_EQ(BacktraceSetNBestInt(bt_.get(), BT_NBEST_USE_PRUNING, 0), 0);
  // The final scores decide, not the tags' own: w4 has a tag score of -500 but now ties with w0 at
  // -100.
  scores = {-100, -100, -100, -100, -100};
  const std::vector<Found> all = Search(finals, scores);
  ASSERT_EQ(all.size(), 5u);
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].words, "a" + std::to_string(i) + " w" + std::to_string(i));
}

}  // namespace
