/*
 * Checks growable arrays, pointer and struct vectors, a string class and an id-indexed cache
 * through their public results. Each test builds its own containers and shares no state with the
 * others, but within a test the order of calls matters, since later checks rely on the counts,
 * storage and leftover values of earlier steps. Storage and capacity are compared as exact
 * numbers, so a change in growth policy fails here even when the contents stay right. Cache tests
 * feed ids through a small in-memory inventory and then look entries up by id.
 */
#include "utilities/containers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/capture.h"
#include "utilities/messages.h"

using mivra_test::OutputCapture;

namespace {

// Storage starts at the increment and grows only when an append finds it full. With increment 10
// and factor 1.5, ten appends still fit in 10, the eleventh forces 16 and the seventeenth forces
// 25.
TEST(ResizableArray, GrowthRules) {
  struct Case {
    int increment;
    float factor;
    int appends;
    int expected_storage;
  } cases[] = {
      {10, 1.5f, 10, 10},
      {10, 1.5f, 11, 16},  // trunc(10 x 1.5) + 1
      {10, 1.5f, 17, 25},  // trunc(16 x 1.5) + 1
      {10, 1.0f, 11, 20},
      {10, 1.0f, 21, 30},
      {10, 0.5f, 11, 20},  // a factor below 1 grows additively
      {1, 2.0f, 2, 3},     // trunc(1 x 2) + 1
      {0, 1.0f, 3, 3},     // an increment of 0 grows one at a time instead of forever
  };
  for (const Case &c : cases) {
    ResizableArray<int> a("growth test", c.increment, c.factor);
    for (int i = 0; i < c.appends; ++i) a.Append(i * 3);
    EXPECT_EQ(a.Count(), c.appends);
    EXPECT_EQ(a.Allocated(), c.expected_storage) << c.increment << " " << c.factor << " " << c.appends;
    // Reading back after the growth steps shows that elements keep their order and value when
    // storage is enlarged. The indexes stay below the count, so these reads do not extend the
    // array.
    for (int i = 0; i < c.appends; ++i) ASSERT_EQ(a[i], i * 3);
  }
}

TEST(ResizableArray, IndexingPastTheEndExtendsWithZeros) {
  ResizableArray<int> additive("index test", 10, 1.0f);
  // Even a plain read through the index operator extends the array: index 25 makes the count 26,
  // and storage steps through 10 and 20 to 30. Code that only wants to look must check Count
  // first.
  EXPECT_EQ(additive[25], 0);
  EXPECT_EQ(additive.Count(), 26);
  EXPECT_EQ(additive.Allocated(), 30);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(additive[i], 0);

  ResizableArray<int> multiplicative("index test", 10, 1.5f);
  multiplicative[25] = 7;
  EXPECT_EQ(multiplicative.Count(), 26);
  EXPECT_EQ(multiplicative[25], 7);
  EXPECT_EQ(multiplicative.Allocated(), 38);  // 10, 16, 25, then trunc(25 x 1.5) + 1
}

TEST(ResizableArray, SetNumAndReuse) {
  ResizableArray<int> a("setnum test", 4, 1.0f);
  for (int i = 1; i <= 6; ++i) a.Append(i);
  EXPECT_EQ(a.Allocated(), 8);
  a.SetNum(0);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Allocated(), 8);  // storage stays
  a.Append(42);
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a[0], 42);
  // Elements dropped by a smaller count come back as zeros, not as stale values.
  EXPECT_EQ(a[3], 0);
  // Raising the count exposes slots 4 and 5, which held 5 and 6 before SetNum(0). The later
  // Contains(5) would find the old 5 if those slots were not zeroed.
  a.SetNum(12);
  EXPECT_EQ(a.Count(), 12);
  EXPECT_EQ(a.Allocated(), 12);
  EXPECT_EQ(a[11], 0);
  EXPECT_EQ(a.Contains(42), 1);
  EXPECT_EQ(a.Contains(5), 0);
  // Unlike SetNum(0), Clear also gives up the storage, leaving a null data pointer. The append
  // that follows must therefore allocate from nothing.
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Allocated(), 0);
  EXPECT_EQ(a.Data(), nullptr);
  a.Append(9);
  EXPECT_EQ(a[0], 9);
}

