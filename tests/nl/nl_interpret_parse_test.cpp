// The chart parser: the phrases it records over written grammars, the interpret call's statuses,
// pause words, and networks built to make a naive walk explode or recurse without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nl/nl_data_text.h"
#include "nl_interpret_fixture.h"

namespace {

using nl_test::Interpreting;

// A phrase whose grammar returned nothing has a null value, shown as "absent" to keep it apart
// from a value that fails to format.
std::string Text(const NLData *value) {
  if (value == nullptr) return "absent";
  char buffer[256];
  return GetNLDataString(buffer, sizeof buffer, value, true) == 0 ? buffer : "<no text>";
}

// Each phrase as "GRAMMAR start-end [slot=value ...] -> value", in recording order.
std::vector<std::string> Phrases(Interpreting &f, const char *only = nullptr) {
  std::vector<std::string> out;
  const NLInterpreter &in = f.interpreter();
  for (std::int32_t i = 0; i < in.phrase_count(); ++i) {
    const NLSlotFillingPhrase &p = in.phrase(i);
    std::string grammar = f.grammar().grammars[p.grammar];
    if (only != nullptr && grammar != only) continue;
    // The end is exclusive: "CITY 2-3" covers only the third word.
    std::string text = grammar + " " + std::to_string(p.start) + "-" + std::to_string(in.PhraseEnd(i));
    // The chain runs from the latest fill back to the earliest, so a phrase that fills count and
    // then city reads "city=... count=...".
    for (const auto &[slot, value] : in.Slots(p.slot_head))
      text += std::string(" ") + f.grammar().client->slot_names[slot] + "=" + Text(value);
    out.push_back(text + " -> " + Text(p.value));
  }
  return out;
}

// PAIR fills count with 3 on its first word, then with 4 or again with 3 on the second, which
// gives one conflicting path and one agreeing path.
const char kCities[] = R"(
slot city count
word fly to
grammar CITY start=s
node s null succ=b,d
node b word label=boston succ=e cmd=fill(city "boston")
node d word label=denver succ=e cmd=fill(city "denver")
node e null,final
grammar PAIR start=x
node x word label=three succ=y,z cmd=fill(count 3)
node y word label=four succ=e cmd=fill(count 4)
node z word label=three succ=e cmd=fill(count 3)
node e null,final
)";

TEST(NLParse, PhrasesOverTheWordsTheyCover) {
  Interpreting f(kCities);
  ASSERT_EQ(f.Run("fly to boston"), 0);
  // "fly" and "to" are known words that no grammar here uses, so they yield no phrase but still
  // count towards the total of three.
  EXPECT_EQ(Phrases(f), (std::vector<std::string>{"CITY 2-3 city=boston -> absent"}));
  EXPECT_EQ(f.result().total_words, 3);
}

TEST(NLParse, APhraseFillingOneSlotWithTwoValuesIsNotRecorded) {
  Interpreting f(kCities);
  ASSERT_EQ(f.Run("three four"), 0);
  EXPECT_TRUE(Phrases(f, "PAIR").empty());
  ASSERT_EQ(f.Run("three three"), 0);
  // Equal values for one slot do not conflict, and the phrase keeps both fills rather than merging
  // them.
  EXPECT_EQ(Phrases(f, "PAIR"), (std::vector<std::string>{"PAIR 0-2 count=3 count=3 -> absent"}));
}

TEST(NLParse, EmptyAndBlankSentencesGiveOneEmptyInterpretation) {
  Interpreting f(kCities);
  for (const char *sentence : {"", " \t ", "\r\n\f"}) {
    ASSERT_EQ(f.Run(sentence), 0);
    EXPECT_EQ(f.result().total_words, 0);
    EXPECT_EQ(f.Show(), "{} (0, 0)") << sentence;
    EXPECT_EQ(f.errors(), "");
  }
}

TEST(NLParse, WordsAreSplitOnTheFiveBlanksOnlyAndMatchedExactly) {
  Interpreting f(kCities);
  ASSERT_EQ(f.Run("\tboston\f\vdenver Boston\r\n"), 0);
  // "\vdenver" is one word that the table does not know, nor "Boston".
  EXPECT_EQ(f.result().total_words, 3);
  EXPECT_EQ(Phrases(f), (std::vector<std::string>{"CITY 0-1 city=boston -> absent"}));
}

