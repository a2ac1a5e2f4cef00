/*
 * Exercises C-style helpers: null-terminated string arrays, in-place text edits, bounded copies,
 * random fractions, pointer lists, time values, package identifiers and version constants. Many of
 * the helpers signal refusal by returning null, 0 or -1, so the tests check that value and then
 * that the caller's data is still intact. Adding to a string array returns the array to use from
 * then on, while a list keeps its own address and grows the items inside it. Where a message is
 * expected, the OutputCapture is stopped before its text is compared.
 */
#include "utilities/string_utils.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/mivra.h"
#include "support/capture.h"
#include "utilities/messages.h"
#include "utilities/version.h"

using mivra_test::OutputCapture;

namespace {

// Copies the strings up to the terminating null pointer, so that a whole array can be compared in
// one expectation. A null array gives an empty vector.
std::vector<std::string> Contents(char **array) {
  std::vector<std::string> out;
  for (int i = 0; array && array[i]; ++i) out.push_back(array[i]);
  return out;
}

// ---- String arrays ----

TEST(StringArray, NewIsEmpty) {
  char **a = StringArrayNew();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], nullptr);
  EXPECT_EQ(StringArrayCount(a), 0);
  // Null counts as -1, which sets it apart from an empty array with its count of 0.
  EXPECT_EQ(StringArrayCount(nullptr), -1);
  StringArrayFree(a);
  StringArrayFree(nullptr);
}

TEST(StringArray, InsertPlacesACopyAndMovesLaterStringsUp) {
  char **a = StringArrayNew();
  // The returned pointer replaces a, since an insertion hands back the array to use from here on.
  a = StringArrayAppend("b", a);
  ASSERT_NE(a, nullptr);
  char text[] = "x";
  a = StringArrayInsert(text, a, 0);
  ASSERT_NE(a, nullptr);
  text[0] = 'y';  // the array holds its own copy
  EXPECT_EQ(Contents(a), (std::vector<std::string>{"x", "b"}));
  a = StringArrayInsert("m", a, 1);
  a = StringArrayInsert("z", a, 3);  // at the count: appended
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Contents(a), (std::vector<std::string>{"x", "m", "b", "z"}));
  EXPECT_EQ(StringArrayCount(a), 4);
  StringArrayFree(a);
}

TEST(StringArray, RefusedInsertLeavesTheArrayValid) {
  char **a = StringArrayAppend("b", StringArrayNew());
  ASSERT_NE(a, nullptr);
  // With one string stored, positions 0 and 1 are valid and 2 is the first one refused. The
  // results are not assigned to a: null would lose the array, which is still needed below and must
  // be freed.
  EXPECT_EQ(StringArrayInsert("x", a, 2), nullptr);
  EXPECT_EQ(StringArrayInsert("x", a, -1), nullptr);
  EXPECT_EQ(StringArrayInsert(nullptr, a, 0), nullptr);
  EXPECT_EQ(StringArrayInsert("x", nullptr, 0), nullptr);
  EXPECT_EQ(StringArrayAppend("x", nullptr), nullptr);
  EXPECT_EQ(Contents(a), (std::vector<std::string>{"b"}));
  StringArrayFree(a);
}

TEST(StringArray, FreeContentsKeepsTheArray) {
  char **a = StringArrayAppend("two", StringArrayAppend("one", StringArrayNew()));
  ASSERT_EQ(StringArrayCount(a), 2);
  // Releases the strings but not the array itself. The used slots become null, so the same array
  // can be filled again, as the append below does.
  StringArrayFreeContents(a);
  EXPECT_EQ(a[0], nullptr);
  EXPECT_EQ(a[1], nullptr);
  EXPECT_EQ(StringArrayCount(a), 0);
  a = StringArrayAppend("again", a);
  EXPECT_EQ(Contents(a), (std::vector<std::string>{"again"}));
  StringArrayFree(a);
  StringArrayFreeContents(nullptr);
}

// ---- String helpers ----

TEST(StringHelpers, LowerCaseFoldsAsciiLettersOnly) {
  // The characters @ and [ sit directly before A and after Z, so they catch a range that is off by
  // one. The byte C4 is outside ASCII and must stay as it is. The Q after it is no hexadecimal
  // digit and therefore ends the escape; a letter from A to F would become part of it.
  char text[] = "AbZ-az[@\xC4Q";
  string_to_lower(text);
  EXPECT_STREQ(text, "abz-az[@\xC4q");
  string_to_lower(nullptr);
}