TEST(ResizableArray, AppendOfAnOwnElementSurvivesGrowth) {
  ResizableArray<int> a("alias test", 1, 1.0f);
  a.Append(5);
  // With increment 1 and factor 1.0 the array is full before every one of these appends, so each
  // one grows it. The argument refers to an element of the storage being replaced, and its value
  // must be taken before that storage goes.
  for (int i = 0; i < 20; ++i) a.Append(a[0]);
  for (int i = 0; i < 21; ++i) ASSERT_EQ(a[i], 5);
}

TEST(ResizableArray, SortDescendingWithExtremeValues) {
  ResizableArray<int> a("sort test", 4, 2.0f);
  // INT_MIN and INT_MAX together rule out a comparator that subtracts, because such a difference
  // overflows int and can flip the order. The repeated 7 checks that equal values are both kept.
  for (int v : {3, INT_MIN, 7, INT_MAX, -1, 0, 7}) a.Append(v);
  a.Sort(CompareIntsDescending);
  std::vector<int> got(a.Data(), a.Data() + a.Count());
  EXPECT_EQ(got, (std::vector<int>{INT_MAX, 7, 7, 3, 0, -1, INT_MIN}));
}

TEST(ResizableArray, FindsTheFirstEqualString) {
  // Separate arrays give the two equal texts different addresses. A search for "two" must
  // therefore compare characters, while the later pointer comparison shows which of the two
  // entries was found.
  char one[] = "one", two_a[] = "two", two_b[] = "two";
  ResizableArray<char *> a("find test", 2, 1.0f);
  a.Append(one);
  a.Append(two_a);
  a.Append(two_b);
  EXPECT_EQ(a.Find("two"), 1);
  EXPECT_EQ(a[a.Find("two")], two_a);
  EXPECT_EQ(a.Find("one"), 0);
  EXPECT_EQ(a.Find("three"), -1);
  EXPECT_EQ(a.Find(nullptr), -1);
}

TEST(ResizableArray, FindsTheFirstEqualInt) {
  ResizableArray<int> a("int find test", 2, 2.0f);
  for (int v : {4, -9, 4, INT_MIN}) a.Append(v);
  struct Case {
    int value, index;
  } cases[] = {{4, 0}, {-9, 1}, {INT_MIN, 3}, {0, -1}, {INT_MAX, -1}};
  for (const Case &c : cases) EXPECT_EQ(a.Find(c.value), c.index) << c.value;
  // The count drops to 1, leaving just the 4 in range. The -9 that was at index 1 is no longer
  // found, and neither is a zero.
  a.SetNum(1);  // the zeroed storage past the count is not searched
  EXPECT_EQ(a.Find(-9), -1);
  EXPECT_EQ(a.Find(0), -1);
}

TEST(ResizableArray, NodeFrameKeysCompareAllThreeFields) {
  ResizableArray<NodeFrameKey> a("key test", 2, 1.0f);
  // These addresses point at no real object. They serve as distinct values to compare and must not
  // be dereferenced.
  const auto *arr1 = reinterpret_cast<const NODE_ARRAY *>(0x1000);
  const auto *arr2 = reinterpret_cast<const NODE_ARRAY *>(0x2000);
  a.Append({1, 2, arr1});
  a.SetNum(3);
  EXPECT_EQ(a.Contains({1, 2, arr1}), 1);
  // Each of these three keys differs from the stored one in a single field, so a comparison that
  // skipped that field would wrongly report a match.
  EXPECT_EQ(a.Contains({1, 2, arr2}), 0);
  EXPECT_EQ(a.Contains({1, 3, arr1}), 0);
  EXPECT_EQ(a.Contains({2, 2, arr1}), 0);
  EXPECT_EQ(a.Contains({0, 0, nullptr}), 1);  // the zero elements SetNum added
}

TEST(ResizableArray, FloatsAndNegativeIndex) {
  ResizableArray<float> f("float test", 3, 1.0f);
  f[4] = 2.5f;
  EXPECT_EQ(f.Count(), 5);
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[4], 2.5f);
  // A negative index ends the process with code 1 instead of extending the array. The death test
  // runs the statement in a child process, so the test program itself carries on.
  EXPECT_EXIT(f[-1] = 1.0f, ::testing::ExitedWithCode(1), "Out of bounds array reference");
}

