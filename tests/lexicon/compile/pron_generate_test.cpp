/*
 * Checks how pronunciations are generated for a spelled word from letter rules and counted
 * statistics. A word is split into tokens in each way the rules allow, each split is scored by how
 * likely its tokens are in their contexts, and the phones of each token are then combined into
 * ranked candidates. The tests follow that path from the two probability functions through context
 * lookup and parsing to the finished result. They share one small engine whose numbers are simple
 * enough to work out by hand.
 */
#include "lexicon/dictionary/pron_generate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lexicon/networks/symbol_table.h"
#include "support/capture.h"

namespace mivra_test {
namespace {

// Letters a, b, c; tokens A, B, AB, C. "ab" segments as A B or as AB.
class PronGeneration : public ::testing::Test {
 protected:
  PronGeneration() { engine_ = Build(5, 0.0, 1.0, 1.0); }
  ~PronGeneration() override { PronEngineFree(engine_); }
  // Builds the shared model with a chosen candidate limit, ratio cut and parse exponent, so a test
  // can change these settings and keep the same statistics. The caller frees the engine.
  static PronEngine *Build(int n, double ratio, double a, double b) {
    PronEngine *e = PronEngineNew(n, ratio, a, b);
    EXPECT_EQ(PronEngineAddLetters(e, "abc"), 1);
    EXPECT_EQ(PronEngineAddRule(e, "a", "A"), 1);
    EXPECT_EQ(PronEngineAddRule(e, "b", "B"), 1);
    // This rule makes "ab" ambiguous, which the parse tests need.
    EXPECT_EQ(PronEngineAddRule(e, "a b", "AB"), 1);
    // C gets a rule but no distribution, so it can be parsed as a letter yet has probability 0
    // everywhere.
    EXPECT_EQ(PronEngineAddRule(e, "c", "C"), 1);
    // The integer is a count: A was seen 10 times in all, 8 times after "#" and 5 times between
    // "#" and B. The tests use the shares 8/10 and 5/10.
    EXPECT_EQ(PronEngineAddDistribution(e, "A", nullptr, nullptr, 10, {{"ae", 0.6}, {"ey", 0.4}}), 1);
    EXPECT_EQ(PronEngineAddDistribution(e, "A", "#", "B", 5, {{"ey", 1.0}}), 1);
    EXPECT_EQ(PronEngineAddDistribution(e, "A", "#", "", 8, {{"ae", 0.5}, {"ey", 0.5}}), 1);
    EXPECT_EQ(PronEngineAddDistribution(e, "B", "", "", 4, {{"b", 1.0}}), 1);
    EXPECT_EQ(PronEngineAddDistribution(e, "AB", "", "", 2, {{"x", 1.0}}), 1);
    return e;
  }
  int S(const char *name) const { return get_symbol(engine_->symbols, name); }
  int P(const char *name) const { return get_symbol(engine_->phones, name); }

