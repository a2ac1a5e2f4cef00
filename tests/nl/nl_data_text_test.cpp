// Text forms of NL values: plain and readable, bounded buffers, the host's locale.
#include "nl/nl_data_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "nl/nl_accounts.h"
#include "nl/nl_data.h"
#include "support/capture.h"
#include "utilities/memory.h"

namespace {

// The builders and Owned both use this account name, so a value is freed under the account it was
// allocated from.
const char *const kAccount = kNLValueAccount;

// Frees its value when the scope ends, also when a failed check leaves the test early. Keep each
// one as a named local that outlives every use of the raw pointer.
struct Owned {
  explicit Owned(NLData *value) : value(value) {}
  ~Owned() { FreeNLData(value, kAccount, true); }
  NLData *value;
};

NLData *IntStructure() {
  NLData *s = NewNLEmptyStructure(kAccount);
  NLStructureAppend(s, "h", NewNLInt(10, kAccount), kAccount);
  NLStructureAppend(s, "m", NewNLInt(5, kAccount), kAccount);
  return s;
}

// The outer list takes the inner one over, so freeing the outer frees the whole tree. The string
// "x]" holds a bracket on purpose: the readable form must quote it, or it would read as the end of
// a structure.
NLData *NestedList() {
  NLData *inner = NewNLEmptyList(kAccount);
  NLListAppend(inner, NewNLString("x]", kAccount), kAccount);
  NLListAppend(inner, NewNLEmptyStructure(kAccount), kAccount);
  NLData *outer = NewNLEmptyList(kAccount);
  NLListAppend(outer, NewNLInt(-1, kAccount), kAccount);
  NLListAppend(outer, inner, kAccount);
  return outer;
}

// The '#' fill makes unwritten bytes visible in a failed comparison, and c_str() cuts the result
// at the first terminator. The size is passed on exactly as given, so a test chooses how many
// bytes, terminator included, the conversion may use.
std::string Form(const NLData *value, bool readable, int size = 256, int *status = nullptr) {
  std::string buffer(static_cast<std::size_t>(size), '#');
  int result = GetNLDataString(buffer.data(), size, value, readable);
  if (status != nullptr) *status = result;
  return buffer.c_str();
}

TEST(NLDataText, PlainAndReadableForms) {
  struct Case {
    NLData *value;
    const char *plain;
    const char *readable;
  };
  // Brackets and angle signs bring on quotes in the readable form; a space does not, nor does an
  // empty string. Floats keep six significant digits, so 123456789.0 becomes 1.23457e+08. The
  // smallest int is written as a subtraction because 2147483648 itself does not fit an int.
  const Case cases[] = {
      {NewNLInt(3, kAccount), "3", "3"},
      {NewNLInt(-2147483647 - 1, kAccount), "-2147483648", "-2147483648"},
      {NewNLFloat(2.5, kAccount), "2.5", "2.5"},
      {NewNLFloat(1e20, kAccount), "1e+20", "1e+20"},
      {NewNLFloat(0.1, kAccount), "0.1", "0.1"},
      {NewNLFloat(123456789.0, kAccount), "1.23457e+08", "1.23457e+08"},
      {NewNLString("new york", kAccount), "new york", "new york"},
      {NewNLString("a(b)", kAccount), "a(b)", "\"a(b)\""},
      {NewNLString("x>y", kAccount), "x>y", "\"x>y\""},
      {NewNLString("[", kAccount), "[", "\"[\""},
      {NewNLString("", kAccount), "", ""},
      {IntStructure(), "[(h 10) (m 5)]", "[(h 10) (m 5)]"},
      {NewNLEmptyStructure(kAccount), "[]", "[]"},
      {NewNLEmptyList(kAccount), "()", "()"},
      {NestedList(), "(-1 (x] []))", "(-1 (\"x]\" []))"},
  };
  for (const Case &c : cases) {
    Owned owned(c.value);
    EXPECT_EQ(Form(c.value, false), c.plain);
    EXPECT_EQ(Form(c.value, true), c.readable);
  }
}

TEST(NLDataText, ACommaDecimalLocaleChangesNothing) {
  const char *previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the next setlocale call may overwrite the string that the query
  // returned.
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
  char check[16];
  // A control: printf-style output must show "2,5" here, otherwise the two checks below would pass
  // without proving anything.
  std::snprintf(check, sizeof check, "%g", 2.5);
  Owned half(NewNLFloat(2.5, kAccount)), big(NewNLFloat(-1.5e-7, kAccount));
  std::string half_text = Form(half.value, false), big_text = Form(big.value, true);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_STREQ(check, "2,5") << "the locale does not use a decimal comma";
  EXPECT_EQ(half_text, "2.5");
  EXPECT_EQ(big_text, "-1.5e-07");
}

TEST(NLDataText, AnOverflowKeepsThePiecesThatFitted) {
  Owned structure(IntStructure());
  int status = 0;
  // "[(h 10) " is 8 characters; the next piece "(" needs a ninth and the terminator.
  EXPECT_EQ(Form(structure.value, false, 9, &status), "[(h 10) ");
  EXPECT_EQ(status, 21);
  // The full text has 14 characters, so 15 bytes are just enough; with 14 only the closing bracket
  // is lost.
  EXPECT_EQ(Form(structure.value, false, 15, &status), "[(h 10) (m 5)]");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Form(structure.value, false, 14, &status), "[(h 10) (m 5)");
  EXPECT_EQ(status, 21);
  Owned text(NewNLString("abcdef", kAccount));
  // A string is a single piece: "abcdef" needs 7 bytes with its terminator, so at 6 none of it is
  // kept.
  EXPECT_EQ(Form(text.value, false, 6, &status), "");
  EXPECT_EQ(status, 21);
}

TEST(NLDataText, CommandValuesHaveNoTextForm) {
  // Zeroed memory makes this a call with no arguments. It is freed through the list that takes it
  // over below, so it must not get an Owned of its own.
  NLData *call = static_cast<NLData *>(CALLOC(1, sizeof(NLData), kAccount));
  call->tag = kNLFunctionCall;
  NLData *list = NewNLEmptyList(kAccount);
  NLListAppend(list, NewNLInt(4, kAccount), kAccount);
  Owned owned_list(list);
  mivra_test::OutputCapture capture;
  int status = 0;
  std::string plain = Form(call, false, 64, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(plain, "");
  // Inside a list the failure passes up and leaves the buffer empty.
  NLListAppend(list, call, kAccount);
  // The 4 ahead of the call converts without trouble, so the empty result shows that earlier
  // output is dropped here, whereas an overflow keeps it.
  std::string nested = Form(list, false, 64, &status);
  capture.Stop();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(nested, "");
  EXPECT_NE(capture.err().find("GetNLDataString: Unexpected NL data type!"), std::string::npos);
}

}  // namespace
