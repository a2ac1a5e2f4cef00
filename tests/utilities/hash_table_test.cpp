/*
 * Checks the string-keyed table whose slot is the hash modulo the size, with linear probing and
 * keys that are either copied into an arena or borrowed from the caller. The tests pin exact
 * slots, because the order in which map_string_hash visits entries follows from them, and so from
 * the hash, the order of the puts and the order of re-insertion at growth. Fixture tests keep
 * their table in table_, which SlotOf searches and TearDown frees. Tests that need several tables,
 * or one with another size, hold them in locals and free them themselves.
 */
#include "utilities/hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/capture.h"
#include "utilities/lbuf.h"
#include "utilities/messages.h"

using mivra_test::OutputCapture;

namespace {

// A key made of a prefix and a number.
std::string numbered(const char *prefix, int i) {
  std::string key(prefix);
  key += std::to_string(i);
  return key;
}

class HashTableTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, so the table in table_ is released on that
  // path too.
  void TearDown() override {
    free_string_hash(table_);
    set_message_level(4);
  }

  // Compares the text in slot after slot without using the hash, so a wrongly placed key is still
  // found and its real slot reported. Returns -1 when no slot holds the key; table_ must be set
  // first.
  int SlotOf(const char *key) const {
    for (int slot = 0; slot < table_->size; ++slot) {
      if (table_->keys[slot] != nullptr && std::strcmp(table_->keys[slot], key) == 0) return slot;
    }
    return -1;
  }

  HASH_TABLE *table_ = nullptr;
};

// Callback for the map functions: argument is the vector that records the visits in order. It
// returns 1 for positive odd values and 0 otherwise, so the total a map function returns shows
// that it adds up the callback results.
int collect(const char *key, std::intptr_t value, void *argument) {
  auto *seen = static_cast<std::vector<std::pair<std::string, std::intptr_t>> *>(argument);
  seen->emplace_back(key, value);
  return value % 2 == 1 ? 1 : 0;
}

// The order comes from map_string_hash, which walks the slots upward from 0, so the result shows
// relative positions without naming slots.
std::vector<std::string> keys_in_slot_order(HASH_TABLE *table) {
  std::vector<std::pair<std::string, std::intptr_t>> seen;
  map_string_hash(collect, table, &seen);
  std::vector<std::string> keys;
  for (auto &entry : seen) keys.push_back(entry.first);
  return keys;
}

// Bytes count as signed here, so a high byte gives a negative factor, unlike in the generic
// table's string hash. The absolute value is taken once, after the last byte; taking it after each
// byte would change the result for two high bytes.
TEST(HashStringTest, SignedBytesWrappingArithmetic) {
  struct Case {
    const char *key;
    std::uint32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 1650},            // (0 + 17) * 97 + 1
      {"ab", 163367},         // (1650 + 17) * 98 + 1
      {"b", 1667},
      {"\xE9", 390},          // |17 * -23 + 1|: the byte counts as -23
      {"\xE9\xE9", 8580},     // (-390 + 17) * -23 + 1: the absolute value comes last
      {"\x80", 2175},         // |17 * -128 + 1|
  };
  for (const Case &c : cases) EXPECT_EQ(hash_string(c.key), c.hash) << c.key;
  EXPECT_EQ(hash_string(nullptr), 0u);
  // The one sum whose absolute value does not fit 32 signed bits keeps its value, 2^31.
  EXPECT_EQ(hash_string("ageaac!\xD1"), 2147483648u);
  // Long keys wrap around 32 bits without going negative.
  std::string long_key(200, 'z');
  // 2^31 is included in the bound because it is the one absolute value that passes the signed
  // maximum.
  std::uint32_t h = hash_string(long_key.c_str());
  EXPECT_LE(h, 2147483648u);
}

