// NL results: filling and clearing slots, interpretation strings, scores, copies.
#include "nl/nl_result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nl/nl_handles.h"
#include "nl/nl_result_slots.h"
#include "utilities/memory.h"

namespace {

using nl_test::Handle;

// The text, or "<status:text>" when the call failed.
std::string Shown(int status, const char *text) {
  // Folding the status into the string lets one comparison check both the status and what the call
  // left behind. A call that fails with 21 and empties the buffer shows as "<21:>", while leftover
  // filler would show after the colon.
  if (status == 0) return text;
  std::string shown = "<";
  shown += std::to_string(status);
  shown += ':';
  shown += text;
  shown += '>';
  return shown;
}

// Every test starts with a fresh result_, which TearDown frees. A test that frees result_ itself
// has to set it to null, or the same result would be freed twice.
class Result : public ::testing::Test {
 protected:
  void SetUp() override { result_ = NLInitializeResult(nullptr); }
  void TearDown() override { NLFreeResult(result_); }

  // A failed ASSERT in this helper or in FillInt ends only the helper, so the test body goes on
  // with the slot unfilled.
  void FillString(const char *slot, const char *text) {
    Handle value;
    NLSetValueToString(value, text);
    ASSERT_EQ(NLFillSlotWithValue(result_, slot, value), 0);
  }
  void FillInt(const char *slot, int integer) {
    Handle value;
    NLSetValueToInt(value, integer);
    ASSERT_EQ(NLFillSlotWithValue(result_, slot, value), 0);
  }
  // The '#' filler makes a call that writes nothing visible in the comparison. Reading through
  // c_str() stays in bounds even if the call writes no terminator, since std::string keeps one
  // after its last character. That is also why size 0 can be tried: the string is then empty and
  // reads as "".
  std::string Plain(int size = 256) {
    std::string buffer(static_cast<std::size_t>(size), '#');
    int status = NLGetInterpretationString(result_, buffer.data(), size);
    return Shown(status, buffer.c_str());
  }
  std::string Readable(int size = 256) {
    std::string buffer(static_cast<std::size_t>(size), '#');
    int status = NLGetReadableInterpretationString(result_, buffer.data(), size);
    return Shown(status, buffer.c_str());
  }

