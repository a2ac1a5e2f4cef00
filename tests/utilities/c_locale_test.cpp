// Integers and floats read as "%d" and "%f" read them, the same for every caller.
#include "utilities/c_locale.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

#include "support/float_scan_cases.h"

namespace {

// Reading stops at the first character that can't continue a decimal number, so 0x10 yields 0; a
// value outside the int range is refused, not clamped.
TEST(ScanIntC, ReadsTheLeadingIntOrRefusesTheText) {
  struct Case {
    const char *text;
    bool read;
    int value;  // when read
  };
  const Case cases[] = {
      {"42", true, 42},
      {" \t\n\v\f\r-7 and more", true, -7},
      {"+5", true, 5},
      {"0x10", true, 0},
      {"00012", true, 12},
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"-+1", false, 0},
      {"--1", false, 0},
      {"- 1", false, 0},
      {"x1", false, 0},
  };
  for (const Case &c : cases) {
    // The sentinel shows that a refused text leaves the caller's variable as it was.
    int value = 12345;
    EXPECT_EQ(ScanIntC(c.text, &value), c.read) << '"' << c.text << '"';
    EXPECT_EQ(value, c.read ? c.value : 12345) << '"' << c.text << '"';
  }
  int value = 12345;
  EXPECT_FALSE(ScanIntC(nullptr, &value));
  EXPECT_EQ(value, 12345);
}

TEST(ScanFloatC, ReadsWhatPercentFReadsAndNothingMore) {
  for (const mivra_test::FloatScanCase &c : mivra_test::kFloatScanCases) {
    SCOPED_TRACE(std::string("\"") + c.text + '"');
    float value = 12345.0f;
    // A refusal must leave both outputs untouched, so end starts as null and is expected to stay
    // null when no number is read.
    const char *end = nullptr;
    ASSERT_EQ(ScanFloatC(c.text, &value, &end), c.number);
    if (c.number) {
      EXPECT_TRUE(mivra_test::SameFloat(value, c.value)) << value;
      EXPECT_EQ(end, c.text + c.consumed);
    } else {
      EXPECT_EQ(value, 12345.0f);
      EXPECT_EQ(end, nullptr);
    }
  }
  EXPECT_FALSE(ScanFloatC(nullptr, nullptr));
}

TEST(ScanFloatC, AHostLocaleWithADecimalCommaChangesNothing) {
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string that the query
  // returned.
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
  float value = 0.0f;
  const char *end = nullptr;
  EXPECT_TRUE(ScanFloatC("2.5", &value, &end));
  EXPECT_EQ(value, 2.5f);
  // A named array gives the end pointer a known base: the comma stops the scan after one
  // character, so the value is 2 and end is text + 1.
  const char text[] = "2,5";
  EXPECT_TRUE(ScanFloatC(text, &value, &end));
  EXPECT_EQ(value, 2.0f);
  EXPECT_EQ(end, text + 1);
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
