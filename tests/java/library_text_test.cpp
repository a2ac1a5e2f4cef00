// Library text to UTF-16: well-formed UTF-8 and modified UTF-8 sequences become their
// characters, any other byte its Latin-1 character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java/native/library_text.h"

namespace {

// The buffer has one unit more than there are bytes, so an empty string still gives the decoder a
// real pointer. The count check rests on UTF-16 never needing more units than the input has bytes:
// a four-byte sequence becomes two units, and a six-byte surrogate form also two.
std::u16string Decode(const std::string &bytes) {
  std::vector<char16_t> units(bytes.size() + 1, u'?');
  std::size_t count = trovik::DecodeLibraryText(bytes.data(), bytes.size(), units.data());
  EXPECT_LE(count, bytes.size());
  return std::u16string(units.data(), count);
}

struct Case {
  const char *what;
  std::string bytes;
  std::u16string expected;
};

class LibraryText : public ::testing::TestWithParam<Case> {};

TEST_P(LibraryText, Decodes) { EXPECT_EQ(Decode(GetParam().bytes), GetParam().expected); }

// The overlong cases hold bytes that plain bit arithmetic would turn into ASCII: C1 81 would give
// 0x41, yet two Latin-1 characters are expected. C0 80 is the exception, read as a NUL. Its
// literal is split before "b" because a hex escape would swallow that letter, and its expected
// string has an explicit length because a NUL would otherwise end it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryText,
    ::testing::Values(
        Case{"empty", "", u""}, Case{"ascii", "rec.Pruning", u"rec.Pruning"},
        Case{"two-byte", "z\xC3\xBCrich", u"z\u00FCrich"}, Case{"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        Case{"four-byte", "\xF0\x9D\x84\x9E", u"\U0001D11E"},
        Case{"surrogate forms", "\xED\xA0\xB4\xED\xB4\x9E", u"\U0001D11E"},
        Case{"modified nul", std::string("a\xC0\x80" "b"), std::u16string(u"a\0b", 3)},
        Case{"latin-1 byte", "caf\xE9", u"caf\u00E9"}, Case{"latin-1 before ascii", "\xE9t\xE9", u"\u00E9t\u00E9"},
        Case{"overlong two-byte", "\xC1\x81", u"\u00C1\u0081"},
        Case{"overlong three-byte", "\xE0\x80\xAF", u"\u00E0\u0080\u00AF"},
        Case{"overlong four-byte", "\xF0\x80\x80\x80", u"\u00F0\u0080\u0080\u0080"},
        Case{"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
        Case{"truncated at the end", "x\xE2\x82", u"x\u00E2\u0082"},
        Case{"broken by ascii", "\xE2x\xAC", u"\u00E2x\u00AC"},
        Case{"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"}),
    [](const ::testing::TestParamInfo<Case> &info) {
      // Test names may not contain spaces or hyphens, so "two-byte" becomes "two_byte". The cast
      // keeps a negative char away from isalnum, whose behaviour is undefined for it.
      std::string name;
      for (const char *c = info.param.what; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// No single byte is a whole sequence above ASCII, so each stands for itself.
TEST(LibraryText, EverySingleByteIsItsOwnCharacter) {
  for (int byte = 1; byte < 256; ++byte) {
    std::u16string decoded = Decode(std::string(1, static_cast<char>(byte)));
    ASSERT_EQ(decoded.size(), 1u) << byte;
    EXPECT_EQ(decoded[0], static_cast<char16_t>(byte)) << byte;
  }
}

}  // namespace