TEST_F(HashTableTest, SlotCountsAndGrowth) {
  struct Case {
    int n;
    // The initial size is 5 x (n + 20): 7 gives 5 x 27 = 135.
    int initial;
  } cases[] = {{0, 100}, {1, 105}, {7, 135}, {100, 600}};
  for (const Case &c : cases) {
    HASH_TABLE *t = make_string_hash("sizes", c.n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, c.initial);
    // Tracks the size the table should have, apart from the table itself.
    int size = t->size;
    for (int i = 0; i < 4 * c.initial; ++i) {
      std::string key = numbered("k", i);
      ASSERT_EQ(put_string_hash_fcn(key.c_str(), i, 1, t), 1);
      // The table grows when the put finds it one fifth full: first at the (n + 21)st key.
      EXPECT_EQ(t->size, size) << "after " << (i + 1) << " keys";
      // Foretells the next put: with n = 0, 20 keys in 100 slots satisfy 100 <= 5 x 20, so the
      // 21st put doubles the size. The doubling comes after the comparison above because the put
      // that reaches the limit does not itself grow the table.
      if (size <= 5 * t->count) size *= 2;
    }
    EXPECT_GT(t->size, c.initial * 2);
    EXPECT_EQ(t->count, 4 * c.initial);
    for (int i = 0; i < 4 * c.initial; ++i) {
      std::string key = numbered("k", i);
      int found = 0;
      EXPECT_EQ(get_string_hash(key.c_str(), t, &found), i);
      EXPECT_EQ(found, 1);
    }
    free_string_hash(t);
  }
  HASH_TABLE *t = make_string_hash("first growth", 0);
  for (int i = 0; i < 20; ++i) put_string_hash_fcn(numbered("g", i).c_str(), 1, 1, t);
  EXPECT_EQ(t->size, 100);
  // The 21st key: it finds 20 keys in 100 slots, which is one fifth.
  put_string_hash_fcn("g20", 1, 1, t);
  EXPECT_EQ(t->size, 200);
  free_string_hash(t);
}

TEST_F(HashTableTest, LinearProbingOrderAndWrapAround) {
  table_ = make_string_hash("order", 0);
  // Homes in 100 slots: "a" 50, "ab" 67, "b" 67, "\xE9" 90, "cb" 99, "do" 99.
  for (const char *key : {"b", "\xE9", "a", "ab", "cb", "do"}) ASSERT_EQ(put_string_hash_fcn(key, 1, 1, table_), 1);
  // "b" was put first and holds the shared home slot 67, so "ab" moves on to 68.
  EXPECT_EQ(SlotOf("b"), 67);
  EXPECT_EQ(SlotOf("ab"), 68);
  EXPECT_EQ(SlotOf("cb"), 99);
  // "cb" already holds slot 99, the last one, so the probe for "do" goes on at slot 0. That puts
  // "do" first in the visiting order although it was put last.
  EXPECT_EQ(SlotOf("do"), 0);
  EXPECT_EQ(keys_in_slot_order(table_), (std::vector<std::string>{"do", "a", "b", "ab", "\xE9", "cb"}));
}

// The hash 2^31 would turn negative if it were held in a signed 32-bit int, and the remainder
// would then be a negative index. The slot must come from unsigned arithmetic.
TEST_F(HashTableTest, KeyHashingToTwoToThe31StaysInRange) {
  table_ = make_string_hash("edge", 0);
  ASSERT_EQ(put_string_hash_fcn("ageaac!\xD1", 42, 1, table_), 1);
  EXPECT_EQ(SlotOf("ageaac!\xD1"), 48);  // 2^31 mod 100
  int found = 0;
  EXPECT_EQ(get_string_hash("ageaac!\xD1", table_, &found), 42);
  EXPECT_EQ(found, 1);
}

// The order of re-insertion decides which of two colliding keys gets the home slot, and so the
// order in which a later map call visits them. Changing the direction of that loop would change
// the visiting order without breaking a single lookup.
TEST_F(HashTableTest, GrowthReinsertsFromTheHighestSlotDown) {
  table_ = make_string_hash("growth order", 0);
  // "ab" and "iz" share their home slot in 100 and in 200 slots (67 and 167); the fillers keep
  // clear of both slots and of the one after.
  ASSERT_EQ(put_string_hash_fcn("ab", 1, 1, table_), 1);
  ASSERT_EQ(put_string_hash_fcn("iz", 2, 1, table_), 1);
  const char *fillers[] = {"aa", "ac", "ad", "af", "ag", "ah", "ai", "aj", "ak", "al",
                           "am", "an", "ao", "ap", "aq", "ar", "as", "at", "au"};
  // With "ab" and "iz" this makes 20 keys, the most that 100 slots take before the next put grows
  // the table.
  for (int i = 0; i < 18; ++i) ASSERT_EQ(put_string_hash_fcn(fillers[i], 0, 1, table_), 1);
  EXPECT_EQ(table_->size, 100);
  EXPECT_EQ(SlotOf("ab"), 67);
  EXPECT_EQ(SlotOf("iz"), 68);
  ASSERT_EQ(put_string_hash_fcn(fillers[18], 0, 1, table_), 1);
  EXPECT_EQ(table_->size, 200);
  // "iz" stood higher, so it was re-inserted first and took the home slot.
  EXPECT_EQ(SlotOf("iz"), 167);
  EXPECT_EQ(SlotOf("ab"), 168);
  int found = 0;
  EXPECT_EQ(get_string_hash("ab", table_, &found), 1);
  EXPECT_EQ(get_string_hash("iz", table_, &found), 2);
}

