#pragma once
// What "%f" makes of number texts in the "C" locale: the one table that every reader sharing the
// float scanner is checked against. Hexadecimal forms take no sign or word after "0x"; a text
// that "%f" converts nothing of is no number at all.

#include <cmath>
#include <limits>

namespace mivra_test {

struct FloatScanCase {
  const char *text;
  bool number;   // "%f" converts something
  float value;   // when it does (NaN: any NaN)
  int consumed;  // characters "%f" takes, leading blanks included
};

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline constexpr FloatScanCase kFloatScanCases[] = {
    {"0x-1", false, 0, 0},
    {"+0x-1", false, 0, 0},
    {"-0x-1", false, 0, 0},
    {"0X-1.8p1", false, 0, 0},
    {"0xnan", false, 0, 0},
    {"0xinf", false, 0, 0},
    {"0x", false, 0, 0},
    {"-0x", false, 0, 0},
    {"0x+1", false, 0, 0},
    {"0x1p3", true, 8.0f, 5},
    {"-0x1.8p1", true, -3.0f, 8},
    {"0X1.8P+1", true, 3.0f, 8},
    {"1e5", true, 1e5f, 3},
    {"inf", true, kInf, 3},
    {"-Infinity", true, -kInf, 9},
    {"nan", true, kNaN, 3},
    {"1e-50", true, 0.0f, 5},
    {" \t-.25", true, -0.25f, 6},
    {"+7.", true, 7.0f, 3},
    {"1,5", true, 1.0f, 1},
    {".", false, 0, 0},
    {"", false, 0, 0},
    {"+-1", false, 0, 0},
    {"x1", false, 0, 0},
};

inline bool SameFloat(float a, float b) { return std::isnan(b) ? std::isnan(a) : a == b && std::signbit(a) == std::signbit(b); }

}  // namespace mivra_test