// Reduces a comparison result to -1, 0 or 1, so that the cases depend on its sign and not on its
// size.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(StringHelpers, CompareIgnoringCase) {
  struct Case {
    const char *a;
    const char *b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0}, {"Rec.Pruning", "rec.pruning", 0}, {"abc", "abd", -1}, {"ABD", "abc", 1},
      {"ab", "abc", -1}, {"abc", "AB", 1},   {"", "", 0},          {"", "a", -1},
      // '[' lies between 'Z' and 'a': folding must happen on both sides before comparing
      {"[", "A", -1},    {"a", "[", 1},
      {nullptr, nullptr, 0}, {nullptr, "", -1}, {"", nullptr, 1},
  };
  // Null sorts below the empty string and equals another null, so the order covers missing text
  // too.
  for (const Case &c : cases) {
    EXPECT_EQ(Sign(string_compare_nocase(c.a, c.b)), c.sign)
        << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
  }
}

TEST(StringHelpers, FindFirstAndLastSubstring) {
  const char *text = "a.b.c";
  // The two searches take their arguments in opposite order: find_substring wants the needle
  // first, find_last_substring the text first. Both are character pointers, so a swapped call
  // still compiles.
  EXPECT_EQ(find_substring(".", text), text + 1);
  EXPECT_EQ(find_last_substring(text, "."), text + 3);
  EXPECT_EQ(find_last_substring(text, "a.b.c"), text);
  EXPECT_EQ(find_last_substring(text, "a.b.c."), nullptr);  // longer needle
  EXPECT_EQ(find_last_substring(text, "x"), nullptr);
  EXPECT_EQ(find_substring("x", text), nullptr);
  const char *overlap = "aaaa";
  // Matches may overlap. In aaaa the needle aa starts at 0, 1 and 2, so the last match is at 2 and
  // the first at 0.
  EXPECT_EQ(find_last_substring(overlap, "aa"), overlap + 2);
  EXPECT_EQ(find_substring("aa", overlap), overlap);
  EXPECT_EQ(find_substring(nullptr, text), nullptr);
  EXPECT_EQ(find_substring(".", static_cast<const char *>(nullptr)), nullptr);
  EXPECT_EQ(find_last_substring(static_cast<const char *>(nullptr), "."), nullptr);
  char writable[] = "x=y=z";
  // A writable text gives back a writable pointer into it. Ending the string at offset 3 of x=y=z
  // leaves x=y.
  char *last = find_last_substring(writable, "=");
  ASSERT_EQ(last, writable + 3);
  *last = '\0';
  EXPECT_STREQ(writable, "x=y");
}

TEST(StringHelpers, TrimBlanks) {
  struct Case {
    const char *in;
    const char *leading;
    const char *trailing;
    const char *both;
  } cases[] = {
      {"  a b \t\n", "a b \t\n", "  a b", "a b"},
      {"\t\nx", "x", "\t\nx", "x"},
      {"x", "x", "x", "x"},
      {" \t\n ", "", "", ""},
      {"", "", "", ""},
      {"\rx\r", "\rx\r", "\rx\r", "\rx\r"},  // carriage returns are not blanks here
  };
  for (const Case &c : cases) {
    // The functions edit their argument in place, so each gets its own copy of the input. They
    // write through data() and do not change the size the std::string holds, which is why c_str()
    // is compared and not the string object.
    std::string a = c.in, b = c.in, d = c.in;
    trim_leading_blanks(a.data());
    EXPECT_STREQ(a.c_str(), c.leading) << "'" << c.in << "'";
    EXPECT_EQ(trim_trailing_blanks(b.data()), b.data());
    EXPECT_STREQ(b.c_str(), c.trailing) << "'" << c.in << "'";
    trim_blanks(d.data());
    EXPECT_STREQ(d.c_str(), c.both) << "'" << c.in << "'";
  }
  trim_blanks(nullptr);
  EXPECT_EQ(trim_trailing_blanks(nullptr), nullptr);
}

