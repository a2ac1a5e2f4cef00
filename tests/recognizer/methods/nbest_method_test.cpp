// The n-best search method: hypotheses are kept apart by their last word, pauses passing the word
// before them on; at the end of the utterance the backtrace's n-best search fills the table of
// answers and the n-best output.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recognizer/nbest/nbest_list.h"
#include "recognizer/rescore/rescore.h"
#include "recognizer/search/method_nbest.h"
#include "support/search_decoder.h"
#include "utilities/voxira_status.h"

namespace {

namespace w = nawriter;
using search_test::Decoder;
using search_test::Null;
using search_test::Word;

constexpr int kWordA = 1;
constexpr int kWordC = 2;
constexpr int kWordB = 4;

// 0 null -> 1 a, 2 c;  a -> 3 -pau-, 4 b;  c -> 4 b;  -pau- -> 4 b;  b -> 5 d;  d -> 6 final.
w::Array PausedPaths() {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 6;
  w::Node pause = Word("-pau-", {{4, 0}});
  pause.flags |= w::kPause;
  a.nodes = {Null({{1, 0}, {2, 0}}), Word("a", {{3, 0}, {4, 0}}), Word("c", {{4, 0}}), pause, Word("b", {{5, 0}}),
             Word("d", {{6, 0}}), Null({}, w::kNetworkEnd)};
  return a;
}

// 0 null -> 1 a;  a -> 2 d, 3 e;  d, e -> 4 -pau-;  -pau- -> 5 final. The final pause hands on
// the last word, so that the final node holds one hypothesis for d and one for e; the quick
// search tries the phones before a final pause.
w::Array LastWordChoice() {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 5;
  w::Node pause = Word("-pau-", {{5, 0}});
  pause.flags |= w::kPause;
  a.nodes = {Null({{1, 0}}), Word("a", {{2, 0}, {3, 0}}), Word("d", {{4, 0}}), Word("e", {{4, 0}}), pause,
             Null({}, w::kNetworkEnd)};
  return a;
}

const std::vector<std::string> kChoiceWords = {"a", "d", "e", "-pau-"};

// e costs 10 more than d over 20 frames.
void ScoreChoice(Decoder &d) {
  d.script.fallback = -1000;
  d.Score("a", 0, 10, 0);
  d.Score("d", 10, 30, 0);
  d.Score("e", 10, 30, -10);
  d.Score("-pau-", 30, 41, 0);
}

const std::vector<std::string> kWords = {"a", "c", "-pau-", "b", "d"};

// a before c; b entered straight after a or c at frame 10, or after the pause at frame 16; d
// from frame 30.
void Score(Decoder &d) {
  d.script.fallback = -1000;
  d.Score("a", 0, 10, 0);
  d.Score("c", 0, 10, -20);
  d.Score("-pau-", 10, 16, -5);
  d.Score("b", 10, 30, -3);
  d.Score("d", 30, 41, 0);
}

mivra_test::ConfigRecords NBest(const char *quick, const std::string &output = "") {
  mivra_test::ConfigRecords records = {{"rec.DoNBest", "TRUE"}, {"rec.QuickNBest", quick}, {"rec.NumNBest", "10"}};
  if (!output.empty()) records.emplace_back("rec.pass1.gp.NbestFilename", output.c_str());
  return records;
}

// Every context held on b at any step.
std::set<int> ContextsOnB(Decoder &d, int frames) {
  std::set<int> seen;
  for (int t = 1; t < frames; t += 2) {
    if (!d.Step(t)) return {};
    for (const HYP *hyp = d.gp->real_list->first; hyp != nullptr; hyp = hyp->next)
      if (hyp->gstate == kWordB) seen.insert(hyp->context);
  }
  return seen;
}

TEST(NBestMethod, PathsDifferingByAPauseShareAHypothesisAndOtherLastWordsDoNot) {
  Decoder d;
  ASSERT_TRUE(d.Build(PausedPaths(), kWords, NBest("FALSE"))) << d.err;
  ASSERT_STREQ(d.gp->method->name, "n_best");
  Score(d);
  ASSERT_TRUE(d.Start());
  const std::set<int> contexts = ContextsOnB(d, 40);
  // "a b" and "a -pau- b" both have a as last word, "c b" has c: two keys for three paths.
  const int a = d.gp->grammar->nodes[kWordA].word, c = d.gp->grammar->nodes[kWordC].word;
  EXPECT_EQ(contexts, (std::set<int>{a, c}));
}

TEST(NBestMethod, ThePauseTestPassesTheKeyOnOnlyForPauseWords) {
  Decoder d;
  ASSERT_TRUE(d.Build(PausedPaths(), kWords, NBest("FALSE"))) << d.err;
  HYP hyp{};
  hyp.last_word_key = 77;
  NODE *nodes = d.gp->grammar->nodes;
  hyp.node = &nodes[3];  // -pau-
  EXPECT_EQ(GpNBestLastWordKey(d.gp, &hyp), 77);
  hyp.node = &nodes[kWordB];
  EXPECT_EQ(GpNBestLastWordKey(d.gp, &hyp), nodes[kWordB].word);
  hyp.node = &nodes[0];  // not a word end
  EXPECT_EQ(GpNBestLastWordKey(d.gp, &hyp), 77);
}

TEST(NBestMethod, TheQuickKindKeepsNoContext) {
  Decoder d;
  ASSERT_TRUE(d.Build(PausedPaths(), kWords, NBest("TRUE"))) << d.err;
  Score(d);
  ASSERT_TRUE(d.Start());
  EXPECT_EQ(ContextsOnB(d, 40), std::set<int>{0});
}

// Both kinds: the answers are distinct, in score order, and written to the n-best output.
TEST(NBestMethod, TheUtteranceEndFillsTheTableAndTheOutput) {
  for (const char *quick : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(std::string("quick ") + quick);
    Decoder d;
    const std::string output = d.dir.File("nbest.txt");
    ASSERT_TRUE(d.Build(LastWordChoice(), kChoiceWords, NBest(quick, output))) << d.err;
    ScoreChoice(d);
    EXPECT_EQ(d.Decode(40), "a d -pau-");
    ASSERT_EQ(GpGetNumNBest(d.gp), 2);
    EXPECT_STREQ(GpGetNBestText(d.gp, 0), "a d");
    EXPECT_STREQ(GpGetNBestText(d.gp, 1), "a e");
    EXPECT_EQ(GpGetNBestProb(d.gp, 0), d.final_score);
    EXPECT_EQ(GpGetNBestProb(d.gp, 1), d.final_score - 200);
    gp_free(d.gp);  // closes the output
    d.gp = nullptr;
    const std::string expected = "NBEST_HYP_0: a d (" + std::to_string(d.final_score) + ")\nNBEST_HYP_1: a e (" +
                                 std::to_string(d.final_score - 200) + ")\n";
    EXPECT_EQ(mivra_test::ReadFile(output), expected);
  }
}

TEST(NBestMethod, NothingFinalAndNothingActiveGivesOneEmptyAnswer) {
  Decoder d;
  mivra_test::ConfigRecords records = NBest("FALSE");
  records.push_back({"rec.BacktraceFinalsOnly", "TRUE"});
  ASSERT_TRUE(d.Build(PausedPaths(), kWords, records)) << d.err;
  Score(d);
  // Four frames reach no final node.
  d.Decode(4);
  ASSERT_EQ(GpGetNumNBest(d.gp), 1);
  EXPECT_STREQ(GpGetNBestText(d.gp, 0), "");
  EXPECT_EQ(GpGetNBestProb(d.gp, 0), kGpScoreFloor);
}

TEST(NBestMethod, RescoringReplacesTheScoresAndEmptiesTheSampleStore) {
  Decoder d;
  Rescore rescore(1000.0f, 3);
  d.link.rescore = &rescore;
  ASSERT_TRUE(d.Build(PausedPaths(), kWords, NBest("FALSE"))) << d.err;
  Score(d);
  std::vector<short> samples(800, 1);
  rescore.AddSamples(800, samples.data());
  d.Decode(40);
  ASSERT_EQ(GpGetNumNBest(d.gp), 2);
  // A rescoring pass without a scorer leaves every hypothesis its initial rescore.
  const int rescored = static_cast<int>(kNBestRescoreWhenAdded + 0.5f);
  EXPECT_EQ(GpGetNBestProb(d.gp, 0), rescored);
  EXPECT_EQ(GpGetNBestProb(d.gp, 1), rescored);
  EXPECT_EQ(d.final_score, rescored);
  EXPECT_EQ(rescore.sample_count(), 0);
}

TEST(NBestMethod, SetUpRefusesAStateBacktraceAndSurvivesAnUnwritableOutput) {
  {
    Decoder d;
    mivra_test::ConfigRecords records = NBest("FALSE");
    records.push_back({"rec.pass1.bt.States", "TRUE"});
    EXPECT_FALSE(d.Build(PausedPaths(), kWords, records));
    EXPECT_NE(d.err.find("STATE Backtrace not supported in the nbest method, YOU WILL CRASH AND BURN!!!"),
              std::string::npos)
        << d.err;
    EXPECT_NE(d.err.find("Failed to initialize method."), std::string::npos) << d.err;
  }
  {
    Decoder d;
    const std::string output = d.dir.File("no-such-directory/nbest.txt");
    ASSERT_TRUE(d.Build(PausedPaths(), kWords, NBest("FALSE", output))) << d.err;
    EXPECT_NE(d.err.find("Could not open nbest output " + output), std::string::npos) << d.err;
    Score(d);
    EXPECT_EQ(d.Decode(40), "a b d");
    EXPECT_EQ(GpGetNumNBest(d.gp), 2);
  }
}

TEST(NBestMethod, CreationWithAStateBacktraceFailsWithItsStatus) {
  Decoder d;
  mivra_test::ConfigRecords records = NBest("TRUE");
  records.push_back({"rec.pass1.bt.States", "TRUE"});
  d.Build(PausedPaths(), kWords, records);
  ASSERT_EQ(d.gp, nullptr);
  EXPECT_EQ(d.status, VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED);
}

}  // namespace