// OPT has no nodes, only two empty derivations with the values 1 and 2. NAME opens marker -2 on
// its first word and reads it at the final node, both for its return value and for its slot. BIND
// adds 10 to what NUM returns.
const char kCalls[] = R"(
slot count word
next-marker -3
grammar TOP start=w
node w word label=fly succ=o
node o call label=OPT succ=e cmd=bind(0)
node e null,final cmd=return(var(0))
grammar OPT
empty 1
empty 2
grammar NAME start=n
node n word label=new succ=y cmd=marker(-2)
node y word label=york succ=e
node e null,final cmd=return(var(-2)) cmd=fill(word var(-2))
grammar NUM start=t
node t word label=three succ=e cmd=return(3)
node e null,final
grammar BIND start=s
node s null succ=c
node c call label=NUM succ=e cmd=bind(1) cmd=return(add(var(1) 10))
node e null,final
)";

TEST(NLParse, ACallOfAGrammarWithoutWordsIsPassedOncePerEmptyDerivation) {
  Interpreting f(kCalls);
  ASSERT_EQ(f.Run("fly"), 0);
  // The call of OPT consumes no word, so both phrases cover just "fly" and differ only in the
  // value bound from each empty derivation.
  EXPECT_EQ(Phrases(f, "TOP"), (std::vector<std::string>{"TOP 0-1 -> 1", "TOP 0-1 -> 2"}));
}

TEST(NLParse, AStringMarkerReturnsTheWordsItCovers) {
  Interpreting f(kCalls);
  ASSERT_EQ(f.Run("fly new york"), 0);
  // The marker opens at "new" and is read after "york", so its text is exactly those two words,
  // joined by a space.
  EXPECT_EQ(Phrases(f, "NAME"), (std::vector<std::string>{"NAME 1-3 word=new york -> new york"}));
}

TEST(NLParse, ABindPassesTheCalledGrammarsValueOn) {
  Interpreting f(kCalls);
  ASSERT_EQ(f.Run("three"), 0);
  // NUM comes first because the phrase of BIND is built from its value: 3 + 10 = 13.
  EXPECT_EQ(Phrases(f), (std::vector<std::string>{"NUM 0-1 -> 3", "BIND 0-1 -> 13"}));
}

TEST(NLParse, StatusesOfTheInterpretCall) {
  Interpreting f(kCities);
  ASSERT_EQ(f.Run("boston"), 0);
  // Kept to show that each failing call below leaves the previous interpretation as it was.
  const std::string before = f.Show();
  ASSERT_EQ(before, "{<city boston>} (1, 1)");
  EXPECT_EQ(f.Run("denver", "x"), 35);
  EXPECT_EQ(f.errors(), "NON-FATAL ERROR: MakeOneGrammarIndependent: Unknown grammar: \"x\"!\n");
  EXPECT_EQ(f.Show(), before);
  // The flags were left as they were: every grammar still independent.
  EXPECT_EQ(f.interpreter().grammar_flags(2) & kNLIndependentGrammar, kNLIndependentGrammar);
  NLResult *result = &f.result();
  // These calls go straight to the interpreter because the fixture always supplies its own
  // grammar, interpreter and result. A missing grammar, result or sentence gives 33; a missing
  // interpreter gives 118, with or without a top grammar.
  EXPECT_EQ(NLInterpret(nullptr, &f.interpreter(), "boston", nullptr, result), 33);
  EXPECT_EQ(NLInterpret(&f.grammar(), &f.interpreter(), "boston", nullptr, nullptr), 33);
  EXPECT_EQ(NLInterpret(&f.grammar(), &f.interpreter(), nullptr, nullptr, result), 33);
  EXPECT_EQ(NLInterpret(&f.grammar(), nullptr, "boston", nullptr, result), 118);
  EXPECT_EQ(NLInterpret(&f.grammar(), nullptr, "boston", "CITY", result), 118);
  EXPECT_EQ(f.Show(), before);
}

TEST(NLParse, OnlyTheTopGrammarFillsSlotsWhenNamed) {
  Interpreting f(kCities);
  // CITY still matches "boston", but with PAIR as the top grammar its fill does not count, so the
  // interpretation is empty.
  ASSERT_EQ(f.Run("boston", "PAIR"), 0);
  EXPECT_EQ(f.Show(), "{} (0, 0)");
  ASSERT_EQ(f.Run("boston", "CITY"), 0);
  EXPECT_EQ(f.Show(), "{<city boston>} (1, 1)");
}