TEST(StringHelpers, TokenizeInPlace) {
  char text[] = "  ab\tc";
  char *position = nullptr;
  // The first call passes the text, and later calls pass null and continue from position. The two
  // leading blanks are skipped, so the token begins at offset 2 of the text itself and not in a
  // copy.
  char *t1 = tokenize_string(text, " \t", &position);
  ASSERT_NE(t1, nullptr);
  EXPECT_STREQ(t1, "ab");
  EXPECT_EQ(t1, text + 2);  // ended in place
  char *t2 = tokenize_string(nullptr, " \t", &position);
  ASSERT_NE(t2, nullptr);
  EXPECT_STREQ(t2, "c");
  EXPECT_EQ(tokenize_string(nullptr, " \t", &position), nullptr);
  // Once the text is used up, asking again still gives null.
  EXPECT_EQ(tokenize_string(nullptr, " \t", &position), nullptr);

  char only_separators[] = " \t ";
  EXPECT_EQ(tokenize_string(only_separators, " \t", &position), nullptr);
  char empty[] = "";
  EXPECT_EQ(tokenize_string(empty, " ", &position), nullptr);
}

TEST(StringHelpers, TokenizationsRunSideBySide) {
  char first[] = "a,b,,c";
  char second[] = "1 2";
  char *p1 = nullptr, *p2 = nullptr;
  std::vector<std::string> seen;
  char *t = tokenize_string(first, ",", &p1);
  seen.push_back(t);
  seen.push_back(tokenize_string(second, " ", &p2));
  // The two scans alternate, each keeping its place in its own pointer. The empty field in a,b,,c
  // is skipped, so the first text gives a, b and c. The second gives 1 and 2 and is used up by the
  // third round, which is recorded as a dash.
  while ((t = tokenize_string(nullptr, ",", &p1)) != nullptr) {
    seen.push_back(t);
    char *u = tokenize_string(nullptr, " ", &p2);
    seen.push_back(u ? u : "-");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "1", "b", "2", "c", "-"}));
  // A separator can change between calls: the rest of a line after the first token.
  char line[] = "name  value with blanks";
  char *p = nullptr;
  EXPECT_STREQ(tokenize_string(line, " ", &p), "name");
  // The first call ended its token at the first of the two blanks and went no further. With
  // newline as the separator, the second blank is ordinary text and stays at the front of the
  // rest.
  EXPECT_STREQ(tokenize_string(nullptr, "\n", &p), " value with blanks");
  EXPECT_EQ(tokenize_string(nullptr, " ", nullptr), nullptr);
}

TEST(StringNCopyTest, CopiesAtMostSizeMinusOne) {
  struct Case {
    const char *source;
    int size;
    const char *expected;
    int result;
  } cases[] = {
      {"abcdef", 4, "abc", 3}, {"abc", 4, "abc", 3}, {"abc", 100, "abc", 3},
      {"abc", 1, "", 0},       {"", 5, "", 0},       {nullptr, 5, "", 0},
  };
  for (const Case &c : cases) {
    char buffer[8];
    // The filler makes stray writes visible. For abcdef with size 4, the text abc and its
    // terminator take bytes 0 to 3, and bytes 4 to 7 must still hold the filler.
    std::memset(buffer, '#', sizeof buffer);
    // The size passed on must not exceed the real buffer. The case with 100 becomes 8, which is
    // still larger than its source needs.
    int size = c.size <= 8 ? c.size : 8;
    EXPECT_EQ(StringNCopy(buffer, c.source, size), c.result);
    EXPECT_STREQ(buffer, c.expected);
    // nothing past the terminator is touched
    for (int i = static_cast<int>(std::strlen(c.expected)) + 1; i < 8; ++i) EXPECT_EQ(buffer[i], '#');
  }
}

TEST(StringNCopyTest, SizeZeroOrLessWritesNothing) {
  // A size of 1 still writes the terminator, but 0 or less leaves no room even for that. The
  // buffer is then untouched and must not be read as a string.
  for (int size : {0, -1, -100}) {
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(StringNCopy(buffer, "abc", size), 0);
    EXPECT_EQ(StringNCopyPublicWrapper(buffer, "abc", size), 0);
    for (char c : buffer) EXPECT_EQ(c, '#');
  }
  EXPECT_EQ(StringNCopy(nullptr, "abc", 10), 0);
  EXPECT_EQ(StringNCopyPublicWrapper(nullptr, "abc", 10), 0);
  char buffer[10];
  EXPECT_EQ(StringNCopyPublicWrapper(buffer, "abcdef", 4), 3);
  EXPECT_STREQ(buffer, "abc");
}