  NLResult *result_ = nullptr;
};

TEST_F(Result, InterpretationStrings) {
  EXPECT_EQ(Plain(), "{}");
  // With nothing filled the readable form is empty, while the plain form still has its braces.
  EXPECT_EQ(Readable(), "");
  FillString("city", "new york");
  FillInt("count", 3);
  // Two fills, yet one interpretation: the second slot joins the first instead of starting
  // another.
  EXPECT_EQ(NLGetNumberOfInterpretations(result_, nullptr), 1);
  EXPECT_EQ(Plain(), "{<city new york> <count 3>}");
  EXPECT_EQ(Readable(), "<city new york> <count 3>");
  // Exactly the room for the text and its terminator, then one less: emptied.
  EXPECT_EQ(Plain(28), "{<city new york> <count 3>}");
  // The plain text is 27 characters long: 15 for the city, 9 for the count, a space and two
  // braces. It needs 28 bytes, so 27 leave no room for the terminator.
  EXPECT_EQ(Plain(27), "<21:>");
  // Without the braces the text has 25 characters and needs 26 bytes, so this is again one short.
  EXPECT_EQ(Readable(25), "<21:>");
  EXPECT_EQ(Plain(0), "<21:>");
}

TEST_F(Result, ReadableFormQuotesBracketedText) {
  FillString("note", "a(b)");
  EXPECT_EQ(Plain(), "{<note a(b)>}");
  // Only the readable form adds quotes, and "new york" above got none, so a space alone doesn't
  // cause them.
  EXPECT_EQ(Readable(), "<note \"a(b)\">");
}

TEST_F(Result, FillingASlotAgainReplacesItsValue) {
  FillString("city", "boston");
  FillInt("count", 3);
  // The new city takes the place of the old one in front of count, so the number of slots stays 2.
  FillString("city", "denver");
  // Starting at -1 proves that the 0 checked below was written by the call.
  int status = -1;
  EXPECT_EQ(NLGetNumberOfFilledSlots(result_, &status), 2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Plain(), "{<city denver> <count 3>}");
}

TEST_F(Result, ClearingASlotKeepsTheOrderOfTheOthers) {
  FillInt("a", 1);
  FillInt("b", 2);
  FillInt("c", 3);
  EXPECT_EQ(NLClearSlot(result_, "b"), 0);
  EXPECT_EQ(Plain(), "{<a 1> <c 3>}");
  // Clearing a name that isn't filled counts as success and leaves the other two slots alone.
  EXPECT_EQ(NLClearSlot(result_, "zzz"), 0);
  EXPECT_EQ(NLGetNumberOfFilledSlots(result_, nullptr), 2);
  EXPECT_EQ(NLClearSlot(nullptr, "a"), 33);
  // A fresh result has had no slot filled at all, and clearing still returns 0; only the null
  // result above gives 33.
  NLResult *fresh = NLInitializeResult(nullptr);
  EXPECT_EQ(NLClearSlot(fresh, "a"), 0);
  NLFreeResult(fresh);
}

TEST_F(Result, SlotNameBufferBoundary) {
  FillInt("count", 3);
  char buffer[8];
  int type = -1;
  // "count" needs five characters and a terminator, so 6 is the smallest size that works and 5 is
  // refused below.
  EXPECT_EQ(NLGetIthSlotNameAndType(result_, 0, buffer, 6, &type), 0);
  EXPECT_STREQ(buffer, "count");
  EXPECT_EQ(type, 0);
  // The filler replaces the name left by the successful call, so the empty string checked next
  // must come from the failing one.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(NLGetIthSlotNameAndType(result_, 0, buffer, 5, &type), 21);
  EXPECT_STREQ(buffer, "");
  // One slot is filled, so 0 is the only valid index; the count itself and negative numbers both
  // give 36.
  EXPECT_EQ(NLGetIthSlotNameAndType(result_, 1, buffer, 8, &type), 36);
  EXPECT_EQ(NLGetIthSlotNameAndType(result_, -1, buffer, 8, &type), 36);
  // A null buffer is reported like one that is too small, even though the size given would be
  // enough.
  EXPECT_EQ(NLGetIthSlotNameAndType(result_, 0, nullptr, 8, &type), 21);
  EXPECT_EQ(NLGetIthSlotNameAndType(nullptr, 0, buffer, 8, &type), 33);
}

TEST_F(Result, ScoreIsPerfectForOnePhraseOverAllWords) {
  struct Case {
    int covered, phrases, total, perfect;
  };
  // Covering all five words with two phrases isn't perfect, nor is one phrase over four of five.
  // The last case has covered equal to total, but with no phrase it doesn't count either.
  const Case cases[] = {{5, 1, 5, 1}, {5, 2, 5, 0}, {4, 1, 5, 0}, {0, 0, 0, 0}};
  for (const Case &c : cases) {
    // The counters are set directly, so the score is tested without any parsing.
    result_->words_covered = c.covered;
    result_->phrases = c.phrases;
    result_->total_words = c.total;
    int status = -1;
    EXPECT_EQ(NLIsScorePerfect(result_, &status), c.perfect) << c.covered << " " << c.phrases;
    EXPECT_EQ(status, 0);
    int covered = -1, phrases = -1;
    EXPECT_EQ(NLGetInterpretationScore(result_, &covered, &phrases), 0);
    EXPECT_EQ(covered, c.covered);
    EXPECT_EQ(phrases, c.phrases);
  }
  // For a null result the return value 0 looks the same as "not perfect"; only the status tells
  // them apart.
  int status = -1;
  EXPECT_EQ(NLIsScorePerfect(nullptr, &status), 0);
  EXPECT_EQ(status, 33);
  EXPECT_EQ(NLGetInterpretationScore(nullptr, nullptr, nullptr), 33);
}

TEST_F(Result, ClearingKeepsTheTotalWords) {
  FillInt("count", 3);
  result_->words_covered = 4;
  result_->phrases = 1;
  result_->total_words = 4;
  NLClearResult(result_);
  // The total survives clearing, while the counters that belong to the interpretations go back to
  // 0.
  EXPECT_EQ(result_->total_words, 4);
  EXPECT_EQ(result_->words_covered, 0);
  EXPECT_EQ(result_->phrases, 0);
  EXPECT_EQ(NLGetNumberOfInterpretations(result_, nullptr), 0);
  EXPECT_EQ(Plain(), "{}");
  // There is nothing to check here except that a null result is accepted.
  NLClearResult(nullptr);
}

TEST_F(Result, ChoosingTheActiveInterpretation) {
  FillInt("count", 3);
  NLInterpretation *first = result_->interpretations;
  EXPECT_EQ(NLMakeIthInterpretationActive(result_, 1), 36);
  EXPECT_EQ(NLMakeIthInterpretationActive(result_, -1), 36);
  EXPECT_EQ(NLMakeIthInterpretationActive(nullptr, 0), 33);
  EXPECT_EQ(NLMakeIthInterpretationActive(result_, 0), 0);
  // active is a pointer into the interpretations array, not an index, so index 0 must give the
  // address of the first element.
  EXPECT_EQ(result_->active, first);
  int status = 0;
  EXPECT_EQ(NLGetNumberOfInterpretations(nullptr, &status), 0);
  EXPECT_EQ(status, 33);
  EXPECT_EQ(NLGetNumberOfFilledSlots(nullptr, &status), 0);
  EXPECT_EQ(status, 33);
}

// Two interpretations, the second active, built as interpretation assembly leaves them.
void AddSecondInterpretation(NLResult *result) {
  // The result must already hold exactly one interpretation, as the old size passed here says.
  // REALLOC may move the array, so both interpretations and active have to be set again from the
  // new address. The added element is uninitialized until it is assigned.
  NLInterpretation *grown =
      static_cast<NLInterpretation *>(REALLOC(result->interpretations, 2 * sizeof(NLInterpretation),
                                              "NL Interpretation Assembly Account", sizeof(NLInterpretation)));
  result->interpretations = grown;
  grown[1] = NLInterpretation{0, nullptr};
  result->num_interpretations = 2;
  result->active = grown + 1;
}

TEST_F(Result, CopiesAreIndependentAndKeepTheActiveIndex) {
  FillString("city", "boston");
  // The order matters: city is filled while the first interpretation is active, and count goes
  // into the second one, which this call makes active.
  AddSecondInterpretation(result_);
  FillInt("count", 2);
  result_->words_covered = 3;
  result_->phrases = 2;
  result_->total_words = 7;
  NLResult *copy = NLInitializeResult(nullptr);
  // The destination's own contents are released, not leaked (LeakSanitizer checks).
  Handle old;
  NLSetValueToString(old, "left over");
  NLFillSlotWithValue(copy, "old", old);
  NLResultCopy(result_, copy);
  EXPECT_EQ(copy->num_interpretations, 2);
  // The copy's active pointer must point into its own array at the same index, not into the
  // source's.
  EXPECT_EQ(copy->active, copy->interpretations + 1);
  EXPECT_EQ(copy->words_covered, 3);
  EXPECT_EQ(copy->phrases, 2);
  EXPECT_EQ(copy->total_words, 7);
  // The source is freed before the copy is read, so any storage shared by the two would show up as
  // a use of freed memory. Clearing the pointer afterwards keeps TearDown from freeing it again.
  NLFreeResult(result_);
  result_ = nullptr;
  char buffer[64];
  EXPECT_EQ(NLGetInterpretationString(copy, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "{<count 2>}");
  EXPECT_EQ(NLMakeIthInterpretationActive(copy, 0), 0);
  EXPECT_EQ(NLGetInterpretationString(copy, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "{<city boston>}");
  // Copying a result onto itself must not release the contents before they are read.
  NLResultCopy(copy, copy);
  EXPECT_EQ(NLGetInterpretationString(copy, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "{<city boston>}");
  NLFreeResult(copy);
}

TEST_F(Result, FillingRefusesAnEmptyHandle) {
  Handle empty;
  EXPECT_EQ(NLFillSlotWithValue(result_, "city", empty), 33);
  EXPECT_EQ(NLFillSlotWithValue(result_, "city", nullptr), 33);
  EXPECT_EQ(NLFillSlotWithValue(nullptr, "city", empty), 33);
  // A refused fill must not leave an empty interpretation behind.
  EXPECT_EQ(NLGetNumberOfInterpretations(result_, nullptr), 0);
}

}  // namespace