TEST_F(HashTableTest, PutAgainReplacesTheValueAndKeepsTheKey) {
  table_ = make_string_hash("replace", 5);
  ASSERT_EQ(put_string_hash_fcn("word", 1, 1, table_), 1);
  const char *stored = table_->keys[SlotOf("word")];
  // The arena's write position shows whether key bytes were added. The table has 125 slots and one
  // key, so no growth moves the entry between the two puts.
  int used = table_->key_buffer->last_block->write_offset;
  ASSERT_EQ(put_string_hash_fcn("word", 2, 1, table_), 1);
  EXPECT_EQ(table_->count, 1);
  EXPECT_EQ(table_->keys[SlotOf("word")], stored);
  EXPECT_EQ(table_->key_buffer->last_block->write_offset, used) << "the key is not copied again";
  int found = 0;
  EXPECT_EQ(get_string_hash("word", table_, &found), 2);
  EXPECT_EQ(found, 1);
}

TEST_F(HashTableTest, CopiedAndBorrowedKeys) {
  table_ = make_string_hash("keys", 5);
  char copied[] = "copied";
  // A borrowed key must outlive the table, since the table keeps the caller's pointer; static
  // storage ensures that here.
  static const char borrowed[] = "borrowed";
  ASSERT_EQ(put_string_hash_fcn(copied, 1, 1, table_), 1);
  // The third argument selects the ownership: 1 copies the key into key_buffer, 0 stores the
  // pointer as given.
  ASSERT_EQ(put_string_hash_fcn(borrowed, 2, 0, table_), 1);
  EXPECT_EQ(table_->keys[SlotOf("borrowed")], borrowed);
  EXPECT_NE(table_->keys[SlotOf("copied")], copied);
  copied[0] = 'X';
  int found = 0;
  EXPECT_EQ(get_string_hash("copied", table_, &found), 1);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(table_->name, "keys");
  EXPECT_STREQ(table_->key_buffer->label, "Hash Table:keys");
  EXPECT_EQ(table_->key_buffer->block_size, 2048);
}

TEST_F(HashTableTest, ValuesArePointerWide) {
  table_ = make_string_hash("wide", 0);
  int object = 0;
  // The extremes would lose bits if a value passed through a narrower int anywhere on a platform
  // with 64-bit pointers.
  const std::intptr_t values[] = {INTPTR_MAX, INTPTR_MIN, reinterpret_cast<std::intptr_t>(&object), -1};
  for (int i = 0; i < 4; ++i) put_string_hash_fcn(numbered("v", i).c_str(), values[i], 1, table_);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(get_string_hash(numbered("v", i).c_str(), table_, nullptr), values[i]);
  }
}

TEST_F(HashTableTest, TenThousandRandomKeysWithHighBytesAreAllFound) {
  table_ = make_string_hash("random", 0);
  // The fixed seed gives the same keys in each run, so a failure can be repeated.
  std::mt19937 gen(11);
  std::set<std::string> unique;
  std::vector<std::string> keys;
  while (keys.size() < 10000) {
    std::string key(1 + gen() % 12, ' ');
    for (char &c : key) c = static_cast<char>(1 + gen() % 255);  // every byte but NUL
    // The set drops duplicates; a repeated key would replace a value and spoil both the count and
    // the expected values.
    if (unique.insert(key).second) keys.push_back(key);
  }
  int sizes_seen = 0;
  int last_size = table_->size;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(put_string_hash_fcn(keys[i].c_str(), static_cast<std::intptr_t>(i) * 3, 1, table_), 1);
    if (table_->size != last_size) {
      ++sizes_seen;
      // Looking up all earlier keys just after a growth catches an entry lost in re-insertion,
      // before later puts can hide where it happened.
      last_size = table_->size;
      // Every key so far survives each growth.
      for (std::size_t j = 0; j <= i; ++j) {
        int found = 0;
        ASSERT_EQ(get_string_hash(keys[j].c_str(), table_, &found), static_cast<std::intptr_t>(j) * 3);
        ASSERT_EQ(found, 1);
      }
    }
  }
  EXPECT_EQ(table_->count, 10000);
  EXPECT_GE(sizes_seen, 8);
  // Growth happens at 20, 40, 80 and so on up to 5120 keys, which leaves 51200 slots, just above 5
  // x 10000.
  EXPECT_GT(table_->size, 5 * table_->count);
  int found = 1;
  EXPECT_EQ(get_string_hash("\xFF\xFE not there", table_, &found), 0);
  EXPECT_EQ(found, 0);
}

