// Word grammar items: fields, order, equality, copies and the one-line text form.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "lexicon/word-grammar/word_grammar_info.h"
#include "support/capture.h"

using mivra_test::OutputCapture;

namespace {

// The fields stand in the order of the text line. A null text means missing, which is not the same
// as an empty one. The pointers are borrowed, here from string literals.
struct Item {
  const char *name;
  const char *pron;
  double probability;
  const char *nl;
};

// Passes nulls and empty texts straight to the setters, so each field ends up as the table row
// says and no default remains. The caller deletes the item.
WordGrammarInfo *Make(const Item &i) {
  WordGrammarInfo *item = WGINew(i.name);
  WGISetPronunciation(item, i.pron);
  WGISetProbability(item, i.probability);
  WGISetNLCommand(item, i.nl);
  return item;
}

std::string Line(const WordGrammarInfo *item) {
  char buffer[512];
  return WGIConvertToString(item, buffer, sizeof buffer) ? buffer : "<failed>";
}

TEST(WordGrammarInfo, DefaultsAndSetters) {
  WordGrammarInfo *item = WGINew("hello");
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(WGIGetName(item), "hello");
  EXPECT_EQ(WGIGetPronunciation(item), nullptr);
  EXPECT_EQ(WGIGetNLCommand(item), nullptr);
  EXPECT_EQ(WGIGetProbability(item), 1.0);
  WGISetPronunciation(item, "h eh l ow");
  WGISetNLCommand(item, "greet");
  WGISetProbability(item, 0.25);
  EXPECT_STREQ(WGIGetPronunciation(item), "h eh l ow");
  EXPECT_STREQ(WGIGetNLCommand(item), "greet");
  EXPECT_EQ(WGIGetProbability(item), 0.25);
  // Setting null takes the command away again, back to the state of a new item.
  WGISetNLCommand(item, nullptr);
  EXPECT_EQ(WGIGetNLCommand(item), nullptr);
  WGIDelete(item);

  // Null items are tolerated: the getters give null or 0.0. The setter call below has no
  // expectation of its own and only has to return.
  EXPECT_EQ(WGIGetName(nullptr), nullptr);
  EXPECT_EQ(WGIGetProbability(nullptr), 0.0);
  WGISetProbability(nullptr, 2.0);
}

TEST(WordGrammarInfo, NamesMayHoldTabsButNoBlank) {
  WordGrammarInfo *tab = WGINew("a\tb");
  ASSERT_NE(tab, nullptr);
  WGIDelete(tab);
  // A missing name is allowed and yields a nameless item, while a refused name yields no item at
  // all.
  WordGrammarInfo *unnamed = WGINew(nullptr);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(WGIGetName(unnamed), nullptr);
  WGIDelete(unnamed);
  OutputCapture capture;
  EXPECT_EQ(WGINew("a b"), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("A WordGrammarInfo name may not contain white space\n"), std::string::npos);
}

TEST(WordGrammarInfo, CompareOrdersByUnsignedBytesWithMissingNamesFirst) {
  std::vector<WordGrammarInfo *> items = {WGINew("b"), WGINew("\xC3\xA9"), WGINew(nullptr), WGINew("a"),
                                          WGINew("B"), WGINew(nullptr)};
  // qsort hands over addresses of array elements, so WGICompare receives pointers to item
  // pointers. The direct calls below pass &items[k] for the same reason.
  std::qsort(items.data(), items.size(), sizeof(WordGrammarInfo *), WGICompare);
  std::vector<std::string> names;
  for (WordGrammarInfo *item : items) names.push_back(WGIGetName(item) ? WGIGetName(item) : "<none>");
  // The bytes decide: "B" is 66, "a" 97, "b" 98, and the accented letter starts with 0xC3, which
  // is 195 unsigned. Read as a signed char it would be negative and sort before "B".
  EXPECT_EQ(names, (std::vector<std::string>{"<none>", "<none>", "B", "a", "b", "\xC3\xA9"}));
  // Two missing names tie. qsort promises no order for ties, so nothing here depends on which of
  // the two came first.
  EXPECT_EQ(WGICompare(&items[0], &items[1]), 0);
  EXPECT_LT(WGICompare(&items[1], &items[2]), 0);
  EXPECT_GT(WGICompare(&items[4], &items[3]), 0);
  for (WordGrammarInfo *item : items) WGIDelete(item);
}

TEST(WordGrammarInfo, EqualityCopyAndClone) {
  WordGrammarInfo *a = Make({"w", "p", 0.5, "nl"});
  WordGrammarInfo *b = Make({"w", "p", 0.5, "nl"});
  EXPECT_EQ(WGIIsEqualTo(a, b), 1);
  // Each row departs from the first item in one field. 0.5000001 would print as 0.500000, so
  // equality has to compare the stored doubles and not the text form. The last row keeps an empty
  // pronunciation apart from both "p" and a missing one.
  const Item differing[] = {{"x", "p", 0.5, "nl"}, {"w", nullptr, 0.5, "nl"}, {"w", "p", 0.5000001, "nl"},
                            {"w", "p", 0.5, nullptr}, {"w", "", 0.5, "nl"}};
  for (const Item &d : differing) {
    WordGrammarInfo *other = Make(d);
    EXPECT_EQ(WGIIsEqualTo(a, other), 0);
    // A copy makes the two equal again, with texts of its own.
    WGICopy(other, a);
    EXPECT_EQ(WGIIsEqualTo(a, other), 1);
    // Equal content at another address shows that the name was duplicated, so both items can be
    // deleted independently.
    EXPECT_NE(WGIGetName(other), WGIGetName(a));
    WGIDelete(other);
  }
  // Two nulls count as equal, a null and an item do not.
  EXPECT_EQ(WGIIsEqualTo(nullptr, nullptr), 1);
  EXPECT_EQ(WGIIsEqualTo(a, nullptr), 0);
  WordGrammarInfo *clone = WGIClone(a);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(WGIIsEqualTo(a, clone), 1);
  EXPECT_NE(WGIGetPronunciation(clone), WGIGetPronunciation(a));
  for (WordGrammarInfo *item : {a, b, clone}) WGIDelete(item);
}

TEST(WordGrammarInfo, TextFormRoundTrips) {
  // Quotes go around a field that is empty or holds a blank, tab, line feed or carriage return. A
  // double quote or backslash is escaped with a backslash in either form, and does not cause
  // quoting by itself: a"b is written as a\"b without outer quotes. An unquoted empty field would
  // vanish from the line, hence the pair of quotes.
  struct Case {
    Item item;
    const char *line;
  } cases[] = {
      {{"hello", "h eh l ow", 0.5, nullptr}, "hello \"h eh l ow\" 0.500000 <NULL>"},
      {{"q", "a\"b", 1.0, nullptr}, "q a\\\"b 1.000000 <NULL>"},
      {{"e", "", 0.125, "x"}, "e \"\" 0.125000 x"},
      {{nullptr, nullptr, 0.0, nullptr}, "<NULL> <NULL> 0.000000 <NULL>"},
      {{"back\\slash", "s \\ t", 2.5, "say \"hi\" now"}, "back\\\\slash \"s \\\\ t\" 2.500000 \"say \\\"hi\\\" now\""},
      // Tabs and line feeds would end an unquoted field when read back.
      {{"tab\there", "p", -1.0, "line\nfeed"}, "\"tab\there\" p -1.000000 \"line\nfeed\""},
      {{"tiny", "p", 1e-7, ""}, "tiny p 0.000000 \"\""},
      {{"cr", "p\r", 1.0, nullptr}, "cr \"p\r\" 1.000000 <NULL>"},
  };
  for (const Case &c : cases) {
    WordGrammarInfo *item = Make(c.item);
    EXPECT_EQ(Line(item), c.line);
    // The target starts with an old name and a stale command, so a field that parsing fails to
    // overwrite shows up as a difference. A line ending in <NULL> has to remove the stale command.
    WordGrammarInfo *parsed = WGINew("old");
    WGISetNLCommand(parsed, "stale");
    ASSERT_EQ(WGISetFromString(parsed, c.line), 1) << c.line;
    if (c.item.probability == 1e-7) {
      WGISetProbability(item, 0.0);  // six decimals
    }
    EXPECT_EQ(WGIIsEqualTo(item, parsed), 1) << c.line << " -> " << Line(parsed);
    WGIDelete(item);
    WGIDelete(parsed);
  }
}

TEST(WordGrammarInfo, ParsingDetails) {
  // Text that runs out early is still accepted. The fields not reached become empty texts, not
  // missing ones, and a probability not reached becomes 0, so "w" alone gives an empty
  // pronunciation and an empty command.
  struct Case {
    const char *text;
    Item expected;
  } cases[] = {
      // Quoted fields may hold blanks, tabs and line feeds; a quoted <NULL> is also missing.
      {"  a\t\"p q\n r\"   0.75 \"<NULL>\"", {"a", "p q\n r", 0.75, nullptr}},
      // An unquoted field ends at a double quote, which is consumed.
      {"ab\"cd 0.5 n", {"ab", "cd", 0.5, "n"}},
      // No number: probability 0, and the next field is read from there.
      {"w p nl", {"w", "p", 0.0, "nl"}},
      // Out of range: nothing consumed.
      {"w p 1e999", {"w", "p", 0.0, "1e999"}},
      {"w", {"w", "", 0.0, ""}},
      {"w p 3", {"w", "p", 3.0, ""}},
  };
  for (const Case &c : cases) {
    WordGrammarInfo *item = WGINew(nullptr);
    ASSERT_EQ(WGISetFromString(item, c.text), 1) << c.text;
    WordGrammarInfo *expected = Make(c.expected);
    EXPECT_EQ(WGIIsEqualTo(item, expected), 1) << c.text << " -> " << Line(item);
    WGIDelete(item);
    WGIDelete(expected);
  }
}

TEST(WordGrammarInfo, MalformedTextsLeaveTheItemUnchanged) {
  WordGrammarInfo *item = Make({"keep", "k iy p", 0.5, "nl"});
  WordGrammarInfo *before = WGIClone(item);
  OutputCapture capture;
  // A backslash may be followed only by another backslash or a double quote; "\b" and, inside
  // quotes, "\x" are both errors.
  EXPECT_EQ(WGISetFromString(item, "a\\b p 1 n"), 0);
  EXPECT_EQ(WGISetFromString(item, "w \"p\\x\" 1 n"), 0);
  // This text splits into fields without trouble and fails only because the name holds a blank.
  // Nothing may be stored before that is known.
  EXPECT_EQ(WGISetFromString(item, "\"a b\" p 1 n"), 0);
  EXPECT_EQ(WGISetFromString(item, nullptr), 0);
  EXPECT_EQ(WGISetFromString(nullptr, "a p 1 n"), 0);
  capture.Stop();
  // Comparing with a clone taken beforehand covers all fields at once, so a partly applied line
  // would be noticed whichever field it touched.
  EXPECT_EQ(WGIIsEqualTo(item, before), 1);
  EXPECT_NE(capture.err().find("missing backslash or double-quote after a backslash\n"), std::string::npos);
  EXPECT_NE(capture.err().find("A WordGrammarInfo name may not contain white space\n"), std::string::npos);
  EXPECT_NE(capture.err().find("Failed assertion \"((void *)0) != string\" in word-grammar\\src\\word-grammar-info:"),
            std::string::npos);
  WGIDelete(item);
  WGIDelete(before);
}

TEST(WordGrammarInfo, ConvertNeedsRoomForEveryFieldAndTheTerminator) {
  WordGrammarInfo *item = Make({"hi", "h", 0.5, "command"});
  const std::string line = "hi h 0.500000 command";
  std::vector<char> buffer(64, 'x');
  // The line has 21 characters, so 22 bytes are the smallest size that works. Every size from 1 to
  // 21 must fail in the loop below.
  ASSERT_EQ(WGIConvertToString(item, buffer.data(), static_cast<int>(line.size() + 1)), 1);
  EXPECT_EQ(std::string(buffer.data()), line);
  for (int size = 1; size <= static_cast<int>(line.size()); ++size) {
    // The refill makes the byte just past the stated size a sentinel. The vector holds 64 bytes,
    // so reading that byte stays within it.
    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_EQ(WGIConvertToString(item, buffer.data(), size), 0) << size;
    // A refused conversion leaves an empty string and no half-written line.
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[size], 'x') << "wrote past the size " << size;
  }
  // A missing text that does not fit is refused too, rather than cut into another text.
  WGISetNLCommand(item, nullptr);
  // "hi h 0.500000 <NULL>" has 20 characters, so 20 bytes lack room for the terminator and 21 are
  // enough.
  EXPECT_EQ(WGIConvertToString(item, buffer.data(), 20), 0);
  EXPECT_EQ(WGIConvertToString(item, buffer.data(), 21), 1);
  EXPECT_STREQ(buffer.data(), "hi h 0.500000 <NULL>");

