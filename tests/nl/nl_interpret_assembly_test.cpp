// Interpretation assembly over written grammars: which combinations of phrases become
// interpretations, in which order, with which score, under rules and templates.
#include <gtest/gtest.h>

#include <string>

#include "nl_interpret_fixture.h"

namespace {

using nl_test::Interpreting;

const char kWords[] = R"(
slot city count
word from to the a
grammar CITY start=s
node s null succ=b,d
node b word label=boston succ=e cmd=fill(city "boston")
node d word label=denver succ=e cmd=fill(city "denver")
node e null,final
grammar COUNT start=t
node t word label=three succ=e cmd=fill(count 3)
node e null,final
grammar FIVE start=a
node a word label=one succ=b
node b word label=two succ=c
node c word label=four succ=d
node d word label=five succ=f
node f word label=six succ=e cmd=fill(count 5)
node e null,final
)";

struct Case {
  const char *rules;  // lines added to the grammar
  const char *sentence;
  const char *expected;
};

class NLAssembly : public ::testing::TestWithParam<Case> {};

TEST_P(NLAssembly, Interpretations) {
  const Case &c = GetParam();
  Interpreting f(std::string(kWords) + c.rules);
  ASSERT_EQ(f.Run(c.sentence), 0);
  EXPECT_EQ(f.Show(), c.expected) << c.sentence;
  EXPECT_EQ(f.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, NLAssembly,
    ::testing::Values(
        Case{"", "boston", "{<city boston>} (1, 1)"},
        // Two values of one slot from phrases that do not overlap: never together; the later
        // phrase's combination is extended first.
        Case{"", "from boston to denver", "{<city denver>} {<city boston>} (1, 1)"},
        // Slots in collection order, from the end of the sentence back.
        Case{"", "three boston", "{<city boston> <count 3>} (2, 2)"},
        Case{"", "the a", "{} (0, 0)"}, Case{"", "zzz yyy", "{} (0, 0)"},
        Case{"", "one two four five six", "{<count 5>} (5, 1)"},
        // count needs city.
        Case{"rule has(slot(count)) has(slot(city))\n", "three", "{} (0, 0)"},
        Case{"rule has(slot(count)) has(slot(city))\n", "three boston", "{<city boston> <count 3>} (2, 2)"},
        Case{"rule has(slot(count)) has(slot(city))\n", "boston", "{<city boston>} (1, 1)"},
        // city excludes count.
        Case{"rule has(slot(city)) negate(has(slot(count)))\n", "three boston", "{<city boston>} {<count 3>} (1, 1)"},
        // A phrase satisfying every template is refused; two that together do so are not combined.
        Case{"template slot(count)\n", "three boston", "{<city boston>} (1, 1)"},
        Case{"template slot(count)\ntemplate slot(city)\n", "three boston", "{<city boston>} {<count 3>} (1, 1)"},
        Case{"template slot(count 4)\ntemplate slot(city)\n", "three boston", "{<city boston> <count 3>} (2, 2)"}));

TEST(NLAssemblyScores, OnePhraseOverTheWholeSentenceIsPerfect) {
  Interpreting f(kWords);
  ASSERT_EQ(f.Run("one two four five six"), 0);
  EXPECT_EQ(NLIsScorePerfect(&f.result(), nullptr), 1);
  ASSERT_EQ(f.Run("boston"), 0);
  EXPECT_EQ(NLIsScorePerfect(&f.result(), nullptr), 1);
  ASSERT_EQ(f.Run("three boston"), 0);
  EXPECT_EQ(NLIsScorePerfect(&f.result(), nullptr), 0);
  ASSERT_EQ(f.Run("to boston"), 0);
  EXPECT_EQ(NLIsScorePerfect(&f.result(), nullptr), 0);
}

TEST(NLAssemblyScores, TwoPathsWithEqualSlotsGiveOneInterpretation) {
  Interpreting f(std::string(kWords) + R"(
grammar TOWN start=b
node b word label=boston succ=e cmd=fill(city "boston")
node e null,final
)");
  ASSERT_EQ(f.Run("boston"), 0);
  EXPECT_EQ(f.Show(), "{<city boston>} (1, 1)");
}

TEST(NLAssemblyScores, AWholeSentencePhraseKeepsOutThePhrasesOfGrammarsItContains) {
  // TRIP contains CITY and adds a slot; both cover the whole sentence with one phrase.
  Interpreting f(std::string(kWords) + R"(
grammar TRIP start=s
node s null succ=c
node c call label=CITY succ=e cmd=fill(count 1)
node e null,final
)");
  ASSERT_EQ(f.Run("boston"), 0);
  EXPECT_EQ(f.Show(), "{<count 1> <city boston>} (1, 1)");
  // Under a rule, the two phrases reach different assembly states: kept out all the same.
  Interpreting g(std::string(kWords) + R"(rule has(slot(count)) has(slot(city))
grammar TRIP start=s
node s null succ=c
node c call label=CITY succ=e cmd=fill(count 1)
node e null,final
)");
  ASSERT_EQ(g.Run("boston"), 0);
  EXPECT_EQ(g.Show(), "{<count 1> <city boston>} (1, 1)");
  EXPECT_EQ(g.errors(), "");
}

const char kDigits[] = R"(
slot number
grammar DIGIT start=s
node s null succ=a,b,c,d,e,f,o
node a word label=one succ=z cmd=return("1")
node b word label=two succ=z cmd=return("2")
node c word label=three succ=z cmd=return("3")
node d word label=four succ=z cmd=return("4")
node e word label=five succ=z cmd=return("5")
node f word label=zero succ=z cmd=return("0")
node o word label=oh succ=z cmd=return("0")
node z null,final
grammar DIGITS start=s
node s null succ=d
node d call label=DIGIT succ=r,e cmd=bind(0) cmd=return(var(0))
node r call label=DIGITS succ=e cmd=bind(1) cmd=return(strcat(var(0) var(1)))
node e null,final
grammar digits start=s
node s null succ=c
node c call label=DIGITS succ=e cmd=bind(0) cmd=fill(number var(0))
node e null,final
)";

TEST(NLAssemblyDigits, DigitWordsJoinIntoOneNumber) {
  Interpreting f(kDigits);
  ASSERT_EQ(f.Run("one two three", "digits"), 0);
  EXPECT_EQ(f.Show(), "{<number 123>} (3, 1)");
  EXPECT_EQ(NLIsScorePerfect(&f.result(), nullptr), 1);
  ASSERT_EQ(f.Run("four oh five", "digits"), 0);
  EXPECT_EQ(f.Show(), "{<number 405>} (3, 1)");
  EXPECT_EQ(f.errors(), "");
  // Without a top grammar, every grammar fills: here only "digits" fills a slot anyway.
  ASSERT_EQ(f.Run("four oh five"), 0);
  EXPECT_EQ(f.Show(), "{<number 405>} (3, 1)");
}

}  // namespace
