/*
 * Checks a hash table through its string-key flavour: how a size hint becomes a slot count, how
 * keys hash, when the table grows, how collisions probe on, and what is printed for bad arguments.
 * ReferenceHash recomputes the hash apart from the table, so a test can predict the slot where a
 * key's probe starts, and KeyAt reads back what a slot really holds. The start slot is the hash
 * masked with size - 1, which works because sizes are powers of two. The tests share no table: a
 * test makes its own and frees it at the end.
 */
#include "utilities/generic_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"
#include "utilities/messages.h"

using mivra_test::OutputCapture;

namespace {

// The string flavour's hash, written out independently: unsigned bytes, 32-bit wrap, |h|.
std::uint32_t ReferenceHash(const std::string &key) {
  std::uint32_t h = 0;
  for (unsigned char c : key) h = (h + 17u) * c + 1u;
  const auto s = static_cast<std::int32_t>(h);
  // The negation runs in 64 bits because -2^31 has no positive counterpart in 32 signed bits; that
  // sum comes out as 2147483648.
  return s < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(s)) : h;
}

// Goes through the table's own key_of, so the tests do not depend on how a slot is laid out. A
// null result marks an empty slot.
const char *KeyAt(const GENERIC_HASH_TABLE *t, int slot) {
  return static_cast<const char *>(t->operations->key_of(t, slot));
}

TEST(GenericHash, NextPowerOfTwo) {
  struct Case {
    int n, expected;
  } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1000, 1024}, {1024, 1024}, {1025, 2048}};
  for (const Case &c : cases) EXPECT_EQ(next_power_of_2(c.n), c.expected) << c.n;
}

TEST(GenericHash, SizesOfNewTables) {
  struct Case {
    // The slot count does not rise steadily with the hint: 3 gives 16 slots while 5 and 6 give 8.
    int n, size;
  } cases[] = {{3, 16}, {5, 8}, {0, 8}, {-4, 8}, {1, 8}, {6, 8}, {9, 16}, {17, 32}};
  for (const Case &c : cases) {
    GENERIC_HASH_TABLE *t = make_string_hashtable("sizes", c.n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, c.size) << c.n;
    EXPECT_EQ(t->mask, c.size - 1);
    EXPECT_EQ(t->count, 0);
    EXPECT_STREQ(t->name, "sizes");
    free_fcn(t);
  }
  OutputCapture capture;
  EXPECT_EQ(generic_make_hash(nullptr, 4), nullptr);
  // The message names generic_make_hash here too, because the string flavour passes its name on to
  // that check.
  EXPECT_EQ(make_string_hashtable(nullptr, 4), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{"NON-FATAL ERROR: generic_make_hash: Name is NULL!",
                                                          "NON-FATAL ERROR: generic_make_hash: Name is NULL!"}));
}

TEST(GenericHash, StringHashTakesBytesAsUnsigned) {
  EXPECT_EQ(string_ht_hash("a"), 1650u);      // (0 + 17) x 97 + 1
  EXPECT_EQ(string_ht_hash("ab"), 163367u);   // (1650 + 17) x 98 + 1
  EXPECT_EQ(string_ht_hash("\xff"), 4336u);   // (0 + 17) x 255 + 1, not 17 x -1 + 1
  EXPECT_EQ(string_ht_hash(""), 0u);
  EXPECT_EQ(string_ht_hash(nullptr), 0u);
  for (const char *key : {"hello world", "\xe9t\xe9", "a much longer key that wraps around several times"}) {
    EXPECT_EQ(string_ht_hash(key), ReferenceHash(key)) << key;
  }
}

