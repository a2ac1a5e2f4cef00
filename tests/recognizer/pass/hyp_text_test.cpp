// The summary's forms of the recognised words and of the probability per frame.

#include "recognizer/pass/hyp_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HypothesisText, IsNormalisedForTheSummary) {
  // The five characters of -pau- become five spaces, so with its neighbours it gives seven; a
  // closed <...> vanishes, an unclosed one drops the rest of the text, and an apostrophe turns
  // into a plus.
  struct Case {
    const char *text;
    const char *normalised;
  } cases[] = {
      {" yes -pau- <noise>don't\tgo", " YES       DON+T GO"},
      {"stop <abc", "STOP "},
      {"<a>b<c>d", "BD"},
      {"x-pau--pau-y", "X          Y"},
      {"a\nb\rc", "A B C"},
      {"ALREADY 9", "ALREADY 9"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(NormalizeHypothesisText(c.text), c.normalised) << c.text;
  EXPECT_EQ("HYP:  " + NormalizeHypothesisText(" yes -pau- <noise>don't\tgo"), "HYP:   YES       DON+T GO");
  EXPECT_EQ(NormalizeHypothesisText(nullptr), "");
}

TEST(HypothesisText, ProbabilityPerFrameTruncatesTowardZero) {
  EXPECT_EQ(ProbabilityPerFrame(-12345, 10), -1234);
  // Without a positive frame count there is nothing to divide by, so the score comes back whole.
  EXPECT_EQ(ProbabilityPerFrame(-12345, 0), -12345);
  EXPECT_EQ(ProbabilityPerFrame(-12345, -3), -12345);
  EXPECT_EQ(ProbabilityPerFrame(12345, 10), 1234);
}

}  // namespace