// ---- random_fraction ----

struct Script {
  // Replays a fixed list of draws to random_fraction_from. Draw is handed over as a bare function
  // address without an object, so the list and the position have to be static.
  static std::vector<int> draws;
  static size_t next;
  // Past the end of the list each draw is 0, which makes an endless row of zero divisors possible.
  static int Draw() { return next < draws.size() ? draws[next++] : 0; }
  static double Run(std::vector<int> d) {
    // The position restarts for each run, and afterwards next tells how many listed draws were
    // used.
    draws = std::move(d);
    next = 0;
    return random_fraction_from(&Script::Draw);
  }
};
std::vector<int> Script::draws;
size_t Script::next = 0;

TEST(RandomFraction, DividesTheFirstDrawByTheSecond) {
  EXPECT_DOUBLE_EQ(Script::Run({3, 4}), 0.75);
  EXPECT_DOUBLE_EQ(Script::Run({7, 7}), 1.0);       // 1 itself is kept
  EXPECT_DOUBLE_EQ(Script::Run({5, 2}), 0.5);       // above 1: the fractional part
  // 6 / 3 is 2, which lies above 1, so only its fractional part 0 is left, whereas a quotient of
  // exactly 1 stays 1.
  EXPECT_DOUBLE_EQ(Script::Run({6, 3}), 0.0);
  EXPECT_DOUBLE_EQ(Script::Run({0, 9}), 0.0);
  // The quotient is 1073741823.5. A double holds it exactly, so the fraction is 0.5 without
  // rounding.
  EXPECT_DOUBLE_EQ(Script::Run({2147483647, 2}), 0.5);
}

TEST(RandomFraction, NeverDividesByZero) {
  EXPECT_DOUBLE_EQ(Script::Run({3, 0, 0, 4}), 0.75);  // a zero divisor is drawn again
  // All four draws are used: 3 as the dividend, two zeros passed over, and 4 as the divisor.
  EXPECT_EQ(Script::next, 4u);
  // Redrawing can never find a usable divisor here, so the call has to give up by itself, and
  // returning at all is part of the check. Which value it returns is left open as long as it is a
  // finite number.
  double endless = Script::Run({5});  // every later draw is 0
  EXPECT_FALSE(std::isnan(endless));
  EXPECT_FALSE(std::isinf(endless));
}

TEST(RandomFraction, StaysWithinZeroAndOne) {
  // The real source is not scripted, so the range is checked over many draws. Both ends belong to
  // it, because a quotient of 1 is kept.
  for (int i = 0; i < 200000; ++i) {
    double f = random_fraction();
    ASSERT_FALSE(std::isnan(f));
    ASSERT_GE(f, 0.0);
    ASSERT_LE(f, 1.0);
  }
}

// ---- Lists ----

class ListTest : public ::testing::Test {
 protected:
  void TearDown() override { set_message_level(4); }
  // Lists hold bare pointers, so the addresses of these integers serve as ten distinct items.
  // Their values play no part.
  int items[10] = {};
  void *item(int i) { return &items[i]; }
};