TEST(GenericHash, GrowsOnTheThirdPutOfAnEightSlotTable) {
  GENERIC_HASH_TABLE *t = make_string_hashtable("growth", 5);
  ASSERT_EQ(t->size, 8);
  EXPECT_EQ(put_hash_fcn("one", 1, t), 1);
  // A put compares the size with load_divisor x count before it adds its key: here 8 > 5 x 1, so
  // the size stays.
  EXPECT_EQ(put_hash_fcn("two", 2, t), 1);
  EXPECT_EQ(t->size, 8);
  EXPECT_EQ(put_hash_fcn("three", 3, t), 1);  // 8 <= 5 x 2
  EXPECT_EQ(t->size, 16);
  EXPECT_EQ(t->mask, 15);
  EXPECT_EQ(t->count, 3);
  int found = 0;
  EXPECT_EQ(get_hash("one", t, &found), 1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(get_hash("three", t, &found), 3);
  // Every key sits at its hash's slot or further along the probe.
  for (const char *key : {"one", "two", "three"}) {
    const int start = static_cast<int>(ReferenceHash(key) & 15u);
    // Stops at the key or at an empty slot; three keys in 16 slots leave empty ones, so the loop
    // ends.
    int slot = start;
    while (KeyAt(t, slot) != nullptr && std::string(KeyAt(t, slot)) != key) slot = (slot + 1) & 15;
    ASSERT_NE(KeyAt(t, slot), nullptr) << key;
  }
  free_fcn(t);
}

TEST(GenericHash, CollidingKeysProbeOnAndWrap) {
  // Two keys that start in the last slot of an 8-slot table.
  std::vector<std::string> last_slot;
  // Two keys are as many as fit without growth, which would change the mask and move them.
  for (int i = 0; last_slot.size() < 2; ++i) {
    std::string key = std::string("k").append(std::to_string(i));
    if ((ReferenceHash(key) & 7u) == 7u) last_slot.push_back(key);
  }
  GENERIC_HASH_TABLE *t = make_string_hashtable("probe", 8);
  put_hash_fcn(last_slot[0].c_str(), 10, t);
  put_hash_fcn(last_slot[1].c_str(), 20, t);
  EXPECT_EQ(KeyAt(t, 7), last_slot[0]);
  EXPECT_EQ(KeyAt(t, 0), last_slot[1]);  // wrapped to slot 0
  int found = 0;
  EXPECT_EQ(get_hash(last_slot[1].c_str(), t, &found), 20);
  EXPECT_EQ(found, 1);
  free_fcn(t);
}

TEST(GenericHash, KeysAreCopiedAndValuesReplaced) {
  GENERIC_HASH_TABLE *t = make_string_hashtable("copies", 5);
  char key[] = "mutable";
  int target = 0;
  EXPECT_EQ(put_hash_fcn(key, reinterpret_cast<std::intptr_t>(&target), t), 1);
  key[0] = 'X';
  int found = 0;
  EXPECT_EQ(get_hash("mutable", t, &found), reinterpret_cast<std::intptr_t>(&target));  // pointer-wide values
  EXPECT_EQ(found, 1);
  // The value 0 alone does not tell an absent key from a stored zero; found does.
  EXPECT_EQ(get_hash(key, t, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(put_hash_fcn("mutable", 5, t), 1);
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(get_hash("mutable", t, nullptr), 5);
  free_fcn(t);
}

TEST(GenericHash, ManyKeysSurviveGrowth) {
  GENERIC_HASH_TABLE *t = make_string_hashtable("many", 1);
  for (int i = 0; i < 3000; ++i) {
    const std::string key = std::string("word\xc3").append(std::to_string(i));
    ASSERT_EQ(put_hash_fcn(key.c_str(), i, t), 1);
    // The load check precedes the insertion, so the bound holds for the count before this put,
    // hence count - 1.
    ASSERT_GT(t->size, t->load_divisor * (t->count - 1));
    ASSERT_EQ(t->size & t->mask, 0);
  }
  EXPECT_EQ(t->count, 3000);
  // The last doubling, from 8192, comes when the count is 1639 (5 x 1639 = 8195); 5 x 2999 = 14995
  // stays below 16384.
  EXPECT_EQ(t->size, 16384);
  for (int i = 0; i < 3000; ++i) {
    int found = 0;
    const std::string key = std::string("word\xc3").append(std::to_string(i));
    ASSERT_EQ(get_hash(key.c_str(), t, &found), i);
    ASSERT_EQ(found, 1);
  }
  free_fcn(t);
}

TEST(GenericHash, ErrorsAreReported) {
  GENERIC_HASH_TABLE *t = make_string_hashtable("errors", 5);
  OutputCapture capture;
  // Starts at a value no lookup stores, so the 0 seen below must have been written by the failing
  // call.
  int found = 7;
  EXPECT_EQ(put_hash_fcn("k", 1, nullptr), 0);
  EXPECT_EQ(put_hash_fcn(nullptr, 1, t), 0);
  EXPECT_EQ(get_hash("k", nullptr, &found), 0);
  EXPECT_EQ(found, 0);
  found = 7;
  EXPECT_EQ(get_hash(nullptr, t, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(get_hash("absent", t, &found), 0);  // absent: no message
  free_fcn(nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: put_hash_fcn: Uninitialized hash table (ht == 0)!",
                                    "NON-FATAL ERROR: put_hash_fcn: Key is NULL!",
                                    "NON-FATAL ERROR: get_hash: uninitialized hash table (ht==0)",
                                    "NON-FATAL ERROR: get_hash: key is NULL",
                                    "NON-FATAL ERROR: free_fcn: Uninitialized hash table (ht == 0)!",
                                }));
  free_fcn(t);
}

}  // namespace