TEST(VectorOfPointers, ResizeKeepsThePrefixAndZeroFills) {
  int x[4];
  VectorOfPointers v(4, "vop test");
  EXPECT_EQ(v.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i], nullptr);
    v[i] = &x[i];
  }
  v.Resize(2, nullptr);
  ASSERT_EQ(v.Count(), 2);
  EXPECT_EQ(v[0], &x[0]);
  EXPECT_EQ(v[1], &x[1]);
  // Slots 2 and 3 held &x[2] and &x[3] before the shrink. Growing back must give null there, not
  // the old pointers.
  v.Resize(4, "vop test");
  ASSERT_EQ(v.Count(), 4);
  EXPECT_EQ(v[0], &x[0]);
  EXPECT_EQ(v[1], &x[1]);
  EXPECT_EQ(v[2], nullptr);
  EXPECT_EQ(v[3], nullptr);
  v.Resize(0, nullptr);
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(v.Data(), nullptr);
  v.Resize(1, nullptr);
  EXPECT_EQ(v[0], nullptr);
  v.Clear();
  EXPECT_EQ(v.Count(), 0);
}

// Mixes an int and a double so that resizing is tested on a struct, with both members expected to
// survive the move.
struct Pair {
  int a;
  double b;
};

TEST(VectorOf, ResizeKeepsTheCommonPrefix) {
  VectorOf<Pair> v(3);
  ASSERT_EQ(v.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v[i].a, 0);
    v[i] = {i + 1, i * 0.5};
  }
  // Growing from 3 to 5 keeps all three old elements, so v[2] is still {3, 1.0}, and the added
  // ones start at zero.
  v.Resize(5);
  ASSERT_EQ(v.Count(), 5);
  EXPECT_EQ(v[2].a, 3);
  EXPECT_EQ(v[2].b, 1.0);
  EXPECT_EQ(v[4].a, 0);
  v.Resize(1);
  ASSERT_EQ(v.Count(), 1);
  EXPECT_EQ(v[0].a, 1);
  v.Clear();
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(v.Data(), nullptr);
}

TEST(String, CapacityRules) {
  String empty;
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(empty.Capacity(), 256);
  EXPECT_STREQ(empty.c_str(), "");
  // A length argument reserves one byte more for the terminator, so 10 gives 11, and the text
  // itself starts empty. A string built from text is sized the same way, with "hello" taking 6.
  String sized(10);
  EXPECT_EQ(sized.Capacity(), 11);
  EXPECT_STREQ(sized.c_str(), "");
  String text("hello");
  EXPECT_EQ(text.Length(), 5);
  EXPECT_EQ(text.Capacity(), 6);
  EXPECT_STREQ(text.c_str(), "hello");
  String copy(text);
  EXPECT_EQ(copy.Capacity(), 6);
  EXPECT_STREQ(copy.c_str(), "hello");
  // A null pointer is accepted and gives the same state as the default constructor: length 0,
  // capacity 256 and a readable empty text.
  String null_text(static_cast<const char *>(nullptr));
  EXPECT_EQ(null_text.Length(), 0);
  EXPECT_EQ(null_text.Capacity(), 256);
  EXPECT_STREQ(null_text.c_str(), "");

  // Appending 300 characters to the empty string: a buffer of exactly 301 bytes.
  const std::string long_text(300, 'x');
  null_text += long_text.c_str();
  EXPECT_EQ(null_text.Length(), 300);
  EXPECT_EQ(null_text.Capacity(), 301);
  EXPECT_EQ(std::string(null_text.c_str()), long_text);
}