TEST_F(ListTest, MakeAndGrow) {
  LIST *list = make_list(0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->capacity, 0);
  // A requested size of 0 or less falls back to a growth step of 5, and no items array is
  // allocated until the first add.
  EXPECT_EQ(list->growth_step, 5);
  EXPECT_EQ(list->items, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(add_to_list_fcn(item(i), list), list);
  EXPECT_EQ(list->capacity, 5);
  EXPECT_EQ(list->count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->items[i], item(i));
  // Slots beyond the count are null after growth.
  EXPECT_EQ(list->items[3], nullptr);
  free_list(list);

  list = make_list(2);
  EXPECT_EQ(list->capacity, 2);
  EXPECT_EQ(list->growth_step, 2);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(add_to_list_fcn(item(i), list), list);
  // A positive size is also the growth step: five items take the capacity from 2 through 4 to 6.
  EXPECT_EQ(list->capacity, 6);
  EXPECT_EQ(list->count, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->items[i], item(i));
  free_list(list);

  list = make_list(-3);
  EXPECT_EQ(list->growth_step, 5);
  EXPECT_EQ(add_to_list_fcn(item(0), list), list);
  EXPECT_EQ(list->capacity, 5);
  free_list(list);
  free_list(nullptr);
  EXPECT_EQ(add_to_list_fcn(item(0), nullptr), nullptr);
}

TEST_F(ListTest, AFullListWithoutGrowthStepIsRefused) {
  LIST *list = make_list(1);
  ASSERT_EQ(add_to_list_fcn(item(0), list), list);
  // One item already fills the capacity of 1, and a step of 0 leaves no way to grow, so the next
  // add must return null. The list itself stays valid and still has to be freed.
  list->growth_step = 0;
  OutputCapture capture;
  EXPECT_EQ(add_to_list_fcn(item(1), list), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: add_to_list_fcn: Can't grow list that is full!\n");
  EXPECT_EQ(list->count, 1);
  free_list(list);
}

TEST_F(ListTest, FindRemoveReverse) {
  LIST *list = make_list(4);
  for (int i = 0; i < 4; ++i) add_to_list_fcn(item(i), list);
  // Positions are counted from 1 so that 0 can mean not found, while items is indexed from 0.
  EXPECT_EQ(find_in_list(item(0), list), 1);
  EXPECT_EQ(find_in_list(item(3), list), 4);
  EXPECT_EQ(find_in_list(item(7), list), 0);
  EXPECT_EQ(find_in_list(item(0), nullptr), 0);

  // Removal closes the gap and keeps the order of the rest. Trying to remove the same item again
  // returns null and leaves the count at 3.
  EXPECT_EQ(remove_from_list(item(1), list), list);
  ASSERT_EQ(list->count, 3);
  EXPECT_EQ(list->items[0], item(0));
  EXPECT_EQ(list->items[1], item(2));
  EXPECT_EQ(list->items[2], item(3));
  EXPECT_EQ(list->items[3], nullptr);  // the freed slot is cleared
  EXPECT_EQ(remove_from_list(item(1), list), nullptr);
  EXPECT_EQ(list->count, 3);

  EXPECT_EQ(reverse_list(list), 1);
  EXPECT_EQ(list->items[0], item(3));
  EXPECT_EQ(list->items[1], item(2));
  EXPECT_EQ(list->items[2], item(0));
  // A fourth item makes the count even, after the odd count above. The list then holds items 3, 2,
  // 0, 5 and reads 5, 0, 2, 3 once reversed.
  add_to_list_fcn(item(5), list);
  reverse_list(list);
  EXPECT_EQ(list->items[0], item(5));
  EXPECT_EQ(list->items[3], item(3));

  clear_list(list);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(find_in_list(item(5), list), 0);
  free_list(list);
}

TEST_F(ListTest, FindStringComparesText) {
  char a[] = "alpha", b[] = "beta", b2[] = "beta";
  LIST *list = make_list(0);
  add_to_list_fcn(a, list);
  add_to_list_fcn(nullptr, list);
  add_to_list_fcn(b, list);
  add_to_list_fcn(b2, list);
  // Characters are compared, not addresses, so the literal matches a stored copy. The first of the
  // two equal strings is found, at position 3: the null item before it matches nothing but still
  // takes up a position.
  EXPECT_EQ(find_string_in_list("beta", list), 3);
  EXPECT_EQ(find_string_in_list("alpha", list), 1);
  EXPECT_EQ(find_string_in_list("Alpha", list), 0);
  // A null key is not found even though the list holds a null item.
  EXPECT_EQ(find_string_in_list(nullptr, list), 0);
  free_list(list);
}

TEST_F(ListTest, CopyAndCopyInto) {
  LIST *source = make_list(3);
  for (int i = 0; i < 4; ++i) add_to_list_fcn(item(i), source);  // capacity 6
  // The copy takes over capacity, growth step and the item pointers but has an items array of its
  // own. Adding to the copy therefore leaves the source at 4 items.
  LIST *copy = copy_list(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->capacity, 6);
  EXPECT_EQ(copy->growth_step, 3);
  EXPECT_EQ(copy->count, 4);
  EXPECT_NE(copy->items, source->items);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(copy->items[i], item(i));
  add_to_list_fcn(item(9), copy);
  EXPECT_EQ(source->count, 4);

  LIST *empty = make_list(0);
  LIST *empty_copy = copy_list(empty);
  EXPECT_EQ(empty_copy->capacity, 0);
  EXPECT_EQ(empty_copy->items, nullptr);
  EXPECT_EQ(copy_list(nullptr), nullptr);

  LIST *small = make_list(2);
  add_to_list_fcn(item(8), small);
  {
    OutputCapture capture;
    // The target is not grown to fit: four items against a capacity of 2 are refused as a whole,
    // and the item already in small stays.
    EXPECT_EQ(copy_list2_into_list1(small, source), 0);
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: copy_list2_into_list1: Can't copy lists, 2nd list is too large (4 for 2).\n");
  }
  EXPECT_EQ(small->count, 1);
  EXPECT_EQ(small->items[0], item(8));

  LIST *big = make_list(10);
  EXPECT_EQ(copy_list2_into_list1(big, source), 1);
  EXPECT_EQ(big->count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(big->items[i], item(i));
  // Copying replaces the old content and does not append, so an empty source sets the count to 0.
  EXPECT_EQ(copy_list2_into_list1(big, empty), 1);
  EXPECT_EQ(big->count, 0);

  for (LIST *l : {source, copy, empty, empty_copy, small, big}) free_list(l);
}

// ---- Time values ----

TEST(TimeValues, DifferenceBorrowsASecond) {
  struct Case {
    TimeValue start, end, diff;
  } cases[] = {
      {{10, 900000}, {12, 100000}, {1, 200000}},
      {{10, 100000}, {12, 900000}, {2, 800000}},
      {{5, 0}, {5, 0}, {0, 0}},
      {{5, 1}, {6, 0}, {0, 999999}},
  };
  for (const Case &c : cases) {
    // If the end has fewer microseconds than the start, one second is borrowed. From 10 s 900000
    // to 12 s 100000 that gives 12 - 1 - 10 = 1 second and 1100000 - 900000 = 200000 microseconds.
    TimeValue d = time_difference(c.start, c.end);
    EXPECT_EQ(d.seconds, c.diff.seconds);
    EXPECT_EQ(d.microseconds, c.diff.microseconds);
  }
  EXPECT_DOUBLE_EQ(time_to_seconds({1, 200000}), 1.2);
  EXPECT_DOUBLE_EQ(time_to_seconds({0, 999999}), 0.999999);
}

TEST(TimeValues, CurrentTimeIsWallClockToTheMillisecond) {
  // The precise wall clock on both sides: time() reads a coarser clock that can lag a second
  // boundary by a few milliseconds.
  auto wall_seconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  // Reading the clock before and after the call gives bounds that hold even if a second boundary
  // passes in between.
  std::int64_t before = wall_seconds();
  TimeValue now = get_current_time();
  std::int64_t after = wall_seconds();
  EXPECT_GE(now.seconds, before);
  EXPECT_LE(now.seconds, after);
  EXPECT_GE(now.microseconds, 0);
  // The value has millisecond steps although it is stored in microseconds, so the largest is
  // 999000 and the last three digits are 0.
  EXPECT_LE(now.microseconds, 999000);
  EXPECT_EQ(now.microseconds % 1000, 0);
  TimeValue later = get_current_time();
  EXPECT_GE(time_to_seconds(time_difference(now, later)), 0.0);
}

// ---- Package identifier ----

class PackageIdTest : public ::testing::Test {
 protected:
  // The warnings are compared as text, so the level is set here and does not depend on what an
  // earlier test left behind.
  void SetUp() override { set_message_level(4); }
  void TearDown() override { set_message_level(4); }
};

TEST_F(PackageIdTest, ParsesBothFormsAndWarnsOnOthers) {
  struct Case {
    const char *text;
    const char *name;
    int version;
    int second;
    const char *warning;  // whole standard-error text
  } cases[] = {
      {"VOXIRA,demo,1100,3", "demo", 1100, 3, ""},
      {"VOXIRA,,1100,3", "", 1100, 3, ""},
      {"VOXIRA,demo,x,y", "demo", 0, 0, ""},
      {"VOXIRA,demo,1100", "unknown", -1, -1,
       "WARNING: ParseNewFormat: package.ID 'VOXIRA,demo,1100' had less than 4 fields\n"},
      {"VOXIRA,a,1,2,3", "unknown", -1, -1,
       "WARNING: ParseNewFormat: package.ID 'VOXIRA,a,1,2,3' had more than 4 fields\n"},
      {"VOXIRA-v6.0.2-17", "v6.0.2", 1000, 17, ""},
      {"VOXIRA-general-5 more text", "general", 0, 5, ""},
      {"VOXIRA-v6.0.2x-9\n", "v6.0.2x", 0, 9, ""},
      {"VOXIRA-demo", "unknown", -1, -1, "WARNING: ParseOldFormat: package.ID 'VOXIRA-demo' has bad format\n"},
      {"VOXIRA-", "unknown", -1, -1, "WARNING: ParseOldFormat: package.ID 'VOXIRA-' has bad format\n"},
      {"VOXIRA-demo-", "unknown", -1, -1, "WARNING: ParseOldFormat: package.ID 'VOXIRA-demo-' has bad format\n"},
      {"ACME,demo,1100,3", "unknown", -1, -1,
       "WARNING: PackageId::PackageId: format of package.ID 'ACME,demo,1100,3' is not recognized\n"},
      {"voxira,demo,1100,3", "unknown", -1, -1,
       "WARNING: PackageId::PackageId: format of package.ID 'voxira,demo,1100,3' is not recognized\n"},
      {"", "unknown", -1, -1, "WARNING: PackageId::PackageId: format of package.ID '' is not recognized\n"},
  };
  // A comma after VOXIRA selects the new form, which needs exactly four fields; a dash selects the
  // old form, name then number, where text after the number is ignored. A field that is not a
  // number becomes 0 without a warning. A text that cannot be parsed gives the name unknown and -1
  // for both numbers, with one warning. In the old form v6.0.2 yields version 1000, while the
  // longer v6.0.2x yields 0, so the name has to match as a whole.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    OutputCapture capture;
    // The constructor itself prints the warning, so the object must be created while the capture
    // is running.
    PackageId *id = new PackageId(c.text);
    capture.Stop();
    EXPECT_STREQ(id->Text(), c.text);
    EXPECT_STREQ(id->Name(), c.name);
    EXPECT_EQ(id->Version(), c.version);
    EXPECT_EQ(id->SecondNumber(), c.second);
    EXPECT_EQ(capture.err(), c.warning);
    delete id;
  }
}

TEST_F(PackageIdTest, NullTextIsNotRecognised) {
  OutputCapture capture;
  PackageId id(nullptr);
  capture.Stop();
  // Null is stored as empty text, so Text still returns a usable string and the warning shows
  // empty quotes.
  EXPECT_STREQ(id.Text(), "");
  EXPECT_STREQ(id.Name(), "unknown");
  EXPECT_EQ(id.Version(), -1);
  EXPECT_EQ(capture.err(), "WARNING: PackageId::PackageId: format of package.ID '' is not recognized\n");
}

TEST_F(PackageIdTest, KeepsItsOwnCopyOfTheText) {
  std::string text = "VOXIRA,demo,1100,3";
  PackageId id(text.c_str());
  // Overwriting the source after construction would show up in the identifier if it had kept only
  // the pointer.
  text.assign("changed");
  EXPECT_STREQ(id.Text(), "VOXIRA,demo,1100,3");
  EXPECT_STREQ(id.Name(), "demo");
}

// ---- Version ----

TEST(Version, ConstantsAndTheirExports) {
  // Each value is read directly and through its PublicWrapper export, and both must agree. The
  // VOXIRA number 600 and the MIVRA number 1004 are counted separately.
  EXPECT_STREQ(VoxiraVersionName(), "v6.0NT");
  EXPECT_EQ(VoxiraVersionNumber(), 600);
  EXPECT_STREQ(VoxiraVersionDate(), "Jul 17 1998");
  EXPECT_STREQ(VoxiraVersionNamePublicWrapper(), "v6.0NT");
  EXPECT_EQ(VoxiraVersionNumberPublicWrapper(), 600);
  EXPECT_STREQ(VoxiraVersionDatePublicWrapper(), "Jul 17 1998");
  EXPECT_EQ(MIVRAVersionNumber(), 1004);
  EXPECT_EQ(MIVRAVersionNumberPublicWrapper(), 1004);
}

}  // namespace