TEST(NLParse, PauseWords) {
  // The accepted words either begin and end with "@", where a lone "@" does both, or contain
  // "-pau". The hyphen in front matters: "pau" and "pau-" are ordinary words.
  struct Case {
    const char *word;
    int pause;
  } cases[] = {{"@x@", 1}, {"@", 1}, {"@@", 1}, {"-pau-", 1}, {"-pau", 1}, {"sil-pau", 1},
               {"pau", 0}, {"@x", 0}, {"x@", 0}, {"", 0},     {"-pa", 0},  {"pau-", 0}};
  for (const Case &c : cases) EXPECT_EQ(NLIsPauseWord(c.word), c.pause) << c.word;
}

TEST(NLParse, AConsumingCallBeforeTheNullSuccessorsIsNotPassedWithoutInput) {
  // n's successors are the call of CITY (which needs a word) and the null node e.
  Interpreting f(R"(
slot city count
grammar TOP start=a
node a word label=to succ=c,e cmd=fill(count 1)
node c call label=CITY succ=e cmd=bind(0) cmd=fill(city var(0))
node e null,final
grammar CITY start=b
node b word label=boston succ=f cmd=return("boston")
node f null,final
)");
  ASSERT_EQ(f.Run("to"), 0);
  // Passing the call without input would add a second phrase over the same word, so the exact list
  // of one phrase is the point of this check.
  EXPECT_EQ(Phrases(f, "TOP"), (std::vector<std::string>{"TOP 0-1 count=1 -> absent"}));
  ASSERT_EQ(f.Run("to boston"), 0);
  EXPECT_EQ(Phrases(f, "TOP"),
            (std::vector<std::string>{"TOP 0-1 count=1 -> absent", "TOP 0-2 city=boston count=1 -> absent"}));
}

// k diamonds of null nodes after the word "go", ending in a final node.
std::string Ladder(int k) {
  std::string text = "slot count\ngrammar L start=w\nnode w word label=go succ=n0 cmd=fill(count 1)\n";
  for (int i = 0; i < k; ++i) {
    std::string n = "n" + std::to_string(i), next = "n" + std::to_string(i + 1);
    text += "node " + n + " null succ=" + n + "a," + n + "b\n";
    text += "node " + n + "a null succ=" + next + "\n";
    text += "node " + n + "b null succ=" + next + "\n";
  }
  text += "node n" + std::to_string(k) + " null,final\n";
  return text;
}

TEST(NLParse, RejoiningNullPathsAreWalkedOncePerCarriedState) {
  Interpreting f(Ladder(30));
  ASSERT_EQ(f.Run("go"), 0);
  // Both branches of a rung reach the next one carrying the same state, so the second arrival must
  // be dropped; following every path at 30 rungs would mean 2^30, over a billion.
  EXPECT_EQ(f.interpreter().MostEntriesOfOneNode(), 1);
  // One entry for the word node, three for each of the 30 rungs and one for the final node make
  // 92.
  EXPECT_EQ(f.interpreter().entered(), 1 + 3 * 30 + 1);
  EXPECT_EQ(f.Show(), "{<count 1>} (1, 1)");
}

TEST(NLParse, AVeryLongNullChainIsCutShortWithAMessage) {
  std::string text = "slot count\ngrammar L start=w\nnode w word label=go succ=n0 cmd=fill(count 1)\n";
  const int n = 100000;
  for (int i = 0; i < n; ++i) text += "node n" + std::to_string(i) + " null succ=n" + std::to_string(i + 1) + "\n";
  text += "node n" + std::to_string(n) + " null,final\n";
  Interpreting f(text);
  // Reaching the depth bound is not a failure of the call: the status stays 0, the message reports
  // it, and the phrase is lost because its final node is never reached.
  ASSERT_EQ(f.Run("go"), 0);
  EXPECT_NE(f.errors().find("too deep"), std::string::npos);
  EXPECT_EQ(f.Show(), "{} (0, 0)");
}

TEST(NLParse, ANullChainWithinTheBoundIsInterpreted) {
  std::string text = "slot count\ngrammar L start=w\nnode w word label=go succ=n0 cmd=fill(count 1)\n";
  // Together with the test above, this places the depth bound beyond a chain of 1500 null nodes
  // and short of one of 100000. Lowering it under 1500 would silently cost such grammars their
  // interpretations here.
  const int n = 1500;
  for (int i = 0; i < n; ++i) text += "node n" + std::to_string(i) + " null succ=n" + std::to_string(i + 1) + "\n";
  text += "node n" + std::to_string(n) + " null,final\n";
  Interpreting f(text);
  ASSERT_EQ(f.Run("go"), 0);
  EXPECT_EQ(f.errors(), "");
  EXPECT_EQ(f.Show(), "{<count 1>} (1, 1)");
}

}  // namespace