TEST(String, AssignAppendAndCompare) {
  String s("abc");
  s = "de";  // fits: the buffer stays
  EXPECT_STREQ(s.c_str(), "de");
  EXPECT_EQ(s.Capacity(), 4);
  s = "defg";  // length 4 >= capacity 4: exactly 5 bytes
  EXPECT_STREQ(s.c_str(), "defg");
  EXPECT_EQ(s.Capacity(), 5);
  s += "hi";
  EXPECT_STREQ(s.c_str(), "defghi");
  EXPECT_EQ(s.Capacity(), 7);
  s += static_cast<const char *>(nullptr);
  EXPECT_STREQ(s.c_str(), "defghi");
  s += s;  // appending itself: the text is read before the old buffer goes
  EXPECT_STREQ(s.c_str(), "defghidefghi");
  String t;
  t = s;
  EXPECT_STREQ(t.c_str(), "defghidefghi");
  t = static_cast<const char *>(nullptr);
  EXPECT_STREQ(t.c_str(), "");
  EXPECT_EQ(t.Length(), 0);

  struct Case {
    const char *text;
    int eq, ne;
  } cases[] = {{"defghidefghi", 1, 0}, {"defghi", 0, 1}, {"", 0, 1}, {nullptr, 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(s == c.text, c.eq) << (c.text ? c.text : "null");
    EXPECT_EQ(s != c.text, c.ne) << (c.text ? c.text : "null");
  }
}

// Supplies item ids from a fixed list, where the position is the item number. Ids are not checked
// against the range, which lets a test hand over bad ones on purpose.
class FakeInventory : public DistCacheInventory {
 public:
  FakeInventory(std::vector<int> ids, int range) : ids_(std::move(ids)), range_(range) {}
  int DistCacheItemCount() const override { return static_cast<int>(ids_.size()); }
  int DistCacheIdRange() const override { return range_; }
  int DistCacheIdOfItem(int i) const override { return ids_[i]; }

 private:
  std::vector<int> ids_;
  int range_;
};

TEST(DistCache, ResizeResetAndInventoryIndex) {
  // The first argument sizes the index and the second the entries. With five index slots and no
  // entries, a lookup has nothing to point to and returns null.
  DistCache cache(5, 0);
  EXPECT_EQ(cache.entries.Count(), 0);
  EXPECT_EQ(cache.index.Count(), 5);
  EXPECT_EQ(cache.EntryFor(0), nullptr);

  cache.Resize(3);
  ASSERT_EQ(cache.entries.Count(), 3);
  ASSERT_EQ(cache.index.Count(), 3);
  // Resize with a plain count maps each id to the entry of the same number.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.EntryFor(i), &cache.entries[i]);
  cache.entries[1].words[3] = 77;
  cache.Reset();
  for (int i = 0; i < 3; ++i) {
    for (int w = 0; w < 3; ++w) EXPECT_EQ(cache.entries[i].words[w], -1);
  }
  EXPECT_EQ(cache.entries[1].words[3], 77);  // scores are left alone

  FakeInventory inventory({7, 2, 4}, 10);
  // Entries follow item order while the index spans the whole id range, so ids 7, 2 and 4 lead to
  // entries 0, 1 and 2. Id 0 had an entry after Resize(3) and must lose it here, as no item uses
  // it.
  EXPECT_TRUE(cache.ResizeForInventory(inventory));
  ASSERT_EQ(cache.entries.Count(), 3);
  ASSERT_EQ(cache.index.Count(), 10);
  EXPECT_EQ(cache.EntryFor(7), &cache.entries[0]);
  EXPECT_EQ(cache.EntryFor(2), &cache.entries[1]);
  EXPECT_EQ(cache.EntryFor(4), &cache.entries[2]);
  EXPECT_EQ(cache.EntryFor(0), nullptr);
  EXPECT_EQ(cache.EntryFor(10), nullptr);
  EXPECT_EQ(cache.EntryFor(-1), nullptr);
}

TEST(DistCache, InventoryIdsOutsideTheRangeAreRefused) {
  DistCache cache(0, 0);
  FakeInventory inventory({1, 5, -2}, 4);
  OutputCapture capture;
  // The result is false if some id is out of range, yet the pass does not stop at the first one:
  // items 1 and 2 are both reported, in item order, and item 0 still gets its entry under id 1.
  EXPECT_FALSE(cache.ResizeForInventory(inventory));
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: DistCache::ResizeForInventory: distribution id 5 of item 1 outside 0 .. 3",
                                    "NON-FATAL ERROR: DistCache::ResizeForInventory: distribution id -2 of item 2 outside 0 .. 3",
                                }));
  EXPECT_EQ(cache.EntryFor(1), &cache.entries[0]);
  for (int id = 0; id < 4; ++id) {
    if (id != 1) {
      EXPECT_EQ(cache.EntryFor(id), nullptr) << id;
    }
  }
}

}  // namespace