  OutputCapture capture;
  EXPECT_EQ(WGIConvertToString(item, nullptr, 10), 0);
  EXPECT_EQ(WGIConvertToString(item, buffer.data(), 0), 0);
  EXPECT_EQ(WGIConvertToString(nullptr, buffer.data(), 10), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Failed assertion \"((void *)0) != buffer\""), std::string::npos);
  EXPECT_NE(capture.err().find("Failed assertion \"0 < buffer_size\""), std::string::npos);
  WGIDelete(item);
}

TEST(WordGrammarInfo, FieldWritingAndScanning) {
  char buffer[16];
  // The result counts the characters written, including the two quotes but not a terminator.
  EXPECT_EQ(StringPrintToBuffer("a b", buffer, 16), 5);
  EXPECT_EQ(std::string(buffer, 5), "\"a b\"");
  // Three characters in three bytes are refused, as one more is required for the terminator.
  EXPECT_EQ(StringPrintToBuffer("abc", buffer, 3), 0);
  EXPECT_EQ(StringPrintToBuffer("abc", buffer, 4), 3);
  char out[32];
  // The count covers the input consumed: two blanks, both quotes and seven characters between them
  // make 10 here, although only five are stored because the double backslash becomes one.
  EXPECT_EQ(StringScanString("  \"x \\\\ y\" rest", out), 10);
  EXPECT_STREQ(out, "x \\ y");
  // The scan stops before the blank and leaves it for the next field.
  EXPECT_EQ(StringScanString("plain rest", out), 5);
  EXPECT_STREQ(out, "plain");
  // A missing closing quote is accepted and the field runs to the end: the opening quote plus 15
  // characters give 16.
  EXPECT_EQ(StringScanString("\"open to the end", out), 16);
  EXPECT_STREQ(out, "open to the end");
}

TEST(WordGrammarInfo, ProbabilitiesIgnoreTheProcessLocale) {
  // The name is copied into a string because later setlocale calls may overwrite the returned
  // buffer.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // The two spellings are tried because systems name the locale differently. A failed setlocale
  // changes nothing, so the skip needs no restore.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no comma-decimal locale installed";
  }
  WordGrammarInfo *item = Make({"w", "p", 0.75, nullptr});
  const std::string line = Line(item);
  WordGrammarInfo *parsed = WGINew(nullptr);
  const int ok = WGISetFromString(parsed, "w p 0.25 <NULL>");
  // The locale goes back before the first check, since a failed ASSERT would return early and
  // leave the comma setting to later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  // Formatting by the process locale would give "0,750000" here, and parsing by it would stop
  // "0.25" at the point.
  EXPECT_EQ(line, "w p 0.750000 <NULL>");
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(WGIGetProbability(parsed), 0.25);
  EXPECT_EQ(WGIGetNLCommand(parsed), nullptr);
  WGIDelete(item);
  WGIDelete(parsed);
}

}  // namespace