  PronEngine *engine_ = nullptr;
};

TEST_F(PronGeneration, ContextAndPhoneProbabilitiesFollowTheBackOffFormula) {
  const int A = S("A"), B = S("B"), hash = S("#");
  // Three shares are mixed with fixed weights: 0.96 for the full context (5/10), 0.019 for one
  // known neighbour (8/10) and 0.002 for the token alone. The sum is 0.48 + 0.0152 + 0.002 =
  // 0.4972, a number that returns in the parse scores.
  EXPECT_NEAR(TpdistContextProb(engine_, A, hash, B), 0.96 * 0.5 + 0.019 * 0.8 + 0.002, 1e-12);
  // With the right side given as 0, the count after "#" serves as the full context, so 8/10 takes
  // the large weight: 0.768 + 0.0342 + 0.002 = 0.8042.
  EXPECT_NEAR(TpdistContextProb(engine_, A, hash, 0), 0.96 * 0.8 + 0.019 * (0.8 + 1.0) + 0.002, 1e-12);
  EXPECT_NEAR(TpdistContextProb(engine_, B, A, hash), 0.002, 1e-12);
  EXPECT_EQ(TpdistContextProb(engine_, S("C"), hash, hash), 0.0);
  // Phones use the same weights on their probabilities in each distribution: "ey" has 1.0, 0.5 and
  // 0.4, which gives 0.9703.
  EXPECT_NEAR(TpdistPhoneProb(engine_, A, hash, B, P("ey")), 0.96 + 0.019 * 0.5 + 0.002 * 0.4, 1e-12);
  EXPECT_NEAR(TpdistPhoneProb(engine_, A, hash, B, P("ae")), 0.019 * 0.5 + 0.002 * 0.6, 1e-12);
  EXPECT_EQ(TpdistPhoneProb(engine_, S("C"), hash, hash, P("ae")), 0.0);
  const auto first = TpdistNthPhone(engine_, A, hash, B, 0);
  const auto second = TpdistNthPhone(engine_, A, hash, B, 1);
  EXPECT_EQ(first.first, P("ey"));
  EXPECT_EQ(second.first, P("ae"));
  EXPECT_NEAR(second.second, 0.0107, 1e-12);
  // A has two phones, so rank 2 is past the end and gives phone 0 with probability 0.
  EXPECT_EQ(TpdistNthPhone(engine_, A, hash, B, 2), (std::pair<int, double>{0, 0.0}));
  // The uniform switch overrides the statistics, so even C, which has none, gets 1.
  engine_->uniform = 1;
  EXPECT_EQ(TpdistContextProb(engine_, S("C"), hash, hash), 1.0);
  EXPECT_EQ(TpdistPhoneProb(engine_, A, hash, B, P("ae")), 1.0);
}

TEST_F(PronGeneration, ContextsAtTheEdgesAreTheBoundary) {
  const std::vector<int> tokens = {S("A"), S("B"), S("C")};
  int c = 0, l = 0, r = 0;
  ASSERT_EQ(GetCLRTokens(engine_, tokens, 0, 3, &c, &l, &r), 1);
  EXPECT_EQ(std::vector<int>({c, l, r}), std::vector<int>({S("A"), S("#"), S("B")}));
  // The length, not the size of the vector, marks the end: with length 2 the right neighbour of B
  // is the boundary although C follows in the vector.
  ASSERT_EQ(GetCLRTokens(engine_, tokens, 1, 2, &c, &l, &r), 1);
  EXPECT_EQ(std::vector<int>({c, l, r}), std::vector<int>({S("B"), S("A"), S("#")}));
  OutputCapture capture;
  EXPECT_EQ(GetCLRTokens(engine_, tokens, 3, 3, &c, &l, &r), 0);
  EXPECT_EQ(GetCLRTokens(engine_, tokens, 0, 4, &c, &l, &r), 0);
  EXPECT_EQ(GetCLRTokens(engine_, {}, 0, 0, &c, &l, &r), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Index (3) out of range ([0..2]).\n"), std::string::npos) << capture.err();
  EXPECT_NE(capture.err().find("Len (4) out of range ([0..3]).\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL tokens was input.\n"), std::string::npos);
}

TEST_F(PronGeneration, EverySegmentationIsFoundAndScoredAgainstTheBest) {
  const std::vector<PronParse> parses = FindAllParses("ab", engine_);
  ASSERT_EQ(parses.size(), 2u);
  EXPECT_EQ(parses[0].symbols, std::vector<int>({S("AB")}));
  EXPECT_EQ(parses[1].symbols, std::vector<int>({S("A"), S("B")}));
  EXPECT_DOUBLE_EQ(parses[0].score, 1.0);
  // Scores are relative to the best parse. AB alone has 0.002 and A B has 0.4972 * 0.002, so the
  // quotient is 0.4972.
  EXPECT_NEAR(parses[1].score, 0.4972, 1e-12);
  // A parse that passes a token without statistics is impossible.
  EXPECT_TRUE(FindAllParses("abc", engine_).empty());
  // The last argument limits how many parses are returned.
  EXPECT_EQ(FindAllParses("ab", engine_, 1).size(), 1u);
}

TEST_F(PronGeneration, CandidatesAreRankedCutByRatioAndCount) {
  struct Case {
    int n;
    double ratio;
    double a;
    std::vector<std::string> prons;
    std::vector<double> scores;
  };
  // Each product is the relative parse score, the probability of A's phone and the 0.002 of B's
  // "b". That makes about 0.000965 for "ey b" and 0.0000106 for "ae b".
  const double ey_b = 0.4972 * 0.9703 * 0.002, ae_b = 0.4972 * 0.0107 * 0.002;
  // The ratio is taken from the best candidate: 0.1 * 0.002 = 0.0002 keeps "ey b" and drops "ae
  // b". The exponent 2 squares the parse score, which brings in a second factor 0.4972 but leaves
  // "x" alone, because its parse score is 1. A limit of 0 gives an empty result, not an error.
  const std::vector<Case> cases = {
      {5, 0.0, 1.0, {"x", "ey b", "ae b"}, {0.002, ey_b, ae_b}},
      {5, 0.1, 1.0, {"x", "ey b"}, {0.002, ey_b}},
      {1, 0.0, 1.0, {"x"}, {0.002}},
      {5, 0.0, 2.0, {"x", "ey b", "ae b"}, {0.002, ey_b * 0.4972, ae_b * 0.4972}},
      {0, 0.0, 1.0, {}, {}},
  };
  for (const Case &k : cases) {
    PronEngine *engine = Build(k.n, k.ratio, k.a, 1.0);
    PronResult *result = PronNewResult(engine);
    ASSERT_EQ(PronGenerate(engine, result, "ab"), 0);
    ASSERT_EQ(PronGetNumberOfProns(result), static_cast<int>(k.prons.size())) << k.n << " " << k.ratio;
    for (std::size_t i = 0; i < k.prons.size(); ++i) {
      char buffer[64];
      double score = 0;
      ASSERT_EQ(PronGetIthPronAndProb(result, static_cast<int>(i), buffer, sizeof buffer, &score), 0);
      EXPECT_EQ(std::string(buffer), k.prons[i]);
      EXPECT_NEAR(score, k.scores[i], 1e-12);
    }
    PronFreeResult(result);
    PronEngineFree(engine);
  }
}

TEST_F(PronGeneration, StatusCodesOfReadingACandidate) {
  PronResult *result = PronNewResult(engine_);
  char buffer[16];
  OutputCapture capture;
  EXPECT_EQ(PronGetIthPronAndProb(result, 0, buffer, sizeof buffer, nullptr), 1);
  EXPECT_EQ(PronGetIthPronAndProb(nullptr, 0, buffer, sizeof buffer, nullptr), 1);
  EXPECT_EQ(PronGetNumberOfProns(nullptr), -1);
  capture.Stop();
  EXPECT_NE(capture.err().find("There are no prons in result.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL result as input.\n"), std::string::npos);
  ASSERT_EQ(PronGenerate(engine_, result, "ab"), 0);
  const int count = PronGetNumberOfProns(result);
  ASSERT_EQ(count, 3);
  // Valid indexes run from 0 to count - 1, so the count itself is the first one refused.
  EXPECT_EQ(PronGetIthPronAndProb(result, count, buffer, sizeof buffer, nullptr), 36);
  // "ey b" needs five characters.
  EXPECT_EQ(PronGetIthPronAndProb(result, 1, buffer, 4, nullptr), 21);
  // Four characters and the terminating zero fill the buffer exactly.
  EXPECT_EQ(PronGetIthPronAndProb(result, 1, buffer, 5, nullptr), 0);
  EXPECT_STREQ(buffer, "ey b");
  PronFreeResult(result);
}

TEST_F(PronGeneration, WordsWithCharactersOutsideTheLettersHaveNoCandidates) {
  struct Case {
    const char *word;
    const char *message;
  };
  // 'z' is in no symbol table, while 'A' is known as a token but is not a letter, hence the two
  // different messages.
  for (const Case &c : {Case{"abz", "Unknown symbol 'z' in 'abz'.\n"}, Case{"aA", "Invalid symbol 'A' in 'aA'.\n"}}) {
    PronResult *result = PronNewResult(engine_);
    // The result is filled first, so that the later count of 0 proves that old candidates are
    // cleared and not left over from "ab".
    ASSERT_EQ(PronGenerate(engine_, result, "ab"), 0);
    OutputCapture capture;
    // A word that cannot be parsed still returns 0. Callers have to look at the number of
    // candidates to notice it.
    EXPECT_EQ(PronGenerate(engine_, result, c.word), 0);
    capture.Stop();
    EXPECT_EQ(PronGetNumberOfProns(result), 0);
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
    EXPECT_NE(capture.err().find(std::string("Couldn't parse \"") + c.word + "\", bad characters?\n"),
              std::string::npos);
    PronFreeResult(result);
  }
  OutputCapture capture;
  EXPECT_EQ(PronGenerate(nullptr, nullptr, "ab"), 1);
  EXPECT_EQ(PronGenerate(engine_, nullptr, "ab"), 1);
  EXPECT_EQ(PronNewResult(nullptr), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("NULL engine as input.\n"), std::string::npos);
}

}  // namespace
}  // namespace mivra_test
