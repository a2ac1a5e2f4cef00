// Integers read as "%d" reads them, the same for every caller that reads settings.
#include "utilities/c_locale.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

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
    int value = 12345;
    EXPECT_EQ(ScanIntC(c.text, &value), c.read) << '"' << c.text << '"';
    EXPECT_EQ(value, c.read ? c.value : 12345) << '"' << c.text << '"';
  }
  int value = 12345;
  EXPECT_FALSE(ScanIntC(nullptr, &value));
  EXPECT_EQ(value, 12345);
}

}  // namespace
