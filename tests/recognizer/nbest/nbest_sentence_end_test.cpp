/*
 * Checks the step at the end of a sentence that runs the n-best search and turns its answers into
 * texts with probabilities. The caller fills an NBestSentenceEnd with the backtrace, the final
 * hypotheses and optional extras, here an output file or a rescoring pass, and gets the answers in
 * a vector. Both tests use the same small lattice, so the only difference between them is what the
 * extras do to the result.
 */
#include "recognizer/nbest/nbest_sentence_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nbest_fixture.h"
#include "recognizer/nbest/nbest_list.h"
#include "recognizer/rescore/rescore.h"

using namespace mivra_test;

namespace {

class NBestSentenceEndTest : public NBestFixture {
 protected:
  // "oh call home" and "call home", 30 apart, as in a two-history lattice.
  std::vector<BacktraceTag *> Lattice() {
    const int oh = grammar_.Add("oh", 0), call = grammar_.Add("call", 0), home = grammar_.Add("home", 0);
    BacktraceTag *o = Tag(Initial(), 5, oh, 'w', -60);
    BacktraceTag *c1 = Tag(o, 12, call, 'w', -200);
    // No later tag points to this one. It can be reached only because it ends on the same node and
    // frame as c1, which makes it another history for "home".
    Tag(Initial(), 12, call, 'w', -230);
    return {Tag(c1, 30, home, 'w', -400)};
  }
};

TEST_F(NBestSentenceEndTest, AnswersGoToTheNBestOutputInScoreOrder) {
  ASSERT_NE(Start(kNBestNormal), nullptr);
  std::vector<BacktraceTag *> finals = Lattice();
  // The final score is 10 below the tag's own -400, and that difference goes to both answers: the
  // second gets -230 - 200 - 10 = -440.
  const int scores[] = {-410}, grammar_scores[] = {-3};
  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  NBestSentenceEnd end;
  end.bt = bt_.get();
  // The struct only borrows these arrays, so they have to live until the call returns.
  end.tags = finals.data();
  end.scores = scores;
  end.grammar_scores = grammar_scores;
  end.num_final = 1;
  end.beam = 3000;
  end.wanted = 10;
  end.nbest_output = out;
  std::vector<NBestSentenceAnswer> answers;
  ASSERT_EQ(NBestEndSentenceAnswers(end, &answers), 1);
  // One final hypothesis gives two answers, one for each history of "call".
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].text, "oh call home");
  EXPECT_EQ(answers[0].probability, -410);
  EXPECT_EQ(answers[0].final_tag, finals[0]);
  EXPECT_EQ(answers[0].grammar_score, -3);
  EXPECT_EQ(answers[1].text, "call home");
  EXPECT_EQ(answers[1].probability, -440);
  // Only the first answer has a final hypothesis of its own.
  EXPECT_EQ(answers[1].final_tag, nullptr);
  EXPECT_EQ(answers[1].final_score, kNBestNoScore);
  // A stream open for update must be repositioned between writing and reading.
  std::rewind(out);
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(text, n), "NBEST_HYP_0: oh call home (-410)\nNBEST_HYP_1: call home (-440)\n");
}

TEST_F(NBestSentenceEndTest, RescoringReplacesProbabilitiesAndEmptiesTheSampleStore) {
  ASSERT_NE(Start(kNBestNormal), nullptr);
  std::vector<BacktraceTag *> finals = Lattice();
  const int scores[] = {-410}, grammar_scores[] = {0};
  // A rescoring pass without a scorer decodes nothing: every answer keeps the value the list
  // gave its hypothesis, and the store is emptied for the next utterance all the same.
  Rescore rescore(1000.0f, 3);
  std::vector<short> samples(500, 3);
  // Fills the store so that the count of 0 at the end shows it was emptied.
  rescore.AddSamples(500, samples.data());
  NBestSentenceEnd end;
  end.bt = bt_.get();
  end.tags = finals.data();
  end.scores = scores;
  end.grammar_scores = grammar_scores;
  end.num_final = 1;
  end.beam = 3000;
  end.wanted = 10;
  end.rescore = &rescore;
  std::vector<NBestSentenceAnswer> answers;
  ASSERT_EQ(NBestEndSentenceAnswers(end, &answers), 1);
  ASSERT_EQ(answers.size(), 2u);
  // The search's -410 and -440 are gone. The probability is the rescore plus a half, cut to an
  // integer, so the expected value is worked out in the same way.
  for (const NBestSentenceAnswer &a : answers) EXPECT_EQ(a.probability, static_cast<int>(kNBestRescoreWhenAdded + 0.5f));
  EXPECT_EQ(rescore.sample_count(), 0);
}

}  // namespace