TEST_F(HashTableTest, MapVisitsSlotsAndClearOnlyNonZeroValues) {
  table_ = make_string_hash("map", 0);
  put_string_hash_fcn("a", 3, 1, table_);
  put_string_hash_fcn("b", 0, 1, table_);
  put_string_hash_fcn("ab", 4, 1, table_);
  put_string_hash_fcn("\xE9", 5, 1, table_);
  std::vector<std::pair<std::string, std::intptr_t>> seen;
  // The zero value of "b" is visited as well: an empty slot is told by its key, not by its value.
  // 3 and 5 are odd, hence 2.
  EXPECT_EQ(map_string_hash(collect, table_, &seen), 2);  // the odd values
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::intptr_t>>{{"a", 3}, {"b", 0}, {"ab", 4}, {"\xE9", 5}}));
  seen.clear();
  // Clearing sets the values to 0 but leaves the keys and the count, so this pass skips "b" and
  // the next one finds nothing to visit.
  EXPECT_EQ(map_string_hash_and_clear(collect, table_, &seen), 2);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::intptr_t>>{{"a", 3}, {"ab", 4}, {"\xE9", 5}}));
  int found = 0;
  EXPECT_EQ(get_string_hash("ab", table_, &found), 0);
  EXPECT_EQ(found, 1) << "the key stays";
  EXPECT_EQ(table_->count, 4);
  seen.clear();
  EXPECT_EQ(map_string_hash_and_clear(collect, table_, &seen), 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(HashTableTest, ErrorsOfLookupAndPut) {
  table_ = make_string_hash("errors", 0);
  // The rows copy the pointer in table_, so the table has to exist before this array is built.
  struct Case {
    const char *name;
    HASH_TABLE *table;
    const char *key;
    std::string error;
  } cases[] = {
      {"no table", nullptr, "x", "NON-FATAL ERROR: get_string_hash: uninitialized hash table (ht==0)\n"},
      {"no key", table_, nullptr, "NON-FATAL ERROR: get_string_hash: key is NULL string pointer\n"},
      {"absent", table_, "absent", ""},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    int found = 7;
    EXPECT_EQ(get_string_hash(c.key, c.table, &found), 0) << c.name;
    capture.Stop();
    EXPECT_EQ(found, 0) << c.name;
    EXPECT_EQ(capture.err(), c.error) << c.name;
  }
  OutputCapture capture;
  EXPECT_EQ(put_string_hash_fcn("x", 1, 1, nullptr), 0);
  EXPECT_EQ(put_string_hash_fcn(nullptr, 1, 1, table_), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines().size(), 2u);
  EXPECT_EQ(table_->count, 0);
}

TEST_F(HashTableTest, RefusesSizesThatDoNotFit) {
  OutputCapture capture;
  // 5 x (-21 + 20) is negative, and for the largest int the sum n + 20 already overflows. Both are
  // refused with one message and a null result.
  EXPECT_EQ(make_string_hash("neg", -21), nullptr);
  EXPECT_EQ(make_string_hash("huge", 2147483647), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines().size(), 2u);
  // 5 x (-19 + 20) = 5 slots. One key already fills a fifth, so the second put doubles the size,
  // and the 50 puts end at 320 slots.
  HASH_TABLE *t = make_string_hash("smallest", -19);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, 5);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(put_string_hash_fcn(std::to_string(i).c_str(), i, 1, t), 1);
  EXPECT_EQ(get_string_hash("49", t, nullptr), 49);
  free_string_hash(t);
}

}  // namespace
